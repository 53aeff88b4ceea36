#pragma once

// The communication test: a stream of timed requests of one kind and size to one instrument,
// with the failures, the time per request and the bytes that arrive while no run is active
// counted per row of results. The window (frmTestComm) shows this state and forwards its boxes'
// texts, clicks and timer ticks; everything that talks on the line or computes a figure is here.

#include "link/STS.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace CommTest {

enum class Kind { None, Read, Write, Blink };
// "Read", "Write", "Blink"; anything else is no test kind.
Kind KindOf(const QString& text);

constexpr int MinSize = 2;
constexpr int MaxSize = 250;
constexpr int IdlePeriodMs = 500;   // the timer's period while no run is active
constexpr int RampTestsPerRow = 20;
constexpr int RampMaxStep = 16;
constexpr int WriteAutoStopTests = 100;
constexpr int ErrorTextLimit = 20000;
constexpr int BarWidthPixels = 300;
constexpr int GridColumns = 8;

// The texts the window shows.
inline constexpr char Caption[] = "Communication Test: ";
inline constexpr char WriteCaution[] = "Caution: Excessive use of this test may damage the sensor. Use for only "
                                       "short periods!\r\nRun will stop automatically after about 100 packets.";
inline constexpr char SizeNotNumeric[] = "Size must be numeric!";
inline constexpr char BroadcastRefused[] =
    "Address 0 is the broadcast address: no instrument answers a test there, and a Write would change "
    "every instrument on the line.\r\nChoose an address from 1 to 255.";
inline constexpr char RampEntry[] = "plot";
// The boxes' captions, which name them in their refusals.
inline constexpr char AddressBox[] = "Address";
inline constexpr char RetriesBox[] = "Retries";
inline constexpr char RateBox[] = "Tests/Min";
inline constexpr char SizeBox[] = "Size (Bytes)";
// The grid's header row, blanks included.
QStringList Headers();

// The numeric value of a box's text, read as every box is (TypedNumber); 0 when the text is no
// number ("plot", "55 bytes") or has two readings: the boxes refuse 0 or count it as no test.
double TextValue(const QString& text);
// The whole number of a box's text, limited to the int range; 0 for a text that holds none. The
// boxes are read so only after their checks (WholeRefusal) took their texts.
int WholeValue(const QString& text);
// Every box of the test takes whole numbers: the refusal of a text that holds a number with a
// fraction or with two readings, naming the box by its caption ("Tests/Min takes a whole number:
// \"1.500\" is 1,5."); empty for a whole number and for a text that is no number, which each
// box refuses on its own terms (or, in the size box, takes for the ramp).
QString WholeRefusal(const char* box, const QString& text);

// The registers a test moves for a size in bytes: the size limited to 2 to 250, halved, halves
// to even (55 gives 28, 245 gives 122, 300 gives 125).
int RegistersForSize(double size);
// The timer's period for a rate in tests per minute: 60000 / rate, halves to even. Nothing for a
// rate that is not above 0 or whose period a timer cannot hold.
std::optional<int> PeriodMs(double ratePerMinute);

// Leaving the size box: the ramp entry stays as it is; a non-zero whole number becomes that
// number And 254 (55 gives "54", 300 gives "44"); nothing (refused) for a value of 0 and for a
// number with a fraction.
std::optional<QString> CheckedSize(const QString& text);
// Leaving the address box: a whole number from 0 to 255. Leaving the retries box: a whole number
// of 0 or more.
bool AddressTextOk(const QString& text);
bool RetriesTextOk(const QString& text);
// The text the address box shows for an address.
QString AddressText(int address);

// One test: the requests of the kind on the line through the link (with giRetries retries),
// description "CommTest". Read and Blink read Registers registers from 0xF000; Write writes as
// many zero words to 0xF100, silently. The link splits long requests.
StatusCode Send(Kind kind, int address, int registers);

// The counters of one row of results.
struct Counters {
    qint32 tests = 0;
    qint32 errors = 0;
    qint64 totalMs = 0;  // sum of the clock differences around every test
    qint64 replyMs = 0;  // sum of the link's reply times of the successful tests
    void clear() { *this = Counters{}; }
    qint32 successes() const { return tests - errors; }
};

