#include "link/Modbus.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/LineContinuity.h"
#include "link/ModbusReply.h"
#include "link/Numeric.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"

#include <QCoreApplication>

#include <cstring>
#include <functional>
#include <limits>
#include <optional>

namespace Modbus {

std::array<std::uint8_t, 256> gbyCRCHigh{};
std::array<std::uint8_t, 256> gbyCRCLow{};

namespace {
bool gCrcTablesBuilt = false;

constexpr std::uint32_t kLightTransmit = Colors::RGB(255, 192, 128);
constexpr std::uint32_t kLightReceive = Colors::RGB(0, 255, 0);
constexpr int kLightOffMs = 150;

// The replies owed on the program's line, and the time-out factors they taught.
OwedReplies gOwed;
// The replies taken lately on it.
RecentReplies gRecent;


// The addresses whose reply later than their time-outs can learn was told in the log during the
// operation (once each).
std::array<bool, 256> gToldTooLate{};

// What the last exchange got back beyond its status (QueryR keeps its final try's), and what the
// last query got back.
ExchangeReply gLastExchange;
QueryReply gLastQuery;
QueryReply gLastFailedQuery;
quint64 gQueries = 0;
// Per address, the number of the last query that wrote registers and was answered.
std::array<quint64, 256> gWriteAnswered{};
// Since start-up (never reset, so that a watch can count from any moment), every try of a write
// counted: those that went out on the line, those answered whole, those the instrument refused.
quint64 gWriteRequestsSent = 0;
quint64 gWriteRequestsAnswered = 0;
quint64 gWriteRequestsRefused = 0;

// When the last exchange stopped reading the line: bytes found waiting later came after it.
qint64 gLastReadMs = 0;

// The replies later than their time-out seen since the operation began: the latest of each
// address, the latest last. An address drops out once a query of it succeeds; the others stay, so
// that a neighbour late once and then reached does not hide an instrument that was missed.
struct LateSeen {
    int address = 0;
    qint64 replyMs = 0;
    qint32 timeoutMs = 0;
    bool atLeast = false;
    bool learned = false;
    quint64 op = 0;  // the operation of the request it answers
};
std::vector<LateSeen> gLateSeen;

void forgetLateSeen(int address)
{
    std::erase_if(gLateSeen, [address](const LateSeen& l) { return l.address == address; });
}
// The number of the first query of the operation under way (or of the last one), and the
// operation's own number.
quint64 gOperationFirstQuery = 0;
quint64 gOperation = 0;

// A failure told without naming a late reply: a late reply to a request of that operation that
// comes afterwards (while the line is idle, or during a later operation) is told in a box of its
// own, under the failure's title, once no operation runs and no failure's box is open. Each
// operation whose failure was told keeps its own (the newest few), so that a later failure (a
// rescan that missed the instrument too) does not drop an earlier one's advice.
struct AdviceLater {
    quint64 op = 0;
    QString title;
    std::function<bool(int)> names;   // the addresses it may name (all when empty)
    std::optional<LateSeen> late;     // the late reply to tell, none yet
};
constexpr std::size_t kAdviceKept = 4;
std::vector<AdviceLater> gAdviceLater;  // the oldest first
bool gAdviceQueued = false;
bool gAdviceHeld = false;  // a failure's own box is open

// A transaction is reading the line: input that comes meanwhile is its own.
bool gInTransaction = false;
struct ReadingTheLine {
    bool was = gInTransaction;
    ReadingTheLine() { gInTransaction = true; }
    ~ReadingTheLine() { gInTransaction = was; }
    ReadingTheLine(const ReadingTheLine&) = delete;
    ReadingTheLine& operator=(const ReadingTheLine&) = delete;
};

struct WaitResult {
    bool lineFailed = false;
    bool cancelled = false;  // the user cancelled the operation meanwhile
    qint64 completeMs = -1;  // when the reply was whole, -1 if never
    qint64 lastBytesMs = -1; // when bytes last came
    bool early = false;      // bytes came before the request could have been carried
    qsizetype earlyBytes = 0;  // how many of the bytes read first began arriving that soon
};

// The operation the user cancelled (CancelOperation), 0 none.
quint64 gCancelledOp = 0;

// The transmit light goes off once, 150 ms into a wait.
struct TransmitLight {
    hooks::MainWindow& main;
    qint64 offAt;
    bool done = false;
    void update(qint64 now)
    {
        if (!done && now > offAt) {
            main.LED(0, 1, Colors::ButtonFace);
            done = true;
        }
    }
    // The next moment worth waking for: the light's, when it is before Until.
    qint64 wakeBy(qint64 until) const { return (!done && offAt + 1 < until) ? offAt + 1 : until; }
};

// A wait never holds the window longer than this: the wait for bytes is cut into pieces, and the
// window's events run between them (a reply that comes sooner costs nothing more). On the real
// clock the first piece is the only one: from then on the wait runs the events all along.
constexpr qint64 kEventTurnMs = 100;

// The line, the clock and the light of one wait for bytes, and its turns of events.
struct LineWait {
    platform::SerialLine& line;
    platform::Clock& clock;
    TransmitLight light;
    qint64 eventsAtMs;

    LineWait(platform::SerialLine& l, platform::Clock& c, hooks::MainWindow& main, qint64 start)
        : line(l), clock(c), light{main, start + kLightOffMs}, eventsAtMs(start + kEventTurnMs)
    {
    }
    // Waits for more bytes until Until at most; from kEventTurnMs on, the window's events run
    // (a reply that comes in the first turn's time costs no event at all). False when the port
    // failed meanwhile (an adapter pulled out: no reply can come any more) or the user cancelled
    // the operation (Result says which).
    bool waitSome(qint64 now, qint64 until, WaitResult& result)
    {
        if (now >= eventsAtMs) {
            // What comes while the events run is this wait's, not input of an idle line.
            line.awaitInput();
            if (clock.waitsInEventLoop())
                return waitWithEvents(now, until, result);
            clock.processEventsWhileWaiting();
            now = clock.ms();
            eventsAtMs = now + kEventTurnMs;
            if (!goesOn(result))
                return false;
            if (now >= until)
                return true;
        }
        const qint64 by = std::min(light.wakeBy(until), eventsAtMs);
        return waited(line.waitForReadyRead(static_cast<int>(qMax<qint64>(1, by - now))), result);
    }

private:
    // The wait in the event loop, up to the light's moment or Until: the events run as they come
    // (a screen reader's questions are answered at once), a Cancel ends it at once, and nothing
    // wakes the program but what comes and the end of the time (no turns of the wait's own).
    bool waitWithEvents(qint64 now, qint64 until, WaitResult& result)
    {
        const qint64 by = light.wakeBy(until);
        const bool bytes = clock.waitForLineWhileEventsRun(line, static_cast<int>(qMax<qint64>(1, by - now)),
                                                           [] { return OperationCancelled(); });
        return goesOn(result) && waited(bytes, result);
    }
    // After events ran: false when the user cancelled or the port closed meanwhile.
    bool goesOn(WaitResult& result)
    {
        if (OperationCancelled()) {
            result.cancelled = true;
            return false;
        }
        if (!line.isOpen()) {
            result.lineFailed = true;
            return false;
        }
        return true;
    }
    // After a wait for bytes (Bytes: some came): false when the port failed.
    bool waited(bool bytes, WaitResult& result)
    {
        if (bytes || line.errorString().isEmpty())
            return true;
        result.lineFailed = true;
        return false;
    }
};

// When the reply to a request can have begun: not before the request was carried to its slave,
// its bytes no sooner than the line carries them. Bytes that were waiting when the request went
// out are never its reply either, nor is what waits at the first look after it went out.
struct ReplyBound {
    platform::SerialLine& line;
    qint64 carriedUs;         // the request carried, at the earliest
    qint64 waitingBytes = 0;  // bytes found waiting (also by the system) as it went out
    qint64 perKiloByteUs = -1;  // the line's pace: the time of 1000 bytes, 0 unknown; -1 not asked yet

