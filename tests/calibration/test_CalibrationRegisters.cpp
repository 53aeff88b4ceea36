// The register sequences of the calibration dialogs on simulated instruments: what opening the
// field calibration reads, what OK writes in each dialog (the words of each request, worked from
// the register layout), where a failure stops, and the logger's measurement power.

#include "WritePermitForTests.h"
#include "CalFixture.h"
#include "ModelCodes.h"

#include "calibration/CalibrationRegisters.h"
#include "link/DateTime.h"
#include "link/LineContinuity.h"
#include "sensor/ChannelTypes.h"

#include <memory>

using namespace caltest;

namespace {

constexpr int kAddress = 9;
constexpr int kBase = 0x8000;

// Registers the header locates (words relative to 0x8000).
int headerAddress(const sim::Instrument& inst, int word) { return kBase + inst.reg(kBase + word); }
int advancedBlock(const sim::Instrument& inst) { return headerAddress(inst, 23); }
int fieldBlock(const sim::Instrument& inst) { return headerAddress(inst, 27); }
int channelInfo(const sim::Instrument& inst) { return headerAddress(inst, 16); }
int descriptionArea(const sim::Instrument& inst) { return headerAddress(inst, 31); }
int commentArea(const sim::Instrument& inst) { return headerAddress(inst, 33); }
// Words of one channel's share of an area: its size over the channel count.
int shareWords(const sim::Instrument& inst, int sizeWord) { return inst.reg(kBase + sizeWord) / inst.reg(kBase + 9); }

// A text as the instrument keeps it: two characters a word, the first in the high byte, padded
// with blanks.
std::vector<std::uint16_t> textWords(const char* text, int words)
{
    QByteArray bytes(text);
    bytes.append(QByteArray(2 * words - bytes.size(), ' '));
    std::vector<std::uint16_t> out;
    for (int i = 0; i < words; ++i)
        out.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) << 8
                                                 | static_cast<std::uint8_t>(bytes[2 * i + 1])));
    return out;
}

}  // namespace

class CalibrationRegisters : public CalTest {
protected:
    // The first registers of the function-3 requests since the last clear, in order.
    std::vector<int> readStarts() const
    {
        std::vector<int> out;
        for (const sim::LoggedRequest& r : env.bus.requests())
            if (r.address() == kAddress && r.function() == 3)
                out.push_back(static_cast<std::uint8_t>(r.frame[2]) << 8 | static_cast<std::uint8_t>(r.frame[3]));
        return out;
    }

    // The function-16 request to Start, its words; empty when there was none.
    std::vector<std::uint16_t> wordsAt(int start) const
    {
        for (const auto& w : sim::registerWrites(env.bus, kAddress))
            if (w.start == start)
                return w.words;
        return {};
    }
};

// ---- Field calibration ----------------------------------------------------------------------------

TEST_F(CalibrationRegisters, FieldReadTakesAdvancedThenFieldThenComments)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    sim::putText(inst, commentArea(inst) + shareWords(inst, 32), shareWords(inst, 32), QStringLiteral("Upper well"));
    open(kAddress);
    ASSERT_EQ(FieldCalibration::Read(sensor), stsOK);
    // Two channels: 10 advanced items and 8 field items of two words a channel, each block in
    // one request, then the comment area.
    EXPECT_EQ(readStarts(), (std::vector<int>{advancedBlock(inst), fieldBlock(inst), commentArea(inst)}));
    EXPECT_EQ(sensor.ChannelComment(1), QStringLiteral("Upper well"));
    EXPECT_DOUBLE_EQ(sensor.FieldCal(1, 1), sim::fieldItem(inst, 1, 1));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
}

TEST_F(CalibrationRegisters, FieldReadStopsAtAFailedBlock)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    for (const bool advanced : {true, false}) {
        env.bus.clearRequests();
        const int block = advanced ? advancedBlock(inst) : fieldBlock(inst);
        failNext(kAddress, block, block + 31);
        EXPECT_NE(FieldCalibration::Read(sensor), stsOK);
        // The failed block was tried again and again; nothing after it was read.
        for (const int start : readStarts()) {
            if (advanced)
                EXPECT_EQ(start, advancedBlock(inst));
            EXPECT_NE(start, commentArea(inst));
        }
    }
}

