// The link utilities' windows inside a started main window on a simulated bus: the
// communication test, the sensor search, the address recovery window and the monitor.

#include "WindowFixture.h"

#include "LayoutChecks.h"
#include "Locales.h"
#include "ModelCodes.h"

#include "datafiles/frmData.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/ProgressPace.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentIdentity.h"
#include "sensorwindow/CommTest.h"
#include "sensorwindow/frmAddress.h"
#include "sensorwindow/AddressRecovery.h"
#include "sensorwindow/frmAddressRecovery.h"
#include "sensorwindow/frmBaudRate.h"
#include "sensorwindow/frmConnection.h"
#include "sensorwindow/frmFindSensors.h"
#include "sensorwindow/frmModbusConfig.h"
#include "sensorwindow/frmMonitor.h"
#include "sensorwindow/frmScanSelect.h"
#include "sensorwindow/frmTestComm.h"
#include "sensorwindow/ui/LinkUtilities.h"
#include "initialisation/frmSensorInitialize.h"
#include "sessions/UploadSession.h"
#include "sessions/frmUpload.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

namespace {

using wintest::frame;

// Runs Fn once the window of type T is shown (its modal loop runs), looking again on later turns
// of the event loop until then.
template <typename T>
void whenShown(std::function<void(T*)> fn)
{
    T* w = T::Instance();
    if (!w || !w->isVisible()) {
        QTimer::singleShot(0, [fn] { whenShown<T>(fn); });
        return;
    }
    fn(w);
}

// Runs Fn once the sensor search's window shows a finished search (its stop button reads
// "Rescan" again), looking again on later turns of the event loop until then.
void whenSearchEnded(std::function<void(frmFindSensors*)> fn)
{
    frmFindSensors* w = frmFindSensors::Instance();
    auto* stop = w ? w->findChild<QPushButton*>(QStringLiteral("cmdStop")) : nullptr;
    if (!w || !w->isVisible() || !stop || stop->text() != QStringLiteral("Rescan") || !stop->isEnabled()) {
        QTimer::singleShot(0, [fn] { whenSearchEnded(fn); });
        return;
    }
    fn(w);
}

class LinkWindowTest : public wintest::WindowTest {
protected:
    LinkWindowTest() { LinkUtilities::Install(); }
    ~LinkWindowTest() override
    {
        services::setLinkUtilities(nullptr);
        frmMonitor::Unload();
        if (frmAddressRecovery* w = frmAddressRecovery::Instance())
            w->close();
        settle();
    }

    template <typename T>
    static T* child(QWidget* w, const QString& name, int index = -1)
    {
        for (T* c : w->findChildren<T*>(name))
            if (index < 0 || c->property("index").toInt() == index)
                return c;
        return nullptr;
    }
};

TEST_F(LinkWindowTest, CommTestOpensThePortRunsOnF5AndRestoresTheRetries)
{
    add(7, 5);
    gComm.giRetries = 3;
    ASSERT_FALSE(env.line.isOpen());
    bool checked = false;
    QTimer::singleShot(0, [&] { whenShown<frmTestComm>([&](frmTestComm* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Communication Test: 7"));
        EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtAddr"))->text(), QStringLiteral("7"));
        EXPECT_TRUE(env.line.isOpen());
        EXPECT_EQ(gComm.giRetries, 0);
        requests();
        // The user is in the size box (entering it switches Run off) and presses F5 there.
        auto* size = child<QComboBox>(w, QStringLiteral("cboSize"));
        w->activateWindow();
        size->setFocus();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QTest::keyClick(size, Qt::Key_F5);
        EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("chkRun"))->isChecked());
        EXPECT_FALSE(child<QComboBox>(w, QStringLiteral("cboSize"))->isEnabled());
        auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
        EXPECT_EQ(timer->interval(), 60);
        timer->stop();  // the test ticks it, far enough apart for each tick to be shown
        for (int i = 0; i < 3; ++i) {
            env.clock.advanceMs(platform::ProgressIntervalMs);
            w->Timer1_Timer();
        }
        EXPECT_EQ(requests(), QStringList(3, frame({7, 3, 0xF0, 0x00, 0, 20})));
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("lblResults"), 0)->text(), QStringLiteral("3 packets, 0 errors, 0.00%"));
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("lblPercent"), 2)->text(), QStringLiteral("100.00%"));
        QTest::keyClick(w, Qt::Key_F5);
        EXPECT_FALSE(w->tester().running());
        env.line.inject(QByteArray(4, 'x'));
        w->Timer1_Timer();
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("lblIdle"))->text(), QStringLiteral("4"));
        QTest::keyClick(w, Qt::Key_Escape);
        checked = true;
    }); });
    frmTestComm::Display(7);
    EXPECT_TRUE(checked);
    EXPECT_EQ(frmTestComm::Instance(), nullptr);
    EXPECT_EQ(gComm.giRetries, 3);
    EXPECT_FALSE(env.line.isOpen());  // opened by the window, closed by it
}

