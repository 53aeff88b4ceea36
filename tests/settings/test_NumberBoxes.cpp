// Every box a user types a number into reads it by one rule, under C, de_DE and fr_FR: the
// user's locale and the C notation, digit grouping only where it is unambiguous, a text that is
// no number is never a number, and a text with two readings ("1.413" under de_DE: 1413 or 1.413)
// is refused with both. Each box then applies its own range and rounding; a box of whole numbers
// refuses a fraction instead of rounding it. The calibration dialogs' boxes read by the same
// rule.
//
// The spellings' values are worked by hand from that rule; each box's range is its own.
//
// The other way round: every number the program itself puts into a box (a value read from the
// instrument, the box's own text rewritten when it is left) reads back through that box's reader
// as the same value, under each of the locales; each box is filled by the program's own writer.

#include "calibration/CalMath.h"
#include "diagnostics/DebugMathGrid.h"
#include "diagnostics/ForcedValues.h"
#include "graph/DisplaySetup.h"
#include "initialisation/InitialisationPlan.h"
#include "link/TypedNumber.h"
#include "radio/RadioSettings.h"
#include "sensorwindow/CommTest.h"
#include "sensor/DisplayNumber.h"
#include "sensorwindow/ModbusOptions.h"
#include "sensorwindow/SensorSearch.h"
#include "sessions/PhaseTable.h"
#include "sessions/SessionStart.h"
#include "settings/ChannelRanges.h"
#include "settings/ContinuousRate.h"
#include "settings/IdentitySettings.h"
#include "settings/LineSettings.h"
#include "settings/LoggerSettings.h"
#include "settings/MonitorSettings.h"

#include "Locales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace {

using Value = std::optional<double>;
const Value no;

// What a text spells in one locale: no number, a number, or two readings.
struct Spelled {
    Spelled(Value v) : value(v) {}
    Spelled(double v) : value(v) {}
    Value value;
    bool two = false;
};
const Spelled two = [] {
    Spelled s(no);
    s.two = true;
    return s;
}();

struct Spelling {
    const char* text;
    Spelled c, de, fr;  // what it spells under each locale
    const char* deRefusal = nullptr;  // with two readings under de_DE: what a box says
    // ... and a box of whole numbers, where the C notation's reading has a fraction: only the
    // whole reading is offered
    const char* deWholeRefusal = nullptr;
};

// Under de_DE the point groups digits and the comma is the decimal mark; under fr_FR a blank
// groups and the comma is the decimal mark. "0" before a group mark groups nothing, so the C
// notation reads "0.203" on every desktop; a point before three digits is a group mark under
// de_DE and the C notation's decimal point: two readings.
const Spelling kSpellings[] = {
    {"0.203", 0.203, 0.203, 0.203},
    {"0,203", no, 0.203, 0.203},
    {"21.500", 21.5, two, 21.5, "\"21.500\" can mean 21500 or 21,500: type 21500 or 21,500.",
     "\"21.500\" can mean 21500 or 21,500, and the box takes a whole number: type 21500."},
    {"1.413", 1.413, two, 1.413, "\"1.413\" can mean 1413 or 1,413: type 1413 or 1,413.",
     "\"1.413\" can mean 1413 or 1,413, and the box takes a whole number: type 1413."},
    {"1.000", 1, two, 1, "\"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."},
    {"1413", 1413, 1413, 1413},
    {"1.234,5", no, 1234.5, no},
    {"1,000", 1000, 1, 1},
    {"1 500", no, no, 1500},
    {"1.500", 1.5, two, 1.5, "\"1.500\" can mean 1500 or 1,500: type 1500 or 1,500.",
     "\"1.500\" can mean 1500 or 1,500, and the box takes a whole number: type 1500."},
    {"10,5", no, 10.5, 10.5},
    {"255", 255, 255, 255},
    {"12abc", no, no, no},
    {"abc", no, no, no},
};

double roundEven(double v) { return v - std::remainder(v, 1.0); }

