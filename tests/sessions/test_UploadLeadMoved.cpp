// The lead moved from one instrument to another under an upload, the adapter and the port staying
// in: the file holds only records of the instrument the upload was reading, told as a partial
// file with its count, which says how many of how many it holds when opened again; another
// instrument that answers without a pause is found by the model and serial number asked before the
// upload calls itself complete, and nothing it sent is kept. The upload window and the batch alike, on
// the in-process line and on a real pseudo-terminal.

#include "UploadFixture.h"

#include "LeadMove.h"
#include "ModelCodes.h"

#include "PtyServer.h"

#include "link/Globals.h"
#include "link/LineContinuity.h"
#include "link/Modbus.h"
#include "platform/QtSerialLine.h"
#include "sessions/BatchUpload.h"

#include <QFileInfo>
#include <QThread>

#include <optional>

using namespace uploadtest;
using DataFileWriter::End;
using DataFileWriter::Result;

namespace {

constexpr int kAddress = 3;
constexpr int kRecords = 2000;
constexpr std::uint32_t kOtherSerial = 20003;

// Another logger for the address, with one session of Records records whose channel words are
// not the first one's.
std::unique_ptr<sim::Instrument> another(int model, int records = 3000, std::uint32_t serial = kOtherSerial)
{
    sim::ProfileOptions o;
    o.serial = serial;
    o.description = QStringLiteral("Other");
    std::unique_ptr<sim::ModelInstrument> made = sim::makeInstrument(kAddress, model, o);
    auto* logger = dynamic_cast<sim::LoggingInstrument*>(made.get());
    if (logger) {
        logger->recordValue = [](int record, int word) { return static_cast<std::uint16_t>(40000 + 7 * record + word); };
        logger->addSessions(1, records);
    }
    return made;
}

class QuietView : public sessions::BatchView {
public:
    void RowChanged(int) override {}
    void Progress(const QString&) override {}
    bool Cancelled() override { return false; }
};

// The batch upload of the instrument at the address into Folder: its row.
sessions::BatchRow batch(const QString& folder, int model)
{
    std::vector<sessions::BatchRow> rows(1);
    rows[0].checked = true;
    rows[0].address = kAddress;
    rows[0].model = model;
    rows[0].sessions = 1;
    rows[0].text = QStringLiteral("KP44: Sensor 3");
    QuietView view;
    QString f = folder;
    BatchUpload::UploadSelectedSensors(f, rows, view);
    return rows[0];
}

// The writes the instrument now at the address took: none but the flash page selections.
QStringList writesBesidesPageSelections(sim::Bus& bus)
{
    QStringList writes;
    for (const sim::LoggedRequest& r : bus.requests())
        if (r.address() == kAddress && r.function() == 16 && !(std::uint8_t(r.frame[2]) == 0xF8 && r.frame[3] == 0))
            writes << testsupport::hex(r.frame);
    return writes;
}

class LeadMoved : public UploadTest {
protected:
    df::TvdParts parts;
    qsizetype recordBytes = 0;

