// The Sensor window on a dial-out connection: the dialogue in its log box, the scan through the
// connected modem, the banner, Stop, a failed call, and a modem port that fails under the
// dialogue or cannot be opened.

#include "WindowFixture.h"

#include "link/Globals.h"
#include "shell/ShellGlobals.h"

#include "Modem.h"
#include "ModemLine.h"

#include <QComboBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QTextEdit>

#include <vector>

using namespace wintest;

namespace {

class DialTest : public WindowTest {
protected:
    sim::Modem modem{env.bus};
    sim::ModemLine modemLine{modem, env.clock};

    DialTest()
    {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("Device2"), QStringLiteral("/dev/simmodem"));
        env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 2"));
        env.writeProgramFile(QStringLiteral("connections.inf"), "Well 7\t5551234\t5\t1200\t1\t\r\n");
        main->LoadCOM(false);
        QComboBox* chooser = main->cboCommSelect();
        chooser->setCurrentIndex(chooser->findText(QStringLiteral("Well 7")));
        main->cboCommSelect_Click();
        platform::setSerial(&modemLine);
    }
    ~DialTest() override
    {
        if (frmSensor* w = frmSensor::Instance()) {
            w->Timer1_Timer();
            w->CloseWindow();
        }
        settle();
        platform::setSerial(&env.line);
    }

    void answer(sim::Modem::Answer a, int delayMs = 6000)
    {
        sim::Modem::Script s;
        s.answer = a;
        s.answerDelayMs = delayMs;
        modem.setScript(s);
    }
    QWidget* banner() { return main->findChild<QWidget*>(QStringLiteral("picDialout")); }
    bool errorLogged(const QString& text)
    {
        for (const auto& line : env.log.lines)
            if (line.text.contains(text))
                return true;
        return false;
    }
};

TEST_F(DialTest, ADialOutScansThroughTheConnectedModem)
{
    ASSERT_TRUE(gbConnectionSelected);
    EXPECT_EQ(gComm.giMaxAddress, 5);  // the connection's highest address
    add(1, 3);
    add(3, 6);

    // While the call is waited for, the log box stands in for the readings.
    bool logShown = false;
    QString frameTitle;
    env.clock.at(env.clock.ms() + 9000, [&] {
        logShown = control<QTextEdit>(QStringLiteral("rtfLog"))->isVisibleTo(&window());
        frameTitle = window().findChild<QGroupBox*>(QStringLiteral("RTFrame"))->title();
    });
    frmSensor::Display(0, 999);

    EXPECT_TRUE(logShown);
    EXPECT_EQ(frameTitle, QStringLiteral("Modem communications"));
    EXPECT_TRUE(env.prompts.shown.empty());
    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_TRUE(modemLine.written().startsWith("AT\rAT\rATI3\rATL1X4\rATDT5551234\r"));
    EXPECT_EQ(window().tree().roots().size(), 2u);
    EXPECT_EQ(window().tree().roots()[1].key, QStringLiteral("P003"));
    const QString log = control<QTextEdit>(QStringLiteral("rtfLog"))->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral(">ATDT5551234")));
    EXPECT_TRUE(log.contains(QStringLiteral("CONNECT 14400")));

    // After the scan: the readings frame is back, the banner stays up while the call does.
    EXPECT_FALSE(control<QTextEdit>(QStringLiteral("rtfLog"))->isVisibleTo(&window()));
    EXPECT_EQ(window().findChild<QGroupBox*>(QStringLiteral("RTFrame"))->title(), QStringLiteral("Real Time Data"));
    EXPECT_TRUE(banner()->isVisibleTo(main.get()));
    EXPECT_FALSE(main->pbProgress()->isVisibleTo(main.get()));
    EXPECT_EQ(control<QPushButton>(QStringLiteral("cmdStop"))->toolTip(), QString());  // the scan's own

    // F5 again scans over the open call without dialling.
    const qsizetype written = modemLine.written().size();
    frmSensor::Display(0, 999);
    EXPECT_FALSE(modemLine.written().mid(written).contains("AT"));

    // Closing the window hangs up and takes the banner down.
    window().Timer1_Timer();
    EXPECT_TRUE(window().CloseWindow());
    settle();
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(modemLine.isOpen());
    EXPECT_FALSE(modem.connected());
    EXPECT_FALSE(banner()->isVisibleTo(main.get()));
}

