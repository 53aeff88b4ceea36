// The Sensor window: dialling out through a modem. The dialogue is ModemDialer's; the window
// lends it the log box, the Stop button and the main window's indicators.

#include "sensorwindow/frmSensor.h"

#include "link/ui/UtilsWidgets.h"
#include "shell/Services.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTextEdit>

ModemDialer::Outcome frmSensor::DialConnection(QString& error)
{
    services::MainWindow& main = services::mainWindow();
    if (!main.Port()) {
        error = QStringLiteral("The program has no serial port.");
        return ModemDialer::Outcome::PortFailed;
    }
    // The banner shows only once this call has connected.
    main.ShowDialout(false);
    // The chooser's entry carries the connection's row in the table.
    const int index = main.ChosenConnection();
    ModemDialer dialer(*this, *main.Port());
    const ModemDialer::Outcome outcome = dialer.DialConnection(index);
    error = dialer.PortError();
    if (outcome == ModemDialer::Outcome::Connected) {
        callProgress_ = dialer.ProgressReached();
        callMaximum_ = dialer.ProgressMaximum();
    }
    return outcome;
}

void frmSensor::AppendModemLog(std::uint32_t color, const QString& text)
{
    if (!loaded_)
        return;
    QTextCursor cursor = rtfLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(Utils::ToQColor(color, rtfLog->palette()));
    // Line ends as the modem sends them: CR LF (or a lone CR or LF) is one line break.
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    cursor.insertText(plain, format);
    rtfLog->setTextCursor(cursor);
    rtfLog->ensureCursorVisible();
}

bool frmSensor::StopEnabled() { return cmdStop->isEnabled(); }

void frmSensor::StopForDial()
{
    cmdStop->setToolTip(QStringLiteral("Stop modem connection"));
    cmdStop->setEnabled(true);
    cmdStop->show();
}

void frmSensor::ShowModemLog()
{
    RTFrame->setTitle(QStringLiteral("Modem communications"));
    rtfLog->clear();
    rtfLog->show();
}

void frmSensor::Progress(int value, int maximum)
{
    services::MainWindow& main = services::mainWindow();
    main.SetProgressMaximum(maximum);
    main.SetProgressValue(value);
}

void frmSensor::ProgressVisible(bool visible, const QString& toolTip)
{
    services::MainWindow& main = services::mainWindow();
    main.ShowProgress(visible);
    main.SetProgressToolTip(toolTip);
}

void frmSensor::ShowDialoutBanner() { services::mainWindow().ShowDialout(true); }

void frmSensor::StopReadingsTimer() { StopLiveReadings(); }

void frmSensor::StopForReadings() { cmdStop->setToolTip(QStringLiteral("Stop Continuous Sensor Readings")); }