// Tests made faster than the window redraws are shown when the run stops: the Results line and
// the grid's row count the same tests, however the Stop falls among the redraws.
TEST_F(LinkWindowTest, CommTestShowsTheSameCountInTheResultsLineAndTheGridAfterStop)
{
    add(7, 5);
    bool checked = false;
    QTimer::singleShot(0, [&] { whenShown<frmTestComm>([&](frmTestComm* w) {
        auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
        auto* grid = child<QTableWidget>(w, QStringLiteral("grid"));
        auto* results = child<QLabel>(w, QStringLiteral("lblResults"), 0);
        auto* run = child<QPushButton>(w, QStringLiteral("chkRun"));
        w->activateWindow();
        run->setFocus();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        for (const int ticks : {1, 4}) {
            SCOPED_TRACE(ticks);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            EXPECT_TRUE(w->tester().running());
            timer->stop();  // the test ticks it
            // The first tick is shown; the ones after it, within the redraw interval, are not.
            env.clock.advanceMs(platform::ProgressIntervalMs);
            for (int i = 0; i < ticks; ++i)
                w->Timer1_Timer();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            EXPECT_FALSE(w->tester().running());
            // At once, and after the idle tick that follows.
            for (int idle = 0; idle < 2; ++idle) {
                EXPECT_EQ(results->text(),
                          QStringLiteral("%1 packets, 0 errors, %2%").arg(ticks).arg(QLocale().toString(0.0, 'f', 2)));
                const QTableWidgetItem* tests = grid->item(grid->rowCount() - 1, 4);
                EXPECT_EQ(tests ? tests->text().trimmed() : QString(), QString::number(ticks));
                env.clock.advanceMs(platform::ProgressIntervalMs);
                w->Timer1_Timer();
            }
        }
        QTest::keyClick(w, Qt::Key_Escape);
        checked = true;
    }); });
    frmTestComm::Display(7);
    EXPECT_TRUE(checked);
}

TEST_F(LinkWindowTest, CommTestRunsOnF5FromEveryBoxAndRunTurnsIntoStop)
{
    add(7, 5);
    struct Box {
        const char* name;
    };
    const Box boxes[] = {{"cboTest"}, {"txtAddr"}, {"txtTries"}, {"cboRate"}, {"cboSize"}};
    bool checked = false;
    QTimer::singleShot(0, [&] { whenShown<frmTestComm>([&](frmTestComm* w) {
        auto* run = child<QPushButton>(w, QStringLiteral("chkRun"));
        auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
        EXPECT_EQ(run->text(), QStringLiteral("Run"));
        w->activateWindow();
        for (const Box& b : boxes) {
            SCOPED_TRACE(b.name);
            QWidget* box = child<QWidget>(w, QString::fromLatin1(b.name));
            // The user clicks into the box (entering some boxes switches Run off) and presses F5
            // there; the key goes to whatever holds the focus.
            box->setFocus(Qt::MouseFocusReason);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (focus != box && !box->isAncestorOf(focus)) || w->tester().running()) {
                ADD_FAILURE() << "the box does not hold the focus, or a run is on: "
                              << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                              : std::string("none"))
                              << " running " << w->tester().running();
                break;
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            EXPECT_TRUE(w->tester().running());
            EXPECT_TRUE(run->isChecked());
            EXPECT_EQ(run->text(), QStringLiteral("Stop"));
            EXPECT_EQ(timer->interval(), 60);
            // Ctrl+C copies the grid wherever the focus is, the test list locked by the run
            // included.
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), w->tester().GridText());
            EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
            // F5 again, wherever the focus went, stops the run.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            EXPECT_FALSE(w->tester().running());
            EXPECT_EQ(run->text(), QStringLiteral("Run"));
        }
        QTest::keyClick(w, Qt::Key_Escape);
        checked = true;
    }); });
    frmTestComm::Display(7);
    EXPECT_TRUE(checked);
}

TEST_F(LinkWindowTest, CommTestRefusesTheBroadcastAddressAndCautionsBeforeWrite)
{
    add(7, 5);
    env.line.open(QStringLiteral("/dev/simport3"), {}, platform::Handshake::None);
    QTimer::singleShot(0, [&] { whenShown<frmTestComm>([&](frmTestComm* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Communication Test: 0"));
        w->ToggleRun();
        EXPECT_FALSE(w->tester().running());
        EXPECT_EQ(env.prompts.texts().last(), QLatin1String(CommTest::BroadcastRefused));
        auto* kind = child<QComboBox>(w, QStringLiteral("cboTest"));
        kind->setCurrentIndex(1);
        w->cboTest_Click();
        EXPECT_EQ(env.prompts.texts().last(), QLatin1String(CommTest::WriteCaution));
        kind->setCurrentIndex(2);
        w->cboTest_Click();
        EXPECT_FALSE(child<QComboBox>(w, QStringLiteral("cboSize"))->isVisibleTo(w));
        w->cmdCancel_Click();
    }); });
    // Without the Sensor window the menu command tests address 0.
    main->RunCommand(QStringLiteral("mnuUtiltyTestCom"));
    EXPECT_FALSE(gBusy.gbCommandBusy);
    EXPECT_EQ(frmTestComm::Instance(), nullptr);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(env.line.isOpen());  // it was open before: it stays open
}

