// The channel-range dialog: the rows built from the range table, the model's fixed rows, and
// what OK writes (or refuses to write).

#include "SettingsFixture.h"

#include "link/ui/UtilsWidgets.h"
#include "settings/ChannelRanges.h"
#include "settings/frmRange.h"

using namespace settingstest;

namespace {

constexpr int kAddress = 6;
// The records are chosen to trip careless matching: range code 2 occurs under Temperature, under
// Pressure and under another model, so a row has to filter by model and parameter before it
// compares codes. The odd capitals of "cUsToM" test that the custom entry is recognised in any
// case.
const QByteArray kTable = "\"ModelName\",\"ParamName\",\"RangeText\",\"Scale\",\"Offset\",\"RangeCode\"\r\n"
                          "\"KP44\",\"Pressure\",\"15 PSI\",1971,0,1\r\n"
                          "\"KP44\",\"Pressure\",\"30 PSI\",986,0,2\r\n"
                          "\"KP44\",\"Pressure\",\"cUsToM\",1000,-3,0\r\n"
                          "\"KP44\",\"Temperature\",\"Thermistor\",218,0,2\r\n"
                          "\"KP40\",\"Pressure\",\"another model\",1,1,2\r\n";

// Puts one two-channel instrument behind the dialog. Its scales and offsets differ from those of
// the table records with the same range code (1234 and -5 against 986 and 0 for "30 PSI"), so a
// test can tell whether a box shows the instrument's value or the record's.
class RangeTest : public SettingsTest {
protected:
    sim::Instrument* inst = nullptr;
    void SetUp() override
    {
        env.write(QStringLiteral("sensorrange.inf"), kTable);
        inst = &add(kAddress, 12);  // channel 0 temperature, channel 1 pressure (second type)
        // After the channel come its parameter type, range code, scale and offset; the OK test
        // finds 2, 230 and 7 written back for this channel unchanged.
        setChannel(*inst, 0, 16, 2, 230, 7);
        setChannel(*inst, 1, 12, 2, 1234, -5);
        open(kAddress);
    }
    // Returns the texts in list order, so the comparisons also fix the order of the entries, which
    // is that of the table.
    QStringList entries(frmRange& d, int row)
    {
        QStringList out;
        for (int i = 0; i < d.cboParam[row]->count(); ++i)
            out << d.cboParam[row]->itemText(i);
        return out;
    }
};

TEST_F(RangeTest, RowsOfferTheMatchingRangesAndShowTheInstrumentsValues)
{
    frmRange d;
    ASSERT_TRUE(d.Load(sensor));
    ASSERT_EQ(d.cboParam.size(), 2);
    EXPECT_EQ(d.lblParam[0]->text(), QStringLiteral("Temperature:"));
    EXPECT_EQ(d.lblParam[1]->text(), QStringLiteral("Pressure:"));  // the second pressure type
    EXPECT_EQ(entries(d, 0), QStringList{"Thermistor"});
    EXPECT_EQ(entries(d, 1), (QStringList{"15 PSI", "30 PSI", "cUsToM"}));
    // Range code 2 selects "30 PSI", yet the boxes below still hold the instrument's 1234 and -5
    // and not the record's 986 and 0: loading selects an entry without applying its values.
    EXPECT_EQ(d.cboParam[1]->currentText(), QStringLiteral("30 PSI"));
    EXPECT_EQ(d.txtScale[1]->text(), QStringLiteral("1234"));
    EXPECT_EQ(d.txtOffset[1]->text(), QStringLiteral("-5"));

    // A choice brings its record's values; the custom entry (any case) leaves them to the user.
    d.cboParam[1]->setCurrentIndex(2);
    // The handler is called directly after the index is set, here and below, and the checks look
    // at the state it leaves behind.
    d.cboParam_Click(1);
    EXPECT_EQ(d.txtScale[1]->text(), QStringLiteral("1000"));
    EXPECT_EQ(d.txtOffset[1]->text(), QStringLiteral("-3"));
    EXPECT_FALSE(Utils::IsLocked(d.txtScale[1]));
    EXPECT_EQ(d.txtScale[1]->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    d.cboParam[1]->setCurrentIndex(0);
    d.cboParam_Click(1);
    EXPECT_EQ(d.txtScale[1]->text(), QStringLiteral("1971"));
    // A box filled from an ordinary record drops out of the Tab order, and the custom entry puts
    // it back; the mask tests the Tab bit alone, whatever other focus bits the policy has.
    EXPECT_EQ(d.txtScale[1]->focusPolicy() & Qt::TabFocus, 0);

    // The model name is matched exactly, and the last record with the current range code wins.
    QVector<SensorRange> table = *Range::ReadSensorRangeTable();
    table.push_back({QStringLiteral("KP44"), QStringLiteral("Pressure"), QStringLiteral("30 PSI again"), 990, 5, 2});
    table.push_back({QStringLiteral("kp44"), QStringLiteral("Pressure"), QStringLiteral("case"), 1, 1, 1});
    // Row 1 gets the three KP44 pressure records of the file plus "30 PSI again", which makes
    // four; "kp44" differs in case and is left out. Two entries now carry code 2, and the later
    // one is selected.
    const ChannelRanges::Row row = ChannelRanges::BuildRows(sensor, table)[1];
    ASSERT_EQ(row.entries.size(), 4);
    EXPECT_EQ(row.entries[row.selected].text, QStringLiteral("30 PSI again"));
}

// Follows a changed row and an untouched one through OK: both are written, in row order, and the
// sensor object then holds the new values.
TEST_F(RangeTest, OkWritesEveryRowAndRereadsTheInstrument)
{
    frmRange d;
    ASSERT_TRUE(d.Load(sensor));
    d.cboParam[1]->setCurrentIndex(0);  // "15 PSI"
    d.cboParam_Click(1);
    d.txtOffset[1]->setText(QStringLiteral("12"));
    const int entry0 = channelEntry(*inst, 0);
    // Discards the frames recorded so far, so that the next call returns just what OK sent.
    sent();
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QStringList frames = sent();
    ASSERT_GE(frames.size(), 5);
    // Two requests go out ahead of the first write.
    EXPECT_EQ(frames.mid(0, 2), asked(kAddress));
    EXPECT_EQ(frames[2], write(kAddress, entry0 + 1, {2, 230, 7}));
    // Entries lie four registers apart, so channel 1 starts at entry0 + 4 and its range code is at
    // entry0 + 5. Each write covers code, scale and offset and leaves the entry's first register
    // alone. Here 1 and 1971 come from "15 PSI", while 12 is the typed offset that replaced the
    // record's 0.
    EXPECT_EQ(frames[3], write(kAddress, entry0 + 5, {1, 1971, 12}));
    EXPECT_GT(frames.size(), 5);  // the re-read follows
    EXPECT_EQ(sensor.ChannelRangeCode(1), 1);
    EXPECT_EQ(sensor.ChannelSlope(1), 1971);
}

// Scale has to fit an unsigned 16-bit register (0 to 65535) and offset a signed one (-32768 to
// 32767), which is why 40000 is refused as an offset although it would pass as a scale.
TEST_F(RangeTest, ValuesThatDoNotFitTheirRegisterAreRefusedBeforeAnythingIsWritten)
{
    frmRange d;
    ASSERT_TRUE(d.Load(sensor));
    struct Case {
        int row;
        bool scale;
        const char* text;
        // Null stands for the out-of-range message of the box concerned, which is taken from
        // ChannelRanges when the case runs.
        const char* message;
    };
    // A fraction is never rounded into a count: it is refused under the box's caption.
    for (const Case& c : {Case{0, true, "abc", "Scale must be numeric"}, Case{1, true, "70000", nullptr},
                          Case{1, true, "-1", nullptr}, Case{0, false, "", "Offset must be numeric"},
                          Case{0, true, "1971.5", "Scale takes a whole number: \"1971.5\" is 1971.5."},
                          Case{1, false, "12.5", "Offset takes a whole number: \"12.5\" is 12.5."},
                          Case{1, false, "40000", nullptr}, Case{1, false, "-32769", nullptr}}) {
        SCOPED_TRACE(c.text);
        // Loading again replaces the bad text of the previous case; otherwise that box could be
        // the one refused.
        ASSERT_TRUE(d.Load(sensor));
        env.prompts.shown.clear();
        (c.scale ? d.txtScale : d.txtOffset)[c.row]->setText(QLatin1String(c.text));
        d.cmdOK_Click();
        // Not even the requests that precede a write are sent, so the check of the values comes
        // before any traffic.
        EXPECT_TRUE(sent().isEmpty());
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        const QString expected = c.message ? QLatin1String(c.message)
                                           : (c.scale ? ChannelRanges::ScaleRangeMessage()
                                                      : ChannelRanges::OffsetRangeMessage());
        EXPECT_EQ(env.prompts.shown[0].text, expected);
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);
    }
    // The extremes fit.
    d.txtScale[1]->setText(QStringLiteral("65535"));
    d.txtOffset[1]->setText(QStringLiteral("-32768"));
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Covers a row with no selected entry, then a write that fails halfway through the rows and is
// repeated from the same open dialog.
TEST_F(RangeTest, ARowWithoutAChoiceKeepsItsRangeCodeAndAFailedWriteKeepsTheDialogOpen)
{
    setChannel(*inst, 1, 12, 9, 1234, -5);  // a range code no record carries
    // The channel was changed after SetUp had read the instrument, so it has to be read again for
    // the sensor object to see code 9.
    open(kAddress);
    frmRange d;
    ASSERT_TRUE(d.Load(sensor));
    EXPECT_EQ(d.cboParam[1]->currentIndex(), -1);
    const int entry1 = channelEntry(*inst, 1);
    // The range covers the three registers of row 1's write, so row 0's write still succeeds.
    failNext(kAddress, entry1 + 1, entry1 + 3);
    d.cmdOK_Click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    // Row 1's reply lost after the instrument took it: it may be held, row 0 was written before
    // it, and the rows after it were not sent.
    ASSERT_FALSE(env.prompts.texts().isEmpty());
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Writing the Pressure range to the sensor failed after it was sent: the sensor "
                                         "may or may not hold it now.\r\nWritten before it: the Temperature range."
                                         "\r\n\r\nThe values are still in this dialog: OK writes them again, the "
                                         "Pressure range included; Cancel leaves the sensor as it is now.")});
    EXPECT_EQ(inst->reg(channelEntry(*inst, 0) + 1), 2);  // row 0 written before the failure

    sent();
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // After row 0: the instrument was read again after the failure, every request answered since,
    // so nothing is asked first.
    EXPECT_EQ(sent().value(1), write(kAddress, entry1 + 1, {9, 1234, 0xFFFB}));
}

