// The Session window over the Sensor window and a simulated logger: a new profile from the
// Session menu, Start with the tree node it adds, examining a stored session, profile files
// through the file dialogs, and the name check.

#include "WindowFixture.h"

#include "sessions/PhaseTable.h"
#include "sessions/SessionLayout.h"
#include "sessions/frmSession.h"

#include "link/Globals.h"
#include "shell/ui/Look.h"

#include "LayoutChecks.h"
#include "Locales.h"
#include "ModelCodes.h"
#include "PdfPrintDialog.h"
#include "TimeBound.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>

#include <functional>

using namespace wintest;

namespace {

class SessionWindow : public WindowTest {
protected:
    sim::LoggingInstrument* inst = nullptr;

    explicit SessionWindow(int model = ModelCode::Pelagix)
    {
        frmSession::Install();
        inst = &sim::addLogger(env.bus, 1, model, 2, 10);
        inst->setClock(env.clock.now());
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        requests();
    }
    ~SessionWindow() override
    {
        if (frmSession* w = frmSession::Instance())
            w->mnuFileClose();
        settle();
        services::setSessionWindow(nullptr);
    }

    frmSession& session()
    {
        frmSession* w = frmSession::Instance();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    template <typename T>
    T* box(const QString& name, int index = -1)
    {
        for (T* c : session().findChildren<T*>(name))
            if (index < 0 || c->property("index").toInt() == index)
                return c;
        return nullptr;
    }
    QLineEdit* edit(const QString& name, int index = -1) { return box<QLineEdit>(name, index); }
    bool shown(const QString& name, int index = -1) { return box<QWidget>(name, index)->isVisibleTo(&session()); }
};

}  // namespace

TEST_F(SessionWindow, SessionNewShowsOnePhaseForTheSelectedInstrument)
{
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    ASSERT_TRUE(frmSession::Loaded());
    EXPECT_EQ(session().windowTitle(), QStringLiteral("Create New Session Profile"));
    EXPECT_EQ(edit(QStringLiteral("txtSessionID"))->text(), QStringLiteral("New Session"));
    EXPECT_EQ(edit(QStringLiteral("txtPeriod"), 0)->text(), QStringLiteral("00/00:01:00"));
    EXPECT_EQ(edit(QStringLiteral("txtSamples"), 0)->text(), QStringLiteral("100"));
    EXPECT_EQ(edit(QStringLiteral("txtIntervalDuration"), 0)->text(), QStringLiteral("00/01:39:00"));
    EXPECT_EQ(edit(QStringLiteral("txtTotal"))->text(), QStringLiteral("00/01:39:00"));
    EXPECT_TRUE(shown(QStringLiteral("optPhase"), 1));
    EXPECT_FALSE(shown(QStringLiteral("optPhase"), 2));
    EXPECT_FALSE(shown(QStringLiteral("txtPeriod"), 1));
    EXPECT_FALSE(box<QPushButton>(QStringLiteral("cmdDelete"))->isEnabled());
    EXPECT_TRUE(box<QPushButton>(QStringLiteral("cmdStart"))->isEnabled());
    EXPECT_EQ(box<QLabel>(QStringLiteral("lblSensor"))->text(), QStringLiteral("Pelagix: Sensor 1"));
    EXPECT_TRUE(main->item(QStringLiteral("mnuFileSave"))->isEnabled());
    EXPECT_EQ(main->button(QStringLiteral("Open"))->toolTip(), QStringLiteral("Open a Saved Session Profile"));

    // The add button adds phase 2; Delete takes it away again.
    box<QPushButton>(QStringLiteral("optPhase"), 1)->pressed();
    EXPECT_TRUE(shown(QStringLiteral("txtPeriod"), 1));
    EXPECT_EQ(edit(QStringLiteral("txtTotal"))->text(), QStringLiteral("00/03:19:00"));
    EXPECT_TRUE(box<QPushButton>(QStringLiteral("cmdDelete"))->isEnabled());
    box<QPushButton>(QStringLiteral("cmdDelete"))->click();
    EXPECT_FALSE(shown(QStringLiteral("txtPeriod"), 1));
    EXPECT_EQ(session().table().phaseCount, 1);

    // Tab out of the last records box reaches the first catcher, which adds a phase.
    QWidget* catcher = box<QWidget>(QStringLiteral("picAdd"), 0);
    QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(catcher, &tab);
    EXPECT_EQ(session().table().phaseCount, 2);

    // Closing leaves the File menu to the other windows.
    session().mnuFileClose();
    settle();
    EXPECT_FALSE(frmSession::Loaded());
    EXPECT_FALSE(main->item(QStringLiteral("mnuFileSave"))->isEnabled());
    EXPECT_NE(main->button(QStringLiteral("Open"))->toolTip(), QStringLiteral("Open a Saved Session Profile"));
}

// Rescan Sensors gives the Sensor window a new instrument object while the Session window is
// open; the Session window, brought up again once the Sensor window has closed, has no
// instrument to start on and says "File", rather than reading the object the rescan discarded.
TEST_F(SessionWindow, AfterARescanAndTheSensorWindowClosedStartIsClosed)
{
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    ASSERT_TRUE(frmSession::Loaded());
    EXPECT_TRUE(box<QPushButton>(QStringLiteral("cmdStart"))->isEnabled());
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    window().Timer1_Timer();
    settle();
    ASSERT_TRUE(window().CloseWindow());
    settle();
    main->mdiArea()->setActiveSubWindow(nullptr);
    main->mdiArea()->setActiveSubWindow(main->mdiArea()->subWindowList().constFirst());
    ASSERT_EQ(main->mdiArea()->activeSubWindow()->widget(), &session());
    EXPECT_FALSE(box<QPushButton>(QStringLiteral("cmdStart"))->isEnabled());
    EXPECT_EQ(box<QLabel>(QStringLiteral("lblSensor"))->text(), QStringLiteral("File"));
}

TEST_F(SessionWindow, APrintoutOntoAFullDiskKeepsTheOldFileAndSaysWhy)
{
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    settle();
    QMdiSubWindow* active = main->mdiArea()->activeSubWindow();
    ASSERT_TRUE(active && active->widget() == &session());
    testsupport::PdfPrintDialog dialog;
    dialog.file = env.dir.filePath(QStringLiteral("session.pdf"));
    platform::setPrintDialog(&dialog);
    testsupport::CheckPrintOntoAFullDisk(dialog, env.prompts, [this] { main->RunCommand(QStringLiteral("mnuFilePrint")); });
    platform::setPrintDialog(nullptr);
}

TEST_F(SessionWindow, StartAddsTheNewSessionToTheTreeAndCloses)
{
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    edit(QStringLiteral("txtSessionID"))->setText(QStringLiteral("Dock "));
    edit(QStringLiteral("txtSamples"), 0)->setText(QStringLiteral("5"));
    const std::uint32_t a = inst->freePointer();
    box<QPushButton>(QStringLiteral("cmdStart"))->click();
    settle();
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(frmSession::Loaded());
    EXPECT_EQ(inst->sessionAddresses().size(), 3u);
    // What the window held, in the flash.
    SessionLayout::Header h;
    h.name = QStringLiteral("Dock");
    for (auto& phase : h.phases)
        phase = {{256, 0}, 0};  // rows after the phases keep their one-minute intervals
    h.phases[0].records = 5;
    RegisterWords words = SessionLayout::EncodeHeader(h);
    std::vector<std::uint16_t> expected(words.begin(), words.end());
    EXPECT_EQ(inst->flash(a + 2, 60), expected);
    const SensorTreeNode* node = window().tree().find(QStringLiteral("S003P001"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text, QStringLiteral("Dock"));
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("S003P001"));
    EXPECT_TRUE(main->isEnabled());

    // With Alt held the window stays, named for the next session.
    inst->terminateSession();
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    env.desktop.alt = true;
    box<QPushButton>(QStringLiteral("cmdStart"))->click();
    env.desktop.alt = false;
    settle();
    ASSERT_TRUE(frmSession::Loaded());
    EXPECT_EQ(edit(QStringLiteral("txtSessionID"))->text(), QStringLiteral("5"));
    EXPECT_TRUE(box<QPushButton>(QStringLiteral("cmdStart"))->isEnabled());
}

TEST_F(SessionWindow, StartCountsTheRecordsItRefusesAsTheSensorWindowDoes)
{
    // 100000 records ask for more than the logger holds: the message names both counts with the
    // locale's group mark, the free records as the Sensor window's panel shows them.
    struct Case {
        QLocale locale;
        const char* asked;
    };
    const Case cases[] = {{QLocale::c(), "100,000"},
                          {QLocale(QLocale::German, QLocale::Germany), "100.000"},
                          {QLocale(QLocale::French, QLocale::France), "100\u202F000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::LocaleName(c.locale));
        testsupport::PinnedLocale pinned(c.locale);
        window().Tree_NodeClick(QStringLiteral("P001"));
        window().Timer1_Timer();
        const QString freeShown = window().findChild<QLabel*>(QStringLiteral("lblFreeRecords"))->text();
        main->RunCommand(QStringLiteral("mnuSessionNew"));
        edit(QStringLiteral("txtSamples"), 0)->setText(QStringLiteral("100000"));
        env.prompts.shown.clear();
        box<QPushButton>(QStringLiteral("cmdStart"))->click();
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("This session asks for ") + QString::fromUtf8(c.asked) +
                              QStringLiteral(" records. There is only room on sensor for about ") + freeShown +
                              QStringLiteral("!\n\nChange session to collect fewer records or erase the sessions "
                                             "currently on sensor.")});
        session().mnuFileClose();
        settle();
    }
}

