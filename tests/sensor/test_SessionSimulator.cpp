// The simulated instrument's sessions as the program meets them: a session started the way the
// program starts one, the records it logs, the status block that follows, and the command
// register's refusals.

#include "WritePermitForTests.h"
#include "SensorFixture.h"

#include "Flash.h"

#include "link/Globals.h"

#include <cmath>

using namespace sensortest;

namespace {

constexpr int kAddress = 7;

class SessionSimulator : public SensorTest {
protected:
    sim::LoggingInstrument& logger(int model, int sessions = 0, int records = 0, const sim::ProfileOptions& options = {})
    {
        sim::LoggingInstrument& inst = sim::addLogger(env.bus, kAddress, model, sessions, records, options);
        identify(kAddress);
        return inst;
    }

    StatusCode command(std::vector<double> words)
    {
        return Modbus::WriteRegisters(WritePermitForTests::At(kAddress), 0xFA00, QStringLiteral("Command"), words);
    }

    // A session header: the name, the first phase's interval and record count.
    static RegisterWords header(const QString& name, int seconds, int records)
    {
        RegisterWords words;
        for (const std::uint16_t w : sim::LoggingInstrument::textWords(name, 10))
            words.push_back(w);
        words.resize(60, 0);
        words[10] = seconds % 60 + 256 * (seconds / 60 % 60);
        words[11] = seconds / 3600 % 24;
        words[12] = records & 0xFFFF;
        words[13] = records >> 16;
        return words;
    }

    static QByteArray bytes(RegisterWords words) { return Modbus::WordsToBytes(int(words.size()), words); }
};

TEST_F(SessionSimulator, SessionStartedAsTheProgramDoesLogsRecordsAndKeepsTheStatusBlock)
{
    sim::LoggingInstrument& inst = logger(5);  // five-word records
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    const qint64 a = sensor.FreePointer();
    ASSERT_EQ(a, 0x10000);

    // Header at the free pointer + 2, then the mark at the free pointer, then the start.
    ASSERT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), a + 2, 120, bytes(header(QStringLiteral("Lake"), 10, 5)), QStringLiteral("SessionHeader ")),
              stsOK);
    ASSERT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), a, 4, bytes({1, 0}), QStringLiteral("SessionMark ")), stsOK);
    ASSERT_EQ(command({0}), stsOK);
    EXPECT_EQ(inst.sessionAddresses(), (std::vector<std::uint32_t>{0x10000}));
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.status(), 3);
    EXPECT_EQ(sensor.FreePointer(), a + 60);
    EXPECT_EQ(sensor.CurrentSessiontRecord(), 0);
    // Nothing logged yet: header words 58-59 end the records at once.
    ASSERT_EQ(sensor.QuerySessions(), stsOK);
    EXPECT_EQ(sensor.Sessions(), QStringList({QStringLiteral("Lake")}));
    EXPECT_EQ(sensor.RecordsInSession(1), 0);

    // A second start while one runs is refused.
    EXPECT_NE(command({0}), stsOK);
    EXPECT_EQ(inst.sessionAddresses().size(), 1u);

    EXPECT_EQ(inst.logRecords(3), 3);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.FreePointer(), a + 60 + 15);
    EXPECT_EQ(sensor.CurrentSessiontRecord(), 3);
    EXPECT_EQ(sensor.RecordsInSession(1), 3);

    // The records: time stamp first, ten seconds apart; then erased flash, nothing else ends them.
    RegisterWords data;
    ASSERT_EQ(sensor.ReadFlash(a + 60, 17, data, QStringLiteral("ReadUploadData")), stsOK);
    const double first = Modbus::RegistersToDate(data, 0);
    EXPECT_GT(first, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(Modbus::RegistersToDate(data, 5 * k) - first, k * 10 / 86400.0, 1e-9) << k;
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(data[static_cast<std::size_t>(5 * k + 2 + w)], 1000 * (w + 1) + k);
    }
    EXPECT_EQ(data[15], 0xFFFF);
    EXPECT_EQ(data[16], 0xFFFF);

    // Pause: nothing is logged; resume; terminate.
    ASSERT_EQ(sensor.SessionPause(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(sensor.status(), 2);
    EXPECT_EQ(inst.logRecords(2), 0);
    ASSERT_EQ(sensor.SessionResume(WritePermitForTests::For(sensor)), stsOK);
    EXPECT_EQ(sensor.status(), 3);
    ASSERT_EQ(sensor.SessionTerminate(WritePermitForTests::For(sensor), true), stsOK);
    EXPECT_EQ(sensor.status(), 0);
    EXPECT_EQ(inst.sessionRecords(1), 3);

    // The next session begins at the free pointer, right behind the last record: its mark ends
    // the records before it.
    EXPECT_EQ(inst.startSession({QStringLiteral("Next"), 60, 0, true, {}}), std::uint32_t(a + 75));
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.status(), 1);  // pending
    EXPECT_EQ(inst.sessionRecords(1), 3);
}

