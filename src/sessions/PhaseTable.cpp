/*
 * Keeps a phase table as texts and derives its numbers from them: an edit changes the row texts,
 * the phase count or the selection, and then a recompute parses the texts again and writes
 * durations and totals back. ParsePeriod and FormatPeriod convert between interval texts and
 * seconds, and both recompute passes are built on them. The session pass also corrects periods and
 * record counts to suit the model, so model, continuousMs and examine must be set before it runs.
 * The batch pass corrects no counts and treats an interval that is not positive as continuous.
 */
#include "sessions/PhaseTable.h"

#include "link/Numeric.h"
#include "link/TypedNumber.h"
#include "sensor/DomainCodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kTwoSeconds = QStringLiteral("00/00:00:02");
const QString kOneSecond = QStringLiteral("00/00:00:01");

// NaN is tested first because std::clamp would pass it through, and casting it to an integer is
// undefined. Both 32-bit limits are exact as doubles, so the clamped value fits the cast.
qint32 clamp32(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<qint32>(std::clamp(v, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())));
}

double roundEven(double v) { return Numeric::RoundEven(v); }

}  // namespace

// ---- Interval texts ---------------------------------------------------------------------------------------

double PhaseTable::Value(const QString& text, QString* twoReadings)
{
    return TypedNumber::Leading(text, twoReadings).value_or(0);
}

double PhaseTable::TypedValue(const QString& text) { return TypedNumber::Parse(text).value_or(0); }

qint64 PhaseTable::RecordsValue(const QString& text)
{
    const double v = roundEven(TypedValue(text));
    if (!std::isfinite(v) || v > double(std::numeric_limits<qint32>::max()) || v < double(std::numeric_limits<qint32>::min()))
        return 0;
    return static_cast<qint64>(v);
}

QString PhaseTable::RecordsText(qint64 records) { return QString::number(records); }

QString PhaseTable::PeriodRefusal(const QString& caption, const QString& text)
{
    const QString two = PeriodTwoReadings(text);
    return two.isEmpty() ? QString() : caption + QStringLiteral(": ") + two;
}

QString PhaseTable::WholeRefusal(const QString& caption, const QString& text)
{
    if (TypedNumber::TwoReadings(text).isEmpty() && !TypedNumber::HasFraction(text))
        return {};
    return TypedNumber::WholeRefusalText(caption, text);
}

qint32 PhaseTable::ParsePeriod(const QString& text, QString* twoReadings)
{
    if (text.left(10) == QLatin1String("Continuous"))
        return 0;
    // The fields are taken off from the left and each colon moves the sum up by a factor of 60.
    // "01/02:03:04" gives day = 86400, then acc = 2, then 2 * 60 + 3 = 123, and finally 86400 +
    // 123 * 60 + 4 = 93784. With fewer colons the earlier steps are skipped, so "05:30" is 5 * 60
    // + 30 = 330.
    QString rest = text;
    double day = 0;
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        day = roundEven(Value(rest.left(slash), twoReadings) * 86400);
        rest = rest.mid(slash + 1);
    }
    double acc = 0;
    if (const qsizetype colon = rest.indexOf(QLatin1Char(':')); colon >= 0) {
        acc = roundEven(Value(rest.left(colon), twoReadings));
        rest = rest.mid(colon + 1);
    }
    if (const qsizetype colon = rest.indexOf(QLatin1Char(':')); colon >= 0) {
        acc = roundEven(acc * 60 + Value(rest.left(colon), twoReadings));
        rest = rest.mid(colon + 1);
    }
    // A text that ends at its last separator returns what was gathered so far: "01/" is 86400.
    if (rest.isEmpty())
        return clamp32(day + acc);
    return clamp32(day + roundEven(acc * 60 + Value(rest, twoReadings)));
}

QString PhaseTable::PeriodTwoReadings(const QString& text)
{
    QString two;
    ParsePeriod(text, &two);
    return two;
}

QString PhaseTable::FormatPeriod(qint64 seconds, Kind kind)
{
    if (seconds < 0) {
        if (kind == Kind::Batch)
            return {};
        seconds = 0;
    }
    const qint64 days = seconds / 86400;
    qint64 rest = seconds - 86400 * days;
    const qint64 hours = rest / 3600;
    rest -= 3600 * hours;
    const qint64 minutes = rest / 60;
    const qint64 secs = rest - 60 * minutes;
    // Two is a minimum width, so 100 days are written with three digits and nothing is cut off.
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(days) + QLatin1Char('/') + two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
}