TEST_F(CalibrationRegisters, FieldWriteSendsTheBlockThenTheTextsThatDiffer)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    ASSERT_EQ(FieldCalibration::Read(sensor), stsOK);
    CSensor::CalArray cal = sensor.FieldCalData();
    cal.at(1, 0) = DateTime::FromParts(2030, 1, 2, 3, 4, 5);
    cal.at(1, 1) = 1.5;
    cal.at(1, 2) = -2.5;
    const CSensor::CalArray before = cal;
    const int descWords = shareWords(inst, 30);
    const int commentWords = shareWords(inst, 32);

    for (const bool withComments : {false, true}) {
        env.bus.clearRequests();
        FieldCalibration::Texts texts{{sensor.ChannelUserUnits(0), sensor.ChannelUserUnits(1)},
                                      {sensor.ChannelDescription(0), QStringLiteral("Depth")},
                                      {QStringLiteral("Well 4"), sensor.ChannelComment(1)},
                                      withComments};
        ASSERT_EQ(FieldCalibration::Write(sensor, WritePermitForTests::For(sensor), cal, texts), stsOK);
        EXPECT_EQ(cal.values, before.values);

        // The first time the block, its date (0x801C), then the description of channel 2; the
        // second time the instrument holds block and description already: only the comment of
        // channel 1, asked for.
        const std::vector<int> first{fieldBlock(inst), 0x801C, descriptionArea(inst) + descWords};
        EXPECT_EQ(writeStarts(kAddress), withComments ? std::vector<int>{commentArea(inst)} : first);
        if (withComments) {
            EXPECT_EQ(wordsAt(commentArea(inst)), textWords("Well 4", commentWords));
            continue;
        }
        // Channel 1 (8 items of 2 words): 2 Jan 2030 03:04:05 packed as 5 + 64 x 4 + 4096 x 3 and
        // 2 x 2 + 64 x 1 + 1024 x 30; 1.5 = 0.75 x 2^1; -2.5 = -0.625 x 2^2.
        const std::vector<std::uint16_t> block = wordsAt(fieldBlock(inst));
        ASSERT_EQ(block.size(), 32u);
        EXPECT_EQ(std::vector<std::uint16_t>(block.begin() + 16, block.begin() + 22),
                  (std::vector<std::uint16_t>{0x3105, 0x7844, 0xC000, 0x0001, 0xA000, 0x0102}));
        EXPECT_EQ(wordsAt(descriptionArea(inst) + descWords), textWords("Depth", descWords));
    }

    env.bus.clearRequests();
    FieldCalibration::ReadBack(sensor);
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
    const std::vector<int> reads = readStarts();
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), channelInfo(inst));
    EXPECT_EQ(reads.back(), fieldBlock(inst));
    EXPECT_EQ(sensor.ChannelDescription(1), QStringLiteral("Depth"));
    EXPECT_EQ(sensor.ChannelComment(0), QStringLiteral("Well 4"));
    EXPECT_DOUBLE_EQ(sensor.FieldCal(1, 2), -2.5);
}

TEST_F(CalibrationRegisters, FieldWriteStopsAtTheFirstFailure)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    ASSERT_EQ(FieldCalibration::Read(sensor), stsOK);
    CSensor::CalArray cal = sensor.FieldCalData();
    cal.at(0, 1) = 1.5;
    const FieldCalibration::Texts texts{{}, {QStringLiteral("A"), QStringLiteral("B")}, {}, false};

    env.bus.clearRequests();
    failNext(kAddress, fieldBlock(inst), fieldBlock(inst) + 31);
    EXPECT_NE(FieldCalibration::Write(sensor, WritePermitForTests::For(sensor), cal, texts), stsOK);
    for (const int start : writeStarts(kAddress))
        EXPECT_EQ(start, fieldBlock(inst));

    // A failed first description: the second is not attempted.
    env.bus.clearRequests();
    failNext(kAddress, descriptionArea(inst), descriptionArea(inst));
    EXPECT_NE(FieldCalibration::Write(sensor, WritePermitForTests::For(sensor), cal, texts), stsOK);
    for (const int start : writeStarts(kAddress))
        EXPECT_NE(start, descriptionArea(inst) + shareWords(inst, 30));
}

// ---- Advanced calibration -------------------------------------------------------------------------

