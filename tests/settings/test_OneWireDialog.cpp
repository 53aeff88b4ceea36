// The 1-Wire window's wiring: the grids it fills, the query mode, Assign after a good read only,
// and the list file it keeps.

#include "ModelCodes.h"
#include "SettingsFixture.h"

#include "settings/frm1WQuery.h"

#include "link/Modbus.h"

#include "FileSizeLimit.h"
#include "SettingsRegisters.h"
#include "TimeBound.h"
#include "WriteJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>

#include <functional>

using namespace settingstest;

namespace {

constexpr int kAddress = 12;

class OneWireDialog : public SettingsTest {
protected:
    sim::ModelInstrument* inst = nullptr;
    QString listPath() const { return QDir(env.programDir()).filePath(QStringLiteral("1WSensorList.dat")); }
    void SetUp() override
    {
        inst = &add(kAddress, ModelCode::MVQE);
        for (int c = 0; c < 32; ++c)
            sim::setOneWireId(*inst, c, QByteArray(8, '\xFF'));
        sim::setOneWireId(*inst, 1, QByteArray::fromHex("28FF641E0F0000A3"));
        open(kAddress);
    }
    static QString cell(QTableWidget* grid, int row, int column) { return grid->item(row, column)->text(); }
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
};

TEST_F(OneWireDialog, OpensWithTheTableAndANewList)
{
    frm1WQuery none;
    EXPECT_FALSE(none.Form_Load(nullptr, false));

    frm1WQuery d;
    ASSERT_TRUE(d.Form_Load(&sensor, false));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Configure 1-Wire Sensors"));
    ASSERT_EQ(d.fgSensorID->rowCount(), 32);
    EXPECT_EQ(cell(d.fgSensorID, 1, 0), QStringLiteral("2"));
    EXPECT_EQ(cell(d.fgSensorID, 1, 1), QStringLiteral("28FF641E0F0000A3"));
    ASSERT_EQ(d.fgSelect->rowCount(), 1);
    EXPECT_EQ(cell(d.fgSelect, 0, 0), QStringLiteral("FFFFFFFFFFFFFFFF"));
    QFile list(listPath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("01\r\nFFFFFFFFFFFFFFFF\r\n"));
    EXPECT_EQ(d.SelectedChannel(), 1);
    EXPECT_TRUE(d.btAdd->isEnabled());
    // Query mode off: no Query button, no help.
    EXPECT_TRUE(d.btQuery->isHidden());
    EXPECT_TRUE(d.lblQueryHelp[0]->isHidden());

    frm1WQuery q;
    ASSERT_TRUE(q.Form_Load(&sensor, true));
    EXPECT_FALSE(q.btQuery->isHidden());
    EXPECT_TRUE(q.btQuery->isEnabled());
    EXPECT_FALSE(q.lblQueryHelp[5]->isHidden());
}

TEST_F(OneWireDialog, SaveAllThenAssignFromTheList)
{
    frm1WQuery d;
    ASSERT_TRUE(d.Form_Load(&sensor, true));
    d.btSaveAll_Click();
    ASSERT_EQ(d.fgSelect->rowCount(), 2);
    EXPECT_EQ(cell(d.fgSelect, 0, 0), QStringLiteral("28FF641E0F0000A3"));

    // The listed ID onto channel 5.
    d.fgSensorID->setCurrentCell(4, 0);
    d.fgSelect->setCurrentCell(0, 0);
    EXPECT_EQ(d.SelectedChannel(), 5);
    EXPECT_EQ(d.SelectedListRow(), 1);
    d.btAdd_Click();
    EXPECT_EQ(sim::oneWireId(*inst, 4), QByteArray::fromHex("28FF641E0F0000A3"));
    EXPECT_EQ(cell(d.fgSensorID, 4, 1), QStringLiteral("28FF641E0F0000A3"));

    // Query reads the attached probe into the selected channel.
    inst->attachedProbes = {QByteArray::fromHex("2811223344556677")};
    d.fgSensorID->setCurrentCell(9, 0);
    d.btQuery_Click();
    EXPECT_EQ(cell(d.fgSensorID, 9, 1), QStringLiteral("2811223344556677"));
    EXPECT_TRUE(d.btExit->isEnabled());
    EXPECT_FALSE(d.fgSensorID->isHidden());
    d.btSave_Click();
    EXPECT_EQ(d.fgSelect->rowCount(), 3);
}

TEST_F(OneWireDialog, AFullDiskKeepsTheOldListAndSaysWhy)
{
    // The list holds the "no ID" entry; the instrument's channel 2 adds one more line, which the
    // disk no longer takes.
    const QByteArray old("01\r\nFFFFFFFFFFFFFFFF\r\n");
    const QString path = listPath();
    const auto inFolder = [this] { return QDir(env.programDir()).entryList(QDir::Files | QDir::Hidden); };
    const QString told = QStringLiteral("The 1-Wire ID list %1 could not be saved; it is left as it was:\n%2")
                             .arg(QDir::toNativeSeparators(path), testsupport::FileSizeLimit::reason());
    for (const char* command : {"btSave", "btSaveAll"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(writeFile(path, old));
        const QStringList before = inFolder();
        frm1WQuery d;
        ASSERT_TRUE(d.Form_Load(&sensor, false));
        d.fgSensorID->setCurrentCell(1, 0);
        env.prompts.shown.clear();
        {
            testsupport::FileSizeLimit full(old.size() + 4);
            ASSERT_TRUE(full.active());
            d.findChild<QPushButton*>(QLatin1String(command))->click();
        }
        EXPECT_EQ(env.prompts.texts(), QStringList{told});
        QFile list(path);
        ASSERT_TRUE(list.open(QIODevice::ReadOnly));
        EXPECT_EQ(list.readAll(), old);
        EXPECT_EQ(inFolder(), before);
        ASSERT_EQ(d.fgSelect->rowCount(), 1);  // the list shown is the one on the disk
        EXPECT_EQ(cell(d.fgSelect, 0, 0), QStringLiteral("FFFFFFFFFFFFFFFF"));
    }

    // No list yet, and none can be made: said at the opening, and nothing is left in the folder.
    ASSERT_TRUE(QFile::remove(path));
    const QStringList before = inFolder();
    env.prompts.shown.clear();
    frm1WQuery d;
    {
        testsupport::FileSizeLimit full(4);
        ASSERT_TRUE(full.active());
        ASSERT_TRUE(d.Form_Load(&sensor, false));
    }
    EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("The 1-Wire ID list %1 can neither be read nor created:\n%2")
                                                   .arg(QDir::toNativeSeparators(path), testsupport::FileSizeLimit::reason())});
    EXPECT_EQ(inFolder(), before);
    EXPECT_EQ(d.fgSelect->rowCount(), 0);
}