// A French "1.500" tests per minute is 1.5: F5 in the box starts nothing, says which box takes a
// whole number, and leaves the focus there; the address box left with a fraction says so too.
TEST_F(LinkWindowTest, CommTestRefusesAFractionByItsBoxWhetherLeftOrRunFromIt)
{
    add(7, 5);
    bool checked = false;
    QTimer::singleShot(0, [&] { whenShown<frmTestComm>([&](frmTestComm* w) {
        const auto settleHere = [] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        w->activateWindow();
        settleHere();
        requests();
        auto* rate = child<QComboBox>(w, QStringLiteral("cboRate"));
        {
            testsupport::PinnedLocale french(QLocale(QLocale::French, QLocale::France));
            rate->setFocus(Qt::MouseFocusReason);
            settleHere();
            rate->lineEdit()->selectAll();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.500"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            settleHere();
            EXPECT_FALSE(w->tester().running());
            EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Tests/Min takes a whole number: \"1.500\" is 1,5.")});
            EXPECT_TRUE(QApplication::focusWidget() == rate || rate->isAncestorOf(QApplication::focusWidget()));
            rate->lineEdit()->selectAll();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1000"));
        }
        {
            testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
            env.prompts.shown.clear();
            auto* address = child<QLineEdit>(w, QStringLiteral("txtAddr"));
            address->setFocus(Qt::MouseFocusReason);
            settleHere();
            QTest::keyClicks(address, QStringLiteral("7,5"));
            const int beeps = env.desktop.beeps;
            QTest::keyClick(address, Qt::Key_Tab);
            settleHere();
            EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Address takes a whole number: \"7,5\" is 7,5.")});
            EXPECT_EQ(env.desktop.beeps, beeps + 1);
            EXPECT_EQ(QApplication::focusWidget(), address);
            EXPECT_FALSE(w->tester().running());
        }
        EXPECT_TRUE(requests().isEmpty());
        QTest::keyClick(w, Qt::Key_Escape);
        checked = true;
    }); });
    frmTestComm::Display(7);
    EXPECT_TRUE(checked);
}

TEST_F(LinkWindowTest, FindSensorsAsksItsFrameForATitleAndACloseButtonOnly)
{
    add(3, 5);
    Qt::WindowFlags flags;
    QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
        flags = w->windowFlags();
        w->close();
    }); });
    main->RunCommand(QStringLiteral("mnuDebugFind"));
    // A tool window (not in the task bar) whose frame shows the buttons it names and no others:
    // without CustomizeWindowHint a window system may give it its default minimise and maximise.
    EXPECT_TRUE(flags.testFlag(Qt::Tool));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(LinkWindowTest, FindSensorsListsEscLeavesAndOnlyTheButtonWritesTheAddress)
{
    add(3, 5);
    add(9, 42);
    // The search starts when the window shows and lets events run after every address: act once
    // it has ended, with address 7 typed for the first row.
    const auto afterSearch = [&](const std::function<void(frmFindSensors*)>& act) {
        bool acted = false;
        QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
            auto* grid = child<QTableWidget>(w, QStringLiteral("grid"));
            EXPECT_EQ(grid->rowCount(), 2);
            EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("KXR"));
            EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("unknown:9"));
            EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("cmdInitialize"))->isVisibleTo(w));
            EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("cmdSetAddress"))->isEnabled());
            child<QLineEdit>(w, QStringLiteral("txtAddress"))->setText(QStringLiteral("7"));
            grid->setCurrentCell(0, 0);
            requests();
            act(w);
            acted = true;
        }); });
        main->RunCommand(QStringLiteral("mnuDebugFind"));
        EXPECT_TRUE(acted);
        EXPECT_EQ(frmFindSensors::Instance(), nullptr);
    };

    // Esc leaves the window and writes nothing into the instrument.
    afterSearch([](frmFindSensors* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(requests(), QStringList());
    ASSERT_NE(env.bus.find(3), nullptr);
    ASSERT_EQ(env.bus.find(7), nullptr);
    EXPECT_FALSE(env.line.isOpen());

    // "Reset to address" asks the row's instrument who it is (function 17, its serial number),
    // then writes it.
    afterSearch([&](frmFindSensors* w) { QTest::mouseClick(child<QPushButton>(w, QStringLiteral("cmdSetAddress")), Qt::LeftButton); });
    const QStringList sent = requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("03 11"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("03 03 80 04"))) << sent[1].toStdString();
    EXPECT_EQ(sent[2], frame({3, 16, 0xF6, 0x00, 0, 1, 2, 7, 7}));
    EXPECT_NE(env.bus.find(7), nullptr);
    EXPECT_FALSE(env.line.isOpen());
}

