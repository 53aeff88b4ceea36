#include "radio/frmRadioMap.h"

#include "platform/AppSettings.h"
#include "shell/CommPorts.h"
#include "shell/Main.h"

#include <QComboBox>

bool frmRadioMap::OpenPortIfClosed()
{
    Main* main = Main::instance();
    if (!main)
        return false;
    if (main->MSComm1.PortOpen())
        return true;
    main->MSComm1.setCommPort(CommPorts::NumberOfEntry(main->cboCommSelect()->currentText()));
    main->MSComm1.setSettings(
        AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("38400,n,8,1")));
    if (!main->MSComm1.Open())
        return false;
    PortOpenedHere = true;
    return true;
}