// On a German desktop "1.000" is a thousand or one: the records box and a field of the interval
// box refuse it with both readings when left, naming the box, and keep the text and the focus;
// "1000" is taken.
TEST_F(SessionWindow, NumbersWithTwoReadingsAreRefusedWhereTheyAreTyped)
{
    testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    main->show();
    QApplication::setActiveWindow(main.get());
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    settle();
    struct Case {
        const char* box;
        const char* caption;
        const char* taken;  // the text "1000" leaves
    } const cases[] = {{"txtSamples", "# Records", "1000"}, {"txtPeriod", "Polling Interval", "00/00:16:40"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit* box = edit(QString::fromLatin1(c.box), 0);
        const auto typeAndTab = [&](const QString& text) {
            env.prompts.shown.clear();
            box->setFocus(Qt::TabFocusReason);
            box->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Tab);
            settle();
        };
        typeAndTab(QStringLiteral("1.000"));
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QLatin1String(c.caption) + QStringLiteral(": \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000.")});
        EXPECT_EQ(box->text(), QStringLiteral("1.000"));
        EXPECT_EQ(QApplication::focusWidget(), box);
        typeAndTab(QStringLiteral("1000"));
        EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(box->text(), QLatin1String(c.taken));
    }
}

// On a French desktop "1.500" is one and a half: the records box refuses a fraction by its name
// when it is left, never rounding it into a count of records; "1 500" is fifteen hundred.
TEST_F(SessionWindow, AFractionOfRecordsIsRefusedWhenTheBoxIsLeft)
{
    testsupport::PinnedLocale french(QLocale(QLocale::French, QLocale::France));
    main->show();
    QApplication::setActiveWindow(main.get());
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    settle();
    QLineEdit* records = edit(QStringLiteral("txtSamples"), 0);
    struct Case {
        const char* typed;
        const char* refusal;  // nullptr: taken
        const char* left;     // the box's text afterwards
    } const cases[] = {
        {"1.500", "# Records takes a whole number: \"1.500\" is 1,5.", "1.500"},
        {"2,5", "# Records takes a whole number: \"2,5\" is 2,5.", "2,5"},
        {"1 500", nullptr, "1500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        env.prompts.shown.clear();
        records->setFocus(Qt::TabFocusReason);
        records->selectAll();
        QTest::keyClicks(records, QString::fromUtf8(c.typed));
        QTest::keyClick(records, Qt::Key_Tab);
        settle();
        EXPECT_EQ(env.prompts.texts(), c.refusal ? QStringList{QString::fromUtf8(c.refusal)} : QStringList());
        EXPECT_EQ(records->text(), QString::fromUtf8(c.left));
        EXPECT_EQ(QApplication::focusWidget() == records, c.refusal != nullptr);
    }
}

// Closing the window drops what its boxes hold: a box holding a text it refuses does not hold
// the window open, by its close box or File > Close, and says nothing.
TEST_F(SessionWindow, ABoxHoldingARefusedTextDoesNotKeepTheWindowOpen)
{
    testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    main->show();
    QApplication::setActiveWindow(main.get());
    for (const bool byCloseBox : {true, false}) {
        SCOPED_TRACE(byCloseBox ? "close box" : "File > Close");
        main->RunCommand(QStringLiteral("mnuSessionNew"));
        settle();
        QLineEdit* records = edit(QStringLiteral("txtSamples"), 0);
        records->setFocus(Qt::TabFocusReason);
        records->selectAll();
        QTest::keyClicks(records, QStringLiteral("1.500"));
        env.prompts.shown.clear();
        if (byCloseBox)
            main->mdiArea()->activeSubWindow()->close();
        else
            main->RunCommand(QStringLiteral("mnuFileClose"));
        settle();
        EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(frmSession::Loaded());
    }
}

// Start by its key (Alt+S, the focus still in the box just typed into) or by a click: the boxes
// check their texts first, as leaving them would. A refused text stops the start with nothing
// sent, its box keeping the text and the focus; a text the box rewrites ("10", "1:30", "C") goes
// into the header as the box reads it.
TEST_F(SessionWindow, StartChecksEveryBoxBeforeItSendsWhateverStartsIt)
{
    main->show();
    QApplication::setActiveWindow(main.get());
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale fr(QLocale::French, QLocale::France);
    enum How { AltS, Click };
    struct Case {
        QLocale locale;
        How how;
        const char* box;
        const char* typed;
        const char* refusal;  // nullptr: the session starts
        std::vector<std::uint16_t> phase1;  // header words 10-13 when it starts
    };
    const Case cases[] = {
        {de, AltS, "txtSamples", "1.500", "# Records: \"1.500\" can mean 1500 or 1,500, and the box takes a whole number: type 1500.", {}},
        {fr, AltS, "txtSamples", "1.500", "# Records takes a whole number: \"1.500\" is 1,5.", {}},
        {fr, Click, "txtSamples", "2,5", "# Records takes a whole number: \"2,5\" is 2,5.", {}},
        {de, AltS, "txtPeriod", "00:00:10.000",
         "Polling Interval: \"10.000\" can mean 10000 or 10,000: type 10000 or 10,000.", {}},
        {fr, AltS, "txtSamples", "1 500", nullptr, {256, 0, 1500, 0}},
        {c, AltS, "txtPeriod", "10", nullptr, {10, 0, 100, 0}},
        {c, AltS, "txtPeriod", "1:30", nullptr, {256 + 30, 0, 100, 0}},
        {c, AltS, "txtPeriod", "C", nullptr, {0, 0, 100, 0}},
        {de, Click, "txtPeriod", "2/", nullptr, {0, 2 * 256, 100, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testsupport::LocaleName(k.locale) + " " + k.box + " \"" + k.typed + "\"" +
                     (k.how == AltS ? " Alt+S" : " click"));
        testsupport::PinnedLocale pinned(k.locale);
        main->RunCommand(QStringLiteral("mnuSessionNew"));
        settle();
        QLineEdit* typedInto = edit(QString::fromLatin1(k.box), 0);
        typedInto->setFocus(Qt::TabFocusReason);
        typedInto->selectAll();
        QTest::keyClicks(typedInto, QString::fromUtf8(k.typed));
        env.prompts.shown.clear();
        requests();
        const std::uint32_t a = inst->freePointer();
        const std::size_t sessions = inst->sessionAddresses().size();
        if (k.how == AltS)
            QTest::keyClick(typedInto, Qt::Key_S, Qt::AltModifier);
        else
            QTest::mouseClick(box<QPushButton>(QStringLiteral("cmdStart")), Qt::LeftButton);
        settle();
        if (k.refusal) {
            EXPECT_EQ(env.prompts.texts(), QStringList{QString::fromUtf8(k.refusal)});
            EXPECT_TRUE(requests().isEmpty());
            EXPECT_EQ(inst->sessionAddresses().size(), sessions);
            ASSERT_TRUE(frmSession::Loaded());
            EXPECT_EQ(typedInto->text(), QString::fromUtf8(k.typed));
            EXPECT_EQ(QApplication::focusWidget(), typedInto);
            EXPECT_TRUE(main->isEnabled());
            EXPECT_TRUE(box<QPushButton>(QStringLiteral("cmdStart"))->isEnabled());
            session().mnuFileClose();
            settle();
        } else {
            EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(frmSession::Loaded());
            ASSERT_EQ(inst->sessionAddresses().size(), sessions + 1);
            EXPECT_EQ(inst->flash(a + 2 + 10, 4), k.phase1);
            inst->terminateSession();
        }
    }
}

// Two boxes hold texts they refuse, the focus in the later one: Start names the first and moves
// the focus there with one message; the box it leaves is checked in its turn, the next time. Tab
// from the first into the second likewise: the focus goes back with one message, never to and
// fro between the two.
TEST_F(SessionWindow, StartStopsAtTheFirstRefusedBoxWithOneMessage)
{
    testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    main->show();
    QApplication::setActiveWindow(main.get());
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    settle();
    QLineEdit* period = edit(QStringLiteral("txtPeriod"), 0);
    QLineEdit* records = edit(QStringLiteral("txtSamples"), 0);
    period->setText(QStringLiteral("00:00:10.000"));  // as a profile file may hold it
    records->setFocus(Qt::TabFocusReason);
    records->selectAll();
    QTest::keyClicks(records, QStringLiteral("2,5"));
    env.prompts.shown.clear();
    requests();
    QTest::keyClick(records, Qt::Key_S, Qt::AltModifier);
    settle();
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Polling Interval: \"10.000\" can mean 10000 or 10,000: type 10000 or 10,000.")});
    EXPECT_EQ(QApplication::focusWidget(), period);
    EXPECT_EQ(records->text(), QStringLiteral("2,5"));

    env.prompts.shown.clear();
    QTest::keyClick(period, Qt::Key_Tab);
    settle();
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Polling Interval: \"10.000\" can mean 10000 or 10,000: type 10000 or 10,000.")});
    EXPECT_EQ(QApplication::focusWidget(), period);

    period->selectAll();
    QTest::keyClicks(period, QStringLiteral("10"));
    env.prompts.shown.clear();
    QTest::keyClick(period, Qt::Key_S, Qt::AltModifier);
    settle();
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("# Records takes a whole number: \"2,5\" is 2,5.")});
    EXPECT_EQ(QApplication::focusWidget(), records);
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(SessionWindow, ExamineShowsTheStoredProfileReadOnly)
{
    frmSession::Display(frmSensor::CurrentSensor());
    session().mnuSessionProfile(2);
    EXPECT_EQ(session().windowTitle(), QStringLiteral("Examine Session Profile"));
    EXPECT_TRUE(session().examineMode());
    EXPECT_EQ(edit(QStringLiteral("txtSessionID"))->text(), QStringLiteral("Session 2"));
    EXPECT_EQ(session().table().phaseCount, 1);
    EXPECT_EQ(edit(QStringLiteral("txtPeriod"), 0)->text(), QStringLiteral("00/00:01:00"));
    EXPECT_EQ(edit(QStringLiteral("txtSamples"), 0)->text(), QStringLiteral("10"));
    EXPECT_FALSE(shown(QStringLiteral("cmdStart")));
    EXPECT_FALSE(shown(QStringLiteral("cmdClear")));
    EXPECT_FALSE(shown(QStringLiteral("optPhase"), 1));
    EXPECT_FALSE(edit(QStringLiteral("txtPeriod"), 0)->isEnabled());
    EXPECT_TRUE(main->isEnabled());

    // An unreadable name: the status box, and the window closes.
    inst->makeUnreadable(inst->sessionAddress(1) + 2, 10);
    session().mnuSessionProfile(1);
    settle();
    EXPECT_FALSE(frmSession::Loaded());
    ASSERT_FALSE(env.prompts.shown.empty());
    EXPECT_TRUE(env.prompts.shown.back().title.endsWith(QStringLiteral("Examine Session Profile")));
}

