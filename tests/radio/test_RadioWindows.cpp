// The switch scheduler and the radio sensor mapper: their commands, files and host or controller
// transfers, driven through their controls against simulated radio units.

#include "SensorFixture.h"

#include "ModelCodes.h"
#include "radio/frmPowerSched.h"
#include "radio/frmRadioMap.h"
#include "shell/Services.h"

#include "FileSizeLimit.h"
#include "RadioHost.h"
#include "SwitchController.h"
#include "TimeBound.h"
#include "UnwritableFile.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

// The Sensor window as the scheduler sees it: the selected instrument.
class SelectedSensor : public services::SensorWindow {
public:
    CSensor* selected = nullptr;
    CSensor* CurrentSensor() override { return selected; }
};

class RadioWindowTest : public sensortest::SensorTest {
protected:
    SelectedSensor window;
    RadioWindowTest() { services::setSensorWindow(&window); }
    ~RadioWindowTest() override { services::setSensorWindow(nullptr); }

    QString path(const char* name) const { return env.dir.filePath(QLatin1String(name)); }
    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void put(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Files of extension Ext that a reader must refuse at once, each message naming the file: a
    // pipe without a writer ("fifo"), a link to /dev/zero ("zero"), Good followed by Fill up to
    // 64 KiB and one byte more ("tooLarge") and a file of no bytes ("empty", which Holds None
    // tells); "largest" is Good filled up to 64 KiB, which is read.
    struct OpenCase {
        const char* name;
        QString shown;  // the message, empty for a file that opens
    };
    std::vector<OpenCase> hostileFiles(const char* ext, const QByteArray& good, char fill, const char* holdsNone)
    {
        EXPECT_TRUE(testsupport::MakeFifo(path(ext, "fifo")));
        EXPECT_TRUE(testsupport::LinkToDevZero(path(ext, "zero")));
        put(path(ext, "largest"), good + QByteArray(65536 - good.size(), fill));
        put(path(ext, "tooLarge"), good + QByteArray(65537 - good.size(), fill));
        put(path(ext, "empty"), QByteArray());
        const auto failed = [&](int number, const char* name, const QString& reason) {
            return QStringLiteral("Failed File Open %1\r\n%2: %3").arg(number).arg(path(ext, name), reason);
        };
        return {{"fifo", failed(5, "fifo", "It is not a regular file.")},
                {"zero", failed(5, "zero", "It is not a regular file.")},
                {"tooLarge", failed(1, "tooLarge", "The file is too large for its kind (more than 65536 bytes).")},
                {"empty", failed(1, "empty", QLatin1String(holdsNone))},
                {"largest", {}}};
    }
    QString path(const char* ext, const char* name) const { return path(name) + QLatin1Char('.') + QLatin1String(ext); }
    QStringList files() const { return QDir(env.dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Save and Save As over an old file (Old in both, smaller than the new content) on a disk
    // that takes no more than Limit bytes a file: each old file stays as it was, nothing is
    // left beside it, and one message names the file and gives the system's reason. Changed
    // tells whether the window still counts its content as unsaved.
    struct SaveCase {
        const char* name;
        QAction* command;
        bool dialog;     // the command asks for a name first: Target is chosen
        QString target;
        QString prefix, title;
    };
    void saveOntoAFullDisk(const std::vector<SaveCase>& cases, const QByteArray& old, qint64 limit,
                           const std::function<bool()>& changed)
    {
        for (const SaveCase& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(contents(c.target), old);
            const QStringList before = files();
            env.prompts.shown.clear();
            if (c.dialog)
                env.prompts.answerSave(c.target);
            {
                testsupport::FileSizeLimit full(limit);
                ASSERT_TRUE(full.active());
                c.command->trigger();
            }
            // The prefix, the system's error number (EFBIG, a file grown past its limit), and the
            // file with the system's reason.
            EXPECT_EQ(env.prompts.texts(), QStringList{c.prefix + QStringLiteral(" 27\r\n") +
                                                       QDir::toNativeSeparators(c.target) + QStringLiteral(": ") +
                                                       testsupport::FileSizeLimit::reason()});
            EXPECT_EQ(env.prompts.shown.back().title, c.title);
            EXPECT_EQ(contents(c.target), old);
            EXPECT_EQ(files(), before);
            EXPECT_TRUE(changed());
        }
    }
    // Save As onto what the system refuses: a file that may not be replaced, a file in a folder
    // that may not be written, a pipe. Each message is the prefix, the system's error number and
    // the reason; the file stays as it was and the window's content stays unsaved.
    void saveAsRefused(QAction* saveAs, const char* ext, const QString& prefix, const QString& title,
                       const std::function<bool()>& changed)
    {
        // Permissions do not stop the superuser: the file system's immutable flag does.
        const bool root = ::geteuid() == 0;
        const int unwritable = root ? 1 /* EPERM */ : 13 /* EACCES */;
        const QString locked = path("locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        const QString name = QStringLiteral("site.") + QLatin1String(ext);
        const QString file = path(qPrintable(name));
        const QString inLocked = QDir(locked).filePath(name);
        const QString pipe = path(ext, "pipe");
        put(file, "old");
        put(inLocked, "old");
        ASSERT_TRUE(testsupport::MakeFifo(pipe));
        struct Case {
            const char* name;
            QString target;
            QString unwritable;  // made unwritable for the case
            int number;
            QString reason;
        };
        const Case cases[] = {
            {"a file that may not be replaced", file, file, unwritable,
             QStringLiteral("Existing file %1 is not writable").arg(file)},
            {"a file in a folder that may not be written", inLocked, locked, unwritable,
             QStringLiteral("%1: The folder \"%2\" cannot be written: %3.")
                 .arg(inLocked, locked, QString::fromLocal8Bit(std::strerror(unwritable)))},
            {"a pipe", pipe, {}, 29 /* ESPIPE */,
             QStringLiteral("\"%1\" is a pipe, not a regular file: nothing was written to it.").arg(pipe)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::optional<testsupport::UnwritableFile> guard;
            if (!c.unwritable.isEmpty()) {
                guard.emplace(c.unwritable);
                ASSERT_TRUE(guard->active());
            }
            env.prompts.shown.clear();
            env.prompts.answerSave(c.target);
            {
                testsupport::TimeBound bound(std::chrono::seconds(30), std::string("Saving onto ") + c.name);
                saveAs->trigger();
            }
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{prefix + QStringLiteral(" %1\r\n").arg(c.number) + c.reason});
            ASSERT_FALSE(env.prompts.shown.empty());
            EXPECT_EQ(env.prompts.shown.back().title, title);
            EXPECT_TRUE(changed());
        }
        EXPECT_EQ(contents(file), "old");
        EXPECT_EQ(contents(inLocked), "old");
        EXPECT_EQ(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
        EXPECT_FALSE(QFileInfo(pipe).isFile());
    }
    // Chooses the file in the open dialog of Open, within a time bound; the messages shown.
    QStringList open(QAction* open, const QString& file)
    {
        testsupport::TimeBound bound(std::chrono::seconds(30), "Opening " + file.toStdString());
        env.prompts.shown.clear();
        env.prompts.answerOpen(file);
        open->trigger();
        return env.prompts.texts();
    }
};

// ---- Switch scheduler ----

class Scheduler : public RadioWindowTest {
protected:
    sim::ModelInstrument* unit = nullptr;
    std::unique_ptr<frmPowerSched> w = std::make_unique<frmPowerSched>();

    // A switch controller at address 4, selected and connected.
    void connectController()
    {
        unit = &add(4, ModelCode::Orvalle);
        ASSERT_EQ(sensor.QueryInitialize(4), stsOK);
        window.selected = &sensor;
        gAccess.gbConnected = true;
        gRadioState.gbSwitchControllerSelected = true;
        w->UpdateControllerCommands();
    }
    void addEntry(const char* hour, const char* minute, QRadioButton* s1, QRadioButton* s2)
    {
        w->cbHour->setEditText(QLatin1String(hour));
        w->cbMinute->setEditText(QLatin1String(minute));
        s1->click();
        s2->click();
        w->cmdAdd->click();
    }
    QStringList row(int r) const
    {
        QStringList out;
        for (int c = 0; c < 3; ++c)
            out << (w->fgSched->item(r, c) ? w->fgSched->item(r, c)->text() : QString());
        return out;
    }
};

TEST_F(Scheduler, AddShowsTheEntryAndTheAddRuleFollowsTheControls)
{
    EXPECT_FALSE(w->cmdAdd->isEnabled());  // no change on both switches
    EXPECT_FALSE(w->cmdDelete->isEnabled());
    EXPECT_EQ(w->fgSched->rowCount(), 1);
    EXPECT_EQ(w->fgSched->horizontalHeaderItem(0)->text(), "Time (HH:MM)");

    addEntry("07", "05", w->optS1NC, w->OptS2Off);
    EXPECT_EQ(row(0), (QStringList{"07:05", "Unchanged", "Turn OFF"}));
    EXPECT_EQ(w->fgSched->currentRow(), 0);
    EXPECT_TRUE(w->Changed());
    EXPECT_TRUE(w->cmdDelete->isEnabled());

    w->cbHour->setEditText(QStringLiteral("24"));
    EXPECT_FALSE(w->cmdAdd->isEnabled());
    w->cbHour->setEditText(QStringLiteral("23"));
    EXPECT_TRUE(w->cmdAdd->isEnabled());

    addEntry("06", "00", w->optS1On, w->optS2NC);
    addEntry("05", "00", w->optS1Off, w->optS2On);
    EXPECT_EQ(row(0)[0], "05:00");
    EXPECT_EQ(row(1), (QStringList{"06:00", "Turn ON", "Unchanged"}));
    EXPECT_EQ(w->fgSched->currentRow(), 0);

    // Deleting a selection dragged upward from row 3 to row 2 removes both.
    w->fgSched->setCurrentCell(2, 0);
    w->fgSched->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 2), true);
    QTest::keyClick(w->fgSched, Qt::Key_Delete);
    EXPECT_EQ(w->store().count, 1);
    EXPECT_EQ(row(0)[0], "05:00");
    EXPECT_EQ(w->fgSched->currentRow(), 0);
}

TEST_F(Scheduler, ControllerCommandsNeedAConnectedSelectedSwitchController)
{
    EXPECT_FALSE(w->mnuFileUpload->isEnabled());
    gAccess.gbConnected = true;
    gRadioState.gbSwitchControllerSelected = true;
    w->UpdateControllerCommands();
    EXPECT_FALSE(w->mnuFileDownload->isEnabled());  // no instrument selected
    connectController();
    EXPECT_TRUE(w->mnuFileDownload->isEnabled());
    gAccess.gbConnected = false;
    w->UpdateControllerCommands();
    EXPECT_FALSE(w->mnuFileUpload->isEnabled());
}

TEST_F(Scheduler, WriteAndReadTheController)
{
    connectController();
    addEntry("08", "00", w->optS1On, w->optS2NC);
    w->mnuFileDownload->trigger();
    EXPECT_FALSE(w->Changed());
    EXPECT_EQ(sim::SwitchController::schedule(*unit), (std::vector<std::uint16_t>{4576}));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->picProgress->isHidden());

    sim::SwitchController::setSchedule(*unit, {1, 2 | 0x8000});
    addEntry("09", "00", w->optS1On, w->optS2NC);
    env.prompts.answer(platform::Answer::No);  // do not save the changed schedule
    w->mnuFileUpload->trigger();
    EXPECT_EQ(env.prompts.texts(), (QStringList{"The current schedule has changed. Do you want to save it?"}));
    EXPECT_EQ(w->store().count, 2);
    EXPECT_EQ(row(1), (QStringList{"00:02", "Unchanged", "Turn OFF"}));
    EXPECT_FALSE(w->Changed());
    EXPECT_TRUE(w->FileName().isEmpty());

    // A block without the header tag: no message, an empty schedule.
    env.prompts.shown.clear();
    unit->setReg(0x0400, 0);
    w->mnuFileUpload->trigger();
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(w->store().count, 0);
    EXPECT_EQ(w->fgSched->rowCount(), 1);
}

TEST_F(Scheduler, FilesSaveOpenAndRefuseDamage)
{
    addEntry("08", "00", w->optS1On, w->optS2NC);
    env.prompts.answerSave(path("day.sch"));
    w->mnuFileSave->trigger();  // no name yet: Save As
    EXPECT_EQ(contents(path("day.sch")), QByteArray(" 63634 \r\n 4576 \r\n 63488 \r\n"));
    EXPECT_FALSE(w->Changed());
    EXPECT_EQ(w->FileName(), path("day.sch"));

    w->mnuFileNew->trigger();
    EXPECT_EQ(w->store().count, 0);

    // Opened while connected to a switch controller, the schedule counts as changed.
    connectController();
    env.prompts.answerOpen(path("day.sch"));
    w->mnuFileOpen->trigger();
    EXPECT_EQ(row(0), (QStringList{"08:00", "Turn ON", "Unchanged"}));
    EXPECT_TRUE(w->Changed());

    // A damaged file changes nothing.
    put(path("bad.sch"), " 63634 \r\n 1500 \r\n 63488 \r\n");
    env.prompts.answer(platform::Answer::No);  // not written to the controller first
    env.prompts.answerOpen(path("bad.sch"));
    w->mnuFileOpen->trigger();
    EXPECT_EQ(env.prompts.texts().last(), "Schedule File is Corrupt\r\n" + path("bad.sch"));
    EXPECT_EQ(w->store().count, 1);
    EXPECT_EQ(w->FileName(), path("day.sch"));

    // A file with no number fails like an unreadable one.
    put(path("empty.sch"), "\r\n");
    env.prompts.answer(platform::Answer::No);
    env.prompts.answerOpen(path("empty.sch"));
    w->mnuFileOpen->trigger();
    EXPECT_TRUE(env.prompts.texts().last().startsWith(QStringLiteral("Failed File Open ")));
    EXPECT_EQ(env.prompts.shown.back().title, "Open Schedule File");
    EXPECT_EQ(w->store().count, 1);
}

TEST_F(Scheduler, AFullDiskKeepsTheOldScheduleAndSaysWhy)
{
    const QByteArray old(" 63634 \r\n 4576 \r\n 63488 \r\n");
    put(path("day.sch"), old);
    put(path("other.sch"), old);
    env.prompts.answerOpen(path("day.sch"));
    w->mnuFileOpen->trigger();
    addEntry("09", "30", w->optS1Off, w->optS2On);
    addEntry("17", "45", w->optS1On, w->OptS2Off);
    ASSERT_GT(Schedule::ComposeFile(w->store()).size(), old.size() + 4);
    saveOntoAFullDisk({{"Save", w->mnuFileSave, false, path("day.sch"), "Failed File Save", "Save Schedule File"},
                       {"Save As", w->mnuFileSaveAs, true, path("other.sch"), "Failed File Save As", "Save Schedule to File"}},
                      old, old.size() + 4, [this] { return w->Changed(); });
}

TEST_F(Scheduler, SaveAsTellsTheSystemsErrorNumber)
{
    addEntry("08", "00", w->optS1On, w->optS2NC);
    saveAsRefused(w->mnuFileSaveAs, "sch", QStringLiteral("Failed File Save As"), QStringLiteral("Save Schedule to File"),
                  [this] { return w->Changed(); });
}

TEST_F(Scheduler, APipeADeviceOrAFileLargerThanAScheduleIsRefusedAtOnce)
{
    // A one-entry schedule followed by blanks.
    for (const OpenCase& c :
         hostileFiles("sch", " 63634 \r\n 4576 \r\n 63488 \r\n", ' ', "The file holds no schedule.")) {
        SCOPED_TRACE(c.name);
        const QStringList shown = open(w->mnuFileOpen, path("sch", c.name));
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, QStringList{c.shown});
            EXPECT_EQ(env.prompts.shown.back().title, "Open Schedule File");
            EXPECT_EQ(w->store().count, 0);
            EXPECT_EQ(w->FileName(), QString());
        } else {
            EXPECT_EQ(shown, QStringList());
            EXPECT_EQ(row(0), (QStringList{"08:00", "Turn ON", "Unchanged"}));
        }
    }
}

