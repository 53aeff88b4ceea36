// Live readings from the simulated instruments: the request, the two events in their order with
// a handler that changes the words, the conversion into row 0 and the reading's time, failures
// that keep the last good reading, scripted sequences, whole records of 66 words, readings of
// every channel type; and the readers of the stages.

#include "MathFixture.h"

#include <QDate>

using namespace sensortest;

namespace {

// A date-time value: days from 30 December 1899 with the time of day as the fraction.
double dateValue(const QDate& date, const QTime& time)
{
    return double(QDate(1899, 12, 30).daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

// Pressure 100 counts a psi, conductivity with neutral items, pressure.
const std::vector<Chan> kThreeChannels = {{1, 100}, {6, 1000, 0, 0, {0, 1}, {25, 0, 0, 1, 1, 1, 0}}, {1, 100}};

class Readings : public MathTest {
protected:
    QStringList events;

    void recordEvents()
    {
        QObject::connect(&sensor, &CSensor::RealTimeReadingsAquired, [this](StatusCode& code, RegisterWords&) {
            events << QStringLiteral("Aquired %1").arg(code);
        });
        QObject::connect(&sensor, &CSensor::RealTimeReading,
                         [this](StatusCode code) { events << QStringLiteral("Reading %1").arg(code); });
    }

    double timeStamp0() const { return CSensorTestAccess::timeStamp(sensor, 0); }
};

TEST_F(Readings, RecordSizeWordsBecomeRowZeroAndTheClockItsTime)
{
    sim::ModelInstrument& inst = configure(5, kThreeChannels);
    ASSERT_EQ(sensor.RecordSize(), 6);  // time, 3 channels, the conductivity's second word
    inst.scriptedReadings = {{1000, 0x4240, 0x000F, 2000}};
    inst.setClock(QDateTime(QDate(2003, 1, 2), QTime(9, 40, 11)));
    RegisterWords words;
    QObject::connect(&sensor, &CSensor::RealTimeReadingsAquired,
                     [&words](StatusCode&, RegisterWords& data) { words = data; });

    ASSERT_EQ(sensor.QueryReadings(), stsOK);
    EXPECT_EQ(sent(), QStringList{read(kAddress, 0xF400, 6)});
    // The clock's words, date first: day 2, month 1, year 3, hour 9; minute 40, second 11.
    EXPECT_EQ(words, (RegisterWords{0x0C44, 0x9A0B, 1000, 0x4240, 0x000F, 2000}));
    EXPECT_DOUBLE_EQ(timeStamp0(), dateValue(QDate(2003, 1, 2), QTime(9, 40, 11)));
    // 1000 / 100 = 10; 1000000 / 1000 = 1000 ohm, 1 mS, x 1000 = 1000 uS/cm; 2000 / 100 = 20.
    expectRow(0, {10, 1000, 20, 1000, 1000000, 2000});
    EXPECT_EQ(sensor.Results(1, 0), 1000000);  // the whole 32-bit count
}

TEST_F(Readings, EventsInOrderAfterTheBracketAndAHandlerForcesAWord)
{
    sim::ModelInstrument& inst = configure(5, {{1, 100}, {1, 100}});
    inst.scriptedReadings = {{1000, 2000}};
    recordEvents();
    QObject::connect(&sensor, &CSensor::RealTimeReadingsAquired, [this](StatusCode&, RegisterWords& data) {
        EXPECT_FALSE(gBusy.gbModbusOpActive);        // the bracket holds only the read
        EXPECT_EQ(sensor.Results(1, 0), 0);    // not converted yet
        ASSERT_EQ(data.size(), 4u);
        data[3] = 5000;                        // a forced raw word
    });
    QObject::connect(&sensor, &CSensor::RealTimeReading, [this](StatusCode) {
        EXPECT_EQ(sensor.Results(1, 0), 5000);  // converted before the second event
    });

    EXPECT_EQ(sensor.QueryReadings(), stsOK);
    EXPECT_EQ(events, (QStringList{"Aquired 0", "Reading 0"}));
    expectStages(0, {1000, 10, 10, 10, 10, 10});
    expectStages(1, {5000, 50, 50, 50, 50, 50});
    expectRow(0, {10, 50, 1000, 5000});
}

TEST_F(Readings, AFailedReadingKeepsTheValuesAndTheirTime)
{
    sim::ModelInstrument& inst = configure(5, kThreeChannels);
    inst.scriptedReadings = {{1000, 0x4240, 0x000F, 2000}};
    ASSERT_EQ(sensor.QueryReadings(), stsOK);
    const double time = timeStamp0();
    ASSERT_GT(time, 0);
    recordEvents();

    failRegisters(kAddress, 0xF400, 0xF405);
    const StatusCode code = sensor.QueryReadings();
    EXPECT_NE(code, stsOK);
    EXPECT_EQ(events, (QStringList{QStringLiteral("Aquired %1").arg(code), QStringLiteral("Reading %1").arg(code)}));
    expectStages(0, {1000, 10, 10, 10, 10, 10});
    expectRow(0, {10, 1000, 20, 1000, 1000000, 2000});
    EXPECT_EQ(timeStamp0(), time);
}

TEST_F(Readings, TheHandlersCodeDecides)
{
    sim::ModelInstrument& inst = configure(5, {{1, 100}});
    inst.scriptedReadings = {{1000}, {3000}};
    ASSERT_EQ(sensor.QueryReadings(), stsOK);
    const double time = timeStamp0();

    // A good read that the handler turns into a failure is not converted.
    StatusCode answer = stsCommFailure;
    QObject::connect(&sensor, &CSensor::RealTimeReadingsAquired,
                     [&answer](StatusCode& code, RegisterWords&) { code = answer; });
    EXPECT_EQ(sensor.QueryReadings(), stsCommFailure);
    EXPECT_EQ(sensor.Results(0, 0), 1000);
    EXPECT_EQ(timeStamp0(), time);

    // A failed read that the handler declares good is converted from the words it leaves.
    failRegisters(kAddress, 0xF400, 0xF402);
    answer = stsOK;
    QObject::connect(&sensor, &CSensor::RealTimeReadingsAquired, [](StatusCode&, RegisterWords& data) {
        data[0] = 0x0C44;
        data[1] = 0x9A0B;
        data[2] = 700;
    });
    EXPECT_EQ(sensor.QueryReadings(), stsOK);
    expectStages(0, {700, 7, 7, 7, 7, 7});
    EXPECT_DOUBLE_EQ(timeStamp0(), dateValue(QDate(2003, 1, 2), QTime(9, 40, 11)));
}

TEST_F(Readings, AScriptedSequenceInTurnThenTheLastStays)
{
    sim::ModelInstrument& inst = configure(5, {{1, 100}, {6, 1000, 0, 0, {0, 1}, {25, 0, 0, 1, 1, 1, 0}}});
    inst.scriptedReadings = {{100, 0x0001, 0x0000}, {200, 0x0000, 0x0001}, {300, 0xFFFF, 0xFFFF}};
    const std::vector<std::pair<int, int>> expected = {{100, 1}, {200, 65536}, {300, -1}, {300, -1}};
    for (const auto& [pressure, conductivity] : expected) {
        ASSERT_EQ(sensor.QueryReadings(), stsOK);
        EXPECT_EQ(sensor.Results(0, 0), pressure);
        EXPECT_EQ(sensor.Results(1, 0), conductivity);
    }
    EXPECT_EQ(inst.readingsTaken, 4);
}

TEST_F(Readings, AWholeRecordOf66Words)
{
    // 32 conductivity channels: 2 + 32 + 32 words, read in one request.
    std::vector<Chan> channels(32, Chan{6, 1000, 0, 0, {0, 1}, {25, 0, 0, 1}});
    sim::ModelInstrument& inst = configure(11, channels);
    ASSERT_EQ(sensor.RecordSize(), 66);
    std::vector<std::uint16_t> words;
    for (int k = 0; k < 32; ++k) {
        words.push_back(static_cast<std::uint16_t>(k + 1));  // low word
        words.push_back(static_cast<std::uint16_t>(k));      // high word
    }
    inst.scriptedReadings = {words};
    ASSERT_EQ(sensor.QueryReadings(), stsOK);
    EXPECT_EQ(sent(), QStringList{read(kAddress, 0xF400, 66)});
    EXPECT_EQ(sensor.Results(0, 0), 1);
    EXPECT_EQ(sensor.Results(31, 0), 31 * 65536 + 32);
    EXPECT_EQ(CSensorTestAccess::data(sensor, 0, 32 + 31), 31 * 65536 + 32);
}

TEST_F(Readings, TheSimulatorReadsEveryChannelType)
{
    // Every type with its typical configuration and typical words. The oxygen types come before
    // the conductivity channel: they read the word of their position, without its second word.
    const std::vector<int> first = {1, 2, 3, 4, 5, 10, 11, 6, 7, 8, 9, 12};
    sim::ModelInstrument& inst = add(kAddress, 5);
    for (std::size_t c = 0; c < first.size(); ++c)
        sim::setChannelType(inst, static_cast<int>(c), first[c]);
    inst.setReg(0x8000 + 10, 0x0FFF);
    initialize();
    ASSERT_EQ(sensor.QueryReadings(), stsOK);
    const std::vector<int> counts = {19710, 2180, 2731, 2731, 6827, 825, 2250, 1000000, 10923, 16380, 66, 19710};
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(sensor.Results(static_cast<int>(i), 0), counts[i]) << "type " << first[i];
    EXPECT_EQ(sensor.ResultsFormatted(0, 5), "10.000");  // 19710 / 1971 psi
    EXPECT_EQ(sensor.ResultsFormatted(5, 5), "8.25");    // oxygen in hundredths
    EXPECT_EQ(sensor.ResultsFormatted(6, 5), "22.50");   // its temperature

    sim::ModelInstrument& other = add(kAddress + 1, 5);
    const std::vector<int> second = {13, 14, 15, 16, 17, 18};
    for (std::size_t c = 0; c < second.size(); ++c)
        sim::setChannelType(other, static_cast<int>(c), second[c]);
    other.setReg(0x8000 + 10, 0x003F);
    ASSERT_EQ(sensor.QueryInitialize(kAddress + 1), stsOK);
    ASSERT_EQ(sensor.QueryReadings(), stsOK);
    const std::vector<int> more = {360, 1234, 2731, 1437, 218, 125};
    for (std::size_t i = 0; i < more.size(); ++i)
        EXPECT_EQ(sensor.Results(static_cast<int>(i), 0), more[i]) << "type " << second[i];
    EXPECT_EQ(sensor.ResultsFormatted(0, 5), "22.50");  // 360 / 16 degrees
    EXPECT_EQ(sensor.ResultsFormatted(3, 5), "25.00");  // a 10 kilo-ohm thermistor
    EXPECT_EQ(sensor.ResultsFormatted(5, 5), "1.25");   // inches of rain
}

TEST_F(Readings, AnInstrumentNotReadHasNoRecordAndNoTime)
{
    // Nothing is known of the instrument: a record of no words is read (nothing is sent), and
    // without the clock's words the reading has no time.
    add(kAddress, 5);
    sensor.SetModbusAddress(kAddress);
    ASSERT_EQ(sensor.RecordSize(), 0);
    EXPECT_EQ(sensor.QueryReadings(), stsOK);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(CSensorTestAccess::timeStamp(sensor, 0), 0);
}

// ---- Readers of the stages ---------------------------------------------------------------------------

using StageReaders = MathTest;

TEST_F(StageReaders, IndexesAndFormatting)
{
    // Pressure in a unit of 2 decimals; 12345 / 1000 x 0.5 + 2 = 8.1725 psi.
    chooseUnit(1, "psi", 1, 0, 2);
    configure(5, {{1, 1000, 0, 0, {1, 0}, {0.5, 2}}, {6, 1000, 0, 0, {0, 1}, {25, 0, 0, 1, 1, 1, 0}}});
    RegisterWords raw = rec({12345, 0x0002, 0x8000});
    sensor.DecodeData(0, raw);

    EXPECT_EQ(sensor.Results(0, 0), 12345);
    EXPECT_DOUBLE_EQ(sensor.Results(0, 5), 8.1725);
    EXPECT_DOUBLE_EQ(sensor.Results(0, 6), 8.17);
    EXPECT_EQ(sensor.Results(0, 7), 0);
    EXPECT_EQ(sensor.Results(0, -1), 0);
    EXPECT_EQ(sensor.ResultsFormatted(0, 0), "12345");
    EXPECT_EQ(sensor.ResultsFormatted(0, 1), "12.3450");
    EXPECT_EQ(sensor.ResultsFormatted(0, 4), "8.1725");
    EXPECT_EQ(sensor.ResultsFormatted(0, 5), "8.17");
    EXPECT_EQ(sensor.ResultsFormatted(0, 6), "8.17");
    EXPECT_EQ(sensor.ResultsFormatted(0, 7), "0.00");
    EXPECT_EQ(sensor.ResultsFormatted(0, -1), "0.0000");
    // The conductivity's count is the whole 32-bit word pair (signed): 0x80000002.
    EXPECT_EQ(sensor.Results(1, 0), -2147483646);
    EXPECT_EQ(sensor.ResultsFormatted(1, 0), "-2147483646");
    // Outside the table.
    EXPECT_EQ(sensor.Results(12, 1), 0);
    EXPECT_EQ(sensor.Results(-1, 1), 0);
    EXPECT_FALSE(sensor.HasResults(12));
    EXPECT_EQ(sensor.ResultsFormatted(12, 5), "");
}

TEST_F(StageReaders, HalvesRoundAwayFromZeroAsShown)
{
    // 2.675 (2.67499999... in binary) and -2.675 shown with 2 decimals.
    chooseUnit(1, "psi", 1, 0, 2);
    configure(5, {{1, 1000, 0, 0, {1, 0}, {1, 0}}, {1, 1000, 0, 0, {1, 0}, {-1, 0}}});
    RegisterWords raw = rec({2675, 2675});
    sensor.DecodeData(0, raw);
    EXPECT_EQ(sensor.ResultsFormatted(0, 5), "2.68");
    EXPECT_DOUBLE_EQ(sensor.Results(0, 6), 2.68);
    EXPECT_EQ(sensor.ResultsFormatted(1, 5), "-2.68");
    EXPECT_DOUBLE_EQ(sensor.Results(1, 6), -2.68);
}

}  // namespace