TEST_F(CalibrationRegisters, AdvancedWriteSendsBlockMaskEraseThenThermistorCode)
{
    auto& inst = instrument(kAddress, ModelCode::KXR);
    inst.addSessions(1, 3);
    open(kAddress);
    CSensor::CalArray cal = sensor.AdvancedCalData();
    cal.at(0, 1) = 1.5;
    cal.at(0, 3) = 4;  // the thermistor chosen: the 30K of the channel's range 2 (it held 2)
    AdvancedCalibration::WriteRequest request;
    request.newMask = 0x3u;
    request.elements = *Elements::ReadSensorElementsTable();

    ASSERT_EQ(AdvancedCalibration::Write(sensor, WritePermitForTests::For(sensor), cal, request), stsOK);
    // The block in requests of at most 96 registers, its date (0x8018), the mask (0x800A, low word
    // first), the erase with its guard word, then channel 1's code word: type 16, element 4.
    std::vector<int> expected;
    const int blockWords = inst.reg(kBase + 22);
    for (int at = 0; at < blockWords; at += 96)
        expected.push_back(advancedBlock(inst) + at);
    for (const int start : {0x8018, 0x800A, 0xFA00, channelInfo(inst)})
        expected.push_back(start);
    EXPECT_EQ(writeStarts(kAddress), expected);
    EXPECT_EQ(wordsAt(0x800A), (std::vector<std::uint16_t>{0x0003, 0x0000}));
    EXPECT_EQ(wordsAt(0xFA00), (std::vector<std::uint16_t>{0x800F, 0xE5A9}));
    EXPECT_EQ(wordsAt(channelInfo(inst)), std::vector<std::uint16_t>{16 + 4 * 256});
    // Channel 1, item 1 (16 items of 2 words a channel).
    const std::vector<std::uint16_t> block = wordsAt(advancedBlock(inst));
    ASSERT_GE(block.size(), 4u);
    EXPECT_EQ(block[2], 0xC000);
    EXPECT_EQ(block[3], 0x0001);
    // The header was read again after the writes.
    EXPECT_EQ(readStarts().back(), kBase);

    // No new mask: neither mask nor erase; the element, now held, is not written again.
    env.bus.clearRequests();
    request.newMask.reset();
    ASSERT_EQ(AdvancedCalibration::Write(sensor, WritePermitForTests::For(sensor), cal, request), stsOK);
    for (const int start : writeStarts(kAddress)) {
        EXPECT_NE(start, 0x800A);
        EXPECT_NE(start, 0xFA00);
        EXPECT_NE(start, channelInfo(inst));
    }
}

// The thermistor element OK puts into a temperature channel's information: item 3 when the page
// offers it as a thermistor (a temperature channel of an element above 0, on a model with an
// element table that is not the MVQE or the KP44) and it is one of the range's elements in the
// shipped table (1 to 5 on ranges 1 and 2), and only when the channel holds another.
TEST_F(CalibrationRegisters, AThermistorElementIsWrittenOnlyAsThePageOffersIt)
{
    struct Case {
        const char* name;
        int model;
        int channel;
        int element;  // held in the channel's code word (the old layout keeps its own)
        double item3;
        std::optional<int> written;
    };
    const Case cases[] = {
        {"KC40, the 30K chosen", ModelCode::KC40, 0, 1, 4, 4},
        {"KC40, the element held", ModelCode::KC40, 0, 1, 1, std::nullopt},
        {"KC40, no element code", ModelCode::KC40, 0, 1, 4.5, std::nullopt},
        {"KC40, not of the range", ModelCode::KC40, 0, 1, 9, std::nullopt},
        {"KC40, element 0: item 3 is Tb", ModelCode::KC40, 0, 0, 25, std::nullopt},
        {"KP44, no advanced calibration", ModelCode::KP44, 0, 1, 0, std::nullopt},
        {"KP44, an element code all the same", ModelCode::KP44, 0, 1, 4, std::nullopt},
        {"MVQE, no choice", ModelCode::MVQE, 0, 2, 4, std::nullopt},
        {"KXR, the 10K (curve 2) chosen", ModelCode::KXR, 0, 2, 3, 3},
        {"KP40, the old layout", ModelCode::KP40, 1, -1, 4, std::nullopt},
    };
    const std::optional<QVector<SensorElement>> elements = Elements::ReadSensorElementsTable();
    ASSERT_TRUE(elements);
    int address = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& inst = instrument(++address, c.model);
        if (c.element >= 0) {
            const int word = channelInfo(inst) + 4 * c.channel;
            inst.setReg(word, static_cast<std::uint16_t>((inst.reg(word) & 0xFF) | c.element << 8));
        }
        open(address);
        ASSERT_TRUE(ChannelTypes::IsThermistor(sensor.ChannelCode(c.channel)));
        EXPECT_EQ(AdvancedCalibration::ThermistorElementToWrite(sensor, c.channel, sensor.ChannelElementCode(c.channel),
                                                                c.item3, *elements),
                  c.written);
    }
}