// The KXR the search listed at 3, the lead moved to a KC40 after the search (the adapter left in):
// a click on "Reset to address" writes nothing into the KC40, one box names it, and the window
// stays for a rescan of its list.
TEST_F(LinkWindowTest, FindSensorsResetWritesNothingIntoAnInstrumentTheLeadWasMovedTo)
{
    add(3, 5);
    bool acted = false;
    QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
        child<QTableWidget>(w, QStringLiteral("grid"))->setCurrentCell(0, 0);
        child<QLineEdit>(w, QStringLiteral("txtAddress"))->setText(QStringLiteral("7"));
        env.bus.moveLead(sim::makeInstrument(3, 6, {.serial = 20003}));
        requests();
        env.prompts.shown.clear();
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("cmdSetAddress")), Qt::LeftButton);
        const QStringList sent = requests();
        EXPECT_EQ(sent.size(), 2) << sent.join(QLatin1Char('|')).toStdString();  // who answers, no write
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral(
                      "Nothing was written to the sensor.\r\n\r\nThis row lists the KXR with serial number 0000010003 "
                      "at address 3, and another sensor answers there now: a KC40 with serial number 0000020003.\r\n\r\n"
                      "Rescan lists the sensors on the line now; then choose the sensor's row and Reset to address "
                      "again.")});
        EXPECT_TRUE(w->isVisible());
        acted = true;
        w->close();
    }); });
    main->RunCommand(QStringLiteral("mnuDebugFind"));
    EXPECT_TRUE(acted);
    EXPECT_EQ(env.bus.find(7), nullptr);
    EXPECT_EQ(env.bus.find(3)->model(), 6);
}

// "10,5" on a German desktop is no address: Reset to address writes nothing (the instrument is
// not moved to 10) and names the box and what it takes.
TEST_F(LinkWindowTest, FindSensorsRefusesAFractionalAddressAndWritesNothing)
{
    add(3, 5);
    testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    const QString refusal = QStringLiteral("Reset to address takes a whole number: \"10,5\" is 10,5.");
    bool acted = false;
    QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
        const auto settleHere = [] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        auto* box = child<QLineEdit>(w, QStringLiteral("txtAddress"));
        child<QTableWidget>(w, QStringLiteral("grid"))->setCurrentCell(0, 0);
        w->activateWindow();
        settleHere();
        requests();
        env.prompts.shown.clear();
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("10,5"));
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("cmdSetAddress")), Qt::LeftButton);
        settleHere();
        ASSERT_FALSE(env.prompts.texts().isEmpty());
        for (const QString& text : env.prompts.texts())
            EXPECT_EQ(text, refusal);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), box);
        // The button pressed by its keys, the box not left: the same.
        env.prompts.shown.clear();
        w->cmdSetAddress_Click();
        EXPECT_EQ(env.prompts.texts(), QStringList{refusal});
        EXPECT_TRUE(requests().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        acted = true;
    }); });
    main->RunCommand(QStringLiteral("mnuDebugFind"));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_NE(env.bus.find(3), nullptr);
    EXPECT_EQ(env.bus.find(10), nullptr);
}

TEST_F(LinkWindowTest, FindSensorsAfterAnUploadLeavesNoWordOfTheUploadedFile)
{
    frmData::Install();
    main->show();
    sim::addLogger(env.bus, 4, ModelCode::KP44, 1, 30);
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    QLabel* status = main->statusBar()->findChild<QLabel*>(QStringLiteral("STATUS"));
    QLabel* ext = main->statusBar()->findChild<QLabel*>(QStringLiteral("ExtStatus"));

    // The session uploaded and shown with View: the File Display window tells the file's read.
    CSensor sensor;
    ASSERT_EQ(sensor.QueryInitialize(4), stsOK);
    gPrefs.gsDefaultPath = env.dir.path();
    const QString base = QDir(env.dir.path()).filePath(QStringLiteral("Pier"));
    env.prompts.answerFiles({base}, UploadSession::DataFile);
    QTimer::singleShot(0, [] { whenShown<frmUpload>([](frmUpload* w) {
        child<QPushButton>(w, QStringLiteral("cmdStart"))->click();
        child<QPushButton>(w, QStringLiteral("cmdView"))->click();
    }); });
    frmUpload::Display(sensor, 1, sensor.Sessions().value(0));
    ASSERT_NE(frmData::Instance(), nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Data File Read"));

    // File > Open in that window reads the file again and says so.
    env.prompts.answerFiles({base + QStringLiteral(".tvd")});
    main->RunCommand(QStringLiteral("mnuFileOpen"));
    EXPECT_EQ(status->text(), QStringLiteral("Data File Read"));
    EXPECT_TRUE(ext->text().startsWith(QStringLiteral("took ")));

    // Utilities > Find sensors, closed once its search has ended: the file's word is gone.
    bool searched = false;
    QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
        searched = true;
        w->close();
    }); });
    main->RunCommand(QStringLiteral("mnuDebugFind"));
    EXPECT_TRUE(searched);
    EXPECT_EQ(status->text(), QString());
    EXPECT_EQ(ext->text(), QString());

    frmData::Instance()->Unload();
    settle();
    services::setDataWindow(nullptr);
}

