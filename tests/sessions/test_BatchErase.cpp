// The batch erase: the erase frame on the wire, the per-row outcome (an unreachable instrument
// red with the link's message, the others erased), and the session nodes removed from the tree.

#include "ModelCodes.h"
#include "sessions/BatchErase.h"
#include "sessions/BatchUpload.h"

#include "link/Colors.h"
#include "link/STS.h"

#include "BatchFixture.h"
#include "Crc.h"

#include <algorithm>

using namespace batchtest;

namespace {

QString eraseFrame(int address)
{
    QByteArray body;
    for (const int b : {address, 0x10, 0xFA, 0x00, 0x00, 0x02, 0x04, 0x80, 0x0F, 0xE5, 0xA9})
        body.append(static_cast<char>(b));
    return testsupport::hex(sim::withCrc(body));
}

// Function 17, and the read of the serial number: who answers, asked before the erase.
QString frame(std::initializer_list<int> bytes)
{
    QByteArray body;
    for (const int b : bytes)
        body.append(static_cast<char>(b));
    return testsupport::hex(sim::withCrc(body));
}
QString idFrame(int address) { return frame({address, 0x11}); }
QString serialRead(int address) { return frame({address, 3, 0x80, 0x04, 0x00, 0x02}); }

class BatchEraseTest : public BatchTest {};

TEST_F(BatchEraseTest, ErasesTheTickedInstrumentsAndTheirNodes)
{
    // The unreachable one first, then one with three sessions, then one left unticked.
    sim::LoggingInstrument& dead = sim::addUnreachableLogger(env.bus, 9, ModelCode::KP44, 1, 10);
    sim::LoggingInstrument& pier = sim::addLogger(env.bus, 5, ModelCode::Pelagix, 3, 10);
    sim::LoggingInstrument& kept = sim::addLogger(env.bus, 7, ModelCode::KC40, 2, 10);
    list(dead, QStringLiteral("KP44: Dead"), 1);
    list(pier, QStringLiteral("Pelagix: Pier"), 3);
    list(kept, QStringLiteral("KC40: Kept"), 2);
    rows[2].checked = false;
    env.takeRequests();
    gLogging.gbLogToWindow = true;

    EXPECT_FALSE(sessions::BatchErase(rows, view, &tree));

    // Who answers asked first, then one erase each; the silent one is asked (with the link's
    // retries) and gets no erase; nothing to the unticked.
    const QStringList frames = env.takeQueries();
    QStringList expected;
    for (int t = 0; t <= gComm.giRetries; ++t)
        expected << idFrame(9);
    expected << idFrame(5) << serialRead(5) << eraseFrame(5);
    EXPECT_EQ(frames, expected);

    EXPECT_TRUE(rows[0].red);
    EXPECT_EQ(rows[0].status, QStringLiteral("Not written: no reply when asked which sensor it is"));
    EXPECT_EQ(rows[0].sessions, 1);
    EXPECT_EQ(int(childKeys(9).size()), 1);

    EXPECT_FALSE(rows[1].red);
    EXPECT_EQ(rows[1].status, QStringLiteral("Erased"));
    EXPECT_EQ(rows[1].sessions, 0);
    EXPECT_TRUE(childKeys(5).isEmpty());
    EXPECT_TRUE(pier.sessionAddresses().empty());
    ASSERT_NE(tree.find(QStringLiteral("P005")), nullptr);  // the instrument's node stays

    EXPECT_EQ(rows[2].status, QString());
    EXPECT_EQ(rows[2].sessions, 2);
    EXPECT_EQ(int(childKeys(7).size()), 2);
    EXPECT_EQ(kept.sessionAddresses().size(), 2u);

    // Inside its own operation bracket.
    EXPECT_EQ(env.log.texts(Colors::LogMagenta),
              QStringList({QStringLiteral("<<<<< Batch Erase <<<<<"), QStringLiteral(">>>>> Batch Erase >>>>>")}));
}

TEST_F(BatchEraseTest, AnInstrumentWithoutSessionsIsErasedLikeAnyOther)
{
    sim::LoggingInstrument& empty = sim::addLogger(env.bus, 5, ModelCode::Pelagix);
    list(empty, QStringLiteral("Pelagix: Empty"), 0);
    EXPECT_TRUE(sessions::BatchErase(rows, view, &tree));
    EXPECT_EQ(rows[0].status, QStringLiteral("Erased"));
    EXPECT_EQ(empty.commands, (std::vector<std::vector<std::uint16_t>>{{0x800F, 0xE5A9}}));
}

// The erase's echo lost: it is not sent again. The instrument's session list read back decides:
// none left, erased; its sessions still there, sent once more; nothing readable, the row says the
// erase may have been taken.
TEST_F(BatchEraseTest, AnEraseWhoseEchoIsLostIsNeverSentTwice)
{
    sim::LoggingInstrument& pier = sim::addLogger(env.bus, 5, ModelCode::Pelagix, 3, 10);
    list(pier, QStringLiteral("Pelagix: Pier"), 3);
    sim::Fault lost{sim::Fault::NoReply, 0, 1, {}};
    env.bus.pushFault(5, lost.onFunction(16));
    EXPECT_TRUE(sessions::BatchErase(rows, view, &tree));
    EXPECT_EQ(rows[0].status, QStringLiteral("Erased"));
    EXPECT_EQ(pier.commands, (std::vector<std::vector<std::uint16_t>>{{0x800F, 0xE5A9}}));
    EXPECT_TRUE(childKeys(5).isEmpty());

    // Busy on the first try and its refusal lost: the list read back shows the sessions, and the
    // second try erases them.
    pier.addSessions(2, 10);
    rows[0].sessions = 2;
    pier.commands.clear();
    pier.refuseCommands = 6;
    env.bus.pushFault(5, lost.onFunction(16));
    bool refused = false;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request[1] == 16)
            refused = true;
        else if (refused)
            pier.refuseCommands = 0;
        return reply;
    });
    EXPECT_TRUE(sessions::BatchErase(rows, view, &tree));
    env.bus.setReplyFilter({});
    EXPECT_EQ(rows[0].status, QStringLiteral("Erased"));
    EXPECT_EQ(pier.commands.size(), 2u);
    EXPECT_TRUE(pier.sessionAddresses().empty());

    // Nothing comes back after the erase: sent once, and the row tells it may have been taken.
    pier.addSessions(1, 10);
    rows[0].sessions = 1;
    pier.commands.clear();
    bool erased = false;
    env.bus.setReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        erased = erased || (request.size() > 1 && request[1] == 16);
        if (erased)
            reply.clear();
        return reply;
    });
    EXPECT_FALSE(sessions::BatchErase(rows, view, &tree));
    env.bus.setReplyFilter({});
    EXPECT_EQ(pier.commands.size(), 1u);
    EXPECT_TRUE(rows[0].red);
    EXPECT_EQ(rows[0].status, QStringLiteral("May be erased: no reply"));
}