    // A port's clock and the peer's may differ by this much, and a reading of the clock comes a
    // little after the bytes it sees.
    // Whether a rule of Early can tell anything: bytes were waiting, or the line has a pace.
    bool pacedOrWaiting() const { return waitingBytes > 0 || perKiloByteUs != 0; }
    static constexpr qint64 kSlackUs = 200;
    static constexpr double kPaceShare = 0.97;

    // How many of the first Bytes bytes seen of the reply, all come by now, began arriving
    // before they could (the rest may be the reply).
    qsizetype early(qsizetype bytes, platform::Clock& clock)
    {
        qsizetype n = std::min<qsizetype>(bytes, waitingBytes);
        if (perKiloByteUs < 0)
            perKiloByteUs = line.carryUs(1000);
        if (perKiloByteUs > 0) {
            const qint64 since = clock.us() + kSlackUs - carriedUs;
            const qsizetype could =
                since <= 0 ? 0 : static_cast<qsizetype>(double(since) * 1000.0 / (double(perKiloByteUs) * kPaceShare));
            n = std::max(n, bytes - could);
            // The line saw the first of them come before the request was carried.
            if (const qint64 first = line.arrivedUs(); first >= 0 && first + kSlackUs < carriedUs)
                n = std::max<qsizetype>(n, 1);
        }
        return std::clamp<qsizetype>(n, 0, bytes);
    }
};

// The end of a reply's wait: the time-out after the request, put off once by half a time-out when
// part of a frame (5 bytes or more) has come by then.
struct ReplyDeadline {
    qint64 at;
    qint32 timeoutMs;
    bool lengthened = false;

    // Whether the wait ends at Now, with Partial bytes come and not yet taken.
    bool over(qint64 now, qsizetype partial)
    {
        if (now < at)
            return false;
        if (partial < 5 || lengthened)
            return true;
        at += Numeric::RoundEvenInt(timeoutMs / 2.0);
        lengthened = true;
        return false;
    }
};

// The wait of a request to an address that owes nothing: until Expected bytes have come, or the
// time-out from Start has passed (lengthened once by half when at least 5 bytes came in time).
WaitResult waitForReply(LineWait& w, ReplyBound& bound, int expected, qint32 timeoutMs, qint64 start)
{
    WaitResult result;
    ReplyDeadline deadline{start + timeoutMs, timeoutMs};
    qint64 seen = 0;
    for (bool first = true;; first = false) {
        const qint64 now = w.clock.ms();
        w.light.update(now);
        const qint64 waiting = w.line.bytesAvailable();
        if (waiting != seen) {
            seen = waiting;
            result.lastBytesMs = now;
            // Bytes that came before the request could have been carried (waiting the moment it
            // went out, or sooner than its bytes and theirs take on the wire): not its reply, and
            // the wait goes on frame by frame (waitInTurn).
            result.earlyBytes = first ? waiting : bound.pacedOrWaiting() ? bound.early(waiting, w.clock) : 0;
            if (result.earlyBytes > 0) {
                result.early = true;
                break;
            }
        }
        if (waiting >= expected) {
            result.completeMs = now;
            break;
        }
        if (deadline.over(now, waiting))
            break;
        if (!w.waitSome(now, deadline.at, result))
            break;
    }
    return result;
}

// The wait of a request to an address that still owes replies to earlier requests: what comes is
// read frame by frame as it comes, the owed replies settled and put aside, until the reply to
// this request (or to an earlier copy of it) is whole. An owed reply that comes shows that the
// slave is answering in turn: the time-out counts again from it. An exception reply ends the
// wait as it ends the plain one: at the time-out, put off once by half (it is a frame of 5
// bytes, shorter than the reply expected). Settled receives the owed replies that came.
WaitResult waitInTurn(LineWait& w, ReplyBound& bound, ReplyScanner& scanner, int expected, qint32 timeoutMs,
                      qint64 start, std::vector<ReplyScanner::Settled>& settled)
{
    WaitResult result;
    ReplyDeadline deadline{start + timeoutMs, timeoutMs};
    for (bool first = true;; first = false) {
        const qint64 now = w.clock.ms();
        w.light.update(now);
        if (w.line.bytesAvailable() > 0) {
            result.lastBytesMs = now;
            const QByteArray bytes = w.line.readAll();
            const qsizetype seen = scanner.all().size() + bytes.size();
            const qsizetype early = first ? seen : bound.pacedOrWaiting() ? bound.early(seen, w.clock) : 0;
            result.early = result.early || early > 0;
            scanner.feed(bytes, now, early);
            for (ReplyScanner::Settled& s : scanner.takeSettled()) {
                deadline.at = qMax(deadline.at, now + timeoutMs);
                settled.push_back(std::move(s));
            }
        }
        if (scanner.answered() && (!scanner.answerIsException() || scanner.answer().size() >= expected)) {
            result.completeMs = now;
            break;
        }
        const qsizetype partial = scanner.answered() ? scanner.answer().size() : scanner.rest().size();
        if (deadline.over(now, partial)) {
            if (scanner.answered())
                result.completeMs = now;
            break;
        }
        if (!w.waitSome(now, deadline.at, result))
            break;
    }
    return result;
}

// What an exception reply that an earlier request may have sent tells, as ExchangeReply::unmatched.
QString earlierException(int code)
{
    return QStringLiteral("an exception reply (code %1), which an earlier request may have sent").arg(code);
}

// Got holds nothing but one or more copies of Answer: one answer (the same reply to a request
// asked twice, or sent twice by the slave), not "too many bytes".
bool onlyCopiesOf(const QByteArray& got, const QByteArray& answer)
{
    if (answer.isEmpty() || got.size() % answer.size() != 0)
        return false;
    for (qsizetype at = 0; at < got.size(); at += answer.size())
        if (QByteArrayView(got).sliced(at, answer.size()) != QByteArrayView(answer))
            return false;
    return true;
}

// What the replies that came teach, as late replies: a frame only one request can have sent
// teaches its lateness; one that a later owed request could have sent as well teaches no more
// than its lateness counted from the newest of those (the least it can be), until the frames of
// the later ones have come (OwedReplies::takeConfirmed). An exception reply teaches nothing.
void lessonsOf(std::vector<ReplyScanner::Settled>& settled, std::vector<LateReply>& lessons, bool atLeast)
{
    for (ReplyScanner::Settled& s : settled) {
        // A copy of it may come as well.
        gRecent.taken(s.frame, s.request, s.arrivedMs * 1000);
        if (s.exception)
            continue;
        LateReply r{s.newest ? *s.newest : s.request, s.arrivedMs};
        r.atLeast = atLeast || s.newest.has_value();
        lessons.push_back(std::move(r));
    }
    for (LateReply& r : gOwed.takeConfirmed()) {
        r.atLeast = r.atLeast || atLeast;
        lessons.push_back(std::move(r));
    }
}

// The answer to Request came at AnsweredMs: in step, the address's answer time; after a retry,
// clearly sooner than the address ever answered (by a tenth, for the jitter of a port), the
// earlier try's reply, late (a lesson). An answer later than the plain time-out keeps a learned
// factor in use.
// QuickestBefore receives the address's quickest answer to a request of its length before this
// one, when this one was in step.
void noteAnswer(const ReplyScanner& scanner, const OwedReply& request, bool inStep, qint64 answeredMs,
                std::vector<LateReply>& lessons, qint64& quickestBefore)
{
    if (scanner.answerIsException())
        return;
    const int address = request.address();
    const OwedReply& copy = scanner.answeredCopy();
    const double base = copy.timeoutMs / (copy.factor > 0 ? copy.factor : 1.0);
    if (answeredMs - copy.sentMs > base)
        gOwed.renewFactor(address, answeredMs);
    if (inStep) {
        quickestBefore = gOwed.noteAnswerTime(address, request.replyLength, answeredMs - request.sentMs);
        return;
    }
    if (copy.seq >= request.seq)
        return;
    const qint64 quickest = gOwed.quickestAnswer(address, request.replyLength);
    if (quickest >= 0 && 10 * (answeredMs - request.sentMs) < 9 * quickest)
        lessons.push_back({copy, answeredMs});
}

QString adviceText(const LateSeen& late)
{
    QString text = QStringLiteral("The sensor at address %1 answered, but %2%3 ms after a request whose time-out was "
                                  "%4 ms.")
                       .arg(late.address)
                       .arg(late.atLeast ? QStringLiteral("at least ") : QString())
                       .arg(late.replyMs)
                       .arg(late.timeoutMs);
    if (late.learned)
        text += QStringLiteral(" The program now waits that much longer for it for a minute; if it always answers "
                               "that late, raise the TimeOut Level under Options > Communication...");
    else
        text += QStringLiteral(" Raise the TimeOut Level under Options > Communication... and try again.");
    return text;
}

// Shows the advice owed (AdviceLater) when it can be: no operation runs and no failure's box is
// open; one box at a time, the oldest first. Never from inside the line's reading: FromReader only
// queues it for the event loop (without one, the end of the operation or of the failure's box
// shows it).
void scheduleAdviceLater(bool fromReader);

void showAdviceLater()
{
    if (gAdviceHeld || gBusy.gbModbusOpActive || platform::LineWaits())
        return;
    const auto ready = std::find_if(gAdviceLater.begin(), gAdviceLater.end(), [](const AdviceLater& a) { return a.late.has_value(); });
    if (ready == gAdviceLater.end())
        return;
    const QString text = adviceText(*ready->late);
    const QString title = ready->title;
    gAdviceLater.erase(ready);
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK,
                                platform::appTitle() + QStringLiteral(" - ") + title, platform::Answer::OK);
    scheduleAdviceLater(false);
}

void scheduleAdviceLater(bool fromReader)
{
    const bool any = std::any_of(gAdviceLater.begin(), gAdviceLater.end(), [](const AdviceLater& a) { return a.late.has_value(); });
    if (!any || gAdviceHeld || gAdviceQueued)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (!fromReader)
            showAdviceLater();
        return;
    }
    gAdviceQueued = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            gAdviceQueued = false;
            showAdviceLater();
        },
        Qt::QueuedConnection);
}