TEST_F(Scheduler, ClosingAChangedScheduleAsks)
{
    connectController();
    addEntry("08", "00", w->optS1On, w->optS2NC);
    w->show();
    env.prompts.answer(platform::Answer::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(env.prompts.texts().last(),
              "The current schedule has changed. Do you want to write it to the controller?");
    EXPECT_EQ(env.prompts.shown.back().title, "Exit Scheduler");

    env.prompts.answer(platform::Answer::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(sim::SwitchController::schedule(*unit), (std::vector<std::uint16_t>{4576}));
}

// ---- Radio sensor mapper ----

class Mapper : public RadioWindowTest {
protected:
    std::unique_ptr<frmRadioMap> w = std::make_unique<frmRadioMap>();

    void choose(int address) { w->cbAddress->setCurrentIndex(address - 2); }
    void select(int address) { w->SelectNode(MapTree::KeyOf(address)); }
    QStringList texts() const
    {
        QStringList out;
        for (const MapNode& n : w->tree().nodes())
            out << n.Text;
        return out;
    }
    sim::RadioHost& host()
    {
        auto h = std::make_unique<sim::RadioHost>(env.bus, 1, 8);
        auto& ref = *h;
        env.bus.add(std::move(h));
        return ref;
    }
};

TEST_F(Mapper, AddingRadiosAndSensors)
{
    EXPECT_EQ(w->cbAddress->count(), 249);
    EXPECT_EQ(w->cbAddress->itemText(0), " 2");
    EXPECT_FALSE(w->cmdAddSensor->isEnabled());
    EXPECT_FALSE(w->cmdDelete->isEnabled());

    choose(5);
    w->cmdAddRadio->click();
    EXPECT_EQ(w->CurrentNodeKey(), "N005");
    EXPECT_EQ(w->cbAddress->currentText(), " 6");
    w->cmdAddSensor->click();
    w->cmdAddSensor->click();
    EXPECT_EQ(w->CurrentNodeKey(), "N005");  // the radio stays current
    EXPECT_EQ(texts(), (QStringList{"Host 1", "Radio 5", "Sensor 6", "Sensor 7"}));
    EXPECT_TRUE(w->MapChanged());

    choose(6);
    w->cmdAddRadio->click();
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Address already exists in the network"}));
    EXPECT_EQ(env.prompts.shown[0].title, "Add new Radio 6");

    // Radios down to depth 7, not below; the list stops at 250.
    choose(244);
    for (int i = 0; i < 6; ++i)
        w->cmdAddRadio->click();
    EXPECT_EQ(w->tree().depth(w->CurrentNodeKey()), 7);
    EXPECT_EQ(w->cbAddress->currentText(), " 250");
    w->cmdAddRadio->click();
    EXPECT_EQ(env.prompts.texts().last(), "Too many levels in the map.");
    w->cmdAddSensor->click();
    EXPECT_EQ(w->cbAddress->currentText(), " 250");
    EXPECT_TRUE(w->tree().contains("N250"));
}

TEST_F(Mapper, DeleteTakesTheBranchAndSelectsTheNextNode)
{
    choose(5);
    w->cmdAddRadio->click();                  // 5 under the host
    w->cmdAddRadio->click();                  // 6 under 5
    w->cmdAddSensor->click();                 // 7 on 6
    select(1);
    w->cmdAddRadio->click();                  // 8 under the host
    select(5);
    QTest::keyClick(w->TreeRadioMap, Qt::Key_Delete);
    EXPECT_EQ(texts(), (QStringList{"Host 1", "Radio 8"}));
    EXPECT_EQ(w->CurrentNodeKey(), "N008");   // the next sibling
    w->cmdDelete->click();
    EXPECT_EQ(w->CurrentNodeKey(), "N001");   // the parent
    select(1);
    w->cmdDelete_Click();
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Can't Delete Host Node"}));
}

TEST_F(Mapper, FilesRoundTripAndDamagedFilesChangeNothing)
{
    choose(5);
    w->cmdAddRadio->click();
    w->cmdAddSensor->click();
    env.prompts.answerSave(path("net.map"));
    w->mnuFileSave->trigger();
    EXPECT_EQ(contents(path("net.map")), QByteArray("\"N001\",\"N005\",\"Radio 5\",\"Radio\",\"RADIO\"\r\n"
                                                    "\"N005\",\"N006\",\"Sensor 6\",\"Sensor\",\"SENSOR\"\r\n"));
    EXPECT_FALSE(w->MapChanged());

    w->mnuFileNew->trigger();
    EXPECT_EQ(texts(), (QStringList{"Host 1"}));
    env.prompts.answerOpen(path("net.map"));
    w->mnuFileOpen->trigger();
    EXPECT_EQ(texts(), (QStringList{"Host 1", "Radio 5", "Sensor 6"}));
    EXPECT_EQ(w->MapFileName(), path("net.map"));
    EXPECT_EQ(w->CurrentNodeKey(), "N001");

    put(path("bad.map"), "\"N001\",\"N009\",\"Radio 9\",\"Radio\",\"RADIO\"\r\n\"N042\",\"N010\",\"Sensor 10\",\"Sensor\",\"SENSOR\"\r\n");
    env.prompts.answerOpen(path("bad.map"));
    w->mnuFileOpen->trigger();
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Map is invalid\r\n" + path("bad.map") + ", line 2"}));
    EXPECT_EQ(texts(), (QStringList{"Host 1", "Radio 5", "Sensor 6"}));
    EXPECT_EQ(w->MapFileName(), path("net.map"));

    env.prompts.answerOpen(path("missing.map"));
    w->mnuFileOpen->trigger();
    EXPECT_TRUE(env.prompts.texts().last().startsWith(QStringLiteral("Failed File Open ")));
    EXPECT_EQ(texts().size(), 3);

    // The host alone is saved so that it reads back as the host alone.
    w->mnuFileNew->trigger();
    env.prompts.shown.clear();
    env.prompts.answerSave(path("host.map"));
    w->mnuFileSaveAs->trigger();
    EXPECT_EQ(open(w->mnuFileOpen, path("net.map")), QStringList());
    EXPECT_EQ(open(w->mnuFileOpen, path("host.map")), QStringList());
    EXPECT_EQ(texts(), (QStringList{"Host 1"}));
    EXPECT_EQ(w->MapFileName(), path("host.map"));
}

TEST_F(Mapper, AFullDiskKeepsTheOldMapAndSaysWhy)
{
    const QByteArray old("\"N001\",\"N009\",\"Radio 9\",\"Radio\",\"RADIO\"\r\n");
    put(path("net.map"), old);
    put(path("other.map"), old);
    env.prompts.answerOpen(path("net.map"));
    w->mnuFileOpen->trigger();
    choose(5);
    w->cmdAddRadio->click();
    w->cmdAddSensor->click();
    w->cmdAddSensor->click();
    ASSERT_TRUE(w->MapChanged());
    ASSERT_GT(RadioMap::ComposeMapFile(w->tree()).size(), old.size() + 4);
    saveOntoAFullDisk({{"Save", w->mnuFileSave, false, path("net.map"), "Failed File Save As", "Save Radio Map File"},
                       {"Save As", w->mnuFileSaveAs, true, path("other.map"), "Failed File Save As", "Save Radio Map File"}},
                      old, old.size() + 4, [this] { return w->MapChanged(); });
}

TEST_F(Mapper, SaveAsTellsTheSystemsErrorNumber)
{
    choose(5);
    w->cmdAddRadio->click();
    saveAsRefused(w->mnuFileSaveAs, "map", QStringLiteral("Failed File Save As"), QStringLiteral("Save Radio Map File"),
                  [this] { return w->MapChanged(); });
}

TEST_F(Mapper, APipeADeviceOrAFileLargerThanAMapIsRefusedAtOnce)
{
    // A one-radio map followed by empty lines.
    for (const OpenCase& c : hostileFiles("map", "\"N001\",\"N005\",\"Radio 5\",\"Radio\",\"RADIO\"\r\n", '\n',
                                          "The file holds no map.")) {
        SCOPED_TRACE(c.name);
        const QStringList shown = open(w->mnuFileOpen, path("map", c.name));
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(shown, QStringList{c.shown});
            EXPECT_EQ(env.prompts.shown.back().title, "Open Radio Map File");
            EXPECT_EQ(texts(), (QStringList{"Host 1"}));
            EXPECT_EQ(w->MapFileName(), QString());
        } else {
            EXPECT_EQ(shown, QStringList());
            EXPECT_EQ(texts(), (QStringList{"Host 1", "Radio 5"}));
        }
    }
}

TEST_F(Mapper, WriteToHostAndReadItBack)
{
    gComm.giRetries = 0;
    sim::RadioHost& h = host();
    choose(5);
    w->cmdAddRadio->click();
    w->cmdAddSensor->click();
    w->mnuFileWriteHost->trigger();
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_FALSE(w->MapChanged());
    EXPECT_EQ(h.routes()[0], (std::vector<int>{5, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(h.routes()[1], (std::vector<int>{6, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(h.routes()[2], (std::vector<int>(8, 0)));

    h.setRoute(2, {40, 5});
    h.setRoute(3, {9, 9});
    w->mnuFileUpload->trigger();
    EXPECT_EQ(texts(), (QStringList{"Host 1", "Radio 5", "Radio 9", "Sensor 6", "Sensor 40"}));
    EXPECT_FALSE(w->MapChanged());

    // A table that makes no tree, or a host that does not answer, leaves the map as it was.
    h.setRoute(4, {12, 77});
    choose(30);
    w->cmdAddRadio->click();
    env.prompts.answer(platform::Answer::No);  // do not save first
    w->mnuFileUpload->trigger();
    EXPECT_EQ(env.prompts.texts().last(), "Map is invalid");
    EXPECT_EQ(texts().size(), 6);
    EXPECT_TRUE(w->MapChanged());

    h.identity = {0, 0};
    env.prompts.answer(platform::Answer::No);
    w->mnuFileUpload->trigger();
    EXPECT_EQ(env.prompts.texts().last(), "Host Radio Doesn't Respond at Address 1");
    EXPECT_EQ(texts().size(), 6);
    w->mnuFileWriteHost->trigger();
    EXPECT_EQ(env.prompts.shown.back().title, "Write Map to Host");
    EXPECT_TRUE(w->MapChanged());
}

TEST_F(Mapper, ClosingAChangedMapOffersToWriteIt)
{
    host();
    choose(5);
    w->cmdAddRadio->click();
    w->show();
    env.prompts.answer(platform::Answer::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(env.prompts.shown.back().title, "Exit Mapper");
    env.prompts.answer(platform::Answer::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->MapChanged());
}

}  // namespace