// "12 packets, 3 errors, 25.00%"
QString ResultLine0(const Counters& c);
// "62 ms/Packet     58 ms/Success"; without a success only the first part.
QString ResultLine1(const Counters& c);
// The success percentage with two decimals and "%" ("75.00%"), in the system's number format.
QString SuccessText(const Counters& c);
// The red bar's width in pixels (errors / tests x 300).
int RedBarWidth(const Counters& c);
// The grid's Delay cell: reply milliseconds per success, or "n/a" without a success.
QString DelayText(const Counters& c);

// The error log after one more line: CR LF, Line; when the log is longer than the limit, its
// text up to and including the first line feed goes first.
QString AppendError(const QString& log, const QString& line);

}  // namespace CommTest

// The state of the test window: the boxes' texts as the user left them, the run, the counters,
// the rows of results, the error log and the idle count.
class CommTester {
public:
    CommTester();

    // ---- The boxes (the window writes them; a ramp writes the size) ----
    QString testText = QStringLiteral("Read");
    QString addressText = QStringLiteral("0");
    QString retriesText = QStringLiteral("0");
    QString rateText = QStringLiteral("1000");
    QString sizeText = QStringLiteral("40");

    // ---- Run ----
    enum class Start { Started, NoKind, Refused, BadRate, BroadcastAddress, BadAddress, BadRetries };
    // Switches Run on: ramp mode from the size box, a row to write into, giRetries from the
    // retries box, the counters cleared and the timer set to the test period. Every box's text is
    // checked here, however the run is started (Run, F5, the pop-up): a box whose number has a
    // fraction or two readings (Refused, refusal() says which box and why), a rate or an address
    // that cannot be tested leaves Run off and says why.
    Start StartRun();
    // The refusal of the last StartRun that found a box holding no whole number, and the box's
    // caption (AddressBox, RetriesBox, RateBox or SizeBox).
    QString refusal() const { return refusal_; }
    const char* refusedBox() const { return refusedBox_; }
    // Switches Run off; the timer, once enabled, goes on at the idle period.
    void StopRun();
    bool running() const { return running_; }
    bool timerEnabled() const { return timerEnabled_; }
    int timerPeriodMs() const { return periodMs_; }

    // One tick of the window's timer: one test while Run is on, otherwise the bytes that arrived
    // since the last tick are counted as idle bytes: those waiting on the line, which are read,
    // and those the line itself dropped because no reply was awaited. Then a Write run stops
    // after its 100th test.
    void Tick();

    // ---- Results ----
    const CommTest::Counters& counters() const { return counters_; }
    bool anyTest() const { return anyTest_; }
    bool rampMode() const { return rampMode_; }
    int rampStep() const { return rampStep_; }
    QString resultLine0() const { return resultLine0_; }
    QString resultLine1() const { return resultLine1_; }
    QString errorText() const { return errorText_; }
    qint64 idleBytes() const { return idleBytes_; }

    // The rows under the header, each of eight cells; the run writes into the last one.
    const std::vector<QStringList>& rows() const { return rows_; }
    // Removes every row but one empty row; Run goes off first.
    void ClearRows();
    // The whole grid with its header: cells separated by tabs, rows by carriage returns.
    QString GridText() const;

    // How many rows a ramp has appended since the last call (the window scrolls to them).
    int takeRowsAdded();

private:
    void beginRow();
    void showTotals();
    // The line's count of dropped input as last seen; what it has dropped since is new.
    qint64 takeDroppedSinceSeen();

    bool running_ = false;
    bool timerEnabled_ = false;
    int periodMs_ = CommTest::IdlePeriodMs;
    bool rampMode_ = false;
    int rampStep_ = 2;
    bool anyTest_ = false;
    QDateTime runStart_;  // when the current row began
    CommTest::Counters counters_;
    QString resultLine0_, resultLine1_;
    QString errorText_;
    QString refusal_;
    const char* refusedBox_ = nullptr;
    qint64 idleBytes_ = 0;
    qint64 droppedSeen_ = 0;
    std::vector<QStringList> rows_;
    int rowsAdded_ = 0;
};