// Builds the rows directly, without a dialog, for models where some rows have one fixed text in
// place of a choice from the table.
TEST_F(SettingsTest, ModelsFixAndLockTheirOwnRows)
{
    env.write(QStringLiteral("sensorrange.inf"),
              "\"ModelName\",\"ParamName\",\"RangeText\",\"Scale\",\"Offset\",\"RangeCode\"\r\n"
              "\"KXR\",\"Temperature\",\"Thermistor\",218,0,2\r\n"
              "\"KXR\",\"4-20 mA\",\"4-20 mA\",1365,0,1\r\n"
              "\"Pelagix\",\"Temperature\",\"Thermistor\",218,0,2\r\n");
    const QVector<SensorRange> table = *Range::ReadSensorRangeTable();
    struct Case {
        int model;
        int firmware;
        int channels;  // 0: the profile's
        QStringList fixed;  // texts of rows 2, 3, 4 (model 3: row 1)
        int lockedTo;       // the last locked row
    };
    // Models 5 and 7 have locked rows beyond the three whose texts are listed; for those rows just
    // the lock is checked.
    for (const Case& c : {Case{5, 0x01FF, 0, {"\u00B15.0 V", "\u00B15.0 V", "\u00B15.0 V"}, 8},
                          Case{7, 0x0200, 8, {"\u00B1150 mV", "\u00B15.0 V", "\u00B15.0 V"}, 7},
                          Case{3, 0x0105, 0, {"\u00B1600 mV"}, 1}}) {
        SCOPED_TRACE(c.model);
        // The cases share one address, so the previous instrument has to go before the next is
        // added.
        env.bus.remove(kAddress);
        sim::Instrument& i = add(kAddress, c.model, {.firmware = c.firmware, .description = {}, .serial = 0});
        if (c.channels)
            i.setReg(0x8000 + 9, std::uint16_t(c.channels));
        open(kAddress);
        const QVector<ChannelRanges::Row> rows = ChannelRanges::BuildRows(sensor, table);
        ASSERT_EQ(rows.size(), ChannelRanges::RowCount(c.model, sensor.ChannelCount()));
        const int first = c.model == 3 ? 1 : 2;
        for (int k = 0; k < c.fixed.size(); ++k) {
            const ChannelRanges::Row& row = rows[first + k];
            // A fixed row has a single entry whose second member is -1, and the call below hands
            // back the current code it was given, 77, instead of looking one up in the table.
            EXPECT_EQ(row.entries, (QVector<ChannelRanges::Entry>{{c.fixed[k], -1}}));
            EXPECT_TRUE(row.locked);
            // A fixed row keeps the range the instrument has.
            EXPECT_EQ(ChannelRanges::RangeCodeToWrite(row, table, 77), 77);
        }
        // Checks the unlocked rows too: for model 7, rows 0 and 1 have to stay open and rows 2 to
        // 7 locked.
        for (int r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].locked, r >= first && r <= c.lockedTo) << r;
        if (c.model == 3) {
            EXPECT_EQ(rows[1].label, QStringLiteral("pH/ISE/Redox"));
        }
    }
    // For these models the row count stays below the channel count: 16 channels give two rows and
    // 32 give one.
    EXPECT_EQ(ChannelRanges::RowCount(4, 16), 2);
    EXPECT_EQ(ChannelRanges::RowCount(11, 32), 1);
}

}  // namespace