TEST_F(SessionSimulator, CommandRegisterRefusals)
{
    sim::LoggingInstrument& inst = logger(12, 2, 4);
    // A wrong or missing guard word, an unknown command: refused, nothing changes.
    EXPECT_NE(command({0x800F, 0x1234}), stsOK);
    EXPECT_NE(command({0x800F}), stsOK);
    EXPECT_NE(command({0x8005}), stsOK);
    EXPECT_EQ(inst.refusedCommands, 3 * (gComm.giRetries + 1));
    EXPECT_EQ(inst.sessionAddresses().size(), 2u);
    EXPECT_EQ(inst.sessionRecords(2), 4);

    EXPECT_EQ(command({0x800F, 0xE5A9}), stsOK);
    EXPECT_TRUE(inst.sessionAddresses().empty());
    EXPECT_EQ(inst.freePointer(), inst.dataStart());
    EXPECT_EQ(inst.flash(inst.dataStart() + 2), sim::LoggingInstrument::ErasedWord);

    // With 60 sessions in the map no further session starts.
    sim::LoggingInstrument& full = logger(12, 60, 1);
    EXPECT_NE(command({0}), stsOK);
    EXPECT_EQ(full.sessionAddresses().size(), 60u);
}

TEST_F(SessionSimulator, Model1TakesItsHeaderAt1024OrAsTheOldStartBlock)
{
    // Firmware 20 on: the header at flash address 1024, then the start command; no mark.
    sim::LoggingInstrument& inst = logger(1, 0, 0, {.firmware = 20, .description = {}, .serial = 0});
    const std::uint32_t a = inst.freePointer();
    ASSERT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), 1024, 120, bytes(header(QStringLiteral("Pier"), 30, 100)), QStringLiteral("SessionHeader ")),
              stsOK);
    ASSERT_EQ(command({1}), stsOK);
    EXPECT_EQ(inst.sessionAddresses(), (std::vector<std::uint32_t>{a}));
    EXPECT_EQ(inst.state.session, 1);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.FreePointer(), a + 60);
    ASSERT_EQ(sensor.QuerySessions(), stsOK);
    EXPECT_EQ(sensor.Sessions(), QStringList({QStringLiteral("Pier")}));

    // Below firmware 20: the 59-word start block in the command register, here in three frames.
    sim::LoggingInstrument& old = logger(1, 0, 0, {.firmware = 19, .description = {}, .serial = 0});
    const std::uint32_t b = old.freePointer();
    RegisterWords block(59, 0);
    block[0] = 0;                                            // at once
    const QByteArray name = QByteArrayLiteral("Dock North          ");
    for (int k = 0; k < 10; ++k)                             // first character in the low byte
        block[static_cast<std::size_t>(1 + k)] = std::uint8_t(name[2 * k + 1]) * 256 + std::uint8_t(name[2 * k]);
    block[11] = 1 * 256 + 2;                                 // 1 day 2 hours
    block[12] = 3 * 256 + 4;                                 // 3 minutes 4 seconds
    block[13] = 1;                                           // 100000 records, high part first
    block[14] = 34464;
    gComm.giMaxPacket = 9 + 2 * 20;
    ASSERT_EQ(Modbus::WriteWords(WritePermitForTests::At(kAddress), 0xFA00, 59, block, QStringLiteral("StartSession"), true), stsOK);
    EXPECT_EQ(old.commands.size(), 1u);
    EXPECT_EQ(old.sessionAddresses(), (std::vector<std::uint32_t>{b}));
    EXPECT_EQ(old.state.session, 3);
    // Laid out as every other session: name high byte first, low word of each pair first.
    EXPECT_EQ(old.flash(b, 16), (std::vector<std::uint16_t>{1, 0, 0x446F, 0x636B, 0x204E, 0x6F72, 0x7468, 0x2020,
                                                             0x2020, 0x2020, 0x2020, 0x2020, 772, 258, 34464, 1}));
}

}  // namespace

