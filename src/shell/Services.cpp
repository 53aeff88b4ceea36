#include "shell/Services.h"

namespace services {

namespace {
DataWindow gNoData;
DataWindow* gData = &gNoData;
}  // namespace

DataWindow& dataWindow() { return *gData; }
void setDataWindow(DataWindow* window) { gData = window ? window : &gNoData; }

}  // namespace services
