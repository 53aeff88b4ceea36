// The modem dial-out: the AT dialogue as the modem sees it and as the log shows it, for every
// answer a modem gives, the Stop button, and a modem port that cannot be opened. All on the
// virtual clock, so the 45 seconds of an unanswered call cost no real time.

#include "TestEnv.h"

#include "link/Connections.h"
#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "sensorwindow/ModemDialer.h"
#include "shell/CommPorts.h"

#include "Modem.h"
#include "ModemLine.h"

#include <gtest/gtest.h>

namespace {

using Answer = sim::Modem::Answer;

// The windows around the dialogue, as data.
struct RecordingModemView : ModemView {
    struct Entry {
        std::uint32_t color;
        QString text;
    };
    std::vector<Entry> log;
    bool loaded = true;
    bool stopEnabled = false;
    QString stopTip = QStringLiteral("Stop Continuous Sensor Readings");
    bool logShown = false;
    int value = 0, maximum = 100;
    bool progressVisible = false;
    QString progressTip;
    std::vector<std::pair<int, int>> progress;
    bool banner = false;
    int timerStops = 0;

    bool WindowLoaded() override { return loaded; }
    void AppendModemLog(std::uint32_t color, const QString& text) override { log.push_back({color, text}); }
    bool StopEnabled() override { return stopEnabled; }
    void StopForDial() override
    {
        stopEnabled = true;
        stopTip = QStringLiteral("Stop modem connection");
    }
    void ShowModemLog() override { logShown = true; }
    void Progress(int v, int m) override
    {
        value = v;
        maximum = m;
        progress.emplace_back(v, m);
    }
    void ProgressVisible(bool visible, const QString& tip) override
    {
        progressVisible = visible;
        progressTip = tip;
    }
    void ShowDialoutBanner() override { banner = true; }
    void StopReadingsTimer() override { ++timerStops; }
    void StopForReadings() override { stopTip = QStringLiteral("Stop Continuous Sensor Readings"); }

    // The log as one text, line ends shown as "|".
    QString text() const
    {
        QString all;
        for (const Entry& e : log)
            all += e.text;
        return all.replace(QStringLiteral("\r\n"), QStringLiteral("|")).replace(QLatin1Char('\r'), QLatin1Char('~'));
    }
    QString text(std::uint32_t color) const
    {
        QString all;
        for (const Entry& e : log)
            if (e.color == color)
                all += e.text;
        return all.replace(QStringLiteral("\r\n"), QStringLiteral("|")).replace(QLatin1Char('\r'), QLatin1Char('~'));
    }
};

class ModemDialerTest : public ::testing::Test {
protected:
    testsupport::SimEnv env;
    sim::Modem modem{env.bus};
    sim::ModemLine line{modem, env.clock};
    RecordingModemView view;
    CommControl port;

    ModemDialerTest()
    {
        platform::setSerial(&line);
        AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("Device2"), QStringLiteral("/dev/simmodem"));
        AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 2"));
        gtConnections.Clear();
        gtConnections.Append({QStringLiteral("Well 7"), QStringLiteral("9,5551234"), 1200, 5, 8, QString()});
    }
    ~ModemDialerTest() override { gtConnections.Clear(); }

    sim::Modem::Script answer(Answer a, int delayMs = 12000)
    {
        sim::Modem::Script s;
        s.answer = a;
        s.answerDelayMs = delayMs;
        return s;
    }
    ModemDialer::Outcome dial(int index = 1)
    {
        ModemDialer dialer(view, port);
        const ModemDialer::Outcome outcome = dialer.DialConnection(index);
        portError = dialer.PortError();
        return outcome;
    }
    QString portError;
};

