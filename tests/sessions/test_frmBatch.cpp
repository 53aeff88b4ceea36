// The batch windows over the Sensor window and simulated loggers: the list the Batch Operations
// window takes from the tree, its states through OK (nothing ticked, No, a failure, done), the
// erase and the start run from it, and the batch session window's continuous rows, records
// filter, hand-over and profile files.

#include "WindowFixture.h"

#include "ModelCodes.h"
#include "link/Globals.h"
#include "sessions/frmBatchOperations.h"
#include "sessions/frmBatchStart.h"
#include "sessions/frmBatchUpload.h"

#include "BatchLine.h"
#include "DataFiles.h"
#include "FullFolder.h"
#include "LeadMove.h"
#include "LayoutChecks.h"
#include "Locales.h"

#include <QApplication>
#include <QStyle>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <optional>

using namespace wintest;

namespace {

class BatchWindows : public WindowTest {
protected:
    void scan()
    {
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        requests();
        env.prompts.shown.clear();
    }

    template <typename T>
    static T* find(QWidget& w, const QString& name, int index = -1)
    {
        for (T* c : w.findChildren<T*>(name))
            if (index < 0 || c->property("index").toInt() == index)
                return c;
        return nullptr;
    }
    static QStringList statuses(const frmBatchOperations& w)
    {
        QStringList out;
        for (const sessions::BatchRow& r : w.rows())
            out << (r.red ? QStringLiteral("red: ") : QString()) + r.status;
        return out;
    }
    static bool visible(QWidget& w, const QString& name) { return find<QWidget>(w, name)->isVisibleTo(&w); }
    int sessionNodes(int address)
    {
        const SensorTreeNode* n = window().tree().find(SensorTree::SensorKey(address));
        return n ? static_cast<int>(n->children.size()) : -1;
    }
};

TEST_F(BatchWindows, TheListLeavesOutRadiosAndTheModelsWithoutBatchOperations)
{
    sim::addLogger(env.bus, 2, ModelCode::KXR);
    sim::addLogger(env.bus, 4, ModelCode::KP40, 2, 10);
    scan();
    frmBatchOperations w;
    ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Batch processing not implemented for MVQ's, MVQE's or KXR's.\nWill not be added to batch list.")});
    ASSERT_EQ(w.rows().size(), 1u);
    QTreeWidgetItem* item = w.list()->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("KP40: Sensor 4"));
    EXPECT_EQ(item->text(1), QStringLiteral("4"));
    EXPECT_EQ(item->text(2), QStringLiteral("2"));
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    EXPECT_EQ(w.list()->currentItem(), nullptr);
}

// Each row shows its instrument's picture from the Sensor window's tree: the kind of instrument,
// alike for the models of one kind, never the model code.
TEST_F(BatchWindows, TheListShowsTheTreesPictureOfEachInstrument)
{
    sim::addLogger(env.bus, 2, ModelCode::KP40);
    sim::addLogger(env.bus, 4, ModelCode::KP44);
    sim::addLogger(env.bus, 6, ModelCode::Pelagix);
    scan();
    frmBatchOperations w;
    ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
    auto* tree = window().findChild<QTreeWidget*>(QStringLiteral("Tree"));
    ASSERT_EQ(w.list()->topLevelItemCount(), 3);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const auto picture = [](QTreeWidgetItem* item) { return item->icon(0).pixmap(16, 16).toImage(); };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(picture(w.list()->topLevelItem(i)), picture(tree->topLevelItem(i))) << i;
    EXPECT_EQ(picture(w.list()->topLevelItem(0)), picture(w.list()->topLevelItem(1)));  // KP40, KP44
    EXPECT_NE(picture(w.list()->topLevelItem(0)), picture(w.list()->topLevelItem(2)));
}

TEST_F(BatchWindows, ARadioHostAloneGivesNoWindow)
{
    env.bus.add(std::make_unique<sim::RadioHost>(env.bus, 1, ModelCode::Halcyne));
    scan();
    ASSERT_NE(frmSensor::CurrentSensor(), nullptr);
    frmBatchOperations::DisplayErase(frmSensor::CurrentSensor());
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("No sensors available.")});
}

