#include "sensorwindow/ModemDialer.h"

#include "link/Connections.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "shell/CommPorts.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kCom = QStringLiteral("COM");
}  // namespace

ModemDialer::ModemDialer(ModemView& view, CommControl& port) : view_(view), port_(port) {}

int ModemDialer::AnswerOf(const QString& line)
{
    const QString upper = line.toUpper();
    if (upper.startsWith(QLatin1String("CONNECT")))
        return 1;
    if (upper.startsWith(QLatin1String("BUSY")) || upper.startsWith(QLatin1String("NO CARRIER")) ||
        upper.startsWith(QLatin1String("ERROR")))
        return -1;
    return 0;
}

void ModemDialer::WaitSeconds(int seconds)
{
    platform::Clock& clock = platform::clock();
    const qint64 end = clock.now().toSecsSinceEpoch() + seconds;
    while (clock.now().toSecsSinceEpoch() < end) {
        clock.processEvents();
        // A port that failed while the events ran (it closes itself when its device goes away)
        // ends the wait: the dialogue tells it at once rather than at the end of the second.
        if (!platform::serial().errorString().isEmpty())
            return;
        // The window's events have run; the rest of the turn is idle time, not a busy loop.
        clock.sleep(5);
    }
}

bool ModemDialer::portLost()
{
    if (lost_)
        return true;
    const QString reason = platform::serial().errorString();
    if (reason.isEmpty())
        return false;
    lost_ = true;
    Modbus::LineLost(reason);
    return true;
}

bool ModemDialer::SendModemCommand(const QString& text)
{
    if (!view_.WindowLoaded())
        return false;
    // A write the port refuses ends the dialogue before the command is logged as sent.
    platform::serial().write((text + QLatin1Char('\r')).toLatin1());
    if (portLost())
        return false;
    view_.AppendModemLog(CommandColor, kCrLf + QLatin1Char('>') + text + kCrLf);
    WaitSeconds(1);
    if (!view_.WindowLoaded() || portLost())
        return false;
    QString reply = QString::fromLatin1(platform::serial().readAll());
    if (reply.startsWith(text))
        reply.remove(0, text.size());
    if (reply.startsWith(kCrLf))
        reply.remove(0, 2);
    view_.AppendModemLog(ReplyColor, reply);
    return true;
}

void ModemDialer::progressStep()
{
    ++progress_;
    view_.Progress(std::min(progress_, progressMax_), progressMax_);
}

QString ModemDialer::StoppedText(const QString& connection, const QString& dial)
{
    return QStringLiteral("The call to %1 at %2 was stopped.").arg(connection, dial);
}

QString ModemDialer::ModemPortNotSetText(const QString& connection)
{
    return QStringLiteral("The dial-out connection \"%1\" has no modem port set. Choose the modem's port in "
                          "Options > Connections.")
        .arg(connection);
}

QString ModemDialer::ModemPortFailedText(const QString& connection, int port, const QString& device,
                                         const QString& reason)
{
    const QString where = device.isEmpty() ? CommPorts::EntryText(port)
                                           : QStringLiteral("%1 (%2)").arg(CommPorts::EntryText(port),
                                                                           AppSettings::Excerpt(device));
    return QStringLiteral("The modem's port %1 for the dial-out connection \"%2\" could not be opened: %3\r\n\r\n"
                          "Check that the modem is plugged in and switched on, then Rescan Sensors (F5). If the modem "
                          "is on another port, choose it in Options > Connections.")
        .arg(where, connection, reason);
}