// The main window's progress bar as the user sees it: the share of it filled, each time its
// value changes or it is shown.
class ShownProgress : public QObject {
public:
    explicit ShownProgress(QProgressBar* bar) : bar_(bar)
    {
        bar->installEventFilter(this);
        connect(bar, &QProgressBar::valueChanged, this, [this] { record(); });
    }
    std::vector<double> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar_ && event->type() == QEvent::Show)
            record();
        return false;
    }

private:
    void record()
    {
        if (bar_->isVisible() && bar_->maximum() > bar_->minimum())
            seen.push_back(double(bar_->value() - bar_->minimum()) / (bar_->maximum() - bar_->minimum()));
    }
    QProgressBar* bar_;
};

// One bar from the first modem command to the last address scanned: the scan goes on from
// where the call left it and never shows less than the call did.
TEST_F(DialTest, TheProgressBarNeverGoesBackFromTheCallToTheScan)
{
    add(1, 3);
    add(3, 6);
    ShownProgress bar(main->pbProgress());
    const auto expectOneRisingBar = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(gAccess.gbConnected);
        ASSERT_GT(bar.seen.size(), 10u);
        EXPECT_EQ(bar.seen.front(), 0.0);
        EXPECT_EQ(bar.seen.back(), 1.0);  // the last address scanned fills it
        for (std::size_t i = 1; i < bar.seen.size(); ++i)
            ASSERT_GE(bar.seen[i], bar.seen[i - 1]) << "step " << i << " of " << bar.seen.size();
        EXPECT_FALSE(main->pbProgress()->isVisibleTo(main.get()));
    };
    frmSensor::Display(0, 999);
    expectOneRisingBar("answered after a few seconds");

    // F5 over the open call scans alone: its bar starts empty.
    bar.seen.clear();
    frmSensor::Display(0, 999);
    ASSERT_FALSE(bar.seen.empty());
    EXPECT_EQ(bar.seen.front(), 0.0);
    EXPECT_EQ(bar.seen.back(), 1.0);

    // Answered in the last of the 45 seconds: the call fills the bar, and the scan keeps it full.
    window().Timer1_Timer();
    ASSERT_TRUE(window().CloseWindow());
    settle();
    answer(sim::Modem::Answer::Connect, 45500);
    bar.seen.clear();
    frmSensor::Display(0, 999);
    expectOneRisingBar("answered in the last second");
}

TEST_F(DialTest, AFailedOrStoppedCallClosesTheWindowAfterItsMessage)
{
    // The Stop button, pressed while the call rings, ends the attempt; its own request to close
    // the busy window is refused until the dial-out has said why.
    answer(sim::Modem::Answer::Silence);
    env.clock.at(env.clock.ms() + 12000, [this] { control<QPushButton>(QStringLiteral("cmdStop"))->click(); });
    frmSensor::Display(0, 999);
    EXPECT_EQ(env.prompts.texts(), (QStringList{"The call to Well 7 at 5551234 was stopped."}));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Information);
    EXPECT_TRUE(modemLine.written().endsWith("ATDT5551234\r\r\n\r"));
    settle();
    EXPECT_FALSE(frmSensor::Loaded());
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_TRUE(errorLogged(QStringLiteral("---------- not connected -----------")));
    EXPECT_FALSE(banner()->isVisibleTo(main.get()));
    EXPECT_FALSE(main->pbProgress()->isVisibleTo(main.get()));
    EXPECT_TRUE(env.bus.requests().empty());

    // A busy line: the same end.
    env.prompts.shown.clear();
    answer(sim::Modem::Answer::Busy);
    frmSensor::Display(0, 999);
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Unable to connect to Well 7 at 5551234!"}));
    settle();
    EXPECT_FALSE(frmSensor::Loaded());
}

