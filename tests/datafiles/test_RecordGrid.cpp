// The record grid as a model: columns and headings for each kind of file and view, the
// statistics and calibration rows by model, the record rows with their warnings, the seconds
// format and the paging arithmetic.

#include "DataFilesFixture.h"

#include "ModelCodes.h"
#include "datafiles/RecordGrid.h"
#include "link/UtilsFormats.h"
#include "sensor/UnitsTables.h"
#include "sensor/SensorUtils.h"

using namespace datafilestest;
using datafiles::RecordGrid;

namespace {

// Checks the grid as plain data, with no widget. A test writes a simulated instrument file or a
// set of compensated records, reads it back into a sensor, passes that to Build and compares cell
// texts with the sensor's own values. Build must come first: it decides the columns that the fixed
// rows and RecordRow then fill. Fixed rows and columns count from 0 and records from 1, so channel
// i stands in column i + 2. The seconds format and paging arithmetic are free functions, tested
// without a file.
class Grid : public DataFilesTest {
protected:
    // Takes its width from the latest Build, so the same call returns a longer list once raw
    // columns are added.
    QStringList row(const RecordGrid& g, int r) const
    {
        QStringList out;
        for (int c = 0; c < g.columnCount(); ++c)
            out << g.fixedCell(r, c).text;
        return out;
    }
    static QStringList texts(const datafiles::CellRow& cells)
    {
        QStringList out;
        for (const auto& c : cells)
            out << c.text;
        return out;
    }
};

TEST(SecondsFormat, ByTheSpreadInterval)
{
    struct Case {
        bool spread;
        double intervalMs;
        const char* format;
    };
    // Without spread the interval has no effect: 125 ms gives "00", while with spread it gives
    // three decimals. The digits do not simply follow the interval's size: 1500 gives whole
    // seconds, but 2000 and 0 give two decimals.
    for (const Case c : {Case{false, 125, "00"}, {true, 1000, "00"}, {true, 1500, "00"}, {true, 500, "00.#"},
                         {true, 400, "00.#"}, {true, 200, "00.#"}, {true, 100, "00.#"}, {true, 125, "00.###"},
                         {true, 250, "00.##"}, {true, 333, "00.##"}, {true, 2000, "00.##"}, {true, 0, "00.##"}}) {
        EXPECT_EQ(datafiles::SecondsFormat(c.spread, c.intervalMs), QLatin1String(c.format))
            << c.spread << " " << c.intervalMs;
    }
}

TEST(Paging, StepsRangeAndTopRecord)
{
    using namespace datafiles::paging;
    // The step grows by one for each started block of 32000 records, which keeps the number of
    // scroll positions within 32000.
    EXPECT_EQ(ScrollStep(32000), 1);
    EXPECT_EQ(ScrollStep(32001), 2);
    EXPECT_EQ(ScrollStep(64001), 3);
    // 100 records, 20 lines: the last page starts at 81.
    EXPECT_EQ(ScrollMaximum(100, 20, 1), 81);
    EXPECT_EQ(TopFromPosition(81, 100, 20, 1), 81);
    // A position past the end is held at the last full page: 100 - 20 + 1 = 81.
    EXPECT_EQ(TopFromPosition(200, 100, 20, 1), 81);
    // A page longer than the file: one position, the first record.
    EXPECT_EQ(ScrollMaximum(10, 20, 1), 1);
    EXPECT_EQ(TopFromPosition(1, 10, 20, 1), 1);
    // 64001 records in steps of 3: position v shows (v - 1) x 3 + 1.
    EXPECT_EQ(ScrollMaximum(64001, 20, 3), 21328);
    EXPECT_EQ(TopFromPosition(5, 64001, 20, 3), 13);
    // The last position lands exactly on the last page: 21327 x 3 + 1 = 63982, which is also 64001
    // - 20 + 1.
    EXPECT_EQ(TopFromPosition(21328, 64001, 20, 3), 63982);
    // A record to the position that shows it: halves to even, within the range.
    EXPECT_EQ(PositionOfRecord(40, 100, 1, 81), 40);
    EXPECT_EQ(PositionOfRecord(95, 100, 1, 81), 81);
    // 7 / 3 = 2.33 rounds to position 2. Its page starts at record 4, so a page of 20 lines still
    // holds record 7.
    EXPECT_EQ(PositionOfRecord(7, 64001, 3, 21328), 2);
    // 1 / 3 rounds to 0, which is raised to 1, the lowest position.
    EXPECT_EQ(PositionOfRecord(1, 64001, 3, 21328), 1);
}

TEST_F(Grid, DataFileColumnsPlainAndWithRawCounts)
{
    const QString file = dataFile(ModelCode::KXR, QStringLiteral("logger.tvd"), ramp(3, {2000, 3000, 4000}),
                                  [](sim::LoggingInstrument& inst) {
                                      // Three mask bits switch on three channels; the column
                                      // counts below, 2 + 3 and 2 + 3 + 3, rest on this.
                                      inst.setReg(0x8000 + RM::MemoryMap::ChannelsUsedMask, 0x7);
                                  });
    auto s = read(file);
    ASSERT_EQ(s->ChannelsUsedCount(), 3);
    RecordGrid g;
    g.Build(*s, false, false);
    ASSERT_EQ(g.columnCount(), 5);
    EXPECT_EQ(row(g, 9), (QStringList{"Rec#", "Date/Time", s->ChannelHeader(0), s->ChannelHeader(1), s->ChannelHeader(2)}));
    // Row 0 repeats the channel headings of the title row. The first two columns are left out
    // because row 0 has no text above Date/Time.
    EXPECT_EQ(row(g, 0).mid(2), row(g, 9).mid(2));
    QStringList labels;
    for (int r = 0; r < RecordGrid::FixedRows; ++r)
        labels << g.fixedCell(r, 1).text;
    EXPECT_EQ(labels, (QStringList{"", "Sensor Range", "Minimum", "Maximum", "Mean", "Variance", "Std Deviation",
                                   "Element", "Field Cal Date", "Date/Time"}));
    // Statistics with the channel's decimals; variance and deviation one more.
    const int d = s->ChannelUnitsDecPlaces(1);
    // Column 3 is channel 1, after the record number and the time.
    EXPECT_EQ(g.fixedCell(2, 3).text, QString::number(s->DataMin(1), 'f', d));
    EXPECT_EQ(g.fixedCell(4, 3).text, QString::number(s->DataMean(1), 'f', d));
    EXPECT_EQ(g.fixedCell(5, 3).decimals, d + 1);
    const RecordGrid::Row r2 = g.RecordRow(2);
    EXPECT_EQ(r2.cells.size(), 5u);
    EXPECT_EQ(r2.cells[0].text, QStringLiteral("2"));
    EXPECT_EQ(r2.cells[1].text, Utils::FormatDateTimeFraction(s->TimeStamp(2), QStringLiteral("00")));
    EXPECT_EQ(r2.cells[3].text, s->DataFormatted(2, 1));
    EXPECT_FALSE(r2.warning);

    // Building again on the same grid replaces its columns; the raw ones follow all the value
    // columns, in channel order.
    g.Build(*s, true, false);
    ASSERT_EQ(g.columnCount(), 8);
    EXPECT_EQ(row(g, 0).mid(5), (QStringList{"Temperature(raw)", "Pressure(raw)", "Voltage(raw)"}));
    // Record 2 lies one count above the ramp's starting values 2000, 3000 and 4000.
    EXPECT_EQ(texts(g.RecordRow(2).cells).mid(5), (QStringList{"2001", "3001", "4001"}));
}

TEST_F(Grid, CalibrationRowsByModel)
{
    struct Case {
        int model;
        const char* row7;
        const char* row8;
    };
    // KP40 shows gain and offset in rows 7 and 8, where the other models here keep row 8 for the
    // calibration date; some of those leave row 7 without a label.
    for (const Case c : {Case{ModelCode::KP40, "Gain", "Offset"}, {ModelCode::Pelagix, "Element", "Field Cal Date"},
                         {ModelCode::KC44, "Element/Ref Temp", "Field Cal Date"},
                         {ModelCode::MVQE, "", "Field Cal Date"}, {ModelCode::KP44, "", "Field Cal Date"}}) {
        SCOPED_TRACE(c.model);
        const QString file = dataFile(c.model, QStringLiteral("m%1.tvd").arg(c.model), ramp(2, {}),
                                      [](sim::LoggingInstrument& inst) {
                                          // Items 1 and 3 of channel 1 return in the KC44 text in
                                          // column 3, as 25 °C and TC= 1.91.
                                          sim::setFieldItem(inst, 1, 1, 25);
                                          sim::setFieldItem(inst, 1, 2, 0);
                                          sim::setFieldItem(inst, 1, 3, 1.91);
                                      });
        auto s = read(file);
        RecordGrid g;
        g.Build(*s, false, false);
        EXPECT_EQ(g.fixedCell(7, 1).text, QLatin1String(c.row7));
        EXPECT_EQ(g.fixedCell(8, 1).text, QLatin1String(c.row8));
        // FieldCal takes the mapped channel, not the column's index, so the index goes through
        // ChannelMap first.
        const int ch = s->ChannelMap(0);
        if (c.model == ModelCode::KP40) {
            EXPECT_EQ(g.fixedCell(7, 2).text, QString::number(s->FieldCal(ch, 1), 'f', 6));
        } else {
            // Item 0 holds the calibration date; KP40 is kept out of this branch because its row 8
            // is the offset.
            EXPECT_EQ(g.fixedCell(8, 2).text, Utils::FormatDateTimeShort(s->FieldCal(ch, 0)));
        }
        if (c.model == ModelCode::KC44) {
            EXPECT_EQ(g.fixedCell(7, 3).text, QStringLiteral("25 °C / TC= 1.91"));
        }
    }
}

TEST_F(Grid, RecordsGoingBackAreRedWithTheirTip)
{
    // Record 3 is earlier than record 2; record 4 follows in order.
    const QString file = dataFile(ModelCode::KP44, QStringLiteral("back.tvd"),
                                  {{0, {}}, {120, {}}, {60, {}}, {180, {}}});
    auto s = read(file);
    RecordGrid g;
    g.Build(*s, false, false);
    const auto r3 = g.RecordRow(3);
    EXPECT_TRUE(r3.warning);
    EXPECT_EQ(r3.tip, QStringLiteral("Sample 3 timestamp is out of order."));
    // The time and value cells turn red, but the record number stays plain.
    EXPECT_FALSE(r3.cells[0].warning);
    EXPECT_TRUE(r3.cells[1].warning && r3.cells[2].warning);
    // Record 1 has no earlier record to compare with, and record 4, at 180 s, is later than both
    // 60 s and 120 s.
    for (const int r : {1, 2, 4}) {
        EXPECT_FALSE(g.RecordRow(r).warning) << r;
        EXPECT_TRUE(g.RecordRow(r).tip.isEmpty()) << r;
    }
}

TEST_F(Grid, CompensatedFileWithRawColumnsAndBarometricGaps)
{
    // Record 1 lies 59 minutes after its barometric reading, record 2 61 minutes.
    std::vector<df::TvbRecord> records{tvbRecord(0, 10, 12, 24.7f, {100, 200, -300, 400}),
                                       tvbRecord(1, 11, 12, 25.7f, {101, 201, 301, 401})};
    // Times are in days, so 59.0 / 1440 is 59 minutes. The two records stand on either side of the
    // warning limit.
    records[0].baroTime = records[0].time - 59.0 / 1440;
    records[1].baroTime = records[1].time - 61.0 / 1440;
    ASSERT_TRUE(readBytes(compensated(records), QStringLiteral("Well.TVB")));
    RecordGrid g;
    g.Build(sensor, true, true);
    // Record number, time, pressure and temperature, then the sensor's own pressure, the
    // barometric time and four raw counts: 4 + 2 + 4 = 10.
    ASSERT_EQ(g.columnCount(), 10);
    const QString sensorHeading = QStringLiteral("Sensor") + Utils::ParamName(1) + QLatin1Char('(') + gsUnitsName[1] +
                                  QLatin1Char(')');
    EXPECT_EQ(row(g, 0).mid(4), (QStringList{sensorHeading, "Baro Time", "Sensor Pres(raw)", "Sensor Temp(raw)",
                                             "Baro Pres(raw)", "Baro Temp(raw)"}));
    // The sensor column repeats the pressure column's range and calibration rows, and has its
    // own statistics.
    for (const int r : {1, 7, 8})
        EXPECT_EQ(g.fixedCell(r, 4).text, g.fixedCell(r, 2).text) << r;
    EXPECT_FALSE(g.fixedCell(2, 4).text.isEmpty());

    const auto r1 = g.RecordRow(1);
    EXPECT_FALSE(r1.warning);
    EXPECT_EQ(r1.cells.size(), 10u);
    // The sensor pressure is data channel 2 but takes its decimals from channel 0, the compensated
    // pressure, so both columns show the same precision.
    EXPECT_EQ(r1.cells[4].text, QString::number(sensor.Data(1, 2), 'f', giUnitsDecPlaces[sensor.ChannelCode(0)]));
    EXPECT_EQ(r1.cells[5].text, datafiles::FormatBaroTime(records[0].baroTime));
    // The negative count must keep its sign; read as unsigned, -300 would show as a large positive
    // number.
    EXPECT_EQ(texts(r1.cells).mid(6), (QStringList{"100", "200", "-300", "400"}));
    const auto r2 = g.RecordRow(2);
    EXPECT_TRUE(r2.warning);
    EXPECT_EQ(r2.tip, QStringLiteral("Sample 2 is 61 minutes from barometric reading."));
    // Build's third argument selects the spread format, so the decimals follow the file's own
    // interval.
    EXPECT_EQ(g.secondsFormat(), datafiles::SecondsFormat(true, sensor.ContinousInterval()));
}

}  // namespace