TEST_F(BatchWindows, EraseThroughTheWindow)
{
    sim::addLogger(env.bus, 3, ModelCode::Pelagix, 3, 10);
    sim::addLogger(env.bus, 5, ModelCode::KC40, 2, 10);
    scan();
    ASSERT_EQ(sessionNodes(3), 3);
    ASSERT_EQ(sessionNodes(5), 2);
    frmBatchOperations w;
    ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
    w.SetMode(QStringLiteral("erase"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Batch Erase"));
    auto* ok = find<QPushButton>(w, QStringLiteral("cmdOK"));
    auto* cancel = find<QPushButton>(w, QStringLiteral("cmdCancel"));

    // Nothing ticked: the warning, nothing else.
    find<QPushButton>(w, QStringLiteral("cmdSelect"), 1)->click();
    w.cmdOK_Click();
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("No sensors are selected. Nothing to erase.")});
    // No to the question: as before.
    w.setTicked(0, true);
    env.prompts.answer(platform::Answer::No);
    w.cmdOK_Click();
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Are you sure you want to delete all sessions from selected sensors?"));
    EXPECT_TRUE(visible(w, QStringLiteral("cmdOK")));
    EXPECT_FALSE(visible(w, QStringLiteral("lblProgress")));
    EXPECT_TRUE(requests().isEmpty());

    // A failed erase (the instrument refuses it): red with the status text, OK back, ticks free.
    sim::LoggingInstrument& first = *static_cast<sim::LoggingInstrument*>(env.bus.find(3));
    first.refuseCommands = 4;
    env.prompts.answer(platform::Answer::Yes);
    w.cmdOK_Click();
    EXPECT_TRUE(w.rows()[0].red);
    EXPECT_EQ(w.list()->topLevelItem(0)->foreground(3).color(), QColor(255, 0, 0));
    EXPECT_TRUE(visible(w, QStringLiteral("cmdOK")));
    EXPECT_EQ(cancel->text(), QStringLiteral("&Close"));
    EXPECT_FALSE(visible(w, QStringLiteral("lblProgress")));
    EXPECT_EQ(sessionNodes(3), 3);
    first.refuseCommands = 0;

    // Both ticked and erased: done, OK gone, ticks locked, the Sensor window's nodes gone.
    w.setTicked(1, true);
    env.prompts.answer(platform::Answer::Yes);
    ok->click();
    EXPECT_EQ(statuses(w), (QStringList{QStringLiteral("Erased"), QStringLiteral("Erased")}));
    EXPECT_EQ(w.list()->topLevelItem(0)->text(2), QStringLiteral("0"));
    EXPECT_FALSE(visible(w, QStringLiteral("cmdOK")));
    EXPECT_TRUE(visible(w, QStringLiteral("cmdCancel")));
    EXPECT_EQ(find<QLabel>(w, QStringLiteral("lblProgress"))->text(), QStringLiteral("Done!"));
    EXPECT_FALSE(visible(w, QStringLiteral("lblPleaseWait")));
    w.setTicked(1, false);
    EXPECT_TRUE(w.rows()[1].checked);
    EXPECT_EQ(w.list()->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(sessionNodes(3), 0);
    EXPECT_EQ(sessionNodes(5), 0);
}

TEST_F(BatchWindows, StartThroughBothWindows)
{
    sim::LoggingInstrument& pier = sim::addLogger(env.bus, 3, ModelCode::Pelagix, 1, 10);
    sim::LoggingInstrument& well = sim::addLogger(env.bus, 6, ModelCode::KP40, 0, 0, {.firmware = 20, .description = {}, .serial = 0});
    sim::setClockOffset(pier, env.clock.now(), 3600);
    scan();

    // The batch session window: phase 2 continuous for two minutes; Select Sensors hands on.
    frmBatchStart config;
    config.Form_Load();
    config.Form_Activate();
    EXPECT_EQ(config.windowTitle(), QStringLiteral("Create New Batch Session Profile"));
    EXPECT_TRUE(find<QPushButton>(config, QStringLiteral("cmdStart"))->isEnabled());
    find<QLineEdit>(config, QStringLiteral("txtSessionID"))->setText(QStringLiteral("Lake 7"));
    config.SelectPhase(1);
    find<QLineEdit>(config, QStringLiteral("txtPeriod"), 1)->setText(QStringLiteral("C"));
    find<QLineEdit>(config, QStringLiteral("txtPhaseDuration"), 1)->setText(QStringLiteral("00/00:02:00"));
    ASSERT_TRUE(config.txtPhaseDuration_Validate(1));
    sessions::BatchStartJob job;
    bool handed = false;
    config.handOver = [&](const sessions::BatchStartJob& j) {
        job = j;
        handed = true;
    };
    find<QPushButton>(config, QStringLiteral("cmdStart"))->click();
    ASSERT_TRUE(handed);
    EXPECT_FALSE(config.isVisible());
    EXPECT_EQ(job.name, QStringLiteral("Lake 7              "));
    EXPECT_TRUE(job.setClocks);
    EXPECT_EQ(job.header[14], 0);    // phase 2 continuous
    EXPECT_EQ(job.header[16], 240);  // twice its 120 seconds

    frmBatchOperations w;
    ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
    w.SetMode(QStringLiteral("START"));
    w.SetStartJob(job);
    EXPECT_EQ(find<QPushButton>(w, QStringLiteral("cmdOK"))->text(), QStringLiteral("Start"));
    env.prompts.answer(platform::Answer::Yes);
    w.cmdOK_Click();
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Are you sure you want to start sessions on the selected sensors?")});
    EXPECT_EQ(statuses(w), (QStringList{QStringLiteral("Session Started"), QStringLiteral("Session Started")}));
    EXPECT_EQ(pier.sessionAddresses().size(), 2u);
    EXPECT_EQ(well.sessionAddresses().size(), 1u);
    EXPECT_LE(std::abs(pier.clock().secsTo(env.clock.now())), 1);
    EXPECT_EQ(sessionNodes(3), 2);
    EXPECT_EQ(sessionNodes(6), 1);
    EXPECT_EQ(window().tree().find(QStringLiteral("S001P006"))->text, QStringLiteral("Lake 7"));
    EXPECT_EQ(find<QLabel>(w, QStringLiteral("lblProgress"))->text(), QStringLiteral("Done!"));
}

// Select Sensors by Enter (the focus still in the box just typed into) or by a click: the boxes
// check their texts first, as leaving them would. "10" is ten seconds, as the interval box reads
// it, in the header the instruments get; a refused text keeps its box, the focus and the window,
// and nothing is handed on.
TEST_F(BatchWindows, SelectSensorsChecksEveryBoxBeforeItBuildsTheHeader)
{
    sim::LoggingInstrument& pier = sim::addLogger(env.bus, 3, ModelCode::Pelagix, 1, 10);
    scan();
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale fr(QLocale::French, QLocale::France);
    enum How { Enter, Click };
    struct Case {
        QLocale locale;
        How how;
        const char* box;
        const char* typed;  // into the records box it is pasted: its keys take digits only
        const char* refusal;  // nullptr: handed on
        std::vector<std::uint16_t> phase1;  // header words 10-13 as the instrument gets them
    };
    const Case cases[] = {
        {c, Enter, "txtPeriod", "10", nullptr, {10, 0, 100, 0}},
        {c, Enter, "txtPeriod", "1:30", nullptr, {256 + 30, 0, 100, 0}},
        {c, Click, "txtPeriod", "10", nullptr, {10, 0, 100, 0}},
        {de, Enter, "txtPeriod", "00:00:10.000",
         "Polling Interval: \"10.000\" can mean 10000 or 10,000: type 10000 or 10,000.", {}},
        {fr, Enter, "txtSamples", "2,5", "# Records takes a whole number: \"2,5\" is 2,5.", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testsupport::LocaleName(k.locale) + " " + k.box + " \"" + k.typed + "\"" +
                     (k.how == Enter ? " Enter" : " click"));
        testsupport::PinnedLocale pinned(k.locale);
        frmBatchStart config(main.get());
        config.Form_Load();
        config.Form_Activate();
        config.show();
        QApplication::setActiveWindow(&config);
        std::optional<sessions::BatchStartJob> job;
        config.handOver = [&](const sessions::BatchStartJob& j) { job = j; };
        QLineEdit* typedInto = find<QLineEdit>(config, QLatin1String(k.box), 0);
        typedInto->setFocus(Qt::TabFocusReason);
        typedInto->selectAll();
        if (QLatin1String(k.box) == QLatin1String("txtSamples"))
            typedInto->insert(QString::fromUtf8(k.typed));
        else
            QTest::keyClicks(typedInto, QString::fromUtf8(k.typed));
        env.prompts.shown.clear();
        if (k.how == Enter)
            QTest::keyClick(typedInto, Qt::Key_Return);
        else
            QTest::mouseClick(find<QPushButton>(config, QStringLiteral("cmdStart")), Qt::LeftButton);
        if (k.refusal) {
            EXPECT_EQ(env.prompts.texts(), QStringList{QString::fromUtf8(k.refusal)});
            EXPECT_FALSE(job);
            EXPECT_TRUE(config.isVisible());
            EXPECT_EQ(typedInto->text(), QString::fromUtf8(k.typed));
            EXPECT_EQ(QApplication::focusWidget(), typedInto);
            continue;
        }
        EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(job);
        frmBatchOperations w;
        ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
        w.SetMode(QStringLiteral("START"));
        w.SetStartJob(*job);
        const std::uint32_t a = pier.freePointer();
        env.prompts.answer(platform::Answer::Yes);
        w.cmdOK_Click();
        EXPECT_EQ(statuses(w), QStringList{QStringLiteral("Session Started")});
        EXPECT_EQ(pier.flash(a + 2 + 10, 4), k.phase1);
    }
}

// A delayed start that the header cannot hold (the instruments would reach its day and time in an
// earlier month) is refused before the instruments are chosen.
TEST_F(BatchWindows, SelectSensorsRefusesADelayedStartMoreThanAMonthAhead)
{
    sim::addLogger(env.bus, 3, ModelCode::Pelagix);
    scan();
    frmBatchStart config;
    config.Form_Load();
    config.Form_Activate();
    std::optional<sessions::BatchStartJob> job;
    config.handOver = [&](const sessions::BatchStartJob& j) { job = j; };
    find<QCheckBox>(config, QStringLiteral("chkDelayed"))->setChecked(true);
    auto* picker = find<QDateTimeEdit>(config, QStringLiteral("DTPicker1"));
    const QDateTime now = env.clock.now();
    const QDateTime later(now.date().addDays(40), QTime(6, 30, 0));
    picker->setDateTime(later);
    find<QPushButton>(config, QStringLiteral("cmdStart"))->click();
    EXPECT_FALSE(job);
    ASSERT_EQ(env.prompts.texts().size(), 1);
    EXPECT_TRUE(env.prompts.texts()[0].startsWith(QStringLiteral("Delayed Start ")));
    EXPECT_TRUE(env.prompts.texts()[0].endsWith(QStringLiteral(": change it and press Select Sensors again.")));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Start New Session"));

    const QDateTime sooner(now.date().addDays(20), QTime(6, 30, 0));
    picker->setDateTime(sooner);
    find<QPushButton>(config, QStringLiteral("cmdStart"))->click();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->header[56], 30 * 256);
    EXPECT_EQ(job->header[57], sooner.date().day() * 256 + 6);
}