// A box: what it takes from a text (nothing: refused), and, worked from its own rules, what it
// takes from a number; where the box's refusal is made with the reading, what it says, and the
// caption it names itself by in a refusal of two readings (none: the refusal names no box).
struct Box {
    const char* name;
    std::function<Value(const QString&)> reads;
    std::function<Value(double)> takes;
    std::function<QString(const QString&)> says = nullptr;
    const char* caption = nullptr;
};

Value within(double v, double low, double high) { return v >= low && v <= high ? Value(v) : no; }
// A box of whole numbers: a fraction is refused, never rounded.
Value whole(double v, double low, double high) { return v == std::floor(v) ? within(v, low, high) : no; }

std::vector<Box> boxes()
{
    const auto any = [](double v) { return Value(v); };
    return {
        // No range of their own: every number is taken.
        {"force box", [](const QString& t) { return diagnostics::ParseForceText(t); }, any},
        {"Display Setup limit", [](const QString& t) { return graph::ParseLimit(t); }, any},
        {"calibration box", [](const QString& t) { return Calibration::Number(t); }, any},
        {"radio box time-out",
         [](const QString& t) -> Value {
             if (!KoroTimeouts::ValidateSeconds(QStringLiteral("Radio Timeout"), t).isEmpty())
                 return no;
             return double(*TypedNumber::Whole(t, 0, 65535));
         },
         // Whole seconds from 0 to 65535; a fraction is refused.
         [](double v) { return whole(v, 0, 65535); },
         [](const QString& t) { return KoroTimeouts::ValidateSeconds(QStringLiteral("Radio Timeout"), t); },
         "Radio Timeout"},
        {"radio wake interval",
         [](const QString& t) -> Value {
             const PowerSaver::Checked c = PowerSaver::ValidateSeconds(t);
             if (!c.message.isEmpty())
                 return no;
             return PowerSaver::RegisterValue(c.text) / 4.0;
         },
         // Quarter seconds up to 16383.75.
         [](double v) { return v >= 0 && roundEven(v * 4) <= 65535 ? Value(roundEven(v * 4) / 4) : no; },
         [](const QString& t) { return PowerSaver::ValidateSeconds(t).message; }},
        {"channel scale",
         [](const QString& t) -> Value {
             const auto s = ChannelRanges::Scale(t);
             EXPECT_EQ(s.has_value(), ChannelRanges::ScaleRefusal(t).isEmpty()) << t.toStdString();
             return s ? Value(*s) : no;
         },
         [](double v) { return whole(v, 0, 65535); }, [](const QString& t) { return ChannelRanges::ScaleRefusal(t); },
         "Scale"},
        {"channel offset",
         [](const QString& t) -> Value {
             const auto o = ChannelRanges::Offset(t);
             EXPECT_EQ(o.has_value(), ChannelRanges::OffsetRefusal(t).isEmpty()) << t.toStdString();
             return o ? Value(*o) : no;
         },
         [](double v) { return whole(v, -32768, 32767); }, [](const QString& t) { return ChannelRanges::OffsetRefusal(t); },
         "Offset"},
        {"warm-up delay",
         [](const QString& t) -> Value {
             const WarmUp::Verdict verdict = WarmUp::Check(t);
             return verdict.accepted ? TypedNumber::Parse(verdict.text) : no;
         },
         // Milliseconds from 500 to 32750, a multiple of 250.
         [](double v) { return std::fmod(v, 250) == 0 ? within(v, 500, 32750) : no; },
         [](const QString& t) { return WarmUp::Check(t).message; }, WarmUp::kBox},
        {"accumulator",
         [](const QString& t) -> Value {
             QString message;
             const auto a = Accumulator::Value(QStringLiteral("Pre-scale divider"), t, &message);
             return a ? Value(*a) : no;
         },
         [](double v) { return whole(v, 1, 65535); },
         [](const QString& t) {
             QString message;
             Accumulator::Value(QStringLiteral("Pre-scale divider"), t, &message);
             return message;
         },
         "Pre-scale divider"},
        {"serial number",
         [](const QString& t) -> Value {
             const auto n = SerialNumber::Parse(t);
             return n ? Value(*n) : no;
         },
         [](double v) { return whole(v, 0, 1999999999); },
         [](const QString& t) {
             QString refusal;
             SerialNumber::Parse(t, &refusal);
             return refusal;
         },
         SerialNumber::kBox},
        {"serial number (initialisation)",
         [](const QString& t) -> Value {
             const SensorInit::SerialCheck c = SensorInit::CheckSerial(t);
             return c.ok ? Value(c.value) : no;
         },
         [](double v) { return v == std::floor(v) ? within(v, 0, 1999999999) : no; },
         [](const QString& t) { return SensorInit::CheckSerial(t).message; },
         "New Serial Number"},
        {"communication test address",
         [](const QString& t) -> Value { return CommTest::AddressTextOk(t) ? Value(CommTest::TextValue(t)) : no; },
         [](double v) { return whole(v, 0, 255); },
         [](const QString& t) { return CommTest::WholeRefusal(CommTest::AddressBox, t); }, CommTest::AddressBox},
        {"sensor search's new address",
         [](const QString& t) -> Value {
             return SensorSearch::NewAddressRefusal(t).isEmpty() ? TypedNumber::Parse(t) : no;
         },
         [](double v) { return whole(v, 1, 255); }, [](const QString& t) { return SensorSearch::NewAddressRefusal(t); },
         SensorSearch::NewAddressBox},
        {"packet size",
         [](const QString& t) -> Value {
             int size = 0;
             EXPECT_EQ(ModbusOptions::PacketSizeValid(t), ModbusOptions::PacketSizeRefusal(t).isEmpty()) << t.toStdString();
             return ModbusOptions::PacketSizeValid(t, &size) ? Value(size) : no;
         },
         [](double v) { return whole(v, 10, 201); }, [](const QString& t) { return ModbusOptions::PacketSizeRefusal(t); },
         ModbusOptions::PacketSizeBox},
        {"session records",
         [](const QString& t) -> Value {
             const qint64 n = PhaseTable::RecordsValue(t);
             return n != 0 ? Value(double(n)) : no;  // 0 is what the box refuses
         },
         [](double v) { return roundEven(v) != 0 ? Value(roundEven(v)) : no; }},
    };
}