namespace {

TEST_F(SessionSimulator, TheWindowEndsAtThePageEnd)
{
    // New layout: 4096-word pages; old layout: 128-word pages. Reads and writes that run past the
    // selected page are refused, so a program that does not split them fails.
    for (const int model : {12, 1}) {
        sim::LoggingInstrument& inst = logger(model);
        const int pageWords = int(inst.pageWords());
        ASSERT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(kAddress), 0xF800, QStringLiteral("Flash Map"), {2}), stsOK);
        RegisterWords words(8, 0);
        EXPECT_EQ(Modbus::ReadRegisters(kAddress, pageWords - 8, 8, words, QStringLiteral("Session")), stsOK) << model;
        EXPECT_NE(Modbus::ReadRegisters(kAddress, pageWords - 4, 8, words, QStringLiteral("Session")), stsOK) << model;
        EXPECT_NE(Modbus::WriteRegisters(WritePermitForTests::At(kAddress), pageWords - 1, QStringLiteral("SessionHeader "), {1, 2}), stsOK) << model;
        EXPECT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(kAddress), pageWords - 2, QStringLiteral("SessionHeader "), {1, 2}), stsOK) << model;
        EXPECT_EQ(inst.flash(3 * pageWords - 2, 2), (std::vector<std::uint16_t>{1, 2})) << model;
        env.bus.remove(kAddress);
    }
}

TEST_F(SessionSimulator, TheFlashEndsAtTheInstrumentsOwnSize)
{
    // 65 x 1024 words: page 16 holds the last 1024.
    sim::LoggingInstrument& inst = logger(12);
    inst.setFlashWords(65 * 1024);
    // The header's flash size and firmware words are the instrument's: a write there (the
    // initialisation writes 0) leaves them reading its own values.
    ASSERT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(kAddress), 0x8007, QStringLiteral("MemoryMap"), {0, 0}), stsOK);
    RegisterWords words(8, 0);
    ASSERT_EQ(Modbus::ReadRegisters(kAddress, 0x8007, 2, words, QStringLiteral("MemoryMap")), stsOK);
    EXPECT_EQ(words[0], 65);
    EXPECT_EQ(words[1], inst.state.firmware);

    // Reads up to the flash's last word pass; one that runs a word beyond it is refused, and the
    // instrument's log of window reads says so.
    ASSERT_EQ(Modbus::WriteRegisters(WritePermitForTests::At(kAddress), 0xF800, QStringLiteral("Flash Map"), {16}), stsOK);
    inst.flashReads.clear();
    EXPECT_EQ(Modbus::ReadRegisters(kAddress, 1016, 8, words, QStringLiteral("Session")), stsOK);
    EXPECT_NE(Modbus::ReadRegisters(kAddress, 1017, 8, words, QStringLiteral("Session")), stsOK);
    ASSERT_FALSE(inst.flashReads.empty());
    EXPECT_EQ(inst.flashReads.front().address, 16 * 4096 + 1016);
    EXPECT_EQ(inst.flashReads.front().words, 8);
    EXPECT_FALSE(inst.flashReads.front().refused);
    EXPECT_EQ(inst.flashReads.back().address, 16 * 4096 + 1017);
    EXPECT_TRUE(inst.flashReads.back().refused);
}