QString PhaseTable::ContinuousText(int continuousMs)
{
    if (continuousMs <= 0)
        return {};
    // Integer division drops the fraction: 300 ms shows 3. Above 1000 ms the rate would be 0,
    // which ShowContinuousRates avoids by choosing the 2-second text.
    return QStringLiteral("Continuous (%1/s)").arg(1000 / continuousMs);
}

QString PhaseTable::ContinuousTypedText(int continuousMs)
{
    if (continuousMs <= 0)
        return {};
    // Rounds down to a quarter: 4000 / 300 is 13.33, floored to 13, and 13 / 4 is 3.25.
    const double rate = std::floor(4000.0 / continuousMs) / 4;
    return QStringLiteral("Continuous (%1/s)").arg(rate);
}

// ---- Durations ------------------------------------------------------------------------------------------------

void PhaseTable::UpdateDurations()
{
    if (kind_ == Kind::Batch)
        updateBatch();
    else
        updateSession();
}

void PhaseTable::updateSession()
{
    double totalSeconds = 0;
    double records = 0;
    for (int i = 0; i < MaxPhases; ++i) {
        Row& row = rows[static_cast<std::size_t>(i)];
        if (i >= phaseCount) {
            row.records = QStringLiteral("0");
            continue;
        }
        // Stored sessions are shown as they are kept: no minimum is forced on them.
        const auto atLeast = [&](int minimum) {
            // Rewrites the text itself, so a duration worked out after this call uses the raised
            // count.
            if (!examine && TypedValue(row.records) < minimum)
                row.records = QString::number(minimum);
        };
        // The first record of the session falls at its start, so phase 0 spans one interval fewer
        // than it has records. 100 records at 60 seconds last 5940 seconds in phase 0 and 6000 in
        // a later phase.
        const auto stepped = [&](double interval) {
            const double n = TypedValue(row.records);
            return roundEven(interval * (i == 0 ? n - 1 : n));
        };
        double duration = 0;
        if (!IsContinuous(row.period)) {
            double interval = ParsePeriod(row.period);
            if (Models::Is(model, Model::MVQ) && interval < 2 && !examine) {
                row.period = kTwoSeconds;
                interval = 2;
            }
            duration = stepped(interval);
        } else if (Models::Is(model, Model::MVQ)) {
            if (!examine)
                row.period = kTwoSeconds;
            atLeast(2);
            // The 2-second interval applies in examine mode too, where the period text stays as
            // stored.
            duration = stepped(2);
        } else if (Models::Is(model, Model::None)) {
            atLeast(2);
            duration = roundEven(TypedValue(row.records) * continuousMs / 1000.0);
        } else if (Models::Is(model, Model::Pelagix) || Models::IsLogger(model)) {
            // These models count half a second per record whatever continuousMs holds: 100 records
            // last 50 seconds.
            atLeast(2);
            duration = roundEven(TypedValue(row.records) * 0.5);
        } else {
            atLeast(10);
            duration = roundEven(TypedValue(row.records) * continuousMs / 1000.0);
        }
        row.duration = FormatPeriod(static_cast<qint64>(std::max(duration, 0.0)));
        totalSeconds += duration;
        records = roundEven(records + TypedValue(row.records));
    }
    total = FormatPeriod(static_cast<qint64>(std::max(totalSeconds, 0.0)));
    // The bounds keep the cast to qint64 defined for huge typed counts; a sum that is not finite
    // shows as 0.
    totalRecords = std::isfinite(records) ? static_cast<qint64>(std::clamp(records, -1e15, 1e15)) : 0;
    deleteEnabled = phaseCount > 1 && !examine;
}

void PhaseTable::updateBatch()
{
    double totalSeconds = 0;
    double records = 0;
    for (int i = 0; i < phaseCount && i < MaxPhases; ++i) {
        Row& row = rows[static_cast<std::size_t>(i)];
        const double interval = ParsePeriod(row.period);
        double duration = 0;
        if (interval > 0) {
            const double n = TypedValue(row.records);
            duration = roundEven(interval * (i == 0 ? n - 1 : n));
            // A first phase with 0 records gives a negative duration, which the batch form writes
            // as an empty text.
            row.duration = FormatPeriod(static_cast<qint64>(duration), kind_);
        } else {
            row.period = QStringLiteral("Continuous");
            // The duration is an input here, so its text is read and left as typed.
            duration = ParsePeriod(row.duration);
        }
        totalSeconds += duration;
        records = roundEven(records + TypedValue(row.records));
    }
    total = FormatPeriod(static_cast<qint64>(totalSeconds), kind_);
    totalRecords = std::isfinite(records) ? static_cast<qint64>(std::clamp(records, -1e15, 1e15)) : 0;
    deleteEnabled = phaseCount > 1;
}

