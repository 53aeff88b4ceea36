/*
 * Runs a repeated Modbus read or write test against an address and keeps the counters, error log
 * and grid rows that show the result. The free functions turn typed text into checked numbers and
 * counters into display text, while CommTester holds the state of the run. StartRun checks the
 * boxes and opens a row; each running Tick then sends one request and rewrites the last row until
 * StopRun puts the period back to idle. Between runs, Tick counts the bytes that arrive unasked.
 * Address, size and retries are read again on each running tick, but the rate is fixed by
 * StartRun.
 */
#include "sensorwindow/CommTest.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/Numeric.h"
#include "link/TypedNumber.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace CommTest {

namespace {
QString percent(double value) { return QLocale().toString(value, 'f', 2) + QLatin1Char('%'); }

}  // namespace

// The match is exact, including case; any other text gives None, which StartRun refuses and Tick
// does not send.
Kind KindOf(const QString& text)
{
    if (text == QLatin1String("Read"))
        return Kind::Read;
    if (text == QLatin1String("Write"))
        return Kind::Write;
    if (text == QLatin1String("Blink"))
        return Kind::Blink;
    return Kind::None;
}

// The order must match the row indexes that beginRow (0 to 2) and showTotals (3 to 7) fill in.
QStringList Headers()
{
    return {QStringLiteral("Time      "), QStringLiteral("Test     "), QStringLiteral("Size "),
            QStringLiteral("Duration"),   QStringLiteral("Tests "),    QStringLiteral("Errors  "),
            QStringLiteral("Throughput"), QStringLiteral("Delay")};
}

double TextValue(const QString& text) { return TypedNumber::Parse(text).value_or(0); }