ModemDialer::Outcome ModemDialer::DialConnection(int index)
{
    portError_.clear();
    lost_ = false;
    if (index > 0 && gtConnections.Has(index)) {
        // A dial string that could end the dial command, or an initialisation string with a
        // control character, is never sent: the port is left as it is and nothing reaches the
        // modem; the caller ends as after a failed call.
        const QString refusal = Connections::DialRefusal(gtConnections[index]);
        if (!refusal.isEmpty()) {
            platform::prompts().warning(refusal, platform::appTitle());
            if (view_.WindowLoaded())
                view_.StopReadingsTimer();
            return Outcome::NotConnected;
        }
    }
    hooks::mainWindow().StatusBar(QStringLiteral("Initializing modem"), QString());
    progress_ = 0;
    progressMax_ = 60;
    view_.Progress(progress_, progressMax_);
    view_.ProgressVisible(true, QStringLiteral("Call progress indicator, until timeout"));

    Outcome outcome = Outcome::NotConnected;
    if (index > 0 && gtConnections.Has(index)) {
        const ConnectionEntry entry = gtConnections[index];
        if (port_.PortOpen())
            port_.Close();
        view_.StopForDial();
        port_.setSettings(AppSettings::GetText(kCom, QStringLiteral("ModemSettings"), QStringLiteral("14400,n,8,1")));
        const int modemPort =
            Utils::LeadingNumber(AppSettings::GetText(kCom, QStringLiteral("ModemPort"), QStringLiteral("1")));
        port_.setCommPort(modemPort);
        port_.Handshaking = platform::Handshake::Rts;
        if (modemPort < 1) {
            // The port chooser holds the connection, not a port: the modem's port is the
            // connection editor's.
            port_.Handshaking = platform::Handshake::None;
            portError_ = ModemPortNotSetText(entry.Name);
            outcome = Outcome::PortFailed;
        } else if (!port_.Open()) {
            // The control goes back to the instruments' handshaking, as a close would leave it.
            port_.Handshaking = platform::Handshake::None;
            portError_ = ModemPortFailedText(entry.Name, modemPort, port_.device(), port_.errorString());
            outcome = Outcome::PortFailed;
        } else {
            // A lost line has been told by the link; a call the user stopped is not a failed one.
            outcome = dial(entry);
            if (outcome == Outcome::Stopped && view_.WindowLoaded())
                platform::prompts().message(StoppedText(entry.Name, entry.Dial), platform::Icon::Information,
                                            platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
            else if (outcome == Outcome::NotConnected && view_.WindowLoaded())
                platform::prompts().message(QStringLiteral("Unable to connect to ") + entry.Name + QStringLiteral(" at ") +
                                                entry.Dial + QLatin1Char('!'),
                                            platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(),
                                            platform::Answer::OK);
        }
    }
    if (view_.WindowLoaded())
        view_.StopReadingsTimer();
    view_.StopForReadings();
    hooks::mainWindow().StatusBar(QString(), QString());
    view_.ProgressVisible(false, QString());
    view_.Progress(0, 100);
    return outcome;
}

ModemDialer::Outcome ModemDialer::dial(const ConnectionEntry& entry)
{
    view_.ShowModemLog();
    WaitSeconds(1);
    if (portLost())
        return Outcome::LineLost;
    for (const QString& command : {QStringLiteral("AT"), QStringLiteral("AT"), QStringLiteral("ATI3")}) {
        if (!SendModemCommand(command))
            return cutShort();
        progressStep();
    }
    if (view_.StopEnabled()) {
        if (!SendModemCommand(QStringLiteral("ATL") +
                              AppSettings::GetText(kCom, QStringLiteral("ModemVolume"), QStringLiteral("1")) +
                              QStringLiteral("X4")))
            return cutShort();
        progressStep();
        if (!entry.ModemInit.isEmpty()) {
            view_.AppendModemLog(MarkerColor, kCrLf + QStringLiteral("[modem Init string]"));
            if (!SendModemCommand(entry.ModemInit))
                return cutShort();
            progressStep();
        }
    }
    if (!view_.StopEnabled())
        return Outcome::Stopped;

    hooks::mainWindow().StatusBar(QStringLiteral("Dialing"), entry.Name);
    view_.AppendModemLog(MarkerColor, kCrLf + QLatin1Char('[') + entry.Name + QLatin1Char(']'));
    if (!SendModemCommand(QStringLiteral("ATDT") + entry.Dial))
        return cutShort();
    progressStep();

    gAccess.gbConnected = false;
    progressMax_ = progress_ + AnswerSeconds;
    view_.Progress(progress_, progressMax_);
    QString received;
    int answer = 0;
    for (int second = 0; second < AnswerSeconds && answer == 0; ++second) {
        progressStep();
        if (!view_.StopEnabled()) {
            // CR LF and the command's CR: any character ends the modem's call attempt.
            SendModemCommand(kCrLf);
            return lost_ ? Outcome::LineLost : Outcome::Stopped;
        }
        // An empty write marks the line as awaiting an answer, so what the modem sends while
        // the window's events run is kept for the read below rather than dropped as idle input.
        platform::serial().write(QByteArray());
        if (portLost())
            return Outcome::LineLost;
        WaitSeconds(1);
        if (!view_.WindowLoaded())
            return Outcome::NotConnected;
        if (portLost())
            return Outcome::LineLost;
        received += QString::fromLatin1(platform::serial().readAll());
        while (received.startsWith(kCrLf)) {
            view_.AppendModemLog(CallColor, kCrLf);
            received.remove(0, 2);
        }
        qsizetype end;
        while (answer == 0 && (end = received.indexOf(kCrLf)) >= 0) {
            const QString line = received.left(end).trimmed();
            received.remove(0, end + 2);
            view_.AppendModemLog(CallColor, kCrLf + line);
            answer = AnswerOf(line);
        }
    }
    if (answer <= 0)
        return Outcome::NotConnected;
    gAccess.gbConnected = true;
    view_.ShowDialoutBanner();
    WaitSeconds(1);  // the modems settle before the first request
    // A port lost while they settle ends the connection it made (the link clears it).
    return portLost() ? Outcome::LineLost : Outcome::Connected;
}