    // The first instrument anew, read by the sensor object, and the file its session makes.
    void first()
    {
        env.bus.setReplyFilter({});
        env.bus.clearFaults();
        env.bus.remove(kAddress);
        logger(kAddress, ModelCode::KP44, 1, kRecords);
        parts = expected(*inst, 1);
        recordBytes = 2 * sensor.RecordSize();
        env.prompts.shown.clear();
        env.sensor.notRead.clear();
    }
    QByteArray records(qint64 n) const { return parts.head + parts.config + parts.session + parts.records.left(n * recordBytes); }
};

// The lead moved a little way into the records: a request goes unanswered, then the other
// instrument answers the next. Another model or the same model with another serial number; the
// upload window and the batch.
TEST_F(LeadMoved, ThePartialFileHoldsOnlyTheFirstInstrumentsRecordsAndSaysHowManyOfHowMany)
{
    struct Case {
        const char* name;
        int model;
        bool window;
    };
    const Case cases[] = {
        {"another model, upload window", ModelCode::KP40, true},
        {"the same model, another serial number, upload window", ModelCode::KP44, true},
        {"another model, batch", ModelCode::KP40, false},
        {"the same model, another serial number, batch", ModelCode::KP44, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first();
        const QString folder = path(QStringLiteral("batch%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = c.window ? path(QStringLiteral("window%1.tvd").arg(n))
                                      : BatchUpload::DataFilePath(folder, sensor.Description(), sensor.Sessions().value(0),
                                                                  sensor.SerialNo());
        const testsupport::LeadMove move(env.bus, kAddress, 20, another(c.model));
        qint64 kept = 0;
        if (c.window) {
            Modbus::ModbusOp op(QStringLiteral("Upload Session"));
            const Result r = write(file, 1, true);
            ASSERT_TRUE(move.moved());
            EXPECT_EQ(r.end, End::OtherInstrument);
            kept = r.records;
            ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(u'|').toStdString();
            // A KP44 shows as a KP40, and is named a KP44 only beside a KP40.
            const QString read = c.model == ModelCode::KP40 ? QStringLiteral("KP44") : QStringLiteral("KP40");
            EXPECT_EQ(env.prompts.texts().constFirst(),
                      QStringLiteral("This upload was reading the %1 with serial number 0000010003, but a KP40 with "
                                     "serial number 0000020003 answers at its address now: the lead may have been "
                                     "moved.\r\n\r\nPartial file saved: \"%2\" holds "
                                     "%3 whole records of the session's 2,000. To add the rest, upload the session "
                                     "again into this file and choose Append.\r\n\r\nPut the lead back on the %1 "
                                     "with serial number 0000010003 first.")
                          .arg(read, file)
                          .arg(kept));
            EXPECT_EQ(env.main.statusExt, QStringLiteral("Upload Failed "));
        } else {
            const sessions::BatchRow row = batch(folder, ModelCode::KP44);
            ASSERT_TRUE(move.moved());
            ASSERT_TRUE(QFileInfo::exists(file)) << row.status.toStdString();
            kept = (QFileInfo(file).size() - records(0).size()) / recordBytes;
            EXPECT_EQ(row.status, QStringLiteral("Other sensor, %1 of 2,000: run again").arg(QLocale().toString(kept)));
            EXPECT_TRUE(row.red);
            EXPECT_TRUE(env.prompts.shown.empty());
            // The Sensor window shows what answers at the address, not the instrument it read.
            ASSERT_EQ(env.sensor.notRead.size(), 1u);
            EXPECT_EQ(env.sensor.notRead[0].address, kAddress);
            EXPECT_EQ(env.sensor.notRead[0].found, QStringLiteral("KP40: serial number 0000020003, not read"));
        }
        // Some records, all of them the first instrument's, and none after the move.
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, kRecords);
        EXPECT_TRUE(readAll(file) == records(kept)) << readAll(file).size() << " bytes";
        EXPECT_EQ(writesBesidesPageSelections(env.bus), QStringList());

        // Opened again, it says what it holds of what its session held.
        env.prompts.shown.clear();
        CSensor back;
        ASSERT_TRUE(back.ReadFile(file, false));
        EXPECT_EQ(back.RecordCount(), kept);
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{QStringLiteral("Selected File holds %1 whole records of the session's 2,000. To add the "
                                             "rest, upload the session again into this file and choose Append.")
                                  .arg(QLocale().toString(kept))});
    }
}

// Another instrument that answers at once, without a request going unanswered, is found by the
// model and serial number asked after the last record: none of what was read is kept (a new file
// is not written, an earlier upload keeps what it held). A clean upload costs those two requests
// and says "Complete"; a check that gets no reply keeps the file and says so.
TEST_F(LeadMoved, AnInstrumentThatAnswersAtOnceIsFoundByTheSerialNumberBeforeComplete)
{
    // The same model: the reads go on without a failure.
    first();
    const QString fresh = path(QStringLiteral("fresh.tvd"));
    {
        const testsupport::LeadMove move(env.bus, kAddress, 20, another(ModelCode::KP44), 0);
        Modbus::ModbusOp op(QStringLiteral("Upload Session"));
        const Result r = write(fresh, 1, true);
        ASSERT_TRUE(move.moved());
        EXPECT_EQ(r.end, End::OtherInstrument);
        EXPECT_EQ(r.otherNode, QStringLiteral("KP40: serial number 0000020003, not read"));
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral(
                  "This upload was reading the KP40 with serial number 0000010003, but a KP40 with serial number "
                  "0000020003 answers at its address now: the lead may have been moved.\r\n\r\nIt answered without a "
                  "pause, so the records read cannot be told from its own. Nothing was saved.\r\n\r\nPut the lead back "
                  "on the KP40 with serial number 0000010003 and upload the session again.")});

    // An earlier upload of 500 records is left as it was, by the batch too.
    first();
    const QString folder = path(QStringLiteral("batch"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString earlier =
        BatchUpload::DataFilePath(folder, sensor.Description(), sensor.Sessions().value(0), sensor.SerialNo());
    df::writeFile(earlier, records(500));
    {
        const testsupport::LeadMove move(env.bus, kAddress, 20, another(ModelCode::KP44), 0);
        const sessions::BatchRow row = batch(folder, ModelCode::KP44);
        ASSERT_TRUE(move.moved());
        EXPECT_EQ(row.status, QStringLiteral("Other sensor, not uploaded: run again"));
        ASSERT_EQ(env.sensor.notRead.size(), 1u);
        EXPECT_EQ(env.sensor.notRead[0].found, QStringLiteral("KP40: serial number 0000020003, not read"));
    }
    EXPECT_TRUE(readAll(earlier) == records(500));

    // The instrument put on the lead while the upload window waited for Start: the serial number
    // in the configuration block it sends is not the one read, and nothing is written.
    first();
    env.bus.add(another(ModelCode::KP44));
    {
        Modbus::ModbusOp op(QStringLiteral("Upload Session"));
        EXPECT_EQ(write(fresh, 1, true).end, End::OtherInstrument);
    }
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_TRUE(env.prompts.texts().constLast().contains(QStringLiteral("Nothing was saved.")));
    EXPECT_EQ(writesBesidesPageSelections(env.bus), QStringList());

    // The instrument stays: the file is the session byte for byte, at two requests more, who
    // answers (function 17, then the serial number).
    first();
    sent();
    {
        Modbus::ModbusOp op(QStringLiteral("Upload Session"));
        ASSERT_TRUE(write(fresh, 1, true).ok());
    }
    EXPECT_TRUE(readAll(fresh) == records(kRecords));
    const QStringList asked = sent();
    EXPECT_EQ(asked.mid(asked.size() - 2), sensortest::identityAsked(kAddress));

    // No reply to that request: the file is kept whole, with the doubt told.
    first();
    QFile::remove(fresh);
    env.bus.setReplyFilter([](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        return request.startsWith(QByteArray::fromHex("0303800400")) ? std::vector<sim::ReplyPart>() : reply;
    });
    {
        Modbus::ModbusOp op(QStringLiteral("Upload Session"));
        EXPECT_EQ(write(fresh, 1, true).end, End::Unconfirmed);
    }
    EXPECT_TRUE(readAll(fresh) == records(kRecords));
    ASSERT_FALSE(env.prompts.texts().isEmpty());
    EXPECT_TRUE(env.prompts.texts().constLast().startsWith(
        QStringLiteral("Every record of the session was read, but no reply came when the sensor was asked which it is "
                       "after the last one, so it is not known that they all came from the KP40 with serial number "
                       "0000010003.")))
        << env.prompts.texts().constLast().toStdString();
}

// The same through the program's real serial port: a pseudo-terminal served by the simulator on a
// thread of its own, the instrument swapped there while the upload runs.
class LeadMovedOnPty : public LeadMoved {
protected:
    sim::Bus bus;
    sim::PtyServer server{bus};
    platform::QtSerialLine line;
    platform::SystemClock clock;

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(server.open(&error)) << error.toStdString();
        server.startThread();
        platform::setSerial(&line);
        platform::setClock(&clock);
        // Replies come within milliseconds; the time-out holds under a loaded machine's delays.
        gComm.giTimeout = 500;
        ASSERT_TRUE(line.open(server.path(), platform::SerialSettings{}, platform::Handshake::None));
    }
    void TearDown() override
    {
        line.close();
        server.stopThread();
        platform::setSerial(&env.line);
        platform::setClock(&env.clock);
    }
};

TEST_F(LeadMovedOnPty, TheUploadAndTheBatchKeepOnlyTheFirstInstrumentsRecords)
{
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "upload window" : "batch");
        bus.setReplyFilter({});
        bus.remove(kAddress);
        sim::LoggingInstrument& a = sim::addLogger(bus, kAddress, ModelCode::KP44, 1, kRecords);
        ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
        parts = expected(a, 1);
        recordBytes = 2 * sensor.RecordSize();
        env.prompts.shown.clear();
        const QString folder = path(window ? QStringLiteral("pty-window") : QStringLiteral("pty-batch"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file =
            BatchUpload::DataFilePath(folder, sensor.Description(), sensor.Sessions().value(0), sensor.SerialNo());

        const testsupport::LeadMove move(bus, kAddress, 20, another(ModelCode::KP40));
        if (window) {
            Modbus::ModbusOp op(QStringLiteral("Upload Session"));
            EXPECT_EQ(write(file, 1, true).end, End::OtherInstrument);
            ASSERT_EQ(env.prompts.texts().size(), 1);
            EXPECT_TRUE(env.prompts.texts().constFirst().contains(QStringLiteral("a KP40 with serial number 0000020003")));
        } else {
            const sessions::BatchRow row = batch(folder, ModelCode::KP44);
            EXPECT_TRUE(row.status.startsWith(QStringLiteral("Other sensor, "))) << row.status.toStdString();
        }
        ASSERT_TRUE(move.moved());
        const qint64 kept = (QFileInfo(file).size() - records(0).size()) / recordBytes;
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, kRecords);
        EXPECT_TRUE(readAll(file) == records(kept)) << readAll(file).size() << " bytes";
        EXPECT_EQ(writesBesidesPageSelections(bus), QStringList());
    }
}

// A Pelagix read at the address, and an MVQ with the same serial number put on its lead (serial
// numbers are unique only within a model line): while the upload window waited at Start (the line
// quiet longer than a lead takes to move), or without a pause in the middle of the records (a
// switch: no request lost, no quiet). The first is asked before anything read is taken, the second
// by the model and serial number asked before "Complete"; either way the upload stops with one box
// that names the MVQ, and no file is left: what was read cannot be the Pelagix's alone.
TEST_F(LeadMovedOnPty, AnMvqWithThePelagixsSerialNumberIsAnotherInstrument)
{
    struct Case {
        const char* name;
        bool atStart;
    };
    const Case cases[] = {{"while the window waited at Start", true}, {"without a pause, in the middle", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.setReplyFilter({});
        bus.remove(kAddress);
        sim::addLogger(bus, kAddress, ModelCode::Pelagix, 1, kRecords);
        ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
        ASSERT_EQ(sensor.SerialNo(), 10003);
        env.prompts.shown.clear();
        const QString file = path(QStringLiteral("mvq%1.tvd").arg(++n));
        std::optional<testsupport::LeadMove> move;
        if (c.atStart) {
            bus.moveLead(another(ModelCode::MVQ, 3000, 10003));
            QThread::msleep(Modbus::LeadMoveMs + 100);
            ASSERT_EQ(Modbus::Stretch(kAddress), 0u) << "the line was not quiet long enough";
        } else {
            move.emplace(bus, kAddress, 20, another(ModelCode::MVQ, 3000, 10003), 0);
        }
        bus.clearRequests();
        {
            Modbus::ModbusOp op(QStringLiteral("Upload Session"));
            EXPECT_EQ(write(file, 1, true).end, End::OtherInstrument);
        }
        if (move)
            ASSERT_TRUE(move->moved());
        EXPECT_EQ(bus.find(kAddress)->model(), ModelCode::MVQ);
        EXPECT_FALSE(QFileInfo::exists(file));
        ASSERT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(u'|').toStdString();
        EXPECT_TRUE(env.prompts.texts().constFirst().startsWith(
            QStringLiteral("This upload was reading the Pelagix with serial number 0000010003, but a MVQ with serial "
                           "number 0000010003 answers at its address now")))
            << env.prompts.texts().constFirst().toStdString();
        EXPECT_TRUE(env.prompts.texts().constFirst().contains(QStringLiteral("Nothing was saved.")));
        EXPECT_EQ(writesBesidesPageSelections(bus), QStringList());
    }
}

}  // namespace
