/*
 * Hands the shell a single object through which it opens the link utilities' windows, so the shell
 * depends on the services interface and not on the window classes.
 */
#include "sensorwindow/ui/LinkUtilities.h"

#include "sensorwindow/frmAddressRecovery.h"
#include "sensorwindow/frmFindSensors.h"
#include "sensorwindow/frmMonitor.h"
#include "sensorwindow/frmTestComm.h"
#include "shell/Services.h"

namespace LinkUtilities {

namespace {
class Windows : public services::LinkUtilities {
public:
    void FindSensors() override { frmFindSensors::Display(); }
    void TestComm(int modbusAddress) override { frmTestComm::Display(modbusAddress); }
    void Monitor(CSensor* sensor) override { frmMonitor::Display(sensor); }
    void AddressRecovery() override { frmAddressRecovery::Display(); }
};
// Static storage, because Install passes on its bare address.
Windows gWindows;
}  // namespace

void Install() { services::setLinkUtilities(&gWindows); }

}  // namespace LinkUtilities