TEST_F(OneWireDialog, AssignWaitsForAGoodRead)
{
    const int start = sim::oneWireTableStart(*inst);
    failNext(kAddress, start, start + 95);
    frm1WQuery d;
    ASSERT_TRUE(d.Form_Load(&sensor, false));
    ASSERT_FALSE(env.prompts.shown.empty());
    EXPECT_EQ(env.prompts.shown[0].title, platform::appTitle() + QStringLiteral(" - Read Sensor ID List"));
    EXPECT_FALSE(d.btAdd->isEnabled());
    EXPECT_TRUE(cell(d.fgSensorID, 1, 1).isEmpty());
    // Nothing to list from a table never read.
    d.btSaveAll_Click();
    EXPECT_EQ(d.fgSelect->rowCount(), 1);
}

}  // namespace

TEST_F(OneWireDialog, APipeADeviceOrAnOversizedListIsReportedAndLeftAsItIs)
{
    const QString path = listPath();
    // A list of 4 MiB is still read (one header line and one long line), a byte more is not.
    const auto list = [](qint64 size) { return QByteArray("01\r\n") + QByteArray(size - 4, 'A'); };
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* reason;  // empty: read
    } cases[] = {
        {"pipe without a writer", [&] { return testsupport::MakeFifo(path); }, "It is not a regular file."},
        {"/dev/zero", [&] { return testsupport::LinkToDevZero(path); }, "It is not a regular file."},
        {"4 MiB and a byte", [&] { return writeFile(path, list(4 * 1024 * 1024 + 1)); },
         "The file is too large for its kind (more than 4194304 bytes)."},
        {"4 MiB", [&] { return writeFile(path, list(4 * 1024 * 1024)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        ASSERT_TRUE(c.make());
        const QFileInfo before(path);
        env.prompts.shown.clear();
        testsupport::TimeBound bound(std::chrono::seconds(30), std::string("Opening with ") + c.name);
        frm1WQuery d;
        ASSERT_TRUE(d.Form_Load(&sensor, false));
        if (*c.reason) {
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{QStringLiteral("The 1-Wire ID list %1 can neither be read nor created:\n%2")
                                      .arg(QDir::toNativeSeparators(path), QLatin1String(c.reason))});
            EXPECT_EQ(d.fgSelect->rowCount(), 0);
            // Saving an ID does not replace what is there either.
            d.btSave_Click();
            const QFileInfo after(path);
            EXPECT_EQ(after.isSymLink(), before.isSymLink());
            EXPECT_EQ(after.isFile(), before.isFile());
            EXPECT_EQ(after.size(), before.size());
        } else {
            EXPECT_EQ(env.prompts.texts(), QStringList());
            ASSERT_EQ(d.fgSelect->rowCount(), 1);
            EXPECT_EQ(cell(d.fgSelect, 0, 0).size(), 4 * 1024 * 1024 - 4);
        }
    }
}

// A write whose reply is lost, after which the sensor answers nothing (the table cannot be read
// again): one box, not a second "** Communications Failure **" for the read, saying that the sensor
// may or may not hold the ID and what to do. Assign is greyed then, so the step is Close and open
// the window again: it shows what the sensor holds and Assign sends the words again (28FF641E0F0000A3
// on channel 5: 0xFF28, 0x1E64, 0x000F, 0xA300 at table positions 16 to 19). Query's lost reply is
// told in one box too, and Query asks again.
TEST_F(OneWireDialog, ALostReplyWithTheTableUnreadableIsOneBoxAndItsStepWorks)
{
    const int start = sim::oneWireTableStart(*inst);
    // While armed, from the next write on every reply is lost (the sensor takes the write).
    bool armed = true;
    bool silent = false;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        silent = silent || (armed && request.size() > 1 && request.at(1) == 0x10);
        return silent ? std::vector<sim::ReplyPart>{} : reply;
    });
    {
        frm1WQuery d;
        ASSERT_TRUE(d.Form_Load(&sensor, false));
        d.btSaveAll_Click();
        d.fgSensorID->setCurrentCell(4, 0);
        d.fgSelect->setCurrentCell(0, 0);
        ASSERT_EQ(cell(d.fgSelect, 0, 0), QStringLiteral("28FF641E0F0000A3"));
        env.prompts.shown.clear();
        d.btAdd_Click();
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("No reply came after 28FF641E0F0000A3 was sent for channel 5, and the table "
                                             "could not be read again: the sensor may or may not hold it now.\r\n\r\n"
                                             "Close this window and open 1-Wire Table... again once the sensor answers; "
                                             "<< Assign then sends it again.")});
        EXPECT_FALSE(d.btAdd->isEnabled());
        EXPECT_TRUE(d.btExit->isEnabled());
        d.btExit->click();
    }
    armed = silent = false;
    Modbus::ForgetOwedReplies();
    sim::setOneWireId(*inst, 4, QByteArray(8, '\xFF'));  // as if the write had not been taken
    frm1WQuery again;
    ASSERT_TRUE(again.Form_Load(&sensor, true));
    EXPECT_EQ(cell(again.fgSensorID, 4, 1), QStringLiteral("FFFFFFFFFFFFFFFF"));
    again.fgSensorID->setCurrentCell(4, 0);
    again.fgSelect->setCurrentCell(0, 0);
    env.prompts.shown.clear();
    env.bus.clearRequests();
    again.btAdd_Click();
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    EXPECT_EQ(sim::wordsWrittenAt(env.bus, kAddress, start + 16, 4), (std::vector<int>{0xFF28, 0x1E64, 0x000F, 0xA300}));
    EXPECT_EQ(cell(again.fgSensorID, 4, 1), QStringLiteral("28FF641E0F0000A3"));

    // Query on channel 10, its reply lost and the table unreadable after it; then asked again.
    inst->attachedProbes = {QByteArray::fromHex("2811223344556677")};
    again.fgSensorID->setCurrentCell(9, 0);
    env.prompts.shown.clear();
    armed = true;
    again.btQuery_Click();
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("No reply came after the query for channel 10 was sent: the sensor may or may "
                                         "not have read the probe's ID into it. The table could not be read again.\r\n"
                                         "\r\nQuery asks again.")});
    armed = silent = false;
    Modbus::ForgetOwedReplies();
    env.prompts.shown.clear();
    again.btQuery_Click();
    EXPECT_EQ(env.prompts.texts(), QStringList{});
    EXPECT_EQ(cell(again.fgSensorID, 9, 1), QStringLiteral("2811223344556677"));
    env.bus.setReplyFilter({});
}