// A late reply was learned: told later when it answers a request of an operation whose failure
// asked for it.
void noteLateForAdvice(const LateSeen& late)
{
    for (AdviceLater& a : gAdviceLater) {
        if (late.op != a.op || (a.names && !a.names(late.address)))
            continue;
        a.late = late;
        scheduleAdviceLater(true);
        return;
    }
}

// What the owed replies that came late teach: a reply within LearnedRatio time-outs is the
// address's pace, and its time-outs are made that much longer (with a margin) until a minute
// passes without a reply that needs it; a later one is a reply held back, or the pace of an
// instrument slower than can be learned, and the log says where the time-out is set.
void learnFromLateReplies(const std::vector<LateReply>& lessons)
{
    const qint64 now = platform::clock().ms();
    for (const LateReply& s : lessons) {
        const int address = s.request.address();
        const qint64 replyMs = s.arrivedMs - s.request.sentMs;
        if (address < 1 || address > 255 || replyMs <= s.request.timeoutMs)
            continue;
        const double base = s.request.timeoutMs / (s.request.factor > 0 ? s.request.factor : 1.0);
        const double learned = LateReplyFactor::Learned(replyMs, base);
        forgetLateSeen(address);
        gLateSeen.push_back(LateSeen{address, replyMs, s.request.timeoutMs, s.atLeast, learned > 0, s.request.op});
        noteLateForAdvice(gLateSeen.back());
        const QString head = QStringLiteral("  address %1 answered %2%3 ms after a request with a time-out of %4 ms: ")
                                 .arg(address)
                                 .arg(s.atLeast ? QStringLiteral("at least ") : QString())
                                 .arg(replyMs)
                                 .arg(s.request.timeoutMs);
        if (learned <= 0) {
            bool& told = gToldTooLate[static_cast<std::size_t>(address)];
            if (!told)
                Utils::LogErrorLine(head + QStringLiteral("if it always answers that late, raise the TimeOut Level "
                                                          "under Options > Communication..."));
            told = true;
            continue;
        }
        if (learned <= gOwed.factor(address, now)) {
            gOwed.renewFactor(address, now);
            continue;
        }
        gOwed.setFactor(address, learned, now);
        Utils::LogErrorLine(head + QStringLiteral("its time-outs are %1 times as long until a minute passes without so "
                                                  "late a reply (Options > Communication..., TimeOut Level)")
                                       .arg(QString::number(learned, 'f', 2)));
    }
}

// Bytes read while nobody waited that may still become a whole frame.
QByteArray gIdleHeld;

// Bytes that form no reply anybody is owed: they are dropped, and the log says so.
void logDropped(const QByteArray& stray)
{
    if (gLogging.gbLogToWindow && !stray.isEmpty())
        Utils::LogToWindow(Colors::LogDarkGreen, QStringLiteral("  dropped %1 that answer no request: ").arg(stray.size()) +
                                                     HexDump(stray));
}

// Replies owed on the line that came while nobody waited: they settle what they answer and teach
// what they can. SeenNow: they are read as they come (the line's idle reader); otherwise they
// were found waiting before a request, and came after the last exchange stopped reading, so
// their lateness is at least that. What forms no owed reply is nobody's answer: it is dropped
// and logged; what may still become one is kept for the next look.
void takeWaitingReplies(platform::SerialLine& line, bool seenNow = false)
{
    // While nothing is owed, the bytes that come are looked at only as they come: for copies of
    // replies taken, which show a line that repeats them.
    const bool look = gOwed.anyOwed() || (seenNow && !gRecent.empty());
    if (!look || !line.isOpen() || (line.bytesAvailable() <= 0 && gIdleHeld.isEmpty())) {
        if (!gIdleHeld.isEmpty())
            gIdleHeld.clear();
        return;
    }
    // When they came: as the line saw them come, else as they are read now (its idle reader),
    // else (found waiting before a request) after the last exchange stopped reading, at least.
    const qint64 arrivedUs = line.arrivedUs();
    const qint64 now = arrivedUs >= 0 ? arrivedUs / 1000 : seenNow ? platform::clock().ms() : gLastReadMs;
    ReplyScanner scanner(gOwed, OwedReply{}, !seenNow && arrivedUs < 0);
    const QByteArray bytes = gIdleHeld + line.readAll();
    scanner.feed(bytes, now);
    gIdleHeld = seenNow ? scanner.held() : QByteArray();
    logDropped(seenNow ? scanner.stray() : scanner.rest());
    gRecent.copiesIn(seenNow ? scanner.stray() : scanner.rest(), platform::clock().us());
    std::vector<ReplyScanner::Settled> settled = scanner.takeSettled();
    std::vector<LateReply> lessons;
    lessonsOf(settled, lessons, !seenNow && arrivedUs < 0);
    learnFromLateReplies(lessons);
    if (seenNow)
        gLastReadMs = platform::clock().ms();
}