TEST_F(SessionWindow, ProfilesSavedAndOpenedThroughTheDialogs)
{
    gPrefs.gsDefaultPath = env.dir.path();
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    edit(QStringLiteral("txtSessionID"))->setText(QStringLiteral("Pier"));
    box<QPushButton>(QStringLiteral("optPhase"), 1)->pressed();
    edit(QStringLiteral("txtPeriod"), 1)->setText(QStringLiteral("Continuous (2/s)"));
    edit(QStringLiteral("txtSamples"), 1)->setText(QStringLiteral("120"));
    env.prompts.answerSave(QStringLiteral("pier"));
    box<QPushButton>(QStringLiteral("cmdSaveAs"))->click();
    ASSERT_EQ(env.prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(env.prompts.saveDialogs[0].title, QStringLiteral("Save Session Profile"));
    EXPECT_EQ(env.prompts.saveDialogs[0].proposedName, QStringLiteral("Pier"));
    const QString path = QDir(env.dir.path()).filePath(QStringLiteral("pier.tvp"));
    EXPECT_EQ(session().profileFile(), path);
    EXPECT_EQ(session().windowTitle(), QStringLiteral("Editing Session Profile - pier.tvp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.value(0), QByteArray("Pier\r"));
    EXPECT_EQ(lines.value(1), QByteArray(" 2             0             0 \r"));
    EXPECT_EQ(lines.value(4), QByteArray("Continuous,120\r"));
    file.close();

    // Cleared, then opened again: the same profile.
    box<QPushButton>(QStringLiteral("cmdClear"))->click();
    EXPECT_EQ(session().profileFile(), QString());
    env.prompts.answerOpen(path);
    box<QPushButton>(QStringLiteral("cmdOpen"))->click();
    EXPECT_EQ(env.prompts.openDialogs.back().title, QStringLiteral("Open a Saved Session Profile"));
    EXPECT_EQ(edit(QStringLiteral("txtSessionID"))->text(), QStringLiteral("Pier"));
    EXPECT_EQ(session().table().phaseCount, 2);
    EXPECT_TRUE(edit(QStringLiteral("txtPeriod"), 1)->text().startsWith(QStringLiteral("Continuous")));
    EXPECT_EQ(edit(QStringLiteral("txtSamples"), 1)->text(), QStringLiteral("120"));
    EXPECT_EQ(session().profileFile(), path);

    // A damaged file: the message, and no profile file any more.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Pier\r\n 12 0 0\r\n");
    file.close();
    env.prompts.answerOpen(path);
    session().mnuFileOpen();
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Error Reading Profile"));
    EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Open Saved Session Profile"));
    EXPECT_EQ(session().profileFile(), QString());
}

TEST_F(SessionWindow, AProfileOpenedAndSavedKeepsWhatTheWindowDoesNotEdit)
{
    // An event flag the window never shows, and lines after the phases.
    const QByteArray profile = "Pier\r\n"
                               " 2             1             0 \r\n"
                               " 0             0             0             1             1             2000 \r\n"
                               "00/00:01:00,100\r\n00/00:02:00,50\r\n"
                               "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n"
                               "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n"
                               "; east side, 2 m\r\nEvents 5 10\r\n";
    const QString path = env.dir.filePath(QStringLiteral("pier.tvp"));
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto read = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    write(profile);
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    env.prompts.answerOpen(path);
    box<QPushButton>(QStringLiteral("cmdOpen"))->click();
    ASSERT_EQ(session().profileFile(), path);
    write(QByteArray());
    main->RunCommand(QStringLiteral("mnuFileSave"));
    EXPECT_EQ(read(), profile);

    // A stored session shown instead is a profile of its own: saved without them.
    session().mnuSessionProfile(2);
    main->RunCommand(QStringLiteral("mnuFileSave"));
    const QByteArray examined = read();
    EXPECT_EQ(examined.count('\n'), 13);
    EXPECT_TRUE(examined.startsWith("Session 2\r\n 1             0             0 \r\n"));
}

TEST_F(SessionWindow, TheNameCheck)
{
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    QLineEdit* name = edit(QStringLiteral("txtSessionID"));
    name->setText(QStringLiteral(" Lake "));
    EXPECT_TRUE(session().CheckSessionName());
    EXPECT_EQ(name->text(), QStringLiteral(" Lake"));
    name->setText(QStringLiteral("Lake#2"));
    EXPECT_FALSE(session().CheckSessionName());
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Illegal Character in Session Name: #"));

    // A name typed with a comma, refused by each command that checks it, under that command's
    // title; no file dialog comes and nothing goes to the instrument.
    struct Path {
        const char* what;
        const char* title;
        std::function<void()> act;
    };
    const Path paths[] = {
        {"File > Save", "Save Session Profile", [&] { main->RunCommand(QStringLiteral("mnuFileSave")); }},
        {"File > Save As", "Save Session Profile", [&] { main->RunCommand(QStringLiteral("mnuFileSaveAs")); }},
        {"the Save As button", "Save Session Profile",
         [&] { QTest::mouseClick(box<QPushButton>(QStringLiteral("cmdSaveAs")), Qt::LeftButton); }},
        {"Start", "Start New Session", [&] { QTest::mouseClick(box<QPushButton>(QStringLiteral("cmdStart")), Qt::LeftButton); }},
    };
    for (const auto& [what, title, act] : paths) {
        SCOPED_TRACE(what);
        name->clear();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Lake,2"));
        env.prompts.shown.clear();
        act();
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Illegal Character in Session Name: ,"));
        EXPECT_EQ(env.prompts.shown[0].title, QLatin1String(title));
        EXPECT_TRUE(env.prompts.fileDialogs.empty());
        EXPECT_TRUE(requests().isEmpty());
    }

    // A blank name: Start asks for one and sends nothing.
    name->setText(QString());
    box<QPushButton>(QStringLiteral("cmdStart"))->click();
    EXPECT_EQ(env.prompts.texts().last(),
              QStringLiteral("Session ID is Blank. Please Enter a Session ID in the Space Provided"));
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(SessionWindow, OpensAtTheTopOfTheClientAreaNearItsRightEdgeAndAClickSelectsTheName)
{
    main->resize(1600, 1000);
    QCoreApplication::processEvents();
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    auto* frame = qobject_cast<QMdiSubWindow*>(session().parentWidget());
    ASSERT_NE(frame, nullptr);
    const int area = frame->mdiArea()->viewport()->width();
    ASSERT_GT(area, frame->width() + look::Px(60));
    EXPECT_EQ(frame->y(), 0);
    EXPECT_EQ(area - frame->geometry().right() - 1, look::Px(60));

    // Clicking into the name box from another box selects the whole name, although the press
    // put the cursor where it landed.
    QLineEdit* name = edit(QStringLiteral("txtSessionID"));
    QApplication::setActiveWindow(main.get());
    edit(QStringLiteral("txtPeriod"), 0)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit(QStringLiteral("txtPeriod"), 0));
    QTest::mouseClick(name, Qt::LeftButton, Qt::NoModifier, QPoint(4, name->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(name->selectedText(), name->text());
    // A second click inside the box places the cursor as usual.
    QTest::mouseClick(name, Qt::LeftButton, Qt::NoModifier, QPoint(4, name->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(name->selectedText().isEmpty());
}

TEST_F(SessionWindow, APipeOrADeviceChosenAsAProfileIsRefusedAtOnce)
{
    gPrefs.gsDefaultPath = env.dir.path();
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    const QString fifo = QDir(env.dir.path()).filePath(QStringLiteral("fifo.tvp"));
    const QString zero = QDir(env.dir.path()).filePath(QStringLiteral("zero.tvp"));
    ASSERT_TRUE(testsupport::MakeFifo(fifo));
    ASSERT_TRUE(testsupport::LinkToDevZero(zero));
    for (const QString& path : {fifo, zero}) {
        SCOPED_TRACE(path.toStdString());
        testsupport::TimeBound bound(std::chrono::seconds(30), "Opening " + path.toStdString());
        env.prompts.answerOpen(path);
        session().mnuFileOpen();
        EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Error Reading Profile"));
        EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Open Saved Session Profile"));
        EXPECT_EQ(session().profileFile(), QString());
        EXPECT_EQ(edit(QStringLiteral("txtSessionID"))->text(), QStringLiteral("New Session"));
    }
}

namespace {
// Whether the style draws a close button in a frame's title bar.
bool closeButtonShown(QMdiSubWindow* frame)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(frame);
    opt.text = frame->windowTitle();
    opt.titleBarFlags = frame->windowFlags();
    opt.titleBarState = int(frame->windowState());
    opt.subControls = QStyle::SC_All;
    opt.rect = QRect(0, 0, frame->width(), frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, frame));
    return !frame->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, frame).isEmpty();
}
}  // namespace

TEST_F(SessionWindow, TheFormShowsInFullNormalAndMaximisedAtEveryFontSize)
{
    main->showMaximized();
    QCoreApplication::processEvents();
    main->RunCommand(QStringLiteral("mnuSessionNew"));
    auto* frame = qobject_cast<QMdiSubWindow*>(session().parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(closeButtonShown(frame));
    // All ten phases shown.
    for (int i = 1; i < 10; ++i)
        box<QPushButton>(QStringLiteral("optPhase"), i)->pressed();
    ASSERT_TRUE(shown(QStringLiteral("txtPeriod"), 9));
    const QRect area = frame->mdiArea()->viewport()->rect();

    // The form's controls inside the form, and the form inside its frame and the main window.
    const auto formShownWhole = [&](const char* state) {
        SCOPED_TRACE(state);
        settle();
        EXPECT_EQ(testsupport::clippedTexts(&session()), QStringList());
        QStringList outside;
        for (QWidget* c : session().findChildren<QWidget*>())
            if (c->parentWidget() == &session() && c->isVisibleTo(&session()) && c->objectName() != QLatin1String("picAdd") &&
                !session().rect().contains(c->geometry()))
                outside << c->objectName();
        EXPECT_EQ(outside, QStringList());
        EXPECT_TRUE(frame->rect().contains(session().geometry())) << frame->height() << " " << session().height();
        EXPECT_TRUE(area.contains(frame->geometry()));
    };
    for (const int points : {8, 9, 10, 11, 12, 14}) {
        SCOPED_TRACE(points);
        session().SetFontSize(points);
        formShownWhole("normal");
        // The frame is no taller than the form needs.
        EXPECT_LE(frame->height(), session().height() + frame->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    }
    // Maximised: the form at the top left, not sitting low in the frame.
    frame->showMaximized();
    for (const int points : {14, 8}) {
        SCOPED_TRACE(points);
        session().SetFontSize(points);
        formShownWhole("maximised");
        EXPECT_EQ(session().pos(), QPoint(0, 0));
    }
    // Back to normal at another font size: the frame fits the form as it now is.
    session().SetFontSize(12);
    frame->showNormal();
    formShownWhole("restored");
}

TEST_F(SessionWindow, NewAndExamineOpenWholeWithACloseButtonAlsoBesideAMaximisedSensorWindow)
{
    main->showMaximized();
    QCoreApplication::processEvents();
    window().Tree_NodeClick(QStringLiteral("S001P001"));
    window().Timer1_Timer();
    for (const bool sensorMaximised : {false, true}) {
        SCOPED_TRACE(sensorMaximised ? "Sensor window maximised" : "Sensor window not maximised");
        auto* sensorFrame = qobject_cast<QMdiSubWindow*>(window().parentWidget());
        sensorMaximised ? sensorFrame->showMaximized() : sensorFrame->showNormal();
        for (const char* command : {"mnuSessionNew", "mnuSessionProfile"}) {
            SCOPED_TRACE(command);
            main->RunCommand(QLatin1String(command));
            settle();
            auto* frame = qobject_cast<QMdiSubWindow*>(session().parentWidget());
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->isMaximized(), sensorMaximised);
            EXPECT_TRUE(frame->rect().contains(session().geometry()));
            EXPECT_TRUE(frame->mdiArea()->viewport()->rect().contains(frame->geometry()));
            EXPECT_GE(frame->height(), session().height());
            EXPECT_EQ(testsupport::clippedTexts(&session()), QStringList());
            if (!sensorMaximised)
                EXPECT_TRUE(closeButtonShown(frame));
            else
                EXPECT_EQ(session().pos(), QPoint(0, 0));
            session().mnuFileClose();
            settle();
            EXPECT_FALSE(frmSession::Loaded());
        }
    }
}

TEST_F(SessionWindow, FontSizeStaysWithTheWindowInFrontWhenTheSessionWindowCloses)
{
    main->show();
    QCoreApplication::processEvents();
    QAction* fontSize = main->item(QStringLiteral("mnuOptionFont"));
    const auto activeWindow = [&] {
        QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
        return sub ? sub->widget()->objectName() : QString();
    };
    window().SetFontSize(10);
    for (const char* close : {"File > Close (Ctrl+X)", "the window's close button"}) {
        SCOPED_TRACE(close);
        main->RunCommand(QStringLiteral("mnuSessionNew"));
        settle();
        ASSERT_EQ(activeWindow(), QStringLiteral("frmSession"));
        EXPECT_TRUE(fontSize->isVisible());
        if (QLatin1String(close).startsWith(QLatin1String("File")))
            main->RunCommand(QStringLiteral("mnuFileClose"));
        else
            qobject_cast<QMdiSubWindow*>(session().parentWidget())->close();
        settle();
        EXPECT_FALSE(frmSession::Loaded());
        // The Sensor window is in front again and offers its font size, checked at its size.
        EXPECT_EQ(activeWindow(), QStringLiteral("frmSensor"));
        EXPECT_TRUE(fontSize->isVisible());
        EXPECT_TRUE(main->item(QStringLiteral("mnuViewFontSize(2)"))->isChecked());  // "10"
        EXPECT_TRUE(main->item(QStringLiteral("mnuFilePrint"))->isEnabled());
    }
}

namespace {

// A KP40, the model that takes event processing, and a profile that switches it on: the window
// shows its event inputs only for such a profile.
class EventSessionWindow : public SessionWindow {
protected:
    EventSessionWindow() : SessionWindow(ModelCode::KP40) {}

    // Session > New, then the profile opened through the Open button; the window shown and
    // active, so that the focus moves as it does for the user.
    void openEventProfile()
    {
        const QString path = env.dir.filePath(QStringLiteral("events.tvp"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Well\r\n"
                   " 1             1             0 \r\n"
                   " 0             0             0             1             1             2000 \r\n"
                   "00/00:01:00,5\r\n"
                   "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n"
                   "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n");
        file.close();
        main->show();
        QApplication::setActiveWindow(main.get());
        main->RunCommand(QStringLiteral("mnuSessionNew"));
        env.prompts.answerOpen(path);
        QTest::mouseClick(box<QPushButton>(QStringLiteral("cmdOpen")), Qt::LeftButton);
        settle();
        ASSERT_TRUE(box<QWidget>(QStringLiteral("EventFrame"))->isVisibleTo(&session()));
    }
};

}  // namespace

TEST_F(EventSessionWindow, TheEventDeltaGoesToTheInstrumentInCountsInEveryLocale)
{
    // The pressure channel has 1971 counts a psi (its 15 psi range) and psi is the display unit
    // (factor 1): the header's word 50 is the delta in psi times 1971, rounded halves to even.
    struct Case {
        QLocale locale;
        const char* typed;  // nullptr: the box only tabbed through
        const char* shown;
        quint16 word50;
    };
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale fr(QLocale::French, QLocale::France);
    const Case cases[] = {
        {QLocale::c(), "2", "2.000", 3942},
        {de, "2", "2,000", 3942},
        {fr, "2", "2,000", 3942},
        {de, nullptr, "1,000", 1971},       // the box's own "1,0" left as it is
        {de, "0,5", "0,500", 986},          // 985.5 counts
        {de, "2.5", "2,500", 4928},         // a point typed on a German desktop: 4927.5 counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::LocaleName(c.locale) + " " + (c.typed ? c.typed : "(nothing typed)"));
        testsupport::PinnedLocale pinned(c.locale);
        openEventProfile();
        QLineEdit* delta = edit(QStringLiteral("EventDelta"));
        delta->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), delta);
        if (c.typed)
            QTest::keyClicks(delta, QLatin1String(c.typed));
        QTest::keyClick(delta, Qt::Key_Tab);
        EXPECT_EQ(delta->text(), QLatin1String(c.shown));
        // Back into the box and out again: the program's own text is no new value.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), delta);
        QTest::keyClick(delta, Qt::Key_Tab);
        EXPECT_EQ(delta->text(), QLatin1String(c.shown));
        EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();

        QTest::mouseClick(box<QPushButton>(QStringLiteral("cmdStart")), Qt::LeftButton);
        settle();
        EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(frmSession::Loaded());
        // The header at flash word 1024; word 50 the delta.
        EXPECT_EQ(inst->flash(1024 + 50, 1), std::vector<std::uint16_t>{c.word50});
        env.prompts.shown.clear();
    }
}

// Start by its key checks the event inputs as well: a fraction of samples is refused by its box's
// name with nothing sent; a sample interval typed as "10" goes to the instrument as ten seconds.
TEST_F(EventSessionWindow, StartByItsKeyChecksTheEventInputsToo)
{
    struct Case {
        const char* box;
        const char* typed;
        const char* refusal;  // nullptr: the session starts
        std::vector<std::uint16_t> words51to54;
    };
    const Case cases[] = {
        {"EventNrecs", "2.5", "# Samples takes a whole number: \"2.5\" is 2.5.", {}},
        {"EventPrd", "10", nullptr, {10, 0, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        openEventProfile();
        QLineEdit* typedInto = edit(QLatin1String(c.box));
        typedInto->setFocus(Qt::TabFocusReason);
        typedInto->selectAll();
        QTest::keyClicks(typedInto, QLatin1String(c.typed));
        env.prompts.shown.clear();
        requests();
        QTest::keyClick(typedInto, Qt::Key_S, Qt::AltModifier);
        settle();
        if (c.refusal) {
            EXPECT_EQ(env.prompts.texts(), QStringList{QLatin1String(c.refusal)});
            EXPECT_TRUE(requests().isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), typedInto);
            session().mnuFileClose();
            settle();
        } else {
            EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(frmSession::Loaded());
            EXPECT_EQ(inst->flash(1024 + 51, 4), c.words51to54);
        }
    }
}

TEST_F(EventSessionWindow, TheEventInputsShowInFullBesideTheCommandsAtEveryFontSize)
{
    main->showMaximized();
    QCoreApplication::processEvents();
    openEventProfile();
    auto* frame = qobject_cast<QMdiSubWindow*>(session().parentWidget());
    ASSERT_NE(frame, nullptr);
    QWidget* events = box<QWidget>(QStringLiteral("EventFrame"));
    const QRect area = frame->mdiArea()->viewport()->rect();
    for (const int points : {8, 9, 10, 11, 12, 14}) {
        SCOPED_TRACE(points);
        session().SetFontSize(points);
        settle();
        // Every caption whole, nothing over another text, every box inside the window.
        EXPECT_EQ(testsupport::clippedTexts(&session()), QStringList());
        EXPECT_EQ(testsupport::overlappingTexts(&session()), QStringList());
        for (QWidget* c : events->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect shown(c->mapTo(&session(), QPoint(0, 0)), c->size());
            EXPECT_TRUE(session().rect().contains(shown)) << c->objectName().toStdString();
        }
        // Clear of the commands, and the window inside its frame and the main window.
        for (const char* name : {"cmdStart", "cmdClear", "cmdDelete", "cmdOpen", "cmdSaveAs"})
            EXPECT_FALSE(events->geometry().intersects(box<QWidget>(QLatin1String(name))->geometry())) << name;
        EXPECT_TRUE(frame->rect().contains(session().geometry()));
        EXPECT_TRUE(area.contains(frame->geometry())) << frame->geometry().right() << " " << area.right();
    }
    // Cleared, the profile has no events: the window narrows again, its frame with it.
    const int wide = session().width();
    QTest::mouseClick(box<QPushButton>(QStringLiteral("cmdClear")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(events->isVisibleTo(&session()));
    EXPECT_LE(session().width(), wide - events->width());
    EXPECT_LT(frame->width(), session().width() + events->width());
}
