#include "link/Modbus.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/ModbusReply.h"
#include "link/Numeric.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"

namespace Modbus {

std::array<std::uint8_t, 256> gbyCRCHigh{};
std::array<std::uint8_t, 256> gbyCRCLow{};

namespace {
bool gCrcTablesBuilt = false;

constexpr std::uint32_t kLightTransmit = Colors::RGB(255, 192, 128);
constexpr std::uint32_t kLightReceive = Colors::RGB(0, 255, 0);
constexpr int kLightOffMs = 150;

// Replies that may still come late, and whether what came of the last exchange that went wrong
// may still be arriving.
LateReplies gLateReplies;
bool gDrainBeforeNext = false;

// The quiet that ends a drain: longer than the gap between frames at any of the instruments'
// speeds, and than the time a USB adapter holds bytes before it passes them on.
constexpr int kQuietGapMs = 20;
// A drain ends after this long even on a line that never falls quiet.
constexpr int kDrainLimitMs = 500;

// Reads and drops what comes until the line stays quiet for a gap, at most kDrainLimitMs: the
// rest of a reply cut short, a reply that came too late or a frame after the reply, so that none
// of it is taken for the answer to the request that follows.
void drainUntilQuiet(platform::SerialLine& line, platform::Clock& clock)
{
    const qint64 end = clock.ms() + kDrainLimitMs;
    for (;;) {
        line.clearInput();
        const qint64 now = clock.ms();
        if (now >= end || !line.waitForReadyRead(static_cast<int>(qMin<qint64>(kQuietGapMs, end - now))))
            break;
    }
}

struct WaitResult {
    bool lineFailed = false;
    qint64 completeMs = -1;  // when the expected number of bytes had come, -1 if never
};

// The first half of a transaction: waits until Expected bytes have come, or the time-out from
// Start has passed (lengthened once by half when at least 5 bytes came in time), turning the
// transmit light off after 150 ms. With WholeTimeout the wait goes on to the time-out after a
// whole reply has come, so that whatever else comes within it is judged with the reply.
WaitResult waitForReply(platform::SerialLine& line, platform::Clock& clock, hooks::MainWindow& main, int expected,
                        qint32 timeoutMs, qint64 start, bool wholeTimeout)
{
    WaitResult result;
    qint64 deadline = start + timeoutMs;
    const qint64 lightOff = start + kLightOffMs;
    bool lightOffDone = false;
    bool lengthened = false;
    for (;;) {
        const qint64 now = clock.ms();
        if (!lightOffDone && now > lightOff) {
            main.LED(0, 1, Colors::ButtonFace);
            lightOffDone = true;
        }
        const qint64 waiting = line.bytesAvailable();
        if (waiting >= expected) {
            if (result.completeMs < 0)
                result.completeMs = now;
            if (!wholeTimeout)
                break;
        }
        if (now >= deadline) {
            if (result.completeMs >= 0 || waiting < 5 || lengthened)
                break;
            deadline += Numeric::RoundEvenInt(timeoutMs / 2.0);
            lengthened = true;
            continue;
        }
        qint64 until = deadline;
        if (!lightOffDone && lightOff + 1 < until)
            until = lightOff + 1;
        // A wait that ends without bytes and with a failure of the port (an adapter pulled out)
        // ends the transaction: no reply can come any more.
        if (!line.waitForReadyRead(static_cast<int>(qMax<qint64>(1, until - now))) &&
            !line.errorString().isEmpty()) {
            result.lineFailed = true;
            break;
        }
    }
    return result;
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

QByteArray AppendCRC(const QByteArray& frame)
{
    if (!gCrcTablesBuilt)
        BuildCRCTables();
    std::uint8_t high = 0xFF;
    std::uint8_t low = 0xFF;
    for (const char c : frame) {
        const std::uint8_t index = static_cast<std::uint8_t>(c) ^ low;
        low = gbyCRCLow[index] ^ high;
        high = gbyCRCHigh[index];
    }
    QByteArray out = frame;
    out.append(static_cast<char>(low));
    out.append(static_cast<char>(high));
    return out;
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

void ForgetLateReplies()
{
    gLateReplies.clear();
    gDrainBeforeNext = false;
}

StatusCode ModbusTransaction(int address, int functionCode, const QByteArray& data, QByteArray& reply,
                             int replyLength, qint32 timeoutMs)
{
    if (address < 0 || address > 255) {
        // No slot to count in and nothing sensible to send.
        Utils::LogErrorLine(QStringLiteral("Modbus address %1 out of range").arg(address));
        return stsException;
    }

    platform::Clock& clock = platform::clock();
    platform::SerialLine& line = platform::serial();
    hooks::MainWindow& main = hooks::mainWindow();
    ModbusStats& stats = gAddress.gtModbusStats[static_cast<std::size_t>(address)];

    auto fail = [&](StatusCode code, QString errorText) {
        if (errorText.isEmpty())
            errorText = STS::StatusText(code);
        Utils::LogErrorLine(errorText);
        stats.Errors += 1;
        return code;
    };
    // A port that failed (its reason in errorString) is a lost line; a port merely closed, or
    // closed after a loss that was told already, is not.
    auto portFailure = [&] {
        const QString reason = line.errorString();
        if (reason.isEmpty())
            return fail(stsException, line.isOpen() ? QString() : QStringLiteral("The serial port is not open"));
        const StatusCode code = fail(stsException, reason);
        LineLost(reason);
        return code;
    };

    const qint64 entry = clock.ms();
    stats.Packets += 1;

    if (replyLength + 4 > 255 || data.size() + 4 > 255)
        return fail(stsRequestTooLarge, {});

    main.LED(0, 1, kLightTransmit);

    if (!line.isOpen())
        return portFailure();
    if (gDrainBeforeNext) {
        gDrainBeforeNext = false;
        drainUntilQuiet(line, clock);
    }
    line.clearInput();

    QByteArray head;
    head.append(static_cast<char>(address));
    head.append(static_cast<char>(functionCode & 0xFF));
    const QByteArray frame = AppendCRC(head + data);
    gLateReplies.sent(address, frame);
    const bool wholeTimeout = replyLength > 0 && gLateReplies.watch(address, functionCode, replyLength, frame, clock.ms());

    if (gLogging.gbLogToWindow)
        Utils::LogToWindow(Colors::LogDarkGreen,
                           QStringLiteral("  sent %1: ").arg(frame.size()) + HexDump(frame));

    if (!line.write(frame))
        return portFailure();

    // Wait for the reply without letting window events run.
    const int expected = replyLength + 4;
    const qint64 start = clock.ms();
    const WaitResult waited = waitForReply(line, clock, main, expected, timeoutMs, start, wholeTimeout);
    if (waited.lineFailed) {
        main.LED(0, 1, Colors::ButtonFace);
        return portFailure();
    }

    // The reply's own time, also when the line was watched on after it.
    gQuery.glLastReplyMs = static_cast<qint32>((waited.completeMs >= 0 ? waited.completeMs : clock.ms()) - start);
    main.LED(0, 1, Colors::ButtonFace);
    if (line.bytesAvailable() > 0)
        main.LED(1, 2, kLightReceive);

    const QByteArray got = line.readAll();
    if (gLogging.gbLogToWindow && !got.isEmpty())
        Utils::LogToWindow(Colors::LogDarkGreen, QStringLiteral("  got  %1 of %2 in %3 ms:")
                                                     .arg(got.size())
                                                     .arg(expected)
                                                     .arg(clock.ms() - entry) +
                                                     HexDump(got));

    const ReplyVerdict verdict = ClassifyReply(address, functionCode, replyLength, timeoutMs, got);
    if (verdict.dataToCaller)
        reply = got.mid(2, got.size() - 4);
    if (verdict.timeout)
        stats.Timeouts += 1;
    if (verdict.crcError)
        stats.CrcErrors += 1;
    // Without one whole reply the reply may still come, later (more bytes than a reply held it,
    // and an exception reply is a whole reply); and what did come may still be coming.
    if (replyLength > 0 && verdict.status != stsOK && verdict.status != stsErrorResponse) {
        if (verdict.status == stsTooManyBytes)
            gLateReplies.seen(address, functionCode, replyLength, got);
        else
            gLateReplies.unanswered(address, functionCode, replyLength, frame, clock.ms());
        if (!got.isEmpty())
            gDrainBeforeNext = true;
    }
    if (!verdict.errorText.isEmpty())
        return fail(verdict.status, verdict.errorText);
    return verdict.status;
}

}  // namespace Modbus