// The line's idle reader: owed replies are read as they come between exchanges.
void readIdleInput(platform::SerialLine& line)
{
    if (gInTransaction || &line != &platform::serial())
        return;
    takeWaitingReplies(line, true);
}
}  // namespace

namespace {
// The CRC's step over one byte (kCrcSlices[0], the byte tables' entries as one word) and over
// the byte K places before three more (kCrcSlices[K]): four bytes are taken in one step.
std::array<std::array<std::uint16_t, 256>, 4> gCrcSlices{};
}  // namespace

void BuildCRCTables()
{
    for (int i = 0; i < 256; ++i) {
        unsigned value = static_cast<unsigned>(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : (value >> 1);
        gbyCRCHigh[i] = static_cast<std::uint8_t>(value >> 8);
        gbyCRCLow[i] = static_cast<std::uint8_t>(value & 0xFF);
        gCrcSlices[0][static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(value);
    }
    for (std::size_t k = 1; k < gCrcSlices.size(); ++k)
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint16_t before = gCrcSlices[k - 1][i];
            gCrcSlices[k][i] = static_cast<std::uint16_t>((before >> 8) ^ gCrcSlices[0][before & 0xFF]);
        }
    gCrcTablesBuilt = true;
}

namespace {
// The CRC of Length bytes at P, its low and high byte: four bytes a step, the rest bytewise.
struct Crc {
    std::uint8_t low = 0xFF;
    std::uint8_t high = 0xFF;
};
Crc crcOf(const char* p, qsizetype length)
{
    if (!gCrcTablesBuilt)
        BuildCRCTables();
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    const auto& t = gCrcSlices;
    std::uint32_t crc = 0xFFFF;
    qsizetype i = 0;
    for (; i + 4 <= length; i += 4) {
        const std::uint32_t x = crc ^ (std::uint32_t(b[i]) | std::uint32_t(b[i + 1]) << 8);
        crc = t[3][x & 0xFF] ^ t[2][x >> 8] ^ t[1][b[i + 2]] ^ t[0][b[i + 3]];
    }
    for (; i < length; ++i)
        crc = (crc >> 8) ^ t[0][(crc ^ b[i]) & 0xFF];
    return Crc{static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
}

// Writes the CRC of the Length bytes at P behind them (P holds Length + 2 bytes).
void putCrc(char* p, qsizetype length)
{
    const Crc crc = crcOf(p, length);
    p[length] = static_cast<char>(crc.low);
    p[length + 1] = static_cast<char>(crc.high);
}
}  // namespace

QByteArray AppendCRC(const QByteArray& frame)
{
    // One allocation: the frame's bytes and room for the CRC.
    QByteArray out(frame.size() + 2, Qt::Uninitialized);
    char* p = out.data();
    std::memcpy(p, frame.constData(), static_cast<std::size_t>(frame.size()));
    putCrc(p, frame.size());
    return out;
}

QByteArray RequestFrame(int address, int functionCode, const QByteArray& data)
{
    QByteArray out(data.size() + 4, Qt::Uninitialized);
    char* p = out.data();
    p[0] = static_cast<char>(address & 0xFF);
    p[1] = static_cast<char>(functionCode & 0xFF);
    std::memcpy(p + 2, data.constData(), static_cast<std::size_t>(data.size()));
    putCrc(p, data.size() + 2);
    return out;
}

bool CrcMatches(const QByteArray& bytes, qsizetype at, qsizetype length)
{
    if (length < 2 || at < 0 || at + length > bytes.size())
        return false;
    const char* p = bytes.constData() + at;
    const Crc crc = crcOf(p, length - 2);
    return static_cast<std::uint8_t>(p[length - 2]) == crc.low && static_cast<std::uint8_t>(p[length - 1]) == crc.high;
}

QString HexDump(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        text += QString::number(static_cast<std::uint8_t>(c), 16).toUpper();
        text += QLatin1Char(' ');
    }
    return text;
}

OwedReplies& LineAccount() { return gOwed; }

RecentReplies& RecentLineReplies() { return gRecent; }

void ForgetOwedReplies()
{
    gOwed.clear();
    gRecent.clear();
    gCancelledOp = 0;
    gToldTooLate.fill(false);
    gLastExchange = {};
    gLastQuery = {};
    gLastFailedQuery = {};
    gQueries = 0;
    gWriteAnswered.fill(0);
    gLastReadMs = 0;
    gLateSeen.clear();
    gOperationFirstQuery = 0;
    gAdviceLater.clear();
    gAdviceHeld = false;
    gIdleHeld.clear();
    ForgetStretches();
}

void TakeWaitingReplies()
{
    platform::SerialLine& line = platform::serial();
    // What the system holds for the port is read in too (with the time it came).
    if (gOwed.anyOwed() && !gInTransaction && line.isOpen() && line.bytesWaiting() > line.bytesAvailable())
        line.waitForReadyRead(0);
    takeWaitingReplies(line);
}

void OperationBegins()
{
    gLateSeen.clear();
    gOperationFirstQuery = gQueries + 1;
    ++gOperation;
}

void OperationEnded()
{
    gToldTooLate.fill(false);
    scheduleAdviceLater(false);
}

void TellLateReplyLater(const QString& title, std::function<bool(int)> names)
{
    // The operation's own advice replaces what it asked before; an earlier operation's stays.
    std::erase_if(gAdviceLater, [](const AdviceLater& a) { return a.op == gOperation; });
    if (gAdviceLater.size() >= kAdviceKept) {
        const auto unfilled = std::find_if(gAdviceLater.begin(), gAdviceLater.end(), [](const AdviceLater& a) { return !a.late; });
        gAdviceLater.erase(unfilled != gAdviceLater.end() ? unfilled : gAdviceLater.begin());
    }
    gAdviceLater.push_back(AdviceLater{gOperation, title, std::move(names), std::nullopt});
}

void HoldLateReplyAdvice(bool hold)
{
    gAdviceHeld = hold;
    if (!hold)
        scheduleAdviceLater(false);
}

const ExchangeReply& LastExchange() { return gLastExchange; }

const QueryReply& LastQuery() { return gLastQuery; }

quint64 QueriesMade() { return gQueries; }

quint64 WriteRequestsSent() { return gWriteRequestsSent; }

quint64 WriteRequestsAnswered() { return gWriteRequestsAnswered; }

quint64 WriteRequestsRefused() { return gWriteRequestsRefused; }

quint64 LastWriteAnswered(int address)
{
    return address >= 0 && address <= 255 ? gWriteAnswered[static_cast<std::size_t>(address)] : 0;
}

void NoteQuery(QueryReply query)
{
    query.serial = ++gQueries;
    if (query.status == stsOK && query.function == FC::WriteMultipleRegisters && query.address >= 0 &&
        query.address <= 255)
        gWriteAnswered[static_cast<std::size_t>(query.address)] = query.serial;
    if (query.status != stsOK)
        gLastFailedQuery = query;
    // An instrument that answered late and is reached now needs no advice any more.
    else {
        forgetLateSeen(query.address);
        for (AdviceLater& a : gAdviceLater)
            if (a.late && a.late->address == query.address)
                a.late.reset();
    }
    gLastQuery = std::move(query);
}

QString FailureDetail(StatusCode code)
{
    // A write its permit held back: the gate said why.
    if (code == stsNotConfirmed)
        return NotConfirmedDetail();
    // The failure told is, as a rule, the last query that failed: an operation that failed may
    // read what the instrument holds before it shows the failure.
    const QueryReply& q = gLastFailedQuery;
    if (q.serial == 0 || q.status != code || code == stsOK)
        return {};
    if (q.commandMayBeTaken && !q.refusal && !q.otherRequestsReply)
        return QStringLiteral("The sensor at address %1 may have taken it: its reply did not come, and what the sensor "
                              "shows could not tell. It was not sent again, so that it is not carried out twice; "
                              "Rescan Sensors (F5) shows what the sensor holds.")
            .arg(q.address);
    if (q.refusal)
        return QStringLiteral("The sensor at address %1 refused the request (exception code %2)%3.")
            .arg(q.address)
            .arg(q.exceptionCode)
            .arg(q.function == FC::WriteMultipleRegisters ? QStringLiteral(": it did not take what was sent")
                                                          : QString());
    if (q.otherRequestsReply)
        return QStringLiteral("The sensor at address %1 answered, but the reply does not tell whether it answers this "
                              "request: %2.%3")
            .arg(q.address)
            .arg(q.unmatched)
            .arg(q.function == FC::WriteMultipleRegisters
                     ? QStringLiteral(" What it did with the write is not known: Rescan Sensors (F5) shows what it "
                                      "holds.")
                     : QString());
    return {};
}

QString FailureText(StatusCode code)
{
    const QString detail = FailureDetail(code);
    if (detail.isEmpty())
        return STS::StatusText(code);
    // The gate's own words, whole: what answers and what to do.
    if (code == stsNotConfirmed)
        return detail;
    const QueryReply& q = gLastFailedQuery;
    if (q.commandMayBeTaken && !q.refusal && !q.otherRequestsReply)
        return STS::StatusText(code) + QStringLiteral("\r\n\r\n") + detail;
    const QString head = q.refusal ? STS::StatusText(stsErrorResponse) : QStringLiteral("** Modbus Unmatched Response **");
    return head + QStringLiteral("\r\n\r\n") + detail;
}

QString LateReplyAdvice(int address)
{
    const auto it = std::find_if(gLateSeen.rbegin(), gLateSeen.rend(), [address](const LateSeen& l) {
        return (address == 0 || l.address == address) && l.op == gOperation;
    });
    return it == gLateSeen.rend() ? QString() : adviceText(*it);
}

std::vector<int> LateReplyAddresses()
{
    std::vector<int> addresses;
    for (auto it = gLateSeen.rbegin(); it != gLateSeen.rend(); ++it)
        if (it->op == gOperation)
            addresses.push_back(it->address);
    return addresses;
}

bool IsWriteFunction(int functionCode)
{
    return functionCode == FC::WriteMultipleRegisters || functionCode == FC::WriteSingleRegister;
}

StatusCode ModbusTransaction(int address, int functionCode, const QByteArray& data, QByteArray& reply,
                             int replyLength, qint32 timeoutMs)
{
    if (IsWriteFunction(functionCode)) {
        Utils::LogErrorLine(QStringLiteral("Write to address %1 without leave to write: not sent").arg(address));
        return stsUnrecognizedParameter;
    }
    return Transaction(address, functionCode, data, reply, replyLength, timeoutMs, 1.0);
}

StatusCode ModbusTransaction(const WritePermit& permit, int functionCode, const QByteArray& data, QByteArray& reply,
                             int replyLength, qint32 timeoutMs)
{
    if (!permit.Allows())
        return stsNotConfirmed;
    return Transaction(permit.Address(), functionCode, data, reply, replyLength, timeoutMs, 1.0);
}

namespace {

// One exchange's line and counters, and its failure tails.
struct Exchange {
    platform::Clock& clock;
    platform::SerialLine& line;
    hooks::MainWindow& main;
    ModbusStats& stats;

    StatusCode fail(StatusCode code, QString errorText)
    {
        if (errorText.isEmpty())
            errorText = STS::StatusText(code);
        Utils::LogErrorLine(errorText);
        stats.Errors += 1;
        return code;
    }
    // A port that failed (its reason in errorString) is a lost line; a port merely closed, or
    // closed after a loss that was told already, is not.
    StatusCode portFailure()
    {
        const QString reason = line.errorString();
        if (reason.isEmpty())
            return fail(stsException, line.isOpen() ? QString() : QStringLiteral("The serial port is not open"));
        const StatusCode code = fail(stsException, reason);
        LineLost(reason);
        return code;
    }
};

// What the wait for a request's reply read.
struct Heard {
    WaitResult waited;
    bool inStep = true;      // the address owed nothing before the request
    bool lineInStep = true;  // nor did any other that may still answer: the plain exchange
    bool read = false;       // what had come was read as the wait ended
    qint64 quickestBeforeMs = -1;  // the address's quickest answer of this length before (-1: none)
    std::vector<ReplyScanner::Settled> settled;
};

// Waits for the reply to Request, letting the window's events run in turns (LineWait): by the
// plain Modbus rules when nothing is owed on the line; frame by frame when the address still owes
// replies to earlier requests, or another address owes one that may still come (asked within the
// time a line can hold a reply back) and would otherwise be counted as this request's bytes, or
// bytes came before the request could have been carried to its slave (they are not its reply).
Heard awaitReply(Exchange& x, ReplyScanner& scanner, const OwedReply& request, bool inStep, bool lineInStep,
                 ReplyBound& bound)
{
    Heard h;
    h.inStep = inStep;
    h.lineInStep = lineInStep;
    const qint64 start = request.sentMs;
    const int expected = request.replyLength + 4;
    LineWait w(x.line, x.clock, x.main, start);
    if (h.lineInStep) {
        h.waited = waitForReply(w, bound, expected, request.timeoutMs, start);
        if (!h.waited.early) {
            if (h.waited.completeMs < 0)
                return h;
            // As many bytes as a reply has came: its reply, unless they are nothing but copies
            // of replies taken lately (a repeater's), after which the reply may still come.
            scanner.feed(x.line.readAll(), h.waited.completeMs);
            h.read = true;
            if (scanner.answered() || scanner.stray().isEmpty() ||
                !(gRecent.onlyCopies(scanner.stray(), {}, x.clock.us(), true) || OnlyOtherReplies(scanner.stray(), request)))
                return h;
        }
        h.lineInStep = false;
        if (h.waited.early)
            scanner.feed(x.line.readAll(), x.clock.ms(), h.waited.earlyBytes);
    }
    const qint64 lastBytes = h.waited.lastBytesMs;
    h.read = false;
    h.waited = waitInTurn(w, bound, scanner, expected, request.timeoutMs, start, h.settled);
    if (h.waited.lastBytesMs < 0)
        h.waited.lastBytesMs = lastBytes;
    h.waited.early = h.waited.early || lastBytes >= 0;
    return h;
}

// What the exchange got back beyond its status (gLastExchange): a refusal, an exception reply
// that an earlier request may have sent, a reply to another request.
void noteExchangeReply(const ReplyScanner& scanner, const OwedReply& request, const ReplyVerdict& verdict,
                       const QByteArray& judged)
{
    // A refusal: an exception reply that only this request can have sent, judged as it came. One
    // that an earlier request (an earlier copy of it included) may have sent tells nothing of
    // this one.
    gLastExchange.otherRequestsReply = verdict.otherRequestsReply;
    gLastExchange.unmatched = verdict.unmatched;
    if (scanner.answered() && scanner.answerIsException() && judged == scanner.answer()) {
        gLastExchange.exceptionCode = static_cast<std::uint8_t>(judged.at(2));
        if (scanner.answeredCopy().seq == request.seq) {
            gLastExchange.refusal = true;
        } else {
            gLastExchange.otherRequestsReply = true;
            gLastExchange.unmatched = earlierException(gLastExchange.exceptionCode);
        }
    } else if (scanner.exceptionOfUnknownRequest() && verdict.status != stsOK && judged.size() == 5) {
        gLastExchange.exceptionCode = static_cast<std::uint8_t>(judged.at(2));
        gLastExchange.otherRequestsReply = true;
        gLastExchange.unmatched = earlierException(gLastExchange.exceptionCode);
    }
}

// Everything that came after the wait (a copy's reply behind the answer), the log's line of what
// came, and what the replies teach.
void takeInWhatCame(Exchange& x, ReplyScanner& scanner, const OwedReply& request, Heard& h, qint64 entry)
{
    const qint64 readMs = x.clock.ms();
    if (!h.read)
        scanner.feed(x.line.readAll(), readMs);
    gLastReadMs = readMs;
    for (ReplyScanner::Settled& s : scanner.takeSettled())
        h.settled.push_back(std::move(s));
    const QByteArray& got = scanner.all();
    if (gLogging.gbLogToWindow && !got.isEmpty()) {
        // When the bytes came, not when the wait ended.
        const qint64 cameMs = h.waited.lastBytesMs >= 0 ? h.waited.lastBytesMs : readMs;
        Utils::LogToWindow(Colors::LogDarkGreen, QStringLiteral("  got  %1 of %2 in %3 ms:")
                                                     .arg(got.size())
                                                     .arg(request.replyLength + 4)
                                                     .arg(cameMs - entry) +
                                                     HexDump(got));
        if (h.waited.early)
            logDropped(scanner.stray());
    }
    // What came before the answer and nobody's reply: copies of replies taken show a line that
    // repeats them.
    if (!scanner.stray().isEmpty())
        gRecent.copiesIn(scanner.strayBeforeAnswer(), x.clock.us());
    std::vector<LateReply> lessons;
    lessonsOf(h.settled, lessons, false);
    if (scanner.answered())
        noteAnswer(scanner, request, h.inStep, h.waited.completeMs >= 0 ? h.waited.completeMs : readMs, lessons,
                   h.quickestBeforeMs);
    if (!lessons.empty())
        learnFromLateReplies(lessons);
}

// A request sent and its reply heard (the transaction without its checks and judgement).
struct Exchanged {
    StatusCode status = stsOK;  // stsOK, the port's failure, or stsUserAbort (cancelled)
    OwedReply request;
    std::optional<ReplyScanner> scanner;
    Heard heard;
    // The answer heard after the scanner's proved a copy of an earlier reply (AskAgainIfCopy);
    // CopyOnly: only copies came, however often it was asked.
    std::optional<QByteArray> heardAfter;
    bool copyOnly = false;
    // When the answer in hand came, in the clock's microseconds.
    qint64 answerUs() const { return (heard.waited.completeMs >= 0 ? heard.waited.completeMs : request.sentMs) * 1000; }

    const QByteArray* answer() const
    {
        if (heardAfter)
            return &*heardAfter;
        return scanner && scanner->answered() && !copyOnly ? &scanner->answer() : nullptr;
    }
};

Exchanged exchange(Exchange& x, int address, int functionCode, const QByteArray& data, int replyLength,
                   qint32 timeoutMs, double factor)
{
    Exchanged e;
    // The input is emptied; owed replies that came meanwhile are taken into the account first.
    takeWaitingReplies(x.line);
    x.line.clearInput();
    const QByteArray frame = RequestFrame(address, functionCode, data);
    if (gLogging.gbLogToWindow)
        Utils::LogToWindow(Colors::LogDarkGreen, QStringLiteral("  sent %1: ").arg(frame.size()) + HexDump(frame));
    // A reply cannot begin before the request was carried: until then what comes is not its reply,
    // nor what already waits (in the port or the system) as it goes out.
    ReplyBound bound{x.line, 0, x.line.bytesWaiting()};
    if (const qint64 carryUs = x.line.carryUs(frame.size()); carryUs > 0)
        bound.carriedUs = x.clock.us() + carryUs;
    else
        bound.perKiloByteUs = 0;  // a line of no known pace
    if (!x.line.write(frame)) {
        e.status = x.portFailure();
        return e;
    }
    gLastExchange.sent = true;
    if (IsWriteFunction(functionCode))
        ++gWriteRequestsSent;
    const qint64 start = x.clock.ms();
    gOwed.expire(start);
    const bool inStep = replyLength <= 0 || !gOwed.owes(address);
    const bool lineInStep =
        inStep && (replyLength <= 0 || !gOwed.anyOwed() || !gOwed.othersOweSince(address, start - OwedReplies::DroppedForgetMs));
    OwedReply sent{frame, replyLength, start, timeoutMs, factor};
    sent.op = gOperation;
    e.request = gOwed.sent(sent);
    e.scanner.emplace(gOwed, e.request);
    e.heard = awaitReply(x, *e.scanner, e.request, inStep, lineInStep, bound);
    if (e.heard.waited.lineFailed) {
        x.main.LED(0, 1, Colors::ButtonFace);
        e.status = x.portFailure();
    } else if (e.heard.waited.cancelled) {
        x.main.LED(0, 1, Colors::ButtonFace);
        Utils::LogErrorLine(QStringLiteral("  cancelled while waiting for the reply"));
        e.status = stsUserAbort;
    }
    return e;
}

// What the line brought while it went quiet after an answer that may be a copy: frames of the
// request's form that nobody owes.
struct Quiet {
    std::optional<QByteArray> own;  // one that is no copy of a reply taken lately: its own reply
    int same = 0;                   // frames with the answer's bytes
    int copies = 0;                 // other frames with the bytes of replies taken lately
    bool ended = false;             // the port failed or the operation was cancelled
};

// Hears the line until no byte has come for a while (longer than the longest gap between a reply
// and its copy seen lately, and at least kQuietFloorUs), at most the request's time-out; or, when
// UntilMs is given, until then. Frames owed to earlier requests settle them; of the others, one of
// Request's form that is no copy of a reply taken lately is Request's own reply (the answer in
// hand was a copy that came first); the frames with the answer's bytes are counted. Heard: the
// stray bytes read after the answer.
Quiet listenUntilQuiet(Exchange& x, const OwedReply& request, const QByteArray& answer, const QByteArray& heard,
                       qint64 untilMs = -1)
{
    constexpr qint64 kQuietFloorUs = 2000;
    Quiet q;
    const qint64 startUs = x.clock.us();
    const qint64 quietUs = untilMs >= 0 ? std::numeric_limits<qint64>::max() / 4
                                        : std::min<qint64>(std::max({kQuietFloorUs, 4 * x.line.carryUs(1),
                                                                     3 * gRecent.longestGapUs(startUs) / 2}),
                                                           qint64(request.timeoutMs) * 1000);
    const qint64 endMs = untilMs >= 0 ? untilMs : x.clock.ms() + request.timeoutMs;
    LineWait w(x.line, x.clock, x.main, x.clock.ms());
    w.light.done = true;
    ReplyScanner owedOnes(gOwed, OwedReply{});
    QByteArray candidates = heard;  // nobody's bytes, in the order they came
    qsizetype strayTaken = 0;       // of the scanner's stray bytes, those moved into Candidates
    qsizetype at = 0;
    qint64 lastUs = startUs;
    std::vector<ReplyScanner::Settled> settled;
    for (;;) {
        while (at < candidates.size() && !q.own) {
            const int match = MatchReply(candidates, at, request);
            if (match < 0)
                break;  // the rest of a frame is still coming
            if (match == 0) {
                ++at;
                continue;
            }
            const QByteArray frame = candidates.mid(at, match == 1 ? request.replyLength + 4 : 5);
            at += frame.size();
            if (frame == answer)
                ++q.same;
            else if (gRecent.kept(frame, x.clock.us()))
                ++q.copies;
            else
                q.own = frame;
        }
        const qint64 nowMs = x.clock.ms();
        const qint64 nowUs = x.clock.us();
        if (q.own || nowUs - lastUs >= quietUs || nowMs >= endMs)
            break;
        WaitResult result;
        if (!w.waitSome(nowMs, std::min(endMs, (lastUs + quietUs + 999) / 1000), result)) {
            q.ended = true;
            break;
        }
        if (x.line.bytesAvailable() > 0) {
            lastUs = x.clock.us();
            owedOnes.feed(x.line.readAll(), lastUs / 1000);
            for (ReplyScanner::Settled& s : owedOnes.takeSettled())
                settled.push_back(std::move(s));
            candidates += owedOnes.stray().mid(strayTaken);
            strayTaken = owedOnes.stray().size();
        }
    }
    logDropped(candidates);
    // The frames with the answer's bytes are counted above, not as copies of earlier replies: they
    // may be the answer's own.
    QByteArray others = candidates;
    for (qsizetype i = others.indexOf(answer); i >= 0; i = others.indexOf(answer, i))
        others.remove(i, answer.size());
    gRecent.copiesIn(others, x.clock.us());
    std::vector<LateReply> lessons;
    lessonsOf(settled, lessons, false);
    if (!lessons.empty())
        learnFromLateReplies(lessons);
    return q;
}


// On a line not seen repeating its replies, an answer with the bytes of another request's reply
// taken lately is most likely its own (two requests may well have equal replies: two erased flash
// blocks), but may be the line's first copy, come before the request's own reply. The line is
// heard until that reply would have come: as long again as the answer took, or twice as long as
// the address ever took to answer, whichever is longer, and 2 ms more. A frame of the
// request's form that is no copy, come meanwhile, is its own reply; any other of its form shows a
// line that repeats its replies (a slave answers a request once): true, and the answer is held as
// on such a line. Nothing is asked again here.
bool hearOwnReplyAfter(Exchange& x, Exchanged& e, const QByteArray& answer)
{
    const OwedReply& r = e.request;
    const qint64 tookMs = e.answerUs() / 1000 - r.sentMs;
    const qint64 ownByMs = 2 * std::max(tookMs, e.heard.quickestBeforeMs) + 2;
    const Quiet q = listenUntilQuiet(x, r, answer, e.scanner->strayAfterAnswer(), r.sentMs + ownByMs);
    if (q.ended) {
        e.status = OperationCancelled() ? stsUserAbort : x.portFailure();
        return false;
    }
    if (!q.own && q.same == 0 && q.copies == 0)
        return false;
    // The answer in hand was a copy, or another frame of its form is one: the line repeats.
    gRecent.copiesIn(answer, x.clock.us());
    if (q.own)
        e.heardAfter = q.own;
    return !q.own;
}

// An answer whose bytes are those of a reply taken lately for another request may be that reply
// again, a repeater's copy that came before the request's own reply. Its own reply, when it comes
// after the copy, is told by its bytes: the line is heard until it is quiet. Otherwise, on a line
// seen repeating its replies, a read is asked again once the line is quiet, and its answer taken
// when the same comes back (two requests may well have equal replies: two erased flash blocks) or
// when it is no copy; a write is never sent again here: an echo came (an echo names only the
// registers written: it cannot be told by its bytes, and a write sent twice may do twice what it
// asks), and the line is only heard until quiet so that its own echo is taken in. After
// kAskedAgain such tries without an answer that is more than a copy, the request has none. On any
// other line see hearOwnReplyAfter.
void askAgainIfCopy(Exchange& x, Exchanged& e, int address, int functionCode, const QByteArray& data,
                    int replyLength, qint32 timeoutMs, double factor, qint64 entry)
{
    constexpr int kAskedAgain = 3;
    std::optional<QByteArray> askedFor;  // the answer the request was asked again for
    for (int asked = 0;; ++asked) {
        const QByteArray* answer = e.answer();
        if (!answer || (askedFor && *answer == *askedFor))
            return;
        if (!gRecent.mayHold(*answer) || gRecent.ownNewest(*answer, e.request))
            return;
        const qint64 nowUs = e.answerUs();
        const RecentReplies::Taken* earlier = gRecent.earlierOf(*answer, e.request, nowUs);
        if (!earlier)
            return;
        // A write, and a request asked again after a change (whose reply may well be as before),
        // are held for copies only on a line seen repeating its replies.
        const bool write = !e.request.plainRead();
        if (!gRecent.repeats(nowUs) && (write || earlier->frame == e.request.frame || !hearOwnReplyAfter(x, e, *answer)))
            return;
        const QByteArray copy = *answer;
        if (gLogging.gbLogToWindow)
            Utils::LogToWindow(Colors::LogDarkGreen,
                               QStringLiteral("  the reply is an earlier request's of %1 ms ago: the line is heard "
                                              "until it is quiet")
                                   .arg((nowUs - earlier->atUs) / 1000));
        const Quiet q = listenUntilQuiet(x, e.request, copy, e.scanner->strayAfterAnswer());
        if (q.own) {
            // The answer in hand was a copy: the line repeats its replies.
            gRecent.copiesIn(copy, x.clock.us());
            e.heardAfter = q.own;
            return;
        }
        // An echo came: the write was taken. It names only the registers written, so a copy of
        // an equal echo (the same register written before) cannot be told from it; the line was
        // heard until quiet so that the write's own echo, when it comes behind the copy, is
        // taken in here. A write goes out again only when no echo came at all.
        if (write)
            return;
        if (q.ended) {
            e.status = OperationCancelled() ? stsUserAbort : x.portFailure();
            return;
        }
        if (asked == kAskedAgain) {
            e.copyOnly = true;
            return;
        }
        if (gLogging.gbLogToWindow)
            Utils::LogToWindow(Colors::LogDarkGreen, QStringLiteral("  asked again"));
        askedFor = copy;
        x.stats.Packets += 1;
        Exchanged again = exchange(x, address, functionCode, data, replyLength, timeoutMs, factor);
        if (again.status == stsOK)
            takeInWhatCame(x, *again.scanner, again.request, again.heard, entry);
        e = std::move(again);
        if (e.status != stsOK)
            return;
    }
}

// Judged by the plain Modbus rules for a reply when nothing was owed on the line and one reply
// came (or the same reply again, or copies of replies taken lately behind it); otherwise the
// answer found, or else what came that was nobody's reply. Judged receives the bytes judged.
ReplyVerdict judge(Exchange& x, const Exchanged& e, const QByteArray& data, QByteArray& judged)
{
    const ReplyScanner& scanner = *e.scanner;
    const OwedReply& request = e.request;
    const int address = request.address();
    const int function = request.function();
    if (e.copyOnly) {
        ReplyVerdict v;
        v.status = stsCommFailure;
        v.errorText = QStringLiteral("  only copies of earlier replies came, each time it was asked");
        return v;
    }
    if (e.heardAfter) {
        judged = *e.heardAfter;
        return ClassifyReply(address, function, request.replyLength, request.timeoutMs, judged, data, true);
    }
    judged = scanner.all();
    const bool answered = scanner.answered();
    // Around the answer, nothing but copies of it or of replies taken lately, or whole replies of
    // other forms (a repeater's copies, in front of the answer or behind it).
    const auto onlyCopiesAround = [&] {
        const qint64 nowUs = x.clock.us();
        const QByteArray before = scanner.strayBeforeAnswer();
        const QByteArray after = scanner.strayAfterAnswer();
        return (gRecent.onlyCopies(before, scanner.answer(), nowUs, false) || OnlyOtherReplies(before, request)) &&
               (gRecent.onlyCopies(after, scanner.answer(), nowUs, true) || OnlyOtherReplies(after, request));
    };
    if (!e.heard.lineInStep || (answered && (onlyCopiesOf(judged, scanner.answer()) || onlyCopiesAround())))
        judged = answered ? scanner.answer() : scanner.rest();
    // An answer was taken as a whole frame with a good CRC.
    const bool crcChecked = answered && judged.size() == scanner.answer().size();
    const ReplyVerdict verdict =
        ClassifyReply(address, function, request.replyLength, request.timeoutMs, judged, data, crcChecked);
    // Whatever it looks like, a frame that only another request can have sent is no answer.
    if (verdict.status == stsOK && !answered) {
        judged.clear();
        return ClassifyReply(address, function, request.replyLength, request.timeoutMs, judged, data);
    }
    return verdict;
}

// Everything that came after the wait, and the request asked again if its answer may be a copy.
void takeInAll(Exchange& x, Exchanged& e, int address, int functionCode, const QByteArray& data, int replyLength,
               qint32 timeoutMs, double factor, qint64 entry)
{
    x.main.LED(0, 1, Colors::ButtonFace);
    if (x.line.bytesAvailable() > 0 || !e.scanner->all().isEmpty())
        x.main.LED(1, 2, kLightReceive);
    takeInWhatCame(x, *e.scanner, e.request, e.heard, entry);
    // In the common case the answer's bytes are no kept reply's, or its own last answer's (a poll).
    const QByteArray* answer = e.answer();
    if (answer && gRecent.mayHold(*answer) && !gRecent.ownNewest(*answer, e.request))
        askAgainIfCopy(x, e, address, functionCode, data, replyLength, timeoutMs, factor, entry);
}

// Events run while a request waits for its reply: whatever they start that talks on the line is
// refused, never sent in the middle of that wait; so is what a cancelled operation asks.
std::optional<StatusCode> refusedNow()
{
    if (gInTransaction) {
        Utils::LogErrorLine(QStringLiteral("  not sent: the line is waiting for another request's reply"));
        return stsException;
    }
    if (OperationCancelled())
        return stsUserAbort;
    return std::nullopt;
}

// The answer taken (a refusal too) is kept, to know a copy of it when it comes again; copies
// that came behind it show a line that repeats its replies.
void rememberAnswer(Exchange& x, const Exchanged& e, const ReplyVerdict& verdict)
{
    const QByteArray* answer = e.answer();
    if (!answer)
        return;
    const qint64 nowUs = e.heardAfter ? x.clock.us() : e.answerUs();
    if (verdict.status == stsOK || gLastExchange.refusal) {
        // A poll answered as before: the newest kept, renewed.
        if (!gRecent.renewNewest(e.request, nowUs))
            gRecent.taken(*answer, e.request, nowUs);
    }
    if (!e.heardAfter && e.scanner->strayAfterAnswerCount() > 0)
        gRecent.copiesIn(e.scanner->strayAfterAnswer(), nowUs);
}
}  // namespace

void CancelOperation()
{
    if (gBusy.gbModbusOpActive)
        gCancelledOp = gOperation;
}

bool OperationCancelled()
{
    return RunCancelled() || (gCancelledOp != 0 && gCancelledOp == gOperation && gBusy.gbModbusOpActive);
}

namespace {
// The model of the line this rests on (a slave answers in order, a reply names no request, a
// reply not come is still owed) is written out in ModbusReply.h.
StatusCode transaction(int address, int functionCode, const QByteArray& data, QByteArray& reply, int replyLength,
                       qint32 timeoutMs, double factor)
{
    if (const std::optional<StatusCode> refused = refusedNow())
        return *refused;
    gLastExchange = {};
    if (address < 0 || address > 255) {
        // No slot to count in and nothing sensible to send.
        Utils::LogErrorLine(QStringLiteral("Modbus address %1 out of range").arg(address));
        return stsException;
    }
    Exchange x{platform::clock(), platform::serial(), hooks::mainWindow(),
               gAddress.gtModbusStats[static_cast<std::size_t>(address)]};
    const qint64 entry = x.clock.ms();
    x.stats.Packets += 1;
    if (replyLength + 4 > 255 || data.size() + 4 > 255)
        return x.fail(stsRequestTooLarge, {});
    x.main.LED(0, 1, kLightTransmit);
    if (!x.line.isOpen())
        return x.portFailure();
    x.line.setIdleReader(&readIdleInput);
    const ReadingTheLine reading;
    Exchanged e = exchange(x, address, functionCode, data, replyLength, timeoutMs, factor);
    if (e.status == stsOK)
        takeInAll(x, e, address, functionCode, data, replyLength, timeoutMs, factor, entry);
    if (e.status != stsOK)
        return e.status;
    // The reply's own time, also when more was read after it.
    const WaitResult& waited = e.heard.waited;
    gQuery.glLastReplyMs =
        static_cast<qint32>((waited.completeMs >= 0 ? waited.completeMs : x.clock.ms()) - e.request.sentMs);
    QByteArray judged;
    const ReplyVerdict verdict = judge(x, e, data, judged);
    if (verdict.dataToCaller)
        reply = judged.mid(2, judged.size() - 4);
    noteExchangeReply(*e.scanner, e.request, verdict, judged);
    if (IsWriteFunction(functionCode) && (verdict.status == stsOK || gLastExchange.refusal))
        ++(verdict.status == stsOK ? gWriteRequestsAnswered : gWriteRequestsRefused);
    rememberAnswer(x, e, verdict);
    if (verdict.timeout)
        x.stats.Timeouts += 1;
    if (verdict.crcError)
        x.stats.CrcErrors += 1;
    if (!verdict.errorText.isEmpty())
        return x.fail(verdict.status, verdict.errorText);
    return verdict.status;
}
}  // namespace

StatusCode Transaction(int address, int functionCode, const QByteArray& data, QByteArray& reply, int replyLength,
                       qint32 timeoutMs, double factor)
{
    // Refused at once (the line waits for another reply, the operation was cancelled): nothing goes
    // out, and the last exchange stays as it was.
    const bool mayGoOut = !gInTransaction && !OperationCancelled();
    const qint64 sentMs = platform::clock().ms();
    const StatusCode status = transaction(address, functionCode, data, reply, replyLength, timeoutMs, factor);
    // Who answers there: a whole reply (an answer, a refusal, another request's reply: what only a
    // slave sends) keeps the address's stretch of the line going; anything else ends it.
    if (mayGoOut && gLastExchange.sent && replyLength > 0)
        NoteExchange(address, sentMs,
                     status == stsOK || status == stsErrorResponse || gLastExchange.refusal ||
                         gLastExchange.otherRequestsReply);
    return status;
}

}  // namespace Modbus