// ---- Editing --------------------------------------------------------------------------------------------------

bool PhaseTable::SelectPhase(int row)
{
    // The row at phaseCount is let through because it is the add button; rows beyond it are
    // refused, so the phases stay without gaps.
    if ((examine && kind_ == Kind::Session) || row < 0 || row >= MaxPhases || row > phaseCount)
        return false;
    if (row == selected)
        return false;
    selected = row;
    if (row != phaseCount)
        return false;
    // The row may still hold a deleted phase's texts, or the "0" records the session pass writes
    // behind the last phase, so both are set afresh.
    rows[static_cast<std::size_t>(row)].period = QStringLiteral("00/00:01:00");
    rows[static_cast<std::size_t>(row)].records = QStringLiteral("100");
    ++phaseCount;
    UpdateDurations();
    return true;
}

bool PhaseTable::PeriodLostFocus(int row)
{
    if (row < 0 || row >= MaxPhases)
        return false;
    Row& r = rows[static_cast<std::size_t>(row)];
    if (kind_ == Kind::Batch) {
        const qint32 s = ParsePeriod(r.period);
        // An interval of 0 or less keeps its text here; the recompute below turns it into
        // "Continuous".
        if (s > 0)
            r.period = FormatPeriod(std::min(s, LongestInterval), kind_);
        UpdateDurations();
        return false;
    }
    if (examine)
        return false;
    // A negative interval cannot be kept: it counts as none.
    qint32 s = std::clamp(ParsePeriod(r.period), 0, LongestInterval);
    // This and the next test lift 0 as well, to 2 and to 1, so neither model gets a continuous
    // text or the refusal below.
    if (Models::Is(model, Model::MVQ) && s < 2)
        s = 2;
    if (Models::Is(model, Model::MVQE) && s < 2)
        s = 1;
    bool refused = false;
    if (s == 0 && continuousMs <= 0) {
        // No continuous rate known for this instrument: the shortest sensible interval instead.
        s = 2;
        refused = true;
    }
    r.period = s != 0 ? FormatPeriod(s) : ContinuousTypedText(continuousMs);
    UpdateDurations();
    return refused;
}

bool PhaseTable::RecordsLostFocus(int row)
{
    if (row < 0 || row >= MaxPhases || (examine && kind_ == Kind::Session))
        return true;
    Row& r = rows[static_cast<std::size_t>(row)];
    const double v = roundEven(TypedValue(r.records));
    // Written as a negated comparison so that NaN is refused too.
    if (!(v >= 1) || v > double(std::numeric_limits<qint32>::max())) {
        r.records = QStringLiteral("1");
        return false;
    }
    r.records = RecordsText(static_cast<qint64>(v));
    UpdateDurations();
    return true;
}

int PhaseTable::DeletePhase()
{
    if (phaseCount < 2 || (examine && kind_ == Kind::Session))
        return selected;
    const int oldCount = phaseCount;
    --phaseCount;
    // The last phase has nothing behind it to move up, so only the selection steps back: with
    // three phases and row 2 selected, it becomes row 1.
    if (selected >= oldCount - 1) {
        selected = oldCount - 2;
    } else {
        for (int r = selected; r < MaxPhases - 1; ++r) {
            rows[static_cast<std::size_t>(r)].period = rows[static_cast<std::size_t>(r + 1)].period;
            rows[static_cast<std::size_t>(r)].records = rows[static_cast<std::size_t>(r + 1)].records;
            // A continuous batch phase keeps its typed duration with it.
            if (kind_ == Kind::Batch)
                rows[static_cast<std::size_t>(r)].duration = rows[static_cast<std::size_t>(r + 1)].duration;
        }
    }
    UpdateDurations();
    return selected < phaseCount ? selected : phaseCount - 1;
}

void PhaseTable::NewSession()
{
    for (Row& r : rows) {
        r.period = QStringLiteral("00/00:01:00");
        r.records = QStringLiteral("100");
        r.duration.clear();
    }
    phaseCount = 1;
    selected = 0;
    examine = false;
    // Runs last, since the minimums and Delete's state depend on the examine flag and phase count
    // just set.
    UpdateDurations();
}

void PhaseTable::ShowContinuousRates()
{
    for (Row& r : rows) {
        // Covers all ten rows, and durations are left alone: they change at the next
        // UpdateDurations.
        if (!r.period.startsWith(QLatin1Char('C')))
            continue;
        r.period = continuousMs > 1000 || continuousMs <= 0 ? kTwoSeconds : ContinuousText(continuousMs);
    }
}
