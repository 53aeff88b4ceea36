#include "link/Modbus.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/ModbusReply.h"
#include "link/Numeric.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"

#include <QCoreApplication>

#include <cstring>
#include <functional>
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
// own, under the failure's title, once no operation runs and no such box is open.
struct AdviceLater {
    bool armed = false;
    bool queued = false;
    bool held = false;                // the failure's own box is open
    quint64 op = 0;
    QString title;
    std::function<bool(int)> names;   // the addresses it may name (all when empty)
    std::optional<LateSeen> late;     // the late reply to tell, none yet
};
AdviceLater gAdviceLater;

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
    qint64 completeMs = -1;  // when the reply was whole, -1 if never
    qint64 lastBytesMs = -1; // when bytes last came
    bool early = false;      // bytes came before the request could have been carried
};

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

// Waits for more bytes until Until at most; false when the port failed meanwhile (an adapter
// pulled out): no reply can come any more.
bool waitSome(platform::SerialLine& line, qint64 now, qint64 until)
{
    return line.waitForReadyRead(static_cast<int>(qMax<qint64>(1, until - now))) || line.errorString().isEmpty();
}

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
WaitResult waitForReply(platform::SerialLine& line, platform::Clock& clock, TransmitLight& light, int expected,
                        qint32 timeoutMs, qint64 start, qint64 earlyUntil)
{
    WaitResult result;
    ReplyDeadline deadline{start + timeoutMs, timeoutMs};
    qint64 seen = 0;
    for (bool first = true;; first = false) {
        const qint64 now = clock.ms();
        light.update(now);
        const qint64 waiting = line.bytesAvailable();
        if (waiting != seen) {
            seen = waiting;
            result.lastBytesMs = now;
            // Bytes that came before the request could have been carried (waiting the moment it
            // went out, or sooner than its bytes take on the wire): not its reply, and the wait
            // goes on frame by frame (waitInTurn).
            if (first || now < earlyUntil) {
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
        if (!waitSome(line, now, light.wakeBy(deadline.at))) {
            result.lineFailed = true;
            break;
        }
    }
    return result;
}

// The wait of a request to an address that still owes replies to earlier requests: what comes is
// read frame by frame as it comes, the owed replies settled and put aside, until the reply to
// this request (or to an earlier copy of it) is whole. An owed reply that comes shows that the
// slave is answering in turn: the time-out counts again from it. An exception reply ends the
// wait as it ends the plain one: at the time-out, put off once by half (it is a frame of 5
// bytes, shorter than the reply expected). Settled receives the owed replies that came.
WaitResult waitInTurn(platform::SerialLine& line, platform::Clock& clock, TransmitLight& light, ReplyScanner& scanner,
                      int expected, qint32 timeoutMs, qint64 start, qint64 earlyUntil,
                      std::vector<ReplyScanner::Settled>& settled)
{
    WaitResult result;
    ReplyDeadline deadline{start + timeoutMs, timeoutMs};
    for (bool first = true;; first = false) {
        const qint64 now = clock.ms();
        light.update(now);
        if (line.bytesAvailable() > 0) {
            result.lastBytesMs = now;
            result.early = result.early || first || now < earlyUntil;
            if (first || now < earlyUntil)
                scanner.feedEarly(line.readAll(), now);
            else
                scanner.feed(line.readAll(), now);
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
        if (!waitSome(line, now, light.wakeBy(deadline.at))) {
            result.lineFailed = true;
            break;
        }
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
void noteAnswer(const ReplyScanner& scanner, const OwedReply& request, bool inStep, qint64 answeredMs,
                std::vector<LateReply>& lessons)
{
    if (scanner.answerIsException())
        return;
    const int address = request.address();
    const OwedReply& copy = scanner.answeredCopy();
    const double base = copy.timeoutMs / (copy.factor > 0 ? copy.factor : 1.0);
    if (answeredMs - copy.sentMs > base)
        gOwed.renewFactor(address, answeredMs);
    if (inStep) {
        gOwed.noteAnswerTime(address, request.replyLength, answeredMs - request.sentMs);
        return;
    }
    if (copy.seq >= request.seq)
        return;
    const qint64 quickest = gOwed.quickestAnswer(address, request.replyLength);
    if (quickest >= 0 && 10 * (answeredMs - request.sentMs) < 9 * quickest)
        lessons.push_back({copy, answeredMs});
}

// Judged by the plain Modbus rules for a reply when nothing was owed on the line and one reply
// came (or the same reply twice); otherwise the answer found, or else what came that was nobody's
// reply. Judged receives the bytes judged.
ReplyVerdict judge(const ReplyScanner& scanner, const OwedReply& request, const QByteArray& data, bool inStep,
                   QByteArray& judged)
{
    const int address = request.address();
    const int function = request.function();
    judged = scanner.all();
    if (!inStep || (scanner.answered() && onlyCopiesOf(judged, scanner.answer())))
        judged = scanner.answered() ? scanner.answer() : scanner.rest();
    // An answer was taken as a whole frame with a good CRC.
    const bool crcChecked = scanner.answered() && judged.size() == scanner.answer().size();
    const ReplyVerdict verdict =
        ClassifyReply(address, function, request.replyLength, request.timeoutMs, judged, data, crcChecked);
    // Whatever it looks like, a frame that only another request can have sent is no answer.
    if (verdict.status == stsOK && !scanner.answered()) {
        judged.clear();
        return ClassifyReply(address, function, request.replyLength, request.timeoutMs, judged, data);
    }
    return verdict;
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

// Shows the advice owed (AdviceLater) when it can be: no operation runs and the failure's box is
// closed. Never from inside the line's reading: FromReader only queues it for the event loop
// (without one, the end of the operation or of the failure's box shows it).
void showAdviceLater()
{
    AdviceLater& a = gAdviceLater;
    if (!a.armed || !a.late || a.held || gBusy.gbModbusOpActive)
        return;
    const QString text = adviceText(*a.late);
    const QString title = a.title;
    a = AdviceLater{};
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK,
                                platform::appTitle() + QStringLiteral(" - ") + title, platform::Answer::OK);
}

void scheduleAdviceLater(bool fromReader)
{
    AdviceLater& a = gAdviceLater;
    if (!a.armed || !a.late || a.held || a.queued)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (!fromReader)
            showAdviceLater();
        return;
    }
    a.queued = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            gAdviceLater.queued = false;
            showAdviceLater();
        },
        Qt::QueuedConnection);
}

// A late reply was learned: told later when it answers a request of the operation whose failure
// asked for it.
void noteLateForAdvice(const LateSeen& late)
{
    AdviceLater& a = gAdviceLater;
    if (!a.armed || late.op != a.op || (a.names && !a.names(late.address)))
        return;
    a.late = late;
    scheduleAdviceLater(true);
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
    if (!gOwed.anyOwed() || !line.isOpen() || (line.bytesAvailable() <= 0 && gIdleHeld.isEmpty())) {
        if (!gIdleHeld.isEmpty())
            gIdleHeld.clear();
        return;
    }
    const qint64 now = seenNow ? platform::clock().ms() : gLastReadMs;
    ReplyScanner scanner(gOwed, OwedReply{}, !seenNow);
    const QByteArray bytes = gIdleHeld + line.readAll();
    scanner.feed(bytes, now);
    gIdleHeld = seenNow ? scanner.held() : QByteArray();
    logDropped(seenNow ? scanner.stray() : scanner.rest());
    std::vector<ReplyScanner::Settled> settled = scanner.takeSettled();
    std::vector<LateReply> lessons;
    lessonsOf(settled, lessons, !seenNow);
    learnFromLateReplies(lessons);
    if (seenNow)
        gLastReadMs = now;
}

// The line's idle reader: owed replies are read as they come between exchanges.
void readIdleInput(platform::SerialLine& line)
{
    if (gInTransaction || &line != &platform::serial())
        return;
    takeWaitingReplies(line, true);
}
}  // namespace

void BuildCRCTables()
{
    for (int i = 0; i < 256; ++i) {
        unsigned value = static_cast<unsigned>(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : (value >> 1);
        gbyCRCHigh[i] = static_cast<std::uint8_t>(value >> 8);
        gbyCRCLow[i] = static_cast<std::uint8_t>(value & 0xFF);
    }
    gCrcTablesBuilt = true;
}

namespace {
// The CRC of Length bytes at P, its low and high byte, computed bytewise through the two tables.
struct Crc {
    std::uint8_t low = 0xFF;
    std::uint8_t high = 0xFF;
};
Crc crcOf(const char* p, qsizetype length)
{
    if (!gCrcTablesBuilt)
        BuildCRCTables();
    Crc crc;
    for (qsizetype i = 0; i < length; ++i) {
        const std::uint8_t index = static_cast<std::uint8_t>(p[i]) ^ crc.low;
        crc.low = gbyCRCLow[index] ^ crc.high;
        crc.high = gbyCRCHigh[index];
    }
    return crc;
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

void ForgetOwedReplies()
{
    gOwed.clear();
    gToldTooLate.fill(false);
    gLastExchange = {};
    gLastQuery = {};
    gLastFailedQuery = {};
    gQueries = 0;
    gWriteAnswered.fill(0);
    gLastReadMs = 0;
    gLateSeen.clear();
    gOperationFirstQuery = 0;
    gAdviceLater = {};
    gIdleHeld.clear();
}

void TakeWaitingReplies() { takeWaitingReplies(platform::serial()); }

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
    gAdviceLater = AdviceLater{};
    gAdviceLater.armed = true;
    gAdviceLater.op = gOperation;
    gAdviceLater.title = title;
    gAdviceLater.names = std::move(names);
}

void HoldLateReplyAdvice(bool hold)
{
    gAdviceLater.held = hold;
    if (!hold)
        scheduleAdviceLater(false);
}

const ExchangeReply& LastExchange() { return gLastExchange; }

const QueryReply& LastQuery() { return gLastQuery; }

quint64 QueriesMade() { return gQueries; }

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
        if (gAdviceLater.late && gAdviceLater.late->address == query.address)
            gAdviceLater.late.reset();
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
    std::vector<ReplyScanner::Settled> settled;
};

// Waits for the reply to Request without letting window events run: by the plain Modbus rules
// when nothing is owed on the line; frame by frame when the address still owes replies to earlier
// requests, or another address owes one that may still come (asked within the time a line can
// hold a reply back) and would otherwise be counted as this request's bytes, or bytes came before
// the request could have been carried to its slave (they are not its reply).
Heard awaitReply(Exchange& x, ReplyScanner& scanner, const OwedReply& request, bool inStep, bool lineInStep,
                 qint64 earlyUntil)
{
    Heard h;
    h.inStep = inStep;
    h.lineInStep = lineInStep;
    const qint64 start = request.sentMs;
    const int expected = request.replyLength + 4;
    TransmitLight light{x.main, start + kLightOffMs};
    if (h.lineInStep) {
        h.waited = waitForReply(x.line, x.clock, light, expected, request.timeoutMs, start, earlyUntil);
        if (!h.waited.early)
            return h;
        h.lineInStep = false;
        scanner.feedEarly(x.line.readAll(), x.clock.ms());
    }
    const qint64 lastBytes = h.waited.lastBytesMs;
    h.waited = waitInTurn(x.line, x.clock, light, scanner, expected, request.timeoutMs, start, earlyUntil, h.settled);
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
    std::vector<LateReply> lessons;
    lessonsOf(h.settled, lessons, false);
    if (scanner.answered())
        noteAnswer(scanner, request, h.inStep, h.waited.completeMs >= 0 ? h.waited.completeMs : readMs, lessons);
    if (!lessons.empty())
        learnFromLateReplies(lessons);
}

// A request sent and its reply heard (the transaction without its checks and judgement).
struct Exchanged {
    StatusCode status = stsOK;  // stsOK, or the port's failure
    OwedReply request;
    std::optional<ReplyScanner> scanner;
    Heard heard;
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
    // A reply cannot begin before the request was carried: until then what comes is not its reply
    // (on a line that carries the bytes before write() returns, what already waits after it).
    const qint64 carryUs = x.line.carryUs(frame.size());
    const qint64 writtenMs = carryUs > 0 ? x.clock.ms() : 0;
    if (!x.line.write(frame)) {
        e.status = x.portFailure();
        return e;
    }
    gLastExchange.sent = true;
    const qint64 start = x.clock.ms();
    gOwed.expire(start);
    const bool inStep = replyLength <= 0 || !gOwed.owes(address);
    const bool lineInStep =
        inStep && (replyLength <= 0 || !gOwed.anyOwed() || !gOwed.othersOweSince(address, start - OwedReplies::DroppedForgetMs));
    OwedReply sent{frame, replyLength, start, timeoutMs, factor};
    sent.op = gOperation;
    e.request = gOwed.sent(sent);
    e.scanner.emplace(gOwed, e.request);
    e.heard = awaitReply(x, *e.scanner, e.request, inStep, lineInStep, carryUs > 0 ? writtenMs + carryUs / 1000 : start);
    if (e.heard.waited.lineFailed) {
        x.main.LED(0, 1, Colors::ButtonFace);
        e.status = x.portFailure();
    }
    return e;
}
}  // namespace

// The model of the line this rests on (a slave answers in order, a reply names no request, a
// reply not come is still owed) is written out in ModbusReply.h.
StatusCode Transaction(int address, int functionCode, const QByteArray& data, QByteArray& reply, int replyLength,
                       qint32 timeoutMs, double factor)
{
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
    if (e.status != stsOK)
        return e.status;
    ReplyScanner& scanner = *e.scanner;
    // The reply's own time, also when more was read after it.
    const WaitResult& waited = e.heard.waited;
    gQuery.glLastReplyMs =
        static_cast<qint32>((waited.completeMs >= 0 ? waited.completeMs : x.clock.ms()) - e.request.sentMs);
    x.main.LED(0, 1, Colors::ButtonFace);
    if (x.line.bytesAvailable() > 0 || !scanner.all().isEmpty())
        x.main.LED(1, 2, kLightReceive);
    takeInWhatCame(x, scanner, e.request, e.heard, entry);

    QByteArray judged;
    const ReplyVerdict verdict = judge(scanner, e.request, data, e.heard.lineInStep, judged);
    if (verdict.dataToCaller)
        reply = judged.mid(2, judged.size() - 4);
    noteExchangeReply(scanner, e.request, verdict, judged);
    if (verdict.timeout)
        x.stats.Timeouts += 1;
    if (verdict.crcError)
        x.stats.CrcErrors += 1;
    if (!verdict.errorText.isEmpty())
        return x.fail(verdict.status, verdict.errorText);
    return verdict.status;
}

}  // namespace Modbus