// The modem's port fails under the dialogue (its adapter pulled out): the user is told as on
// every other path that loses the line, within the second, and no command follows; the window
// closes as after a failed call.
TEST_F(DialTest, AModemPortThatFailsMidDialIsToldAtOnceAndClosesTheWindow)
{
    struct Case {
        const char* what;
        int failAfterMs;  // from the start of the dial
    };
    const Case cases[] = {
        {"during the first commands", 2500},
        {"while the call is waited for", 9500},
    };
    answer(sim::Modem::Answer::Silence);
    const auto commandsLogged = [this] {
        return control<QTextEdit>(QStringLiteral("rtfLog"))->toPlainText().count(QStringLiteral("\n>"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.prompts.shown.clear();
        qint64 failedAt = -1, toldAt = -1;
        qsizetype commandsBefore = -1, commandsAtBox = -1;
        env.clock.at(env.clock.ms() + c.failAfterMs, [&] {
            modemLine.failWrites(QStringLiteral("Input/output error"));
            failedAt = env.clock.ms();
            commandsBefore = commandsLogged();
        });
        env.prompts.onShow = [&](const testsupport::ScriptedPrompts::Shown&) {
            toldAt = env.clock.ms();
            commandsAtBox = commandsLogged();
        };
        frmSensor::Display(0, 999);
        env.prompts.onShow = nullptr;
        modemLine.failWrites(QString());

        EXPECT_EQ(env.prompts.texts(), (QStringList{"The communications port /dev/simmodem went away or stopped answering, "
                                                    "and the program closed it.\r\n\r\nRescan Sensors (F5) opens the "
                                                    "port again."}));
        ASSERT_GE(failedAt, 0);
        EXPECT_LT(toldAt - failedAt, 1000);
        EXPECT_GT(commandsBefore, 0);
        EXPECT_EQ(commandsAtBox, commandsBefore);
        settle();
        EXPECT_FALSE(frmSensor::Loaded());
        EXPECT_FALSE(gAccess.gbConnected);
        EXPECT_FALSE(gBusy.gbCommandBusy);
        EXPECT_FALSE(modemLine.isOpen());
        EXPECT_FALSE(banner()->isVisibleTo(main.get()));
        EXPECT_FALSE(main->pbProgress()->isVisibleTo(main.get()));
        EXPECT_TRUE(main->item(QStringLiteral("mnuConnections"))->isEnabled());
    }
}

// The banner is up exactly while a call is: a port that fails under the connection takes it
// down with the call, and the next dial shows it only once the modem has answered.
TEST_F(DialTest, TheBannerShowsOnlyWhileACallIsUp)
{
    add(1, 3);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    ASSERT_TRUE(gAccess.gbConnected);
    ASSERT_TRUE(banner()->isVisibleTo(main.get()));

    // The modem's adapter fails under a reading.
    modemLine.failWrites(QStringLiteral("Input/output error"));
    window().TakeReadings();
    modemLine.failWrites(QString());
    ASSERT_EQ(env.prompts.texts().size(), 1);
    ASSERT_FALSE(gAccess.gbConnected);
    EXPECT_TRUE(frmSensor::Loaded());
    EXPECT_FALSE(banner()->isVisibleTo(main.get()));

    // F5 dials again: no banner while the call is set up and waited for, the banner once the
    // modem has answered.
    answer(sim::Modem::Answer::Connect, 6000);
    std::vector<bool> bannerWhileDialling;
    for (const int at : {1500, 4000, 8000})
        env.clock.at(env.clock.ms() + at, [&] { bannerWhileDialling.push_back(banner()->isVisibleTo(main.get())); });
    frmSensor::Display(0, 999);
    EXPECT_EQ(bannerWhileDialling, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_TRUE(banner()->isVisibleTo(main.get()));
    EXPECT_EQ(env.prompts.texts().size(), 1);
}

// An unplugged modem adapter: the message names the connection and the modem's port, and says
// what to do.
TEST_F(DialTest, AModemPortThatCannotBeOpenedEndsLikeADirectPort)
{
    modemLine.failOpen(QStringLiteral("No such file or directory"));
    frmSensor::Display(0, 999);
    EXPECT_EQ(env.prompts.texts(),
              (QStringList{"Error Opening Communications Port:\r\nThe modem's port COM 2 (/dev/simmodem) for the "
                           "dial-out connection \"Well 7\" could not be opened: No such file or directory\r\n\r\n"
                           "Check that the modem is plugged in and switched on, then Rescan Sensors (F5). If the "
                           "modem is on another port, choose it in Options > Connections."}));
    settle();
    EXPECT_FALSE(frmSensor::Loaded());
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_FALSE(main->pbProgress()->isVisibleTo(main.get()));
    EXPECT_TRUE(main->item(QStringLiteral("mnuConnections"))->isEnabled());
}

// A dial string the modem's dial command cannot carry is offered and chosen like any other; F5
// says which connection and which character, and nothing reaches the modem or the instruments.
// The "+" and tone letters of the others are dialled as they stand.
TEST_F(DialTest, ADialStringThatCouldEndTheDialCommandIsRefusedWhenDialled)
{
    env.writeProgramFile(QStringLiteral("connections.inf"),
                         "Plus\t+441234\t5\t1200\t1\t\r\nHand made\t555;ATH\t5\t1200\t1\t\r\nDTMF\t123A\t5\t100\r\n");
    main->LoadCOM(false);
    QComboBox* chooser = main->cboCommSelect();
    const auto choose = [&](const char* name) {
        const int at = chooser->findText(QString::fromLatin1(name));
        ASSERT_NE(at, -1) << name << " is not offered";
        chooser->setCurrentIndex(at);
        main->cboCommSelect_Click();
    };
    add(1, 3);

    choose("Hand made");
    frmSensor::Display(0, 999);
    EXPECT_EQ(env.prompts.texts(),
              (QStringList{"The dial-out connection \"Hand made\" was not dialled: its dial string holds \";\", which "
                           "the modem could take as a command. A dial string may hold only digits, blanks, "
                           "* # + A B C D, the dialling characters , W P T ! @ and - ( ). Correct it in "
                           "Options > Connections."}));
    settle();
    EXPECT_FALSE(frmSensor::Loaded());
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_FALSE(modemLine.isOpen());
    EXPECT_TRUE(modem.commands().isEmpty());
    EXPECT_TRUE(env.bus.requests().empty());
    EXPECT_FALSE(main->pbProgress()->isVisibleTo(main.get()));
    EXPECT_TRUE(main->item(QStringLiteral("mnuConnections"))->isEnabled());  // to correct it

    for (const char* name : {"Plus", "DTMF"}) {
        SCOPED_TRACE(name);
        env.prompts.shown.clear();
        answer(sim::Modem::Answer::Connect, 3000);
        choose(name);
        frmSensor::Display(0, 999);
        EXPECT_TRUE(env.prompts.shown.empty());
        EXPECT_TRUE(gAccess.gbConnected);
        EXPECT_TRUE(modem.commands().contains(name == QByteArray("Plus") ? QStringLiteral("ATDT+441234")
                                                                          : QStringLiteral("ATDT123A")));
        EXPECT_EQ(window().tree().roots().size(), 1u);
        window().Timer1_Timer();
        EXPECT_TRUE(window().CloseWindow());
        settle();
    }
}

// The connection editor stores no modem port when the one it had is not there: F5 says that
// the connection's modem port is not set and where to set it, rather than asking for a port in
// the chooser (which holds the connection).
TEST_F(DialTest, AConnectionWithoutItsModemPortSaysWhereToSetIt)
{
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QString());
    frmSensor::Display(0, 999);
    EXPECT_EQ(env.prompts.texts(),
              (QStringList{"Error Opening Communications Port:\r\nThe dial-out connection \"Well 7\" has no modem "
                           "port set. Choose the modem's port in Options > Connections."}));
    settle();
    EXPECT_FALSE(frmSensor::Loaded());
    EXPECT_FALSE(gAccess.gbConnected);
    EXPECT_TRUE(modem.commands().isEmpty());
}

}  // namespace