TEST(NumberBoxes, EveryBoxReadsEverySpellingByTheOneRule)
{
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::French, QLocale::France)};
    for (const Box& box : boxes()) {
        for (const Spelling& s : kSpellings) {
            const Spelled spelled[] = {s.c, s.de, s.fr};
            for (int l = 0; l < 3; ++l) {
                testsupport::PinnedLocale pinned(locales[l]);
                const QString text = QString::fromUtf8(s.text);
                const Value expected = spelled[l].value ? box.takes(*spelled[l].value) : no;
                const Value got = box.reads(text);
                EXPECT_EQ(got, expected) << box.name << ", " << testsupport::LocaleName(locales[l]) << ", \"" << s.text
                                         << '"';
                // Refused for its two readings, the box says which they are, under its caption
                // where it has one; a box of whole numbers offers only a whole reading.
                if (spelled[l].two && box.says) {
                    const auto takesWhole = [&box](double v) { return box.takes(v) == Value(v) && box.takes(v + 0.5) == no; };
                    const bool wholeBox = takesWhole(100) || takesWhole(1000);
                    const QString refusal =
                        QString::fromUtf8(wholeBox && s.deWholeRefusal ? s.deWholeRefusal : s.deRefusal);
                    EXPECT_EQ(box.says(text), box.caption ? QLatin1String(box.caption) + QStringLiteral(": ") + refusal : refusal)
                        << box.name << ", \"" << s.text << '"';
                }
            }
        }
    }
}