TEST_F(BatchWindows, ContinuousRowsAndTheRecordsBoxes)
{
    sim::addLogger(env.bus, 3, ModelCode::Pelagix);
    scan();
    frmBatchStart config;
    config.Form_Load();
    config.Form_Activate();
    config.SelectPhase(1);
    QLineEdit* period = find<QLineEdit>(config, QStringLiteral("txtPeriod"), 1);
    QLineEdit* records = find<QLineEdit>(config, QStringLiteral("txtSamples"), 1);
    QLineEdit* duration = find<QLineEdit>(config, QStringLiteral("txtPhaseDuration"), 1);

    period->setText(QStringLiteral("C"));
    EXPECT_EQ(records->text(), QStringLiteral("TBD"));
    EXPECT_TRUE(records->isReadOnly());
    EXPECT_FALSE(duration->isReadOnly());
    duration->setText(QStringLiteral("00/00:00:05"));
    EXPECT_FALSE(config.txtPhaseDuration_Validate(1));
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Duration must be at least 10 seconds on continuous phases."));
    EXPECT_EQ(duration->text(), QStringLiteral("00/00:00:05"));
    duration->setText(QStringLiteral("00/00:02:00"));
    EXPECT_TRUE(config.txtPhaseDuration_Validate(1));
    // Back to a timed interval: twice the duration's seconds as records.
    period->setText(QStringLiteral("00:00:30"));
    EXPECT_EQ(records->text(), QStringLiteral("240"));
    EXPECT_FALSE(records->isReadOnly());
    EXPECT_TRUE(duration->isReadOnly());

    // Digits only: Backspace beeps and deletes nothing, Delete still deletes.
    records->setFocus();
    records->setCursorPosition(3);
    const int beeps = env.desktop.beeps;
    QTest::keyClick(records, Qt::Key_Backspace);
    QTest::keyClick(records, Qt::Key_A);
    EXPECT_EQ(records->text(), QStringLiteral("240"));
    EXPECT_EQ(env.desktop.beeps, beeps + 2);
    records->setCursorPosition(0);
    QTest::keyClick(records, Qt::Key_Delete);
    QTest::keyClick(records, Qt::Key_7);
    EXPECT_EQ(records->text(), QStringLiteral("740"));

    // 0 records: the warning, and the 0 stays.
    records->setText(QStringLiteral("0"));
    EXPECT_FALSE(config.txtSamples_Validate(1));
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Must take 1 or more samples."));
    EXPECT_EQ(records->text(), QStringLiteral("0"));
}