TEST_F(CalibrationRegisters, AdvancedWriteRenamesOnlyTheElectrodesThatChanged)
{
    auto& inst = instrument(kAddress, ModelCode::Pelagix);
    // Channels 2 to 4 as pH, Redox and nitrate electrodes.
    const int info = channelInfo(inst);
    inst.setReg(info + 4, 3);
    inst.setReg(info + 8, 5);
    inst.setReg(info + 12, 15);
    open(kAddress);
    CSensor::CalArray cal = sensor.AdvancedCalData();
    ASSERT_TRUE(cal.has(3, 6));
    cal.at(1, 5) = 4;   // pH becomes ISE ...
    cal.at(1, 6) = 1;   // ... of chloride
    cal.at(2, 5) = 5;   // Redox stays Redox
    cal.at(2, 6) = 2;
    cal.at(3, 5) = 3;   // nitrate becomes pH: no element
    cal.at(3, 6) = 2;
    const QStringList descriptions{QStringLiteral("T"), QStringLiteral("ISE-Chloride-2"), QStringLiteral("Redox - 3"),
                                   QStringLiteral("pH - 4")};
    const int descWords = shareWords(inst, 30);

    AdvancedCalibration::WriteRequest request;
    request.descriptions = descriptions;
    request.elements = *Elements::ReadSensorElementsTable();
    ASSERT_EQ(AdvancedCalibration::Write(sensor, WritePermitForTests::For(sensor), cal, request), stsOK);
    std::vector<int> channelWrites;
    for (const int start : writeStarts(kAddress))
        if ((start >= info && start < info + 16) || start >= descriptionArea(inst))
            channelWrites.push_back(start);
    // Code and description of channels 2 and 4; channel 1's thermistor keeps the element it holds.
    EXPECT_EQ(channelWrites, (std::vector<int>{info + 4, descriptionArea(inst) + descWords, info + 12,
                                               descriptionArea(inst) + 3 * descWords}));
    EXPECT_EQ(wordsAt(info + 4), std::vector<std::uint16_t>{4 + 1 * 256});
    EXPECT_EQ(wordsAt(info + 12), std::vector<std::uint16_t>{3});
    EXPECT_EQ(wordsAt(descriptionArea(inst) + descWords), textWords("ISE-Chloride-2", descWords));
    EXPECT_EQ(wordsAt(descriptionArea(inst) + 3 * descWords), textWords("pH - 4", descWords));
}

TEST_F(CalibrationRegisters, AdvancedWriteStopsAtAFailedBlock)
{
    auto& inst = instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    CSensor::CalArray cal = sensor.AdvancedCalData();
    cal.at(2, 1) = 1.5;  // a block that differs from the instrument's
    failNext(kAddress, advancedBlock(inst), advancedBlock(inst) + 10);
    AdvancedCalibration::WriteRequest request;
    request.newMask = 0x3u;
    EXPECT_NE(AdvancedCalibration::Write(sensor, WritePermitForTests::For(sensor), cal, request), stsOK);
    for (const int start : writeStarts(kAddress))
        EXPECT_EQ(start, advancedBlock(inst));
    EXPECT_EQ(readStarts(), std::vector<int>{});

    // The read back reports what it found.
    env.bus.clearRequests();
    EXPECT_EQ(AdvancedCalibration::ReadBack(sensor), stsOK);
    EXPECT_EQ(readStarts().front(), advancedBlock(inst));
}

// ---- Measurement power ----------------------------------------------------------------------------

TEST_F(CalibrationRegisters, MeasurementPowerSwitchesALoggerOnAndOff)
{
    instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    {
        Calibration::MeasurementPower power(sensor);
        // Just read, every request answered since: power on at once, then the warm-up time is read.
        EXPECT_EQ(sent(), QStringList({write(kAddress, 0xF500, {30}), read(kAddress, 0xFD00, 1)}));
    }
    // Still so: the same instrument.
    EXPECT_EQ(sent(), QStringList{write(kAddress, 0xF500, {0})});
    // After a quiet spell longer than a lead takes to move, who answers is asked first.
    env.clock.advanceMs(Modbus::LeadMoveMs + 1);
    {
        Calibration::MeasurementPower power(sensor);
        EXPECT_EQ(sent(),
                  sensortest::identityAsked(kAddress) + QStringList({write(kAddress, 0xF500, {30}), read(kAddress, 0xFD00, 1)}));
    }
    EXPECT_EQ(sent(), QStringList{write(kAddress, 0xF500, {0})});

    // An instrument object gone before the end: nothing more is sent.
    auto other = std::make_unique<CSensor>();
    ASSERT_EQ(other->QueryInitialize(kAddress), stsOK);
    sent();
    {
        Calibration::MeasurementPower power(*other);
        EXPECT_EQ(sent().size(), 2);
        other.reset();
    }
    EXPECT_TRUE(sent().isEmpty());
}