// The interval boxes ("dd/hh:mm:ss" of a session phase or event, "h:mm:ss" of monitoring) read
// each field as a number box does: a field with two readings is refused with both and counts
// nothing meanwhile; a field with one reading counts it.
TEST(NumberBoxes, IntervalFieldsWithTwoReadingsAreRefused)
{
    const QString refusal = QStringLiteral("\"1.000\" can mean 1000 or 1,000: type 1000 or 1,000.");
    testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* text;
        qint32 phase;     // seconds of a session phase's interval
        qint64 monitor;   // seconds of the monitoring interval
        bool refused;
    } const cases[] = {
        {"1.000", 0, 0, true},
        {"0:1.000", 0, 0, true},
        {"1.000:30", 30, 30, true},
        {"1000", 1000, 1000, false},
        {"1,5", 2, 2, false},       // 1.5 seconds, halves to even
        {"0:01,000", 1, 1, false},  // the decimal comma settles it
        {"2.5", 2, 3, false},       // 2.5 in the C notation: a phase halves to even, monitoring away
    };
    for (const Case& c : cases) {
        QString phaseRefusal, monitorRefusal;
        EXPECT_EQ(PhaseTable::ParsePeriod(QString::fromLatin1(c.text), &phaseRefusal), c.phase) << c.text;
        EXPECT_EQ(Monitor::ParseInterval(QString::fromLatin1(c.text), &monitorRefusal), c.monitor) << c.text;
        EXPECT_EQ(phaseRefusal, c.refused ? refusal : QString()) << c.text;
        EXPECT_EQ(monitorRefusal, c.refused ? refusal : QString()) << c.text;
    }
}

// A box the program fills: the text it writes for a value, the box's reader, and values that
// matter (decimals a group mark could be taken for, thousands, the ends of the range).
struct FilledBox {
    const char* name;
    std::function<QString(double)> writes;
    std::function<Value(const QString&)> reads;
    std::vector<double> values;
};

Value typed(const QString& t) { return TypedNumber::Parse(t); }