TEST_F(BatchWindows, ProfilesAndANewWindowEachTime)
{
    sim::addLogger(env.bus, 3, ModelCode::Pelagix);
    scan();
    const QString path = env.dir.filePath(QStringLiteral("lake.tvp"));
    {
        frmBatchStart config;
        config.Form_Load();
        config.Form_Activate();
        find<QLineEdit>(config, QStringLiteral("txtSessionID"))->setText(QStringLiteral("Lake"));
        config.SelectPhase(1);
        find<QLineEdit>(config, QStringLiteral("txtPeriod"), 1)->setText(QStringLiteral("C"));
        find<QLineEdit>(config, QStringLiteral("txtPhaseDuration"), 1)->setText(QStringLiteral("00/00:05:00"));
        ASSERT_TRUE(config.txtPhaseDuration_Validate(1));
        env.prompts.answerSave(path);
        config.cmdSaveAs_Click();
        EXPECT_EQ(config.windowTitle(), QStringLiteral("Editing Batch Session Profile - lake.tvp"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[3], QByteArray("00/00:01:00,100\r"));
    EXPECT_EQ(lines[4], QByteArray("Continuous,600\r"));
    EXPECT_EQ(lines[5], QByteArray("00/00:01:00,0\r"));

    // A new window starts from a new profile; Open reads the continuous phase back.
    frmBatchStart again;
    again.Form_Load();
    again.Form_Activate();
    EXPECT_EQ(find<QLineEdit>(again, QStringLiteral("txtSessionID"))->text(), QStringLiteral("New Session"));
    EXPECT_EQ(again.table().phaseCount, 1);
    env.prompts.answerOpen(path);
    again.cmdOpen_Click();
    EXPECT_EQ(again.table().phaseCount, 2);
    EXPECT_EQ(find<QLineEdit>(again, QStringLiteral("txtPeriod"), 1)->text(), QStringLiteral("Continuous"));
    EXPECT_EQ(find<QLineEdit>(again, QStringLiteral("txtSamples"), 1)->text(), QStringLiteral("TBD"));
    EXPECT_EQ(find<QLineEdit>(again, QStringLiteral("txtPhaseDuration"), 1)->text(), QStringLiteral("00/00:05:00"));
    EXPECT_FALSE(find<QLineEdit>(again, QStringLiteral("txtPhaseDuration"), 1)->isReadOnly());
}

TEST_F(BatchWindows, AProfileOpenedAndSavedAgainKeepsWhatTheWindowDoesNotEdit)
{
    // An event flag the window ignores, and lines after the phases.
    const QByteArray profile = "Lake\r\n"
                               " 2             1             0 \r\n"
                               " 0             0             0             1             1             2000 \r\n"
                               "00/00:01:00,100\r\nContinuous,600\r\n"
                               "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n"
                               "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n"
                               "; north shore\r\n";
    const QString path = env.dir.filePath(QStringLiteral("lake.tvp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(profile);
    file.close();
    frmBatchStart config;
    config.Form_Load();
    config.Form_Activate();
    env.prompts.answerOpen(path);
    config.cmdOpen_Click();
    ASSERT_TRUE(file.remove());
    env.prompts.answerSave(path);
    config.cmdSaveAs_Click();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), profile);
}

TEST_F(BatchWindows, ANameWithACommaIsRefusedUnderTheTitleOfTheCommand)
{
    sim::addLogger(env.bus, 3, ModelCode::Pelagix);
    scan();
    frmBatchStart config;
    config.Form_Load();
    config.Form_Activate();
    config.show();
    bool handed = false;
    config.handOver = [&](const sessions::BatchStartJob&) { handed = true; };
    QLineEdit* name = find<QLineEdit>(config, QStringLiteral("txtSessionID"));
    for (const auto& [button, title] : {std::pair{"cmdSaveAs", "Save Session Profile"}, std::pair{"cmdStart", "Start New Session"}}) {
        SCOPED_TRACE(button);
        name->clear();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Lake,2"));
        env.prompts.shown.clear();
        QTest::mouseClick(find<QPushButton>(config, QLatin1String(button)), Qt::LeftButton);
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Illegal Character in Session Name: ,"));
        EXPECT_EQ(env.prompts.shown[0].title, QLatin1String(title));
        EXPECT_TRUE(env.prompts.fileDialogs.empty());
        EXPECT_FALSE(handed);
    }
}

TEST_F(BatchWindows, SelectSensorsNeedsAnInstrumentInTheSensorWindow)
{
    frmBatchStart config;
    config.Form_Load();
    config.Form_Activate();
    EXPECT_FALSE(find<QPushButton>(config, QStringLiteral("cmdStart"))->isEnabled());
}

}  // namespace

TEST_F(BatchWindows, TheBatchWindowsShowTheirTextsInFull)
{
    sim::addLogger(env.bus, 3, ModelCode::Pelagix, 2, 10);
    scan();
    // The batch session window with its ten phases, one of them continuous.
    {
        frmBatchStart config(main.get());
        config.Form_Load();
        config.Form_Activate();
        for (int i = 1; i < 10; ++i)
            find<QPushButton>(config, QStringLiteral("optPhase"), i)->pressed();
        find<QLineEdit>(config, QStringLiteral("txtPeriod"), 1)->setText(QStringLiteral("Continuous"));
        EXPECT_EQ(testsupport::clippedTextsWhenShown(&config), QStringList());
        QStringList outside;
        for (QWidget* c : config.findChildren<QWidget*>())
            if (c->parentWidget() == &config && c->isVisibleTo(&config) && c->objectName() != QLatin1String("picAdd") &&
                !config.rect().contains(c->geometry()))
                outside << c->objectName();
        EXPECT_EQ(outside, QStringList());
    }
    // The batch operations window as it opens and when done.
    frmBatchOperations w;
    ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
    w.SetMode(QStringLiteral("erase"));
    EXPECT_EQ(testsupport::clippedTextsWhenShown(&w), QStringList()) << "ready";
    env.prompts.answer(platform::Answer::Yes);
    w.cmdOK_Click();
    ASSERT_EQ(find<QLabel>(w, QStringLiteral("lblProgress"))->text(), QStringLiteral("Done!"));
    EXPECT_EQ(testsupport::clippedTexts(&w), QStringList()) << "done";
}

// The batch upload's outcomes in the 718-pixel window: each row's status in plain words that fit
// the Status column and name the next step (the whole story in the cell's tool tip), a partial
// file kept as the upload window keeps one, and the progress label naming the instrument in hand
// beside "Please wait." without either running under the other, however long its name.
TEST_F(BatchWindows, TheBatchUploadsOutcomesShowInFull)
{
    const auto options = [](const char* description) {
        sim::ProfileOptions o;
        o.description = QLatin1String(description);
        return o;
    };
    sim::addLogger(env.bus, 3, ModelCode::Pelagix, 1, 30, options("Well"));
    sim::LoggingInstrument& cut = sim::addLogger(env.bus, 4, ModelCode::Pelagix, 1, 300, options("Pier"));
    sim::addLogger(env.bus, 5, ModelCode::Pelagix, 1, 30, options("Dock"));
    sim::addLogger(env.bus, 6, ModelCode::Pelagix, 0, 0, options("Empty"));
    sim::addLogger(env.bus, 7, ModelCode::Pelagix, 1, 300, options("Moved"));
    sim::addLogger(env.bus, 8, ModelCode::Pelagix, 1, 30, options("WWWWWWWWWWWWWWWWWWWWWWWW"));
    const qint64 fail = cut.sessionAddress(1) + 60 + 5 * 120;
    cut.failPageRead(fail / 4096, fail % 4096);
    scan();

    const QString folder = env.dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile other(QDir(folder).filePath(QStringLiteral("Dock_Session 1_10005.tvd")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone else's file");
    other.close();
    // The lead on 7 moved to a KP40 a few blocks into its records.
    auto kp40 = sim::makeInstrument(7, ModelCode::KP40, {.firmware = 20, .description = {}, .serial = 20007});
    const testsupport::LeadMove move(env.bus, 7, 8, std::move(kp40));

    frmBatchOperations w;
    ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
    w.SetMode(QStringLiteral("UPLOAD"));
    w.show();
    QCoreApplication::processEvents();
    // What the progress labels show once the long name is in hand, in the window as it opens and
    // made narrower.
    QStringList overlaps, clipped, shown;
    QString tip;
    const int width = w.width();
    env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        auto* label = find<QLabel>(w, QStringLiteral("lblProgress"));
        if (shown.isEmpty() && request.startsWith('\x08') && label->text().contains(QStringLiteral("WWWW"))) {
            for (const int narrower : {0, width / 3}) {
                w.resize(width - narrower, w.height());
                shown << label->text();
                overlaps << testsupport::overlappingTexts(&w);
                clipped << testsupport::clippedTexts(&w);
            }
            tip = label->toolTip();
            w.resize(width, w.height());
        }
        return reply;
    });
    gPrefs.gsDefaultPath = folder;
    QTimer::singleShot(0, [] {
        if (frmBatchUploadFolder* f = frmBatchUploadFolder::Instance())
            f->cmdOK_Click();
    });
    env.prompts.answer(platform::Answer::Yes);
    w.cmdOK_Click();
    ASSERT_TRUE(move.moved());

    ASSERT_EQ(shown.size(), 2);
    // The name gives up its middle where the label has no room for it; the tool tip has it whole.
    const QString whole = QStringLiteral("Uploading Pelagix: WWWWWWWWWWWWWWWWWWWWWWWW...");
    for (const QString& text : shown) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Uploading")) && text.endsWith(QStringLiteral("W...")))
            << text.toStdString();
        EXPECT_TRUE(text == whole || text.contains(QChar(0x2026))) << text.toStdString();
    }
    EXPECT_NE(shown[1], whole);
    EXPECT_EQ(tip, whole);
    EXPECT_EQ(overlaps, QStringList());
    EXPECT_EQ(clipped, QStringList());

    const QStringList got = statuses(w);
    ASSERT_EQ(got.size(), 6);
    EXPECT_EQ(got[0], QStringLiteral("Session Uploaded"));
    EXPECT_EQ(got[1], QStringLiteral("red: Partial, 100 of 300: run again"));
    EXPECT_EQ(got[2], QStringLiteral("red: Skipped: move away the file of its name"));
    EXPECT_EQ(got[3], QStringLiteral("red: No sessions on sensor"));
    EXPECT_TRUE(got[4].startsWith(QStringLiteral("red: Other sensor, "))) << got[4].toStdString();
    EXPECT_EQ(got[5], QStringLiteral("Session Uploaded"));
    // Long counts fit as well.
    {
        const QFontMetrics metrics(w.list()->font());
        const int room = w.list()->columnWidth(3) - 2 * w.list()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 2;
        for (const char* text : {"Partial, 99,999 of 100,000: run again", "Other sensor, 99,999 of 100,000: run again",
                                 "Nothing added (read failed): run again", "Other sensor, not uploaded: run again"})
            EXPECT_LE(metrics.horizontalAdvance(QLatin1String(text)), room) << text;
    }
    // The tips say what the folder holds and what to do.
    EXPECT_TRUE(w.rows()[2].statusTip.contains(QStringLiteral("Move or rename that file")));
    EXPECT_TRUE(w.list()->topLevelItem(4)->toolTip(3).contains(QStringLiteral("a KP40 with serial number 0000020007")));
    EXPECT_EQ(find<QLabel>(w, QStringLiteral("lblProgress"))->text(), QStringLiteral("Done!"));
    EXPECT_EQ(testsupport::clippedTexts(&w), QStringList());
    EXPECT_EQ(testsupport::overlappingTexts(&w), QStringList());
    // The partial files, named as a whole upload's would be.
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Pier_Session 1_10004.tvd"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Moved_Session 1_10007.tvd"))));
}

