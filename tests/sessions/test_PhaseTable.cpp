// The phase table: interval texts, the rules per model, durations and totals, adding and
// deleting phases, and the batch window's variant.

#include "sessions/PhaseTable.h"

#include "sensor/DomainCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(PhaseTable, ParsePeriod)
{
    struct Case {
        const char* text;
        qint32 seconds;
    } cases[] = {
        {"00/00:01:00", 60}, {"1:30", 90}, {"90", 90}, {"2/", 2 * 86400}, {"C", 0},
        {"Continuous (2/s)", 0}, {"25:00:00", 90000}, {"01/01:01:01", 90061}, {"5:", 5},
        {"0.5/", 43200}, {"abc", 0}, {"1e30", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhaseTable::ParsePeriod(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(PhaseTable, FormatPeriod)
{
    EXPECT_EQ(PhaseTable::FormatPeriod(60), QStringLiteral("00/00:01:00"));
    EXPECT_EQ(PhaseTable::FormatPeriod(90061), QStringLiteral("01/01:01:01"));
    EXPECT_EQ(PhaseTable::FormatPeriod(100 * 86400), QStringLiteral("100/00:00:00"));
    EXPECT_EQ(PhaseTable::FormatPeriod(-5, PhaseTable::Kind::Batch), QString());
    EXPECT_EQ(PhaseTable::FormatPeriod(-5), QStringLiteral("00/00:00:00"));
}

TEST(PhaseTable, ANewTableAndItsDurations)
{
    PhaseTable t;
    // One phase of 100 records a minute apart: the first record at the start, so 99 minutes.
    EXPECT_EQ(t.phaseCount, 1);
    EXPECT_EQ(t.rows[0].duration, QStringLiteral("00/01:39:00"));
    EXPECT_EQ(t.total, QStringLiteral("00/01:39:00"));
    EXPECT_EQ(t.totalRecords, 100);
    EXPECT_FALSE(t.deleteEnabled);
    EXPECT_TRUE(t.buttonVisible(1));
    EXPECT_FALSE(t.rowVisible(1));
    // Rows not in use hold no records, so a header ends its phases there.
    EXPECT_EQ(t.rows[5].records, QStringLiteral("0"));

    // Selecting the add button's row adds a phase of 100 records at one minute: 100 more minutes.
    EXPECT_TRUE(t.SelectPhase(1));
    EXPECT_EQ(t.phaseCount, 2);
    EXPECT_EQ(t.rows[1].duration, QStringLiteral("00/01:40:00"));
    EXPECT_EQ(t.total, QStringLiteral("00/03:19:00"));
    EXPECT_EQ(t.totalRecords, 200);
    EXPECT_TRUE(t.deleteEnabled);
    // Selecting a row in use adds nothing.
    EXPECT_FALSE(t.SelectPhase(0));
    EXPECT_EQ(t.phaseCount, 2);
}

TEST(PhaseTable, TypedIntervalsPerModel)
{
    struct Case {
        int model;
        int continuousMs;
        const char* typed;
        const char* records;
        const char* period;
        const char* recordsAfter;
        const char* duration;
    } cases[] = {
        // A continuous phase on model 3: 2 records at least, half a second each.
        {SensorModel::Pelagix, 500, "C", "1", "Continuous (2/s)", "2", "00/00:00:01"},
        {SensorModel::MVQ, 500, "C", "100", "00/00:00:02", "100", "00/00:03:18"},
        {SensorModel::MVQ, 500, "1", "100", "00/00:00:02", "100", "00/00:03:18"},
        {SensorModel::MVQE, 500, "0", "100", "00/00:00:01", "100", "00/00:01:39"},
        // Quarter steps of the rate; every other model takes 10 records at least.
        {SensorModel::KC40, 300, "C", "5", "Continuous (3.25/s)", "10", "00/00:00:03"},
        {SensorModel::None, 500, "C", "1", "Continuous (2/s)", "2", "00/00:00:01"},
        {SensorModel::KC40, 500, "1:30", "11", "00/00:01:30", "11", "00/00:15:00"},
        {SensorModel::KC40, 500, "25:00:00", "2", "01/01:00:00", "2", "01/01:00:00"},
        // Beyond what the instrument's fields hold, and below nothing.
        {SensorModel::KC40, 500, "150/", "2", "99/23:59:59", "2", "99/23:59:59"},
        {SensorModel::KC40, 500, "-60", "2", "Continuous (2/s)", "10", "00/00:00:05"},
    };
    for (const Case& c : cases) {
        PhaseTable t;
        t.model = c.model;
        t.continuousMs = c.continuousMs;
        t.rows[0].period = QString::fromLatin1(c.typed);
        t.rows[0].records = QString::fromLatin1(c.records);
        EXPECT_FALSE(t.PeriodLostFocus(0));
        EXPECT_EQ(t.rows[0].period, QString::fromLatin1(c.period)) << c.model << " " << c.typed;
        EXPECT_EQ(t.rows[0].records, QString::fromLatin1(c.recordsAfter)) << c.model << " " << c.typed;
        EXPECT_EQ(t.rows[0].duration, QString::fromLatin1(c.duration)) << c.model << " " << c.typed;
    }
}

TEST(PhaseTable, AnInstrumentWithoutAContinuousRateRefusesContinuousPhases)
{
    PhaseTable t;
    t.model = SensorModel::KC40;
    t.continuousMs = 0;
    t.rows[0].period = QStringLiteral("C");
    EXPECT_TRUE(t.PeriodLostFocus(0));
    EXPECT_EQ(t.rows[0].period, QStringLiteral("00/00:00:02"));
    EXPECT_EQ(PhaseTable::ContinuousText(0), QString());

    // Shown continuous phases: the whole rate, or two seconds when slower than 1/s or unknown.
    t.rows[1].period = QStringLiteral("Continuous");
    t.rows[2].period = QStringLiteral("C");
    t.ShowContinuousRates();
    EXPECT_EQ(t.rows[1].period, QStringLiteral("00/00:00:02"));
    t.continuousMs = 300;
    t.rows[1].period = QStringLiteral("C");
    t.ShowContinuousRates();
    EXPECT_EQ(t.rows[1].period, QStringLiteral("Continuous (3/s)"));
    t.continuousMs = 2000;
    t.rows[1].period = QStringLiteral("C");
    t.ShowContinuousRates();
    EXPECT_EQ(t.rows[1].period, QStringLiteral("00/00:00:02"));
}

TEST(PhaseTable, RecordsBoxes)
{
    struct Case {
        const char* typed;
        bool accepted;
        const char* shown;
    } cases[] = {{"2.5", true, "2"}, {"3.5", true, "4"}, {"0", false, "1"}, {"abc", false, "1"},
                 {"-4", false, "1"}, {"1e10", false, "1"}, {"999999", true, "999999"},
                 // A number box reads whole or not at all: never the leading part of a text.
                 {"12abc", false, "1"}, {"1,000", true, "1000"}};
    for (const Case& c : cases) {
        PhaseTable t;
        t.rows[0].records = QString::fromLatin1(c.typed);
        EXPECT_EQ(t.RecordsLostFocus(0), c.accepted) << c.typed;
        EXPECT_EQ(t.rows[0].records, QString::fromLatin1(c.shown)) << c.typed;
    }
}

PhaseTable fourPhases()
{
    PhaseTable t;
    for (int i = 1; i < 4; ++i)
        t.SelectPhase(i);
    for (int i = 0; i < 4; ++i)
        t.rows[static_cast<std::size_t>(i)].records = QString::number(10 * (i + 1));
    t.UpdateDurations();
    return t;
}

TEST(PhaseTable, DeletingPhases)
{
    // Deleting phase 2 of 4 moves 3 and 4 up and keeps phase 2 selected; button 4 adds.
    PhaseTable t = fourPhases();
    t.SelectPhase(1);
    EXPECT_EQ(t.DeletePhase(), 1);
    EXPECT_EQ(t.phaseCount, 3);
    EXPECT_EQ(t.selected, 1);
    EXPECT_EQ(t.rows[1].records, QStringLiteral("30"));
    EXPECT_EQ(t.rows[2].records, QStringLiteral("40"));
    EXPECT_EQ(t.rows[3].records, QStringLiteral("0"));
    EXPECT_TRUE(t.buttonVisible(3));
    EXPECT_FALSE(t.buttonVisible(4));
    EXPECT_EQ(t.totalRecords, 80);

    // Deleting the last of 3 selects phase 2.
    t.SelectPhase(2);
    EXPECT_EQ(t.DeletePhase(), 1);
    EXPECT_EQ(t.phaseCount, 2);
    EXPECT_EQ(t.selected, 1);
    t.DeletePhase();
    EXPECT_EQ(t.phaseCount, 1);
    EXPECT_FALSE(t.deleteEnabled);
    t.DeletePhase();  // the last phase stays
    EXPECT_EQ(t.phaseCount, 1);
}

TEST(PhaseTable, TenPhasesAtMostAndExamineModeIsReadOnly)
{
    PhaseTable t;
    for (int i = 1; i < 12; ++i)
        t.SelectPhase(i);
    EXPECT_EQ(t.phaseCount, 10);
    EXPECT_FALSE(t.buttonVisible(10));

    PhaseTable e;
    e.model = SensorModel::KC40;
    e.examine = true;
    e.rows[0].period = QStringLiteral("Continuous (2/s)");
    e.rows[0].records = QStringLiteral("3");
    e.UpdateDurations();
    // A stored table is shown as stored: no minimum is forced on it, nothing is added.
    EXPECT_EQ(e.rows[0].records, QStringLiteral("3"));
    EXPECT_FALSE(e.SelectPhase(1));
    e.rows[0].period = QStringLiteral("1:30");
    EXPECT_FALSE(e.PeriodLostFocus(0));
    EXPECT_EQ(e.rows[0].period, QStringLiteral("1:30"));
    EXPECT_FALSE(e.buttonVisible(1));
    EXPECT_FALSE(e.deleteEnabled);
}

TEST(PhaseTable, BatchVariant)
{
    PhaseTable t(PhaseTable::Kind::Batch);
    t.SelectPhase(1);
    t.rows[1].period = QStringLiteral("C");
    t.rows[1].duration = QStringLiteral("00/00:05:00");
    t.rows[2].records = QStringLiteral("77");
    EXPECT_FALSE(t.PeriodLostFocus(1));
    // A continuous phase: its duration is what the user typed; no model rules, no minimum.
    EXPECT_EQ(t.rows[1].period, QStringLiteral("Continuous"));
    EXPECT_EQ(t.rows[1].records, QStringLiteral("100"));
    EXPECT_EQ(t.total, QStringLiteral("00/01:44:00"));
    // Rows not in use keep their records.
    EXPECT_EQ(t.rows[2].records, QStringLiteral("77"));
    // A text of no positive interval stays as typed.
    t.rows[0].period = QStringLiteral("-3");
    t.PeriodLostFocus(0);
    EXPECT_EQ(t.rows[0].period, QStringLiteral("Continuous"));
}

TEST(PhaseTable, DeletingABatchPhaseMovesTheContinuousDurationsUp)
{
    PhaseTable t(PhaseTable::Kind::Batch);
    t.SelectPhase(1);
    t.SelectPhase(2);
    t.rows[2].period = QStringLiteral("Continuous");
    t.rows[2].records = QStringLiteral("TBD");
    t.rows[2].duration = QStringLiteral("00/00:05:00");
    t.UpdateDurations();
    t.SelectPhase(0);
    t.DeletePhase();
    EXPECT_EQ(t.phaseCount, 2);
    EXPECT_EQ(t.rows[1].period, QStringLiteral("Continuous"));
    EXPECT_EQ(t.rows[1].duration, QStringLiteral("00/00:05:00"));
    EXPECT_EQ(t.total, QStringLiteral("00/01:44:00"));
}

}  // namespace
