// Register reads and writes in frame-sized chunks, and the two-register formats.

#include "link/Modbus.h"

#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Numeric.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"

#include <cmath>
#include <exception>
#include <limits>

namespace Modbus {

namespace {
// Both chunk sizes must stay even. readBytes moves on by chunk / 2 registers, so an odd size would
// split a register between two chunks and put the bytes after it out of step.
constexpr int kReadChunkBytes = 192;          // 96 registers
constexpr int kRepeaterReadChunkBytes = 48;   // 24 registers
constexpr int kMaxWriteValues = 202;
constexpr int kWriteFrameOverhead = 9;        // address, function, start, count, byte count, CRC
constexpr int kMaxRegistersPerWrite = 123;    // 9 + 2 x 123 = 255 bytes

// High byte first, low 16 bits only: 500 goes out as 01 F4, and -2 as FF FE.
void appendWord(QByteArray& bytes, qint64 word)
{
    bytes.append(static_cast<char>((word >> 8) & 0xFF));
    bytes.append(static_cast<char>(word & 0xFF));
}

// Builds only the data part of the request; address, function and CRC join it further down.
// Payload must already hold 2 x registers bytes, since nothing here checks it against the count.
QByteArray writeRequest(qint32 startRegister, int registers, const QByteArray& payload)
{
    QByteArray request;
    appendWord(request, startRegister);
    appendWord(request, registers);
    request.append(static_cast<char>((2 * registers) & 0xFF));
    request.append(payload);
    return request;
}

// The sign is tested before the casts, which would turn a negative index into a huge one. With 4
// words, index 2 and width 2 pass; index 3 fails because 3 + 2 > 4.
bool validIndex(const RegisterWords& words, int index, int width)
{
    return index >= 0 && static_cast<std::size_t>(index) + static_cast<std::size_t>(width) <= words.size();
}

// Only ever grows the array, filling with zeros. The index must not be negative: -1 with width 2
// would wrap round to a needed size of 1, so the callers turn negative ones away first.
void ensureSize(RegisterWords& words, int index, int width)
{
    const std::size_t needed = static_cast<std::size_t>(index) + static_cast<std::size_t>(width);
    if (words.size() < needed)
        words.resize(needed, 0);
}

// The message of a failed block write.
void showWriteError(const QString& description, StatusCode status)
{
    STS::ShowStatusError(QStringLiteral("Error writing ") + description + QStringLiteral(" to sensor!"), status);
}

// Asks for one chunk after another and joins the replies. 200 bytes without a repeater become 96
// registers at the start and 4 more at start + 96. The first failure ends the read, with the
// chunks already received left in data; a byte count of 0 or less sends nothing and succeeds.
StatusCode readBytes(int address, qint32 startRegister, int byteCount, QByteArray& data, const QString& description)
{
    data.clear();
    QByteArray reply;
    while (byteCount > 0) {
        const int chunk = qMin(byteCount, gComm.gbRepeater ? kRepeaterReadChunkBytes : kReadChunkBytes);
        // Registers come whole, so an odd count is rounded up: 5 bytes ask for 3 registers.
        const int registers = (chunk + 1) / 2;
        QByteArray request;
        appendWord(request, startRegister);
        appendWord(request, registers);
        // The expected reply is the byte count plus the registers. A full chunk expects 193 bytes,
        // and as that is over 100, query stretches the time-out to (193 + 4) / 100 of its usual
        // length; the repeater's 49 bytes do not reach that limit.
        const StatusCode status =
            QueryR(address, FC::ReadHoldingRegisters, request, reply, 2 * registers + 1, 100, gComm.giRetries, description, false);
        if (status != stsOK)
            return status;
        // The bytes after the byte count; an odd last chunk drops the low byte of its last register.
        data.append(reply.mid(1, chunk));
        byteCount -= chunk;
        // Only the last chunk can be odd, and the loop ends after it, so the half register lost in
        // this division does no harm.
        startRegister += chunk / 2;
    }
    return stsOK;
}

// The register value of a number as the instruments' writes take it: rounded to an integer
// (halves to even) that must fit 32 bits; its low 16 bits are sent.
bool registerValue(double value, qint64& out)
{
    // Must come before the range test: NaN compares false with both limits and would slip through
    // to the integer cast.
    if (!std::isfinite(value))
        return false;
    // Rounded before the limits are compared, so what is tested is the number that will be sent;
    // 2.5 gives 2 and 3.5 gives 4.
    const double rounded = Numeric::RoundEven(value);
    if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max())
        return false;
    // The full value is kept here and appendWord cuts it: 70000 is accepted and goes out as 4464,
    // -1 as FFFF.
    out = static_cast<qint64>(rounded);
    return true;
}

// Uses up its arguments as it goes. After a failure, data begins with the frame that failed and
// byteCount is what was still to be written; the frames before it have been acknowledged and are
// not undone.
StatusCode writeBlock(const WritePermit& permit, qint32 startRegister, QByteArray& data, int& byteCount,
                      const QString& description)
{
    // Registers take byte pairs, so 5 bytes become 6. The added byte is a blank only if data ends
    // there; a longer array supplies its own sixth byte.
    if (byteCount % 2 != 0)
        byteCount += 1;
    if (data.size() < byteCount)
        data.append(QByteArray(byteCount - data.size(), ' '));

    // Never more than the frame size allows, and never more than one frame can carry.
    const int perFrame = qBound(1, (gComm.giMaxPacket - kWriteFrameOverhead) / 2, kMaxRegistersPerWrite);
    const QString name = QStringLiteral("Write ") + description;
    QByteArray reply;
    for (;;) {
        // With a packet limit of 64, perFrame is (64 - 9) / 2 = 27, so 60 bytes go out as 27
        // registers and then 3.
        const int registers = qMax(0, qMin(byteCount / 2, perFrame));
        const QByteArray request = writeRequest(startRegister, registers, data.left(2 * registers));
        // Each frame is a QueryR of its own, so the permit is asked again for each one.
        const StatusCode status = QueryR(permit, FC::WriteMultipleRegisters, request, reply, 4, 200, gComm.giRetries, name, false);
        if (status != stsOK)
            return status;
        byteCount -= 2 * registers;
        if (byteCount <= 0)
            return stsOK;
        startRegister += registers;
        data.remove(0, 2 * registers);
    }
}
// The register words of Values, appended to Payload; false when a value fits no register.
bool registerWords(const std::vector<double>& values, QByteArray& payload)
{
    for (const double v : values) {
        qint64 word = 0;
        // Payload may already hold the words before the bad value. Both callers give up on false
        // without sending any of it.
        if (!registerValue(v, word))
            return false;
        appendWord(payload, word);
    }
    return true;
}

}  // namespace