// The batch upload's folder is checked against what the ticked rows' last sessions take, as the
// Sensor window read them (each file's head and its records), before any instrument is read: two
// loggers of 20,000 records into a folder with 48 KiB free are refused in the folder dialog, which
// names each with its room and the room in all, and nothing goes out on the line; with the room for
// both the upload runs.
TEST_F(BatchWindows, TheBatchUploadsFolderIsRefusedBeforeAnyReadWhereTheSessionsDoNotFit)
{
    const auto options = [](const char* description) {
        sim::ProfileOptions o;
        o.description = QLatin1String(description);
        return o;
    };
    sim::LoggingInstrument& north = sim::addLogger(env.bus, 3, ModelCode::ZKXR, 1, 20000, options("North"));
    sim::LoggingInstrument& south = sim::addLogger(env.bus, 5, ModelCode::ZKXR, 1, 20000, options("South"));
    scan();
    namespace df = testsupport::datafiles;
    const QByteArray northFile = df::fromLogger(north, 1).bytes();
    const QByteArray southFile = df::fromLogger(south, 1).bytes();
    ASSERT_EQ(df::fromLogger(north, 1).records.size(), qint64(20000) * 2 * north.recordWords());
    const auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto kb = [](qint64 bytes) { return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB"); };
    for (const qint64 room : {qint64(48 * 1024), qint64(1024 * 1024)}) {
        SCOPED_TRACE(testing::Message() << room / 1024 << " KiB free");
        const bool fits = room > northFile.size() + southFile.size();
        testsupport::FullFolder full(env.dir.filePath(QStringLiteral("full-%1").arg(room)), room, 2 * 1024 * 1024);
        REQUIRE_FULL_FOLDER(full, room);
        frmBatchOperations w;
        ASSERT_TRUE(w.Form_Load(frmSensor::CurrentSensor(), &window().tree()));
        w.SetMode(QStringLiteral("UPLOAD"));
        w.show();
        QCoreApplication::processEvents();
        gPrefs.gsDefaultPath = full.path();
        env.prompts.shown.clear();
        env.bus.clearRequests();
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            frmBatchUploadFolder* f = frmBatchUploadFolder::Instance();
            ASSERT_NE(f, nullptr);
            f->cmdOK_Click();
            stayedOpen = f->isVisible();
            if (stayedOpen)
                f->reject();
        });
        env.prompts.answer(platform::Answer::Yes);
        w.cmdOK_Click();
        if (fits) {
            EXPECT_FALSE(stayedOpen);
            EXPECT_EQ(statuses(w), (QStringList{QStringLiteral("Session Uploaded"), QStringLiteral("Session Uploaded")}));
            EXPECT_TRUE(readAll(QDir(full.path()).filePath(QStringLiteral("North_Session 1_10003.tvd"))) == northFile);
            EXPECT_TRUE(readAll(QDir(full.path()).filePath(QStringLiteral("South_Session 1_10005.tvd"))) == southFile);
            continue;
        }
        EXPECT_TRUE(stayedOpen);
        const QStringList told = env.prompts.texts();
        ASSERT_EQ(told.size(), 2) << told.join(u'|').toStdString();  // the question, then the refusal
        EXPECT_EQ(told.at(1),
                  QStringLiteral("The last sessions of the ticked sensors do not fit into the folder \"%1\": %2 for "
                                 "their files of %3 in all.\r\n\r\nZKXR: North, \"Session 1\": %4\r\nZKXR: South, "
                                 "\"Session 1\": %5\r\n\r\nNothing was uploaded. Choose another folder, or untick "
                                 "sensors.")
                      .arg(full.path(), testsupport::FullFolder::reason(), kb(northFile.size() + southFile.size()),
                           kb(northFile.size()), kb(southFile.size())));
        EXPECT_TRUE(env.bus.requests().empty()) << env.bus.requests().size() << " requests went out";
        EXPECT_EQ(full.others(), QStringList());
        EXPECT_EQ(full.freeBytes(), room);
        EXPECT_EQ(statuses(w), (QStringList{QString(), QString()}));
    }
}