// A fraction gives 0, as does text that is no number. The limits are tested before the cast
// because converting an out-of-range double to int is undefined.
int WholeValue(const QString& text)
{
    const double v = TextValue(text);
    if (v != std::floor(v))
        return 0;
    if (v <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (v >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Size counts bytes, two to a register, so 20 within the limits gives 10. The clamp lifts 0, which
// WholeValue returns for unusable text, to MinSize.
int RegistersForSize(double size)
{
    const double limited = std::clamp(size, double(MinSize), double(MaxSize));
    return static_cast<int>(Numeric::RoundEvenInt(limited / 2));
}

// The timer period for a rate: 60 per minute gives 1000 ms. A very high rate is held at 1 ms, and
// one so low that the period exceeds an int is refused like zero, negative or non-finite input.
std::optional<int> PeriodMs(double ratePerMinute)
{
    if (!std::isfinite(ratePerMinute) || ratePerMinute <= 0)
        return std::nullopt;
    const double period = Numeric::RoundEven(60000.0 / ratePerMinute);
    if (period > std::numeric_limits<int>::max())
        return std::nullopt;
    return std::max(1, static_cast<int>(period));
}

// An empty result means no objection. Text that is no number passes here, which lets the size box
// hold the ramp entry; the later checks deal with it in the other boxes.
QString WholeRefusal(const char* box, const QString& text)
{
    if (!TypedNumber::IsNumber(text))
        return {};
    return TypedNumber::WholeRefusalText(QLatin1String(box), text);
}

// Refuses zero, fractions and text that is no number. The mask 254 clears bit 0 and everything
// above bit 7, so 255 gives 254 and 300 gives 44.
std::optional<QString> CheckedSize(const QString& text)
{
    if (text == QLatin1String(RampEntry))
        return text;
    const double value = TextValue(text);
    if (value == 0 || value != std::floor(value))
        return std::nullopt;
    // The low bits of the whole number, as a 64-bit two's complement (-4 gives 252).
    const auto whole = static_cast<qint64>(std::clamp(value, -9.0e18, 9.0e18));
    return QString::number(whole & 254);
}

bool AddressTextOk(const QString& text) { return TypedNumber::Whole(text, 0, 255).has_value(); }

// The limit is far above an int; WholeValue later holds larger accepted numbers at the int
// maximum.
bool RetriesTextOk(const QString& text)
{
    return TypedNumber::Whole(text, 0, std::numeric_limits<qint64>::max() / 2).has_value();
}

QString AddressText(int address) { return QString::number(address); }

// Read and Blink send the same read request, and Write sends registers that are all zero. None
// sends nothing and returns an error status.
StatusCode Send(Kind kind, int address, int registers)
{
    namespace CT = RegisterMap::CommTest;
    const QString description = QLatin1String(CT::OpName);
    RegisterWords words(static_cast<std::size_t>(std::max(registers, 0)), 0);
    switch (kind) {
    case Kind::Read:
    case Kind::Blink:
        return Modbus::ReadRegisters(address, CT::ReadStart, registers, words, description);
    case Kind::Write:
        return Modbus::WriteWords(Modbus::WritePermit::CommunicationTest(address), CT::WriteStart, registers, words, description,
                                  true);
    case Kind::None:
        break;
    }
    return stsUnrecognizedParameter;
}

QString ResultLine0(const Counters& c)
{
    const double errorPercent = c.tests > 0 ? double(c.errors) / c.tests * 100 : 0;
    return QString::number(c.tests) + QStringLiteral(" packets, ") + QString::number(c.errors) +
           QStringLiteral(" errors, ") + percent(errorPercent);
}

// The first average spreads the time of all tests, failed ones included; the second covers only
// successful replies. With 10 tests in 1500 ms and 8 successes whose replies took 400 ms, it shows
// 150 ms/Packet and 50 ms/Success.
QString ResultLine1(const Counters& c)
{
    if (c.tests <= 0)
        return {};
    QString text = QString::number(Numeric::RoundEvenInt(double(c.totalMs) / c.tests)) +
                   QStringLiteral(" ms/Packet     ");
    if (c.successes() > 0)
        text += QString::number(Numeric::RoundEvenInt(double(c.replyMs) / c.successes())) +
                QStringLiteral(" ms/Success");
    return text;
}

QString SuccessText(const Counters& c)
{
    return percent(c.tests > 0 ? (1 - double(c.errors) / c.tests) * 100 : 0);
}

int RedBarWidth(const Counters& c)
{
    return c.tests > 0 ? static_cast<int>(Numeric::RoundEvenInt(double(c.errors) / c.tests * BarWidthPixels)) : 0;
}

QString DelayText(const Counters& c)
{
    if (c.successes() <= 0)
        return QStringLiteral("n/a");
    return QString::number(Numeric::RoundEvenInt(double(c.replyMs) / c.successes()));
}

// Drops at most one line, the oldest, per call, so the log hovers around ErrorTextLimit and may
// exceed it. An overlong log without a line feed is dropped whole.
QString AppendError(const QString& log, const QString& line)
{
    QString out = log;
    if (out.size() > ErrorTextLimit) {
        const qsizetype lf = out.indexOf(QLatin1Char('\n'));
        out.remove(0, lf < 0 ? out.size() : lf + 1);
    }
    return out + QStringLiteral("\r\n") + line;
}

}  // namespace CommTest

// ---- CommTester ----------------------------------------------------------------------------------

using namespace CommTest;

CommTester::CommTester() { rows_.push_back(QStringList(GridColumns, QString())); }

CommTester::Start CommTester::StartRun()
{
    if (KindOf(testText) == Kind::None)
        return Start::NoKind;
    // A box whose number has a fraction or two readings runs nothing: it is never rounded into a
    // whole number, and a size would otherwise start a ramp.
    const std::pair<const char*, const QString*> boxes[] = {
        {RateBox, &rateText}, {AddressBox, &addressText}, {SizeBox, &sizeText}, {RetriesBox, &retriesText}};
    // refusedBox_ is set before each test, so on a refusal it names the box at fault together with
    // refusal_.
    for (const auto& [box, text] : boxes) {
        refusal_ = WholeRefusal(box, *text);
        refusedBox_ = box;
        if (!refusal_.isEmpty())
            return Start::Refused;
    }
    refusedBox_ = nullptr;
    const std::optional<int> period = PeriodMs(TextValue(rateText));
    if (!period)
        return Start::BadRate;
    if (!AddressTextOk(addressText))
        return Start::BadAddress;
    // AddressTextOk accepts 0, so the broadcast address gets its own answer here.
    if (WholeValue(addressText) == 0)
        return Start::BroadcastAddress;
    if (!RetriesTextOk(retriesText))
        return Start::BadRetries;

    // Any size text that does not parse as a number starts a ramp. sizeText then carries the
    // current ramp size, which Tick reads like a typed one.
    rampMode_ = !TypedNumber::Parse(sizeText);
    if (rampMode_) {
        sizeText = QStringLiteral("2");
        rampStep_ = 2;
    }
    // A blank first row, as left by the constructor or ClearRows, is reused; otherwise the run
    // gets a new row.
    if (!rows_.front().front().trimmed().isEmpty())
        rows_.push_back(QStringList(GridColumns, QString()));
    beginRow();
    gComm.giRetries = std::max(0, WholeValue(retriesText));
    counters_.clear();
    takeDroppedSinceSeen();  // what the line dropped before the run is nobody's idle count
    running_ = true;
    periodMs_ = *period;
    timerEnabled_ = true;
    return Start::Started;
}

// The timer stays enabled at the idle period, so Tick goes on counting idle bytes.
void CommTester::StopRun()
{
    if (!running_)
        return;
    running_ = false;
    periodMs_ = IdlePeriodMs;
}

void CommTester::beginRow()
{
    QStringList& row = rows_.back();
    const QDateTime now = platform::clock().now();
    row[0] = now.time().toString(QStringLiteral("H:mm:ss"));
    row[1] = testText;
    row[2] = sizeText;
    runStart_ = now;
}

void CommTester::showTotals()
{
    anyTest_ = true;
    resultLine0_ = ResultLine0(counters_);
    resultLine1_ = ResultLine1(counters_);
    // A wall clock set back during the run would give a negative duration, hence the floor at 0.
    // 3725 seconds shows as 1:02:05.
    const qint64 seconds = std::max<qint64>(0, runStart_.secsTo(platform::clock().now()));
    QStringList& row = rows_.back();
    row[3] = QStringLiteral("%1:%2:%3")
                 .arg(seconds / 3600)
                 .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    row[4] = QString::number(counters_.tests);
    row[5] = QString::number(counters_.errors);
    row[6] = SuccessText(counters_);
    row[7] = DelayText(counters_);
}

// Each call moves the mark, so calling it and ignoring the result discards the bytes dropped so
// far.
qint64 CommTester::takeDroppedSinceSeen()
{
    const qint64 dropped = platform::serial().droppedBytes();
    // The count was cleared meanwhile (the statistics window's Clear): all of it is new.
    const qint64 fresh = dropped >= droppedSeen_ ? dropped - droppedSeen_ : dropped;
    droppedSeen_ = dropped;
    return fresh;
}

void CommTester::Tick()
{
    const Kind kind = KindOf(testText);
    if (!running_) {
        // A real port drops input that comes while no reply is awaited, as it comes; what is left
        // waiting arrived since the port last looked.
        platform::SerialLine& line = platform::serial();
        if (line.isOpen())
            idleBytes_ += line.readAll().size();
        idleBytes_ += takeDroppedSinceSeen();
    } else if (kind != Kind::None) {
        gComm.giRetries = std::max(0, WholeValue(retriesText));
        const int registers = RegistersForSize(WholeValue(sizeText));
        const int address = WholeValue(addressText);
        // The address box may have changed since StartRun checked it, so the range is tested
        // before each send.
        if (address < 1 || address > 255) {
            StopRun();
            return;
        }
        platform::Clock& clock = platform::clock();
        const qint64 before = clock.ms();
        const StatusCode status = Send(kind, address, registers);
        // Input the request's flush dropped came while the run was on: no idle bytes.
        takeDroppedSinceSeen();
        // Stopped while its request waited: no test, no error.
        if (status == stsUserAbort) {
            showTotals();
            return;
        }
        counters_.tests += 1;
        counters_.totalMs += clock.ms() - before;
        if (status != stsOK) {
            counters_.errors += 1;
            errorText_ = AppendError(errorText_, Utils::NowText() + QLatin1Char(' ') + STS::StatusText(status));
        } else {
            counters_.replyMs += gQuery.glLastReplyMs;
        }
        showTotals();

        if (rampMode_ && counters_.tests >= RampTestsPerRow) {
            const int size = WholeValue(sizeText) + rampStep_;
            // The ramp ends before testing MaxSize itself, and the finished row keeps its totals.
            if (size >= MaxSize) {
                StopRun();
                return;  // the ramp is over
            }
            rows_.push_back(QStringList(GridColumns, QString()));
            ++rowsAdded_;
            sizeText = QString::number(size);
            // Steps grow with the size: at 32 with step 2 the ratio is 16, so the step becomes 4,
            // if RampMaxStep allows, and the next size is 36.
            if (double(size) / rampStep_ >= 15.5)
                rampStep_ = std::min(rampStep_ * 2, RampMaxStep);
            counters_.clear();
            beginRow();
        }
    }
    // In a ramp the counters restart with each row, so this limit applies to the writes of one
    // row.
    if (counters_.tests >= WriteAutoStopTests && kind == Kind::Write)
        StopRun();
}

// Stopping first keeps a running test from writing totals into the fresh row. One blank row must
// remain because StartRun, beginRow and showTotals use the first or last row unchecked.
void CommTester::ClearRows()
{
    StopRun();
    rows_.assign(1, QStringList(GridColumns, QString()));
}

// Cells are parted by tabs and rows by a lone carriage return, with the headers first.
QString CommTester::GridText() const
{
    QStringList lines;
    lines << Headers().join(QLatin1Char('\t'));
    for (const QStringList& row : rows_)
        lines << row.join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\r'));
}

// Counts only the rows a ramp added in Tick, not those StartRun appends, and resets the count.
int CommTester::takeRowsAdded()
{
    const int n = rowsAdded_;
    rowsAdded_ = 0;
    return n;
}