StatusCode ReadBytes(int address, qint32 startRegister, int byteCount, QByteArray& data, const QString& description)
{
    try {
        return readBytes(address, startRegister, byteCount, data, description);
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode ReadRegisters(int address, qint32 startRegister, int count, RegisterWords& words,
                         const QString& description)
{
    // The caller sizes the array; one too small is refused before anything is sent.
    if (count > 0 && words.size() < static_cast<std::size_t>(count))
        return stsException;
    try {
        QByteArray data;
        const StatusCode status = readBytes(address, startRegister, 2 * count, data, description);
        // Words changes only when every chunk has arrived; after a failure the caller still has
        // its old values. Entries beyond count are left alone.
        if (status == stsOK)
            BytesToWords(data, words);
        return status;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode WriteRegisters(const WritePermit& permit, qint32 startRegister, const QString& description,
                          const std::vector<double>& values)
{
    if (values.size() > static_cast<std::size_t>(kMaxWriteValues))
        return stsException;
    try {
        QByteArray payload;
        // All values are converted before the request is made, so one that does not fit means
        // nothing is written.
        if (!registerWords(values, payload))
            return stsException;
        const int count = static_cast<int>(values.size());
        QByteArray reply;
        return QueryR(permit, FC::WriteMultipleRegisters, writeRequest(startRegister, count, payload), reply, 4, 200, gComm.giRetries,
                      QStringLiteral("Write ") + description, false);
    } catch (const std::exception&) {
        return stsException;
    }
}

namespace {
const char* commandStateName(CommandState state)
{
    switch (state) {
    case CommandState::Taken: return "it shows the command taken";
    case CommandState::NotTaken: return "it shows the command not taken";
    case CommandState::Unknown: break;
    }
    return "what it shows cannot tell whether it took the command: not sent again";
}
}  // namespace

// A command sent twice could act twice, so a try without an answer is not simply repeated. The
// tries are made here one at a time, and after a lost echo readBack decides: taken ends in
// success, not taken allows another try, unknown stops.
StatusCode WriteCommand(const WritePermit& permit, qint32 startRegister, const QString& description,
                        const std::vector<double>& values, const std::function<CommandState()>& readBack)
{
    if (values.size() > static_cast<std::size_t>(kMaxWriteValues))
        return stsException;
    try {
        QByteArray payload;
        if (!registerWords(values, payload))
            return stsException;
        // The words before the command's own frame only fill registers: plain writes.
        const int perFrame = qBound(1, (gComm.giMaxPacket - kWriteFrameOverhead) / 2, kMaxRegistersPerWrite);
        const int count = static_cast<int>(values.size());
        // Index of the first value in the final frame. The count - 1 keeps that frame from being
        // empty: with 123 per frame, 124 values give 123, and 246 also give 123, leaving a full
        // last frame.
        const int last = count > 0 ? ((count - 1) / perFrame) * perFrame : 0;
        if (last > 0) {
            // A copy, because writeBlock consumes what it is given and payload is still needed for
            // the last frame.
            QByteArray head = payload.left(2 * last);
            int headBytes = 2 * last;
            if (const StatusCode rc = writeBlock(permit, startRegister, head, headBytes, description); rc != stsOK)
                return rc;
        }
        const QByteArray request = writeRequest(startRegister + last, count - last, payload.mid(2 * last));
        const QString name = QStringLiteral("Write ") + description;
        const int losses = LineLosses();
        StatusCode rc = stsOK;
        for (int tries = gComm.giRetries + 1; tries > 0; --tries) {
            // A permit that refuses returns without a query, and then LastQuery still describes an
            // older one. Comparing serials tells the two apart.
            const quint64 before = QueriesMade();
            QByteArray reply;
            // No retries inside QueryR: it would resend without looking at the instrument first.
            rc = QueryR(permit, FC::WriteMultipleRegisters, request, reply, 4, 200, 0, name, false);
            // The permit may have asked who answers first: the last query must be this write's.
            QueryReply sent = LastQuery();
            if (rc == stsOK || rc == stsNotConfirmed || sent.serial <= before ||
                sent.function != FC::WriteMultipleRegisters)
                return rc;
            // Nothing went out, or nothing can be read now.
            if (sent.triesSent == 0 || rc == stsUserAbort || OperationCancelled() || LineLosses() != losses)
                return rc;
            // Refused (an exception reply only this try can have sent): not taken, nothing to read.
            if (sent.refusal)
                continue;
            // The reads made by readBack become the last query themselves, which is why sent was
            // copied beforehand. Without a readBack the state is unknown and the command goes out
            // once at most.
            const CommandState state = readBack ? readBack() : CommandState::Unknown;
            Utils::LogErrorLine(QStringLiteral("  %1: its own echo did not come; %2")
                                    .arg(description, QLatin1String(commandStateName(state))));
            if (state == CommandState::Taken)
                return stsOK;
            // The command's own outcome is the last query's, not the reads' that looked.
            sent.commandMayBeTaken = state == CommandState::Unknown;
            sent.commandNotTaken = state == CommandState::NotTaken;
            NoteQuery(sent);
            if (state == CommandState::Unknown || LineLosses() != losses)
                return rc;
        }
        // Reached when the tries ran out, each of them refused or shown as not taken; the status
        // is that of the last one.
        return rc;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode WriteRegistersOp(const WritePermit& permit, qint32 startRegister, const QString& description,
                            const std::vector<double>& values)
{
    platform::Desktop& desktop = platform::desktop();
    const platform::Pointer pointer = desktop.pointer();
    desktop.setPointer(platform::Pointer::Hourglass);
    BeginModbusOp(description);
    const StatusCode status = WriteRegisters(permit, startRegister, description, values);
    // The operation is closed and the pointer put back before the error appears, so the message is
    // not shown under an hourglass.
    EndModbusOp();
    desktop.setPointer(pointer);
    if (status != stsOK)
        STS::ShowStatusError(description, status);
    return status;
}

StatusCode WriteBlock(const WritePermit& permit, qint32 startRegister, QByteArray& data, int& byteCount,
                      const QString& description, bool silent)
{
    StatusCode status = stsException;
    try {
        status = writeBlock(permit, startRegister, data, byteCount, description);
    } catch (const std::exception&) {
        status = stsException;
    }
    if (status != stsOK && !silent)
        showWriteError(description, status);
    return status;
}

StatusCode WriteWords(const WritePermit& permit, qint32 startRegister, qint32 count, const RegisterWords& words,
                      const QString& description, bool silent)
{
    // A count beyond the array would send blanks for the missing words: refused instead.
    if (count > 0 && words.size() < static_cast<std::size_t>(count)) {
        if (!silent)
            showWriteError(description, stsException);
        return stsException;
    }
    // WordsToBytes masks the array it reads, so it gets a copy and the caller's words stay as they
    // were.
    RegisterWords copy = words;
    QByteArray data = WordsToBytes(qMax(count, 0), copy);
    int byteCount = 2 * qMax(count, 0);
    return WriteBlock(permit, startRegister, data, byteCount, description, silent);
}

void BytesToWords(const QByteArray& data, RegisterWords& words)
{
    const std::size_t pairs = static_cast<std::size_t>(data.size() / 2);
    const std::size_t n = qMin(pairs, words.size());
    // The casts keep bytes of 0x80 and above from counting as negative. 01 F4 gives 500. An odd
    // last byte is ignored, and words is never resized.
    for (std::size_t k = 0; k < n; ++k)
        words[k] = static_cast<std::uint8_t>(data.at(2 * k)) * 256 + static_cast<std::uint8_t>(data.at(2 * k + 1));
}

QByteArray WordsToBytes(int count, RegisterWords& words)
{
    if (count <= 0 || words.size() < static_cast<std::size_t>(count))
        return {};
    QByteArray bytes;
    bytes.reserve(2 * count);
    for (int i = 0; i < count; ++i) {
        qint32& w = words[static_cast<std::size_t>(i)];
        // Changes the caller's array too: a -1 is 65535 there afterwards.
        w &= 0xFFFF;
        appendWord(bytes, w);
    }
    return bytes;
}

// Low word first, and the high word carries the sign: 1 followed by FFFF gives -65536 + 1 =
// -65535. An index without two words gives 0, which looks the same as a stored 0.
qint32 RegistersToLong(const RegisterWords& words, int index)
{
    if (!validIndex(words, index, 2))
        return 0;
    const qint64 low = words[static_cast<std::size_t>(index)] & 0xFFFF;
    const qint64 high = static_cast<qint16>(words[static_cast<std::size_t>(index) + 1] & 0xFFFF);
    return static_cast<qint32>(high * 65536 + low);
}

// The reverse of RegistersToLong for values that fit 32 bits; higher bits are dropped. A short
// array is extended, and a negative index changes nothing.
void LongToRegisters(RegisterWords& words, int index, qint64 value)
{
    if (index < 0)
        return;
    ensureSize(words, index, 2);
    // Arithmetic shifts: the high word is floor(value / 65536), both taken modulo 65536.
    words[static_cast<std::size_t>(index)] = static_cast<qint32>(value & 0xFFFF);
    words[static_cast<std::size_t>(index) + 1] = static_cast<qint32>((value >> 16) & 0xFFFF);
}

void DateToRegisters(RegisterWords& words, int index, double value)
{
    if (index < 0)
        return;
    ensureSize(words, index, 2);
    std::size_t i = static_cast<std::size_t>(index);
    // Cleared first, so a rejected date leaves two zeros, which RegistersToDate reads back as 0.
    words[i] = 0;
    words[i + 1] = 0;
    // The empty date for anything the two words cannot hold: before 2000 or after 2063 (the
    // year field has 6 bits).
    const auto parts = DateTime::ToParts(value);
    if (!parts || parts->year < 2000 || parts->year > 2063)
        return;
    const DateTime::Parts& p = *parts;
    // The hour needs 5 bits but only 4 are left in this word, so its top bit becomes bit 0 of the
    // next. 15 March 2024 18:30:45 gives 45 + 1920 + 8192 = 10157, then 1 + 30 + 192 + 24576 =
    // 24799.
    words[i] = p.second + 64 * p.minute + 4096 * (p.hour % 16);
    words[i + 1] = p.hour / 16 + 2 * p.day + 64 * p.month + 1024 * (p.year - 2000);
}

double RegistersToDate(const RegisterWords& words, int index)
{
    if (!validIndex(words, index, 2))
        return 0;
    const int first = words[static_cast<std::size_t>(index)] & 0xFFFF;
    const int second = words[static_cast<std::size_t>(index) + 1] & 0xFFFF;
    // Two zeros are the empty date; decoded as fields they would be day 0 of month 0.
    if (first == 0 && second == 0)
        return 0;
    const int day = (second >> 1) & 0x1F;
    const int month = (second >> 6) & 0x0F;
    const int year = 2000 + ((second >> 10) & 0x3F);
    const int hour = ((first >> 12) & 0x0F) + 16 * (second & 1);
    const int minute = (first >> 6) & 0x3F;
    const int sec = first & 0x3F;
    // The fields are passed on without a range check, and their bits can hold more than a date
    // allows, such as month 15 or second 63.
    return DateTime::FromParts(year, month, day, hour, minute, sec);
}

}  // namespace Modbus