TEST_F(ModemDialerTest, ADialThatConnectsSendsTheFixedDialogueAndLogsIt)
{
    modem.setScript(answer(Answer::Connect));
    const qint64 start = env.clock.ms();
    EXPECT_EQ(dial(), ModemDialer::Outcome::Connected);
    EXPECT_TRUE(gAccess.gbConnected);

    // On the wire: exactly these commands, each ended by one CR.
    EXPECT_EQ(line.written(), QByteArray("AT\rAT\rATI3\rATL1X4\rATDT9,5551234\r"));
    EXPECT_EQ(line.device(), QStringLiteral("/dev/simmodem"));
    EXPECT_EQ(line.settings().toString(), QStringLiteral("14400,n,8,1"));
    EXPECT_EQ(line.handshake(), platform::Handshake::Rts);
    EXPECT_TRUE(line.isOpen());  // the scan goes on over it
    EXPECT_TRUE(modem.connected());

    // The log: commands red, the modem's replies black without their echo, the connection's
    // marker green, the call's lines blue.
    EXPECT_EQ(view.text(ModemDialer::CommandColor), QStringLiteral("|>AT||>AT||>ATI3||>ATL1X4||>ATDT9,5551234|"));
    EXPECT_EQ(view.text(ModemDialer::ReplyColor),
              QStringLiteral("~|OK|~|OK|~|SIMMODEM V.34 Data/Fax 33600||OK|~|OK|~"));
    EXPECT_EQ(view.text(ModemDialer::MarkerColor), QStringLiteral("|[Well 7]"));
    EXPECT_EQ(view.text(ModemDialer::CallColor), QStringLiteral("||CONNECT 14400"));
    EXPECT_TRUE(view.logShown);

    // The indicators: the banner up, the progress bar gone and the Stop button given back.
    EXPECT_TRUE(view.banner);
    EXPECT_FALSE(view.progressVisible);
    EXPECT_EQ(view.progressTip, QString());
    EXPECT_EQ(view.progress.back(), (std::pair<int, int>{0, 100}));
    EXPECT_EQ(view.stopTip, QStringLiteral("Stop Continuous Sensor Readings"));
    EXPECT_EQ(view.timerStops, 1);
    EXPECT_EQ(env.main.statusHistory.front(), (std::pair<QString, QString>{"Initializing modem", ""}));
    EXPECT_TRUE(std::find(env.main.statusHistory.begin(), env.main.statusHistory.end(),
                          std::pair<QString, QString>{"Dialing", "Well 7"}) != env.main.statusHistory.end());
    EXPECT_EQ(env.main.statusHistory.back(), (std::pair<QString, QString>{"", ""}));
    EXPECT_TRUE(env.prompts.shown.empty());

    // One settle second, five commands of a second, the twelve-second answer polled once a
    // second, and a second for the modems to settle.
    const qint64 elapsed = env.clock.ms() - start;
    EXPECT_GE(elapsed, 17000);
    EXPECT_LE(elapsed, 20000);
}

TEST_F(ModemDialerTest, EveryAnswerOfTheModem)
{
    struct Case {
        const char* name;
        sim::Modem::Script script;
        bool connected;
        const char* callLog;  // the blue lines
    };
    sim::Modem::Script lower = answer(Answer::ConnectLower);
    sim::Modem::Script rings = answer(Answer::Connect, 4500);
    rings.rings = 3;
    sim::Modem::Script split = answer(Answer::Connect);
    split.splitMs = 1500;  // the line's second half comes a poll later
    sim::Modem::Script carrierFirst = answer(Answer::NoCarrier);
    carrierFirst.extraLines = {QStringLiteral("CONNECT 9600")};  // after the end: never read
    const Case cases[] = {
        {"lower-case connect", lower, true, "||connect 14400"},
        {"rings before the answer", rings, true, "||RING||RING||RING||CONNECT 14400"},
        {"answer split across reads", split, true, "||CONNECT 14400"},
        {"busy", answer(Answer::Busy), false, "||BUSY"},
        {"no carrier, lines after it unread", carrierFirst, false, "||NO CARRIER"},
        {"modem error", answer(Answer::Error), false, "||ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modem.reset();
        modem.setScript(c.script);
        view = RecordingModemView();
        env.prompts.shown.clear();
        gAccess.gbConnected = false;
        EXPECT_EQ(dial(), c.connected ? ModemDialer::Outcome::Connected : ModemDialer::Outcome::NotConnected);
        EXPECT_EQ(gAccess.gbConnected, c.connected);
        EXPECT_EQ(view.banner, c.connected);
        EXPECT_EQ(view.text(ModemDialer::CallColor), QString::fromLatin1(c.callLog));
        if (c.connected) {
            EXPECT_TRUE(env.prompts.shown.empty());
        } else {
            ASSERT_EQ(env.prompts.shown.size(), 1u);
            EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Unable to connect to Well 7 at 9,5551234!"));
            EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        }
        EXPECT_FALSE(view.progressVisible);
    }
}

TEST_F(ModemDialerTest, ASilentModemIsGivenUpAfterFortyFivePolls)
{
    modem.setScript(answer(Answer::Silence));
    const qint64 start = env.clock.ms();
    EXPECT_EQ(dial(), ModemDialer::Outcome::NotConnected);
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Unable to connect to Well 7 at 9,5551234!"}));
    // The progress bar was full at the end: its maximum was its value plus 45.
    const std::pair<int, int> last = view.progress[view.progress.size() - 2];
    EXPECT_EQ(last.first, last.second);
    EXPECT_EQ(last.second, 5 + 45);
    const qint64 elapsed = env.clock.ms() - start;
    EXPECT_GE(elapsed, 50000);
    EXPECT_LE(elapsed, 52000);
    EXPECT_EQ(line.written(), QByteArray("AT\rAT\rATI3\rATL1X4\rATDT9,5551234\r"));
}

TEST_F(ModemDialerTest, InitialisationStringAndVolumeComeFromTheConnectionAndTheSettings)
{
    gtConnections.Clear();
    gtConnections.Append({QStringLiteral("Pump house"), QStringLiteral("5550000"), 1200, 5, 8, QStringLiteral("AT&F&C1")});
    AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("ModemVolume"), QStringLiteral("3"));
    AppSettings::SaveText(QStringLiteral("COM"), QStringLiteral("ModemSettings"), QStringLiteral("9600,n,8,1"));
    modem.setScript(answer(Answer::Connect, 3000));
    EXPECT_EQ(dial(), ModemDialer::Outcome::Connected);
    EXPECT_EQ(line.written(), QByteArray("AT\rAT\rATI3\rATL3X4\rAT&F&C1\rATDT5550000\r"));
    EXPECT_EQ(view.text(ModemDialer::MarkerColor), QStringLiteral("|[modem Init string]|[Pump house]"));
    EXPECT_EQ(line.settings().toString(), QStringLiteral("9600,n,8,1"));
}