TEST_F(BatchEraseTest, TheStatusBarTellsEachBatchOperationAndIsEmptiedAfterIt)
{
    sim::LoggingInstrument& pier = sim::addLogger(env.bus, 5, ModelCode::Pelagix, 3, 10);
    list(pier, QStringLiteral("Pelagix: Pier"), 3);
    using Texts = std::pair<QString, QString>;
    const Texts empty{QString(), QString()};

    // A batch upload: each file's upload names itself; nothing of it is left afterwards.
    QString folder = env.dir.path();
    BatchUpload::UploadSelectedSensors(folder, rows, view);
    ASSERT_EQ(rows[0].status, QStringLiteral("Session Uploaded"));
    const auto& uploaded = env.main.statusHistory;
    EXPECT_NE(std::find(uploaded.begin(), uploaded.end(), Texts{QStringLiteral("Uploading Session Data"), QString()}),
              uploaded.end());
    EXPECT_EQ(uploaded.back(), empty);

    // The batch erase after it: its own text, then nothing.
    env.main.statusHistory.clear();
    EXPECT_TRUE(sessions::BatchErase(rows, view, &tree));
    EXPECT_EQ(env.main.statusHistory, (std::vector<Texts>{{QStringLiteral("Erasing Sessions"), QString()}, empty}));
}

}  // namespace