TEST_F(LinkWindowTest, ReinitialiseIdentifiesTheInstrumentAndOpensTheInitialisation)
{
    struct RecordingInitialisation : services::Initialisation {
        std::vector<std::pair<int, qint32>> shown;  // address and model code of each opening
        std::vector<InstrumentIdentity::Expected> listed;  // the row's instrument it writes into
        void DisplayListed(CSensor& sensor, const InstrumentIdentity::Expected& instrument) override
        {
            shown.emplace_back(sensor.ModbusAddress(), sensor.SensorCode());
            listed.push_back(instrument);
        }
    } initialisation;
    services::setInitialisation(&initialisation);
    gMode.gbFactoryMode = true;
    add(3, 5);
    // Reinitialise the row of address 3 once the search is over; Prepare breaks the instrument
    // the way the case needs.
    const auto reinitialise = [&](const std::function<void()>& prepare) {
        bool clicked = false;
        QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
            auto* button = child<QPushButton>(w, QStringLiteral("cmdInitialize"));
            EXPECT_TRUE(button->isVisible());
            EXPECT_TRUE(button->isEnabled());
            prepare();
            QTest::mouseClick(button, Qt::LeftButton);
            clicked = true;
            if (frmFindSensors::Instance() && frmFindSensors::Instance()->isVisible())
                frmFindSensors::Instance()->close();
        }); });
        main->RunCommand(QStringLiteral("mnuDebugFind"));
        EXPECT_TRUE(clicked);
    };

    // An instrument that answers its identification but fails every later read: the dialog opens.
    reinitialise([&] { env.bus.pushFault(3, sim::Fault{sim::Fault::Exception, 2, 50, {}}.onRegisters(0x0000, 0xFFFF)); });
    ASSERT_EQ(initialisation.shown.size(), 1u);
    EXPECT_EQ(initialisation.shown[0], (std::pair<int, qint32>{3, 5}));
    // The row's instrument as the search read it: its model and serial number.
    EXPECT_EQ(initialisation.listed[0].model, 5);
    EXPECT_EQ(initialisation.listed[0].address, 3);
    EXPECT_FALSE(initialisation.listed[0].anySerial);
    EXPECT_EQ(initialisation.listed[0].serial, 10003u);
    env.bus.clearFaults();

    // An identification that fails says so and opens nothing.
    env.prompts.shown.clear();
    reinitialise([&] { env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, 50, {}}); });
    EXPECT_EQ(initialisation.shown.size(), 1u);
    ASSERT_FALSE(env.prompts.shown.empty());
    EXPECT_TRUE(env.prompts.shown.back().title.contains(QStringLiteral("Identifying Sensor at Address 3")));
    env.bus.clearFaults();
    gMode.gbFactoryMode = false;
    services::setInitialisation(nullptr);
}

// (Re)Initialize Sensor on the row of a KC40 that holds a serial number: the initialisation
// dialog shows it, and OK writes the new configuration into that instrument (asked first who
// answers) with the number shown; no refusal for a sensor "which has no serial number".
TEST_F(LinkWindowTest, ReinitialiseWritesIntoAnInstrumentWithASerialNumber)
{
    frmSensorInitialize::Install();
    gMode.gbFactoryMode = true;
    sim::ModelInstrument& kc40 = add(3, 6);
    ASSERT_EQ(kc40.regs(0x8004, 2), (std::vector<std::uint16_t>{10003, 0}));
    kc40.setRegs(0x8030, {0x4141, 0x4141});  // a name of its own, which the initialisation replaces
    QString serialShown;
    bool clicked = false;
    QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
        QTimer::singleShot(0, [&] { whenShown<frmSensorInitialize>([&](frmSensorInitialize* d) {
            serialShown = d->txtSerialNo->text();
            env.prompts.shown.clear();
            requests();
            QTest::mouseClick(d->cmdOK, Qt::LeftButton);
            if (frmSensorInitialize::Instance())
                frmSensorInitialize::Instance()->reject();
        }); });
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("cmdInitialize")), Qt::LeftButton);
        clicked = true;
        if (frmFindSensors::Instance() && frmFindSensors::Instance()->isVisible())
            frmFindSensors::Instance()->close();
    }); });
    main->RunCommand(QStringLiteral("mnuDebugFind"));
    ASSERT_TRUE(clicked);
    EXPECT_EQ(serialShown, QStringLiteral("0000010003"));
    for (const QString& text : env.prompts.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("serial number"))) << text.toStdString();
    const QStringList sent = requests();
    ASSERT_GE(sent.size(), 3);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("03 11"))) << sent[0].toStdString();
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("03 03 80 04"))) << sent[1].toStdString();
    // The first write is the header (after the firmware word, which the identification alone does
    // not give, is read from the status block).
    const QStringList written = sent.filter(QRegularExpression(QStringLiteral("^03 10 ")));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("03 10 80 00"))) << written[0].toStdString();
    EXPECT_EQ(kc40.regs(0x8004, 2), (std::vector<std::uint16_t>{10003, 0}));
    EXPECT_NE(kc40.regs(0x8030, 2), (std::vector<std::uint16_t>{0x4141, 0x4141}));
    gMode.gbFactoryMode = false;
    services::setInitialisation(nullptr);
}

