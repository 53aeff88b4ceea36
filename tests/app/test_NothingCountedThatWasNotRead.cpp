// A count that was not read is no count: an instrument whose session list did not come is shown
// and listed as not read, never as one without sessions. The commands that the sessions close
// (Download Firmware, Initialize Sensor) are not offered until the list is read, and the batch
// upload reads each instrument before it judges its sessions.

#include "MenuProgram.h"

#include "Flash.h"
#include "ModelCodes.h"

#include "link/Globals.h"
#include "sessions/BatchList.h"
#include "sessions/BatchUpload.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QAction>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

constexpr int kAddress = 4;

class QuietView : public sessions::BatchView {
public:
    void RowChanged(int) override {}
    void Progress(const QString&) override {}
    bool Cancelled() override { return false; }
};

// The requests to Address that read its session map (from its first register, Map).
int mapReads(shelltest::ShellEnv& env, int address, int map)
{
    int n = 0;
    for (const auto& r : env.bus.requests())
        if (r.address() == address && r.function() == 3 && r.frame.size() > 3 &&
            (std::uint8_t(r.frame[2]) << 8 | std::uint8_t(r.frame[3])) == map)
            ++n;
    return n;
}

}  // namespace

// The KC40 at 4 holds two sessions. F5 while the replies to its session map's read are lost (on
// every try), and its node read while they are lost again: the node says it was not read in
// full and keeps no session nodes, the scan's end box names the list, and neither Download
// Firmware nor Initialize Sensor is offered (each says why). The batch upload's row shows the
// count as not read; the upload reads the instrument and uploads its last session.
TEST(NothingCountedThatWasNotRead, ALostSessionListIsMarkedClosesWhatDependsOnItAndIsReadBeforeAnUpload)
{
    shelltest::ShellEnv env;
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device3"), QStringLiteral("/dev/simport3"));
    env.ports.openable << QStringLiteral("/dev/simport3");
    sim::LoggingInstrument& kc40 = sim::addLogger(env.bus, kAddress, ModelCode::KC40, 2, 10);
    std::unique_ptr<Main> main = startProgram(env);
    gAccess.gbAdvancedUnlocked = true;
    selectNode(QStringLiteral("P004"));
    frmSensor& sensors = *frmSensor::Instance();
    ASSERT_EQ(sensors.tree().find(QStringLiteral("P004"))->children.size(), 2u);
    ASSERT_FALSE(main->item(QStringLiteral("mnuConfigAdvFirmware"))->isEnabled());  // sessions held

    const int tries = gComm.giRetries + 1;
    // The session map's first register, as the header (words 12 and 13, low word first) gives it.
    const std::vector<std::uint16_t> where = kc40.regs(0x800C, 2);
    const int map = 0x8000 + (where[0] | where[1] << 16);
    env.bus.pushFault(kAddress, sim::Fault{sim::Fault::NoReply, 0, 2 * tries, {}}.onRegisters(map, map));
    env.bus.clearRequests();
    env.prompts.shown.clear();
    main->RunCommand(QStringLiteral("mnuViewScanSensors"));
    sensors.Timer1_Timer();
    selectNode(QStringLiteral("P004"));
    // Both reads of the list went unanswered on every try: the scan's and the click's.
    ASSERT_EQ(mapReads(env, kAddress, map), 2 * tries);

    const SensorTreeNode* node = frmSensor::Instance()->tree().find(QStringLiteral("P004"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text, QStringLiteral("KC40: Sensor 4 (not read in full)"));
    EXPECT_EQ(node->color, Colors::RGB(255, 0, 0));
    EXPECT_TRUE(node->children.empty());
    EXPECT_TRUE(node->sessionsUnread);
    EXPECT_EQ(env.prompts.texts().value(0),
              QStringLiteral("Found, but not read in full; the tree shows what was not read, and selecting the sensor "
                             "reads it again:\r\nKC40 at address 4: its session list was not read"));

    QAction* firmware = main->item(QStringLiteral("mnuConfigAdvFirmware"));
    QAction* initialize = main->item(QStringLiteral("mnuUtilitiesInitialize"));
    EXPECT_FALSE(firmware->isEnabled());
    EXPECT_FALSE(initialize->isEnabled());
    EXPECT_TRUE(firmware->statusTip().startsWith(QStringLiteral("The sensor's session list was not read")))
        << firmware->statusTip().toStdString();
    EXPECT_TRUE(initialize->statusTip().startsWith(QStringLiteral("The sensor's session list was not read")))
        << initialize->statusTip().toStdString();

    // The batch list: the count is not read, and the upload reads the instrument first.
    std::vector<sessions::BatchRow> rows = sessions::ListFromTree(frmSensor::Instance()->tree()).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].sessionsRead);
    EXPECT_EQ(rows[0].sessions, 0);
    QString folder = env.dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QuietView view;
    BatchUpload::UploadSelectedSensors(folder, rows, view);
    EXPECT_EQ(rows[0].status, QStringLiteral("Session Uploaded")) << rows[0].statusTip.toStdString();
    EXPECT_EQ(rows[0].sessions, 2);
    EXPECT_TRUE(rows[0].sessionsRead);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].contains(QStringLiteral("Session 2"))) << files[0].toStdString();
    EXPECT_GT(QFileInfo(QDir(folder).filePath(files[0])).size(), 0);
    EXPECT_EQ(kc40.sessionRecords(2), 10);

    // The list read again (Refresh): the node, the commands and the row follow it.
    frmSensor::Instance()->RefreshSelectedSensor();
    EXPECT_EQ(frmSensor::Instance()->tree().find(QStringLiteral("P004"))->text, QStringLiteral("KC40: Sensor 4"));
    EXPECT_EQ(frmSensor::Instance()->tree().find(QStringLiteral("P004"))->children.size(), 2u);
    EXPECT_TRUE(initialize->isEnabled());
    EXPECT_FALSE(firmware->isEnabled());  // it holds sessions
    closeProgram(main);
}
