/*
 * Forwards requests made through the services interface to the Display function of the matching
 * form, so a caller needs that interface alone and none of the form headers.
 */
#include "sensorwindow/frmConnectionDialogs.h"

#include "sensorwindow/frmAddress.h"
#include "sensorwindow/frmBaudRate.h"
#include "sensorwindow/frmConnection.h"
#include "sensorwindow/frmModbusConfig.h"
#include "sensorwindow/frmScanSelect.h"
#include "shell/Services.h"

namespace frmConnectionDialogs {

namespace {
class Dialogs : public services::ConnectionDialogs {
public:
    void Address(CSensor& sensor) override { frmAddress::Display(sensor); }
    void Connections() override { frmConnection::Display(); }
    void ModbusConfig() override { frmModbusConfig::Display(); }
    void BaudRate() override { frmBaudRate::Display(); }
    void ScanSelect(int sensorAddress) override { frmScanSelect::Display(sensorAddress); }
};
// Static storage keeps this object alive after Install returns, so the pointer registered there
// does not dangle while the program runs.
Dialogs gDialogs;
}  // namespace

void Install() { services::setConnectionDialogs(&gDialogs); }

}  // namespace frmConnectionDialogs