TEST_F(LinkWindowTest, FindSensorsChecksTheAddressWhenTheBoxIsLeftNotWhenTheProgramIs)
{
    add(3, 5);
    const QStringList refused{QStringLiteral("Must be between 1 and 255.")};
    bool acted = false;
    QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
        const auto settleHere = [] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        auto* box = child<QLineEdit>(w, QStringLiteral("txtAddress"));
        auto* grid = child<QTableWidget>(w, QStringLiteral("grid"));
        w->activateWindow();
        settleHere();
        ASSERT_EQ(QApplication::activeWindow(), w);
        env.prompts.shown.clear();

        // 0 typed into the box, then a click on the list: told once, and back in the box.
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("0"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
        settleHere();
        EXPECT_EQ(env.prompts.texts(), refused);
        EXPECT_EQ(QApplication::focusWidget(), box);

        // Switching to another program and back, again and again, says nothing more.
        for (int i = 0; i < 3; ++i) {
            QApplication::setActiveWindow(nullptr);
            settleHere();
            QApplication::setActiveWindow(w);
            settleHere();
        }
        EXPECT_EQ(env.prompts.texts(), refused);
        EXPECT_EQ(QApplication::focusWidget(), box);

        // Tab leaves the box again: told again. Esc then leaves the window without a word.
        QTest::keyClick(box, Qt::Key_Tab);
        settleHere();
        EXPECT_EQ(env.prompts.texts(), refused + refused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        acted = true;
    }); });
    main->RunCommand(QStringLiteral("mnuDebugFind"));
    EXPECT_TRUE(acted);
    EXPECT_EQ(frmFindSensors::Instance(), nullptr);
    EXPECT_EQ(env.prompts.texts(), refused + refused);
}

TEST_F(LinkWindowTest, AddressRecoveryAsksSendsThreeFramesAndOffersClose)
{
    env.line.open(QStringLiteral("/dev/simport3"), {}, platform::Handshake::None);
    auto& instrument = add(17, 5);
    gAccess.gbAdvancedUnlocked = true;
    main->RunCommand(QStringLiteral("mnuUtilAddressRecovery"));
    frmAddressRecovery* w = frmAddressRecovery::Instance();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(gBusy.gbCommandBusy);
    auto* list = child<QComboBox>(w, QStringLiteral("cboAddress"));
    ASSERT_EQ(list->count(), 256);
    EXPECT_EQ(list->currentText(), QStringLiteral("ALL"));
    EXPECT_TRUE(child<QTextBrowser>(w, QStringLiteral("rtfHelp"))->toPlainText().contains(QStringLiteral("could not be read")));

    list->setCurrentIndex(17);
    env.prompts.answer(platform::Answer::Cancel);
    w->cmdOK_Click();
    EXPECT_EQ(env.prompts.shown.back().text,
              QStringLiteral("This will change all sensors on address 17 to their default addresses.\r\n"
                             "Do you want to continue?"));
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(list->isVisibleTo(w));

    env.prompts.answer(platform::Answer::OK);
    w->cmdOK_Click();
    EXPECT_EQ(requests(), QStringList(3, frame({17, 16, 0xF6, 0x01, 0, 1, 2, 0x5A, 0xA5})));
    EXPECT_EQ(instrument.address(), 1);
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Address change command issued."));
    EXPECT_EQ(child<QPushButton>(w, QStringLiteral("cmdCancel"))->text(), QStringLiteral("Close"));
    EXPECT_FALSE(list->isVisibleTo(w));
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("cmdOK"))->isVisibleTo(w));
    auto* ext = main->statusBar()->findChild<QLabel*>(QStringLiteral("ExtStatus"));
    EXPECT_EQ(ext->text(), QStringLiteral("DONE"));
    w->cmdCancel_Click();
    settle();
    EXPECT_EQ(frmAddressRecovery::Instance(), nullptr);
    EXPECT_EQ(ext->text(), QString());
    EXPECT_EQ(main->statusBar()->findChild<QLabel*>(QStringLiteral("STATUS"))->text(), QString());
}

TEST_F(LinkWindowTest, AddressRecoveryHoldsTheLineForItsThreeFrames)
{
    add(17, 5);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    window().cmdStart_Click();
    ASSERT_TRUE(window().ReadingsRunning());
    gAccess.gbAdvancedUnlocked = true;
    main->RunCommand(QStringLiteral("mnuUtilAddressRecovery"));
    frmAddressRecovery* w = frmAddressRecovery::Instance();
    ASSERT_NE(w, nullptr);
    child<QComboBox>(w, QStringLiteral("cboAddress"))->setCurrentIndex(17);

    // Whatever runs from the window events meanwhile (a live reading asked for, the selected
    // instrument's status refresh) must not reach the line between the frames.
    QTimer other;
    other.setInterval(0);
    QObject::connect(&other, &QTimer::timeout, [&] {
        Modbus::RequestReadings();
        if (frmSensor* s = frmSensor::Instance())
            s->RefreshSensorStatus();
    });
    requests();
    other.start();
    env.prompts.answer(platform::Answer::OK);
    gBusy.gsModbusOpName.clear();
    w->cmdOK_Click();
    other.stop();
    const QString recovery = frame({17, 16, 0xF6, 0x01, 0, 1, 2, 0x5A, 0xA5});
    const QStringList sent = requests();
    const qsizetype first = sent.indexOf(recovery);
    ASSERT_GE(first, 0);
    EXPECT_EQ(sent.mid(first, 3), QStringList(3, recovery)) << sent.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(sent.count(recovery), 3);
    // The frames went out inside the operation's bracket, whose end leaves its name marked closed.
    EXPECT_TRUE(gBusy.gsModbusOpName.contains(QLatin1String(AddressRecovery::OpName))) << gBusy.gsModbusOpName.toStdString();
    EXPECT_FALSE(window().ReadingsRunning());
    EXPECT_FALSE(gBusy.gbModbusOpActive);
    w->cmdCancel_Click();
    settle();
}