std::vector<FilledBox> filledBoxes()
{
    return {
        {"session event delta (left)", [](double v) { return SessionStart::EventDeltaText(v); },
         [](const QString& t) { return Value(PhaseTable::TypedValue(t)); }, {2, 0.5, 21.5, 16.625, 1234.5}},
        {"session event delta (switched on)", [](double v) { return SessionStart::EventDeltaText(v, 1); },
         [](const QString& t) { return Value(PhaseTable::TypedValue(t)); }, {1}},
        {"session and event records", [](double v) { return PhaseTable::RecordsText(qint64(v)); },
         [](const QString& t) { return Value(double(PhaseTable::RecordsValue(t))); }, {1, 1000, 1413, 100000, 999999}},
        {"session polling interval", [](double v) { return PhaseTable::FormatPeriod(qint64(v)); },
         [](const QString& t) { return Value(PhaseTable::ParsePeriod(t)); }, {60, 1000, PhaseTable::LongestInterval}},
        {"radio wake interval", [](double v) { return PowerSaver::SecondsText(int(v * 4)); },
         [](const QString& t) -> Value {
             if (!PowerSaver::ValidateSeconds(t).message.isEmpty())
                 return no;
             return PowerSaver::RegisterValue(PowerSaver::ValidateSeconds(t).text) / 4.0;
         },
         {0.25, 29.75, 1000, 16383.75}},
        {"radio box time-out", [](double v) { return KoroTimeouts::SecondsText(qint32(v)); },
         [](const QString& t) -> Value {
             if (!KoroTimeouts::ValidateSeconds(QStringLiteral("Radio Timeout"), t).isEmpty())
                 return no;
             return double(*TypedNumber::Whole(t, 0, 65535));
         },
         {0, 1000, 65535}},
        {"force box (a stage)", [](double v) { return diagnostics::FormatGroupedValue(v, 4); },
         [](const QString& t) { return diagnostics::ParseForceText(t); }, {0.203, -0.25, 21.5, 1234.5678, 21500}},
        // The stage picker puts a stage row's value into the force box.
        {"force box (counts)", [](double v) { return diagnostics::ForceText(diagnostics::FormatGroupedValue(v, 0)); },
         [](const QString& t) { return diagnostics::ParseForceText(t); }, {1000, 65535, 1234567, -1000}},
        {"monitoring limit", [](double v) { return DisplayNumber::Format(v, 3); }, typed, {21.5, 1234.5, -5.25, 0.203}},
        {"monitoring interval", [](double v) { return Monitor::FormatInterval(qint64(v)); },
         [](const QString& t) { return Value(double(Monitor::ParseInterval(t))); }, {1, 3600, 86399}},
        {"channel scale", [](double v) { return ChannelRanges::BoxText(qint64(v)); }, [](const QString& t) -> Value {
             const auto s = ChannelRanges::Scale(t);
             return s ? Value(*s) : no;
         },
         {1971, 12500, 65535}},
        {"channel offset", [](double v) { return ChannelRanges::BoxText(qint64(v)); }, [](const QString& t) -> Value {
             const auto o = ChannelRanges::Offset(t);
             return o ? Value(*o) : no;
         },
         {-32768, -1000, 1000, 32767}},
        {"warm-up delay", [](double v) { return WarmUp::Text(qint64(v)); }, [](const QString& t) -> Value {
             const WarmUp::Verdict verdict = WarmUp::Check(t);
             return verdict.accepted ? TypedNumber::Parse(verdict.text) : no;
         },
         {1000, 12500, 32750}},
        {"accumulator", [](double v) { return Accumulator::Text(int(v)); }, [](const QString& t) -> Value {
             QString message;
             const auto a = Accumulator::Value(QStringLiteral("Pre-scale divider"), t, &message);
             return a ? Value(*a) : no;
         },
         {1000, 65535}},
        {"continuous interval", [](double v) { return ContinuousRate::IntervalText(ContinuousRate::ShownInterval(v)); },
         [](const QString& t) -> Value {
             const auto w = TypedNumber::Whole(t, 1, ContinuousRate::kLongestInterval);
             return w ? Value(double(*w)) : no;
         },
         {1000, 65535}},
        {"serial number", [](double v) { return SerialNumber::Format(qint64(v)); },
         [](const QString& t) -> Value {
             const auto n = SerialNumber::Parse(t);
             return n ? Value(*n) : no;
         },
         {1000, 1999999999}},
        {"serial number (initialisation)", [](double v) { return SensorInit::SerialText(qint64(v)); },
         [](const QString& t) -> Value {
             const SensorInit::SerialCheck c = SensorInit::CheckSerial(t);
             return c.ok ? Value(c.value) : no;
         },
         {1000, 1999999999}},
        {"communication test address", [](double v) { return CommTest::AddressText(int(v)); }, [](const QString& t) -> Value {
             return CommTest::AddressTextOk(t) ? Value(CommTest::TextValue(t)) : no;
         },
         {1, 247}},
        {"packet size", [](double v) { return ModbusOptions::PacketSizeText(int(v)); }, [](const QString& t) -> Value {
             int size = 0;
             return ModbusOptions::PacketSizeValid(t, &size) ? Value(size) : no;
         },
         {10, 201}},
    };
}

TEST(NumberBoxes, EveryNumberTheProgramPutsIntoABoxReadsBackAsItself)
{
    for (const QLocale& locale : testsupport::TypingLocales()) {
        testsupport::PinnedLocale pinned(locale);
        for (const FilledBox& box : filledBoxes()) {
            for (const double v : box.values) {
                const QString text = box.writes(v);
                EXPECT_EQ(box.reads(text), Value(v)) << box.name << ", " << testsupport::LocaleName(locale) << ", "
                                                     << v << " written \"" << text.toStdString() << '"';
            }
        }
    }
}

}  // namespace