TEST_F(SessionSimulator, LogsOnTheInstrumentsClock)
{
    sim::LoggingInstrument& inst = logger(5);
    inst.logOnClock = true;
    ASSERT_NE(inst.startSession({QStringLiteral("Clocked"), 10, 0, false, {}}), 0u);
    // The first record at the start, then one every ten seconds.
    env.clock.advanceMs(35000);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.CurrentSessiontRecord(), 4);
    EXPECT_EQ(inst.sessionRecords(1), 4);

    // A delayed start logs nothing before its time: the header's day, hour, minute and second.
    inst.terminateSession();
    const QDateTime at = inst.clock().addSecs(120);
    std::vector<std::uint16_t> header = sim::LoggingInstrument::textWords(QStringLiteral("Later"), 10);
    header.resize(60, 0);
    header[10] = 10;  // every ten seconds
    header[12] = 100;
    header[56] = static_cast<std::uint16_t>(at.time().minute() * 256 + at.time().second());
    header[57] = static_cast<std::uint16_t>(at.date().day() * 256 + at.time().hour());
    const std::uint32_t a = inst.freePointer();
    inst.setFlash(a + 2, header);
    inst.setFlash(a, {1, 0});
    ASSERT_EQ(command({1}), stsOK);
    env.clock.advanceMs(100000);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.status(), 1);
    EXPECT_EQ(inst.sessionRecords(2), 0);
    env.clock.advanceMs(25000);
    ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
    EXPECT_EQ(sensor.status(), 3);
    EXPECT_EQ(inst.sessionRecords(2), 1);
}

}  // namespace

namespace {

// The phase table of the header the program wrote decides when each record is stamped and when
// the session ends by itself.
TEST_F(SessionSimulator, RecordsFollowThePhaseTableUntilItsLastPhaseEnds)
{
    struct Row {
        int seconds;  // 0: continuous
        int records;
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<double> stamps;  // seconds after the first record
        bool ended;
    };
    const Case cases[] = {
        {"continuous at 2 s, then every 5 s", {{0, 3}, {5, 2}}, {0, 2, 4, 9, 14}, true},
        {"a row of 0 records ends the table", {{10, 2}, {60, 0}, {60, 5}}, {0, 10}, true},
        {"no phase: logs on at the first row's interval", {{20, 0}}, {0, 20, 40, 60, 80, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::LoggingInstrument& inst = logger(5);  // five-word records
        inst.setReg(0xFC00, 2000);                 // the continuous interval, milliseconds
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        const qint64 a = sensor.FreePointer();
        RegisterWords words = header(QStringLiteral("Phases"), 0, 0);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            words[10 + 4 * i] = c.rows[i].seconds % 60 + 256 * (c.rows[i].seconds / 60);
            words[12 + 4 * i] = c.rows[i].records;
        }
        ASSERT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), a + 2, 120, bytes(words), QStringLiteral("SessionHeader ")), stsOK);
        ASSERT_EQ(sensor.WriteBytes(WritePermitForTests::For(sensor), a, 4, bytes({1, 0}), QStringLiteral("SessionMark ")), stsOK);
        ASSERT_EQ(command({0}), stsOK);

        const int n = static_cast<int>(c.stamps.size());
        EXPECT_EQ(inst.logRecords(n + 3), c.ended ? n : n + 3);
        ASSERT_EQ(sensor.QuerySensorStatus(), stsOK);
        EXPECT_EQ(sensor.status(), c.ended ? 0 : 3);
        RegisterWords data;
        ASSERT_EQ(sensor.ReadFlash(a + 60, 5 * n, data, QStringLiteral("ReadUploadData")), stsOK);
        std::vector<double> stamps;
        for (int k = 0; k < n; ++k)
            stamps.push_back(std::round((Modbus::RegistersToDate(data, 5 * k) - Modbus::RegistersToDate(data, 0)) * 86400));
        EXPECT_EQ(stamps, c.stamps);
        // An ended session takes no pause, resume or terminate: they do nothing.
        if (c.ended) {
            ASSERT_EQ(sensor.SessionPause(WritePermitForTests::For(sensor)), stsOK);
            ASSERT_EQ(sensor.SessionResume(WritePermitForTests::For(sensor)), stsOK);
            EXPECT_EQ(sensor.status(), 0);
            EXPECT_EQ(inst.logRecords(1), 0);
        }
        env.bus.remove(kAddress);
    }
}

}  // namespace