TEST_F(ModemDialerTest, TheDialCommandCarriesTheDialStringOrTheModemIsNotTouched)
{
    // The tone digits, "+" and the modifiers go out after ATDT as they stand, and an
    // initialisation string of what can be typed as it stands; a dial string that could end the
    // dial command, or an initialisation string holding a control character, is refused before
    // the port is opened, with a warning naming the connection and the character, and the
    // window's timer stopped as after a failed call.
    struct Case {
        const char* dial;
        QByteArray init;
        const char* refused;  // the character as the warning names it; nullptr: dialled
    };
    const Case cases[] = {
        {"+441234", {}, nullptr},
        {"123A", {}, nullptr},
        {"*31#,W0p5551234@", {}, nullptr},
        {"(555) 012-3 bcd", {}, nullptr},
        {"5550000", "AT&F&C1;S7=60 \xe9", nullptr},
        {"555;ATH", {}, "\";\""},
        {"555 S=1", {}, "\"S\""},
        {"555\x1b", {}, "code 27 (hex 1B)"},
        {"5550000", QByteArray("ATZ\x1b\x00\x03;ATH", 9), "initialisation string holds the control character of code 27 (hex 1B)"},
        {"5550000", "AT\rATH", "code 13 (hex 0D)"},
        {"5550000", "AT&F\x7f", "code 127 (hex 7F)"},
        {"5550000", "AT\x9b" "2J", "code 155 (hex 9B)"},
    };
    modem.setScript(answer(Answer::Connect, 3000));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dial) + " / " + c.init.toStdString());
        gtConnections.Clear();
        gtConnections.Append({QStringLiteral("Site"), QString::fromLatin1(c.dial), 1200, 5, 8, QString::fromLatin1(c.init)});
        line.close();
        modem.reset();
        view = RecordingModemView();
        env.prompts.shown.clear();
        env.main.statusHistory.clear();
        gAccess.gbConnected = false;
        const QByteArray before = line.written();
        const qsizetype commands = modem.commands().size();
        const ModemDialer::Outcome outcome = dial();
        if (!c.refused) {
            EXPECT_EQ(outcome, ModemDialer::Outcome::Connected);
            const QByteArray init = c.init.isEmpty() ? QByteArray() : c.init + "\r";
            EXPECT_EQ(line.written().mid(before.size()), "AT\rAT\rATI3\rATL1X4\r" + init + "ATDT" + QByteArray(c.dial) + "\r");
            EXPECT_TRUE(env.prompts.shown.empty());
            continue;
        }
        EXPECT_EQ(outcome, ModemDialer::Outcome::NotConnected);
        EXPECT_FALSE(gAccess.gbConnected);
        EXPECT_EQ(line.written(), before);
        EXPECT_FALSE(line.isOpen());
        EXPECT_EQ(modem.commands().size(), commands);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        EXPECT_TRUE(env.prompts.shown[0].text.startsWith(QStringLiteral("The dial-out connection \"Site\" was not dialled")));
        EXPECT_TRUE(env.prompts.shown[0].text.contains(QString::fromLatin1(c.refused))) << env.prompts.shown[0].text.toStdString();
        EXPECT_EQ(portError, QString());
        EXPECT_EQ(view.timerStops, 1);
        EXPECT_FALSE(view.logShown);
        EXPECT_FALSE(view.progressVisible);
        EXPECT_EQ(view.stopTip, QStringLiteral("Stop Continuous Sensor Readings"));
        EXPECT_TRUE(env.main.statusHistory.empty());
    }
}