TEST_F(LinkWindowTest, MonitorNamesEachValueByItsChannelAndClosesLikeAWindow)
{
    env.line.open(QStringLiteral("/dev/simport3"), {}, platform::Handshake::None);
    add(4, 6);  // temperature, then conductivity
    auto sensor = std::make_unique<CSensor>();
    ASSERT_EQ(sensor->QueryInitialize(4), stsOK);
    const QLocale saved;
    for (const char* name : {"C", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        frmMonitor::Display(sensor.get());
        frmMonitor* w = frmMonitor::Instance();
        ASSERT_NE(w, nullptr);
        auto* grid = child<QTableWidget>(w, QStringLiteral("grid"));
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Temperature"));
        EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral(u"°C"));
        EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Conductivity"));
        EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral(u"µS/cm"));
        ASSERT_EQ(sensor->QueryReadings(), stsOK);
        // The temperature with its two decimals, the conductivity with one, in the user's format.
        const QString point = QLocale().decimalPoint();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+") + QRegularExpression::escape(point) +
                                       QStringLiteral("\\d\\d$"))
                        .match(grid->item(0, 1)->text())
                        .hasMatch())
            << grid->item(0, 1)->text().toStdString();
        EXPECT_EQ(grid->item(0, 1)->text(), sensor->ResultsFormatted(0, 5));
        EXPECT_EQ(grid->item(1, 1)->text(), sensor->ResultsFormatted(1, 5));

        // A window of its own: a title and a close button; Esc where the focus is closes it.
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Monitor"));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTitleHint));
        w->activateWindow();
        grid->setFocus();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(grid),
                        Qt::Key_Escape);
        settle();
        EXPECT_EQ(frmMonitor::Instance(), nullptr);
    }
    QLocale::setDefault(saved);
}

TEST_F(LinkWindowTest, MonitorFollowsReadingsOfItsInstrumentOnly)
{
    env.line.open(QStringLiteral("/dev/simport3"), {}, platform::Handshake::None);
    add(1, 1);  // pressure and temperature
    add(2, 5);  // a data logger with more channels
    auto sensor = std::make_unique<CSensor>();
    ASSERT_EQ(sensor->QueryInitialize(1), stsOK);
    frmMonitor::Display(sensor.get());
    frmMonitor* w = frmMonitor::Instance();
    ASSERT_NE(w, nullptr);
    auto* grid = child<QTableWidget>(w, QStringLiteral("grid"));
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Pressure"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Temperature"));
    EXPECT_EQ(grid->item(0, 2)->text(), sensor->ChannelUnitsText(0));
    EXPECT_EQ(grid->item(1, 0)->font().pointSizeF(), 10);

    ASSERT_EQ(sensor->QueryReadings(), stsOK);
    const QString pressure = sensor->ResultsFormatted(0, 5);
    EXPECT_FALSE(pressure.isEmpty());
    EXPECT_EQ(grid->item(0, 1)->text(), pressure);
    EXPECT_EQ(grid->item(1, 1)->text(), sensor->ResultsFormatted(1, 5));
    emit sensor->RealTimeReading(stsCommFailure);
    EXPECT_EQ(grid->item(0, 1)->text(), pressure);

    // Another instrument in the same window: only its channels 0 and 1 are shown.
    auto logger = std::make_unique<CSensor>();
    ASSERT_EQ(logger->QueryInitialize(2), stsOK);
    ASSERT_GT(logger->ChannelCount(), 2);
    w->move(0, 0);
    frmMonitor::Display(logger.get());
    EXPECT_EQ(frmMonitor::Instance(), w);
    // Back at 1500 twips from the top left of the main window's work area, below its menus: its
    // frame there, the title bar and borders around its inner area.
    ASSERT_TRUE(main->ChildArea());
    EXPECT_EQ(w->geometry().marginsAdded(Utils::FrameMargins(w)).topLeft(), main->ChildArea()->topLeft() + QPoint(100, 100));
    ASSERT_EQ(logger->QueryReadings(), stsOK);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), logger->ResultsFormatted(0, 5));
    emit sensor->RealTimeReading(stsOK);  // the first one no longer counts
    EXPECT_EQ(grid->item(0, 1)->text(), logger->ResultsFormatted(0, 5));

    // The same object filled with another instrument (the Sensor window's one object as another
    // instrument is selected): its readings come under that instrument's labels and units.
    const QString loggerType = grid->item(0, 0)->text();
    ASSERT_EQ(logger->QueryInitialize(1), stsOK);
    ASSERT_EQ(logger->QueryReadings(), stsOK);
    EXPECT_NE(loggerType, QStringLiteral("Pressure"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Pressure"));
    EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Temperature"));
    EXPECT_EQ(grid->item(0, 2)->text(), logger->ChannelUnitsText(0));
    EXPECT_EQ(grid->item(0, 1)->text(), logger->ResultsFormatted(0, 5));
    EXPECT_EQ(grid->item(1, 1)->text(), logger->ResultsFormatted(1, 5));

    // The object goes away (the Sensor window replaces its own): the window keeps its values.
    const QString last = grid->item(0, 1)->text();
    logger.reset();
    EXPECT_EQ(w->sensor(), nullptr);
    EXPECT_EQ(grid->item(0, 1)->text(), last);
}

TEST_F(LinkWindowTest, MonitorShowsEveryTypeAndUnitInFullAndSaysWhenThereIsNothingToShow)
{
    env.line.open(QStringLiteral("/dev/simport3"), {}, platform::Handshake::None);
    add(1, 8);  // a radio host: no channels
    add(2, 3);  // a Pelagix, as one behind the host: temperature and pressure
    add(4, 6);  // a KC40: temperature and conductivity
    // The cells whose text is wider than their column leaves room for, with the grid's margins.
    const auto cut = [](QTableWidget* grid) {
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                if (!item || item->text().isEmpty())
                    continue;
                const int room = grid->columnWidth(c);
                const int need = QFontMetrics(item->font()).horizontalAdvance(item->text()) + margin;
                if (need > room)
                    out << QStringLiteral("%1 needs %2 px, has %3").arg(item->text()).arg(need).arg(room);
            }
        return out;
    };
    for (const int address : {2, 4, 1}) {
        SCOPED_TRACE(address);
        CSensor sensor;
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        frmMonitor::Display(&sensor);
        frmMonitor* w = frmMonitor::Instance();
        ASSERT_NE(w, nullptr);
        auto* grid = child<QTableWidget>(w, QStringLiteral("grid"));
        auto* message = child<QLabel>(w, QStringLiteral("lblNoChannels"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(testsupport::clippedTextsWhenShown(w), QStringList());
        if (address == 1) {
            // The message alone: no empty grid under it.
            EXPECT_EQ(sensor.ChannelsUsedCount(), 0);
            EXPECT_EQ(message->text(), QStringLiteral("No channels to monitor: this instrument takes no readings."));
            EXPECT_TRUE(message->isVisibleTo(w));
            EXPECT_FALSE(grid->isVisibleTo(w));
        } else {
            EXPECT_EQ(cut(grid), QStringList());
            EXPECT_GE(w->width(), grid->columnWidth(0) + grid->columnWidth(1) + grid->columnWidth(2));
            EXPECT_FALSE(message->isVisibleTo(w));
            EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Temperature"));
        }
        frmMonitor::Unload();
        settle();
    }
}

TEST_F(LinkWindowTest, TheSensorWindowsDialogsShowTheirTextsInFull)
{
    using testsupport::clippedTexts;
    using testsupport::clippedTextsWhenShown;
    add(3, 5);
    const QStringList notShown{QStringLiteral("<not shown>")};
    struct Case {
        const char* name;
        std::function<QStringList()> clipped;
    };
    const std::vector<Case> cases = {
        {"find sensors, after its search", [&] {
             QStringList clipped = notShown;
             QTimer::singleShot(0, [&] { whenSearchEnded([&](frmFindSensors* w) {
                 clipped = clippedTexts(w);
                 QTest::keyClick(w, Qt::Key_Escape);
             }); });
             main->RunCommand(QStringLiteral("mnuDebugFind"));
             return clipped;
         }},
        {"connections", [&] {
             frmConnection d(main.get());
             d.Timer1_Timer();
             return clippedTextsWhenShown(&d);
         }},
        {"communication options", [&] { frmModbusConfig d(main.get()); return clippedTextsWhenShown(&d); }},
        {"port speed", [&] { frmBaudRate d(main.get()); return clippedTextsWhenShown(&d); }},
        {"scan range", [&] { frmScanSelect d(20, main.get()); return clippedTextsWhenShown(&d); }},
        {"communication test", [&] {
             QStringList clipped = notShown;
             QTimer::singleShot(0, [&] { whenShown<frmTestComm>([&](frmTestComm* w) {
                 clipped = clippedTexts(w);
                 QTest::keyClick(w, Qt::Key_Escape);
             }); });
             frmTestComm::Display(3);
             return clipped;
         }},
        {"address recovery", [&] {
             gAccess.gbAdvancedUnlocked = true;
             main->RunCommand(QStringLiteral("mnuUtilAddressRecovery"));
             frmAddressRecovery* w = frmAddressRecovery::Instance();
             return w ? clippedTextsWhenShown(w) : notShown;
         }},
        {"monitor", [&] {
             add(1, 1);  // pressure and temperature
             env.line.open(QStringLiteral("/dev/simport3"), {}, platform::Handshake::None);
             CSensor sensor;
             if (sensor.QueryInitialize(1) != stsOK)
                 return notShown;
             frmMonitor::Display(&sensor);
             const QStringList clipped = clippedTextsWhenShown(frmMonitor::Instance());
             frmMonitor::Unload();
             env.line.close();
             return clipped;
         }},
        {"sensor address", [&] {
             frmSensor::Display(0, 999);
             window().Timer1_Timer();
             CSensor* sensor = frmSensor::CurrentSensor();
             if (!sensor)
                 return notShown;
             frmAddress d(*sensor, main.get());
             return clippedTextsWhenShown(&d);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clipped(), QStringList());
    }
}

}  // namespace