TEST_F(ModemDialerTest, StopEndsTheCallAttemptOrKeepsTheNumberUndialled)
{
    // Pressed while the call rings: CR LF and the command's CR end it, the modem says NO CARRIER.
    modem.setScript(answer(Answer::Silence));
    env.clock.at(env.clock.ms() + 12000, [this] { view.stopEnabled = false; });
    EXPECT_EQ(dial(), ModemDialer::Outcome::Stopped);
    EXPECT_TRUE(line.written().endsWith("ATDT9,5551234\r\r\n\r"));
    EXPECT_TRUE(view.text(ModemDialer::ReplyColor).contains(QStringLiteral("NO CARRIER|")));
    EXPECT_EQ(env.prompts.texts(), (QStringList{"The call to Well 7 at 9,5551234 was stopped."}));
    EXPECT_LT(env.clock.ms(), 20000);

    // Pressed during the first commands: neither the volume nor the number is sent.
    line.close();
    view = RecordingModemView();
    env.prompts.shown.clear();
    const qsizetype before = modem.commands().size();
    env.clock.at(env.clock.ms() + 1500, [this] { view.stopEnabled = false; });
    EXPECT_EQ(dial(), ModemDialer::Outcome::Stopped);
    EXPECT_EQ(modem.commands().mid(before), (QStringList{"AT", "AT", "ATI3"}));
    EXPECT_EQ(view.text(ModemDialer::MarkerColor), QString());
    EXPECT_EQ(env.prompts.texts(), (QStringList{"The call to Well 7 at 9,5551234 was stopped."}));
}

TEST_F(ModemDialerTest, APortThatCannotBeOpenedOrNoConnectionEndsInOrder)
{
    // The port refuses (in use, or a speed it cannot do): the reason goes back with the
    // connection's name (the Sensor window's message says it all), nothing is sent.
    line.failOpen(QStringLiteral("Invalid argument"));
    EXPECT_EQ(dial(), ModemDialer::Outcome::PortFailed);
    EXPECT_TRUE(portError.contains(QStringLiteral("\"Well 7\" could not be opened: Invalid argument\r\n")))
        << portError.toStdString();
    EXPECT_TRUE(line.written().isEmpty());
    EXPECT_TRUE(env.prompts.shown.empty());  // the Sensor window reports it
    EXPECT_FALSE(view.progressVisible);
    EXPECT_EQ(view.stopTip, QStringLiteral("Stop Continuous Sensor Readings"));
    EXPECT_EQ(env.main.statusHistory.back(), (std::pair<QString, QString>{"", ""}));

    // An entry without a connection: no port action and no box.
    view = RecordingModemView();
    EXPECT_EQ(dial(0), ModemDialer::Outcome::NotConnected);
    EXPECT_EQ(dial(7), ModemDialer::Outcome::NotConnected);
    EXPECT_FALSE(line.isOpen());
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_FALSE(view.progressVisible);
}

TEST(ModemAnswer, OnlyTheStartOfALineCountsInAnyCase)
{
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("CONNECT 33600/ARQ")), 1);
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("Connect")), 1);
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("no carrier")), -1);
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("BUSY")), -1);
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("ERROR")), -1);
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("RING")), 0);
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("ATDT5551234")), 0);
    EXPECT_EQ(ModemDialer::AnswerOf(QStringLiteral("WAS CONNECTED")), 0);
    EXPECT_EQ(ModemDialer::AnswerOf(QString()), 0);
}

}  // namespace
