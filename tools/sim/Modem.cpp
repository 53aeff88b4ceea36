/*
 * Stands between the master and the bus as a dial-up modem: bytes are command text until a call
 * connects, and from then on request frames for the bus. Whatever goes back (echo, result lines,
 * rings, bus replies) waits in one queue with the time it is due, and take() hands out what has
 * come due. The caller supplies the time in microseconds and calls flush() to close a frame still
 * pending. The methods called from outside lock the mutex; queue, commandLine and answerDial count
 * on its being held.
 */
#include "Modem.h"

#include <algorithm>

namespace sim {

namespace {
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

QByteArray resultLine(const QString& text) { return kCrLf + text.toLatin1() + kCrLf; }
}  // namespace

Modem::Modem(Bus& bus) : Modem(bus, Script()) {}

Modem::Modem(Bus& bus, Script script) : bus_(bus), script_(std::move(script)) {}

// A call already dialled keeps the answer queued for it; the new script serves the next dial.
void Modem::setScript(const Script& script)
{
    std::lock_guard lock(mutex_);
    script_ = script;
}

Modem::Script Modem::script() const
{
    std::lock_guard lock(mutex_);
    return script_;
}

void Modem::queue(qint64 atUs, const QByteArray& bytes, bool call)
{
    // Kept in time order; equal times keep the order they were queued in. The bus's replies keep
    // the order of their requests: one held back holds those behind it.
    if (!call)
        for (const Due& d : due_)
            if (!d.call)
                atUs = std::max(atUs, d.atUs);
    // Stepping back only past later entries puts equal times one behind the other. With a reply
    // held until 500000 us, one due at 10000 is lifted to 500000 and lands behind it.
    auto it = due_.end();
    while (it != due_.begin() && std::prev(it)->atUs > atUs)
        --it;
    due_.insert(it, Due{atUs, bytes, call});
}

void Modem::receive(const QByteArray& bytes, qint64 nowUs)
{
    std::lock_guard lock(mutex_);
    seen(nowUs);
    // Decided once for the whole block of bytes. An unfinished frame stays in the framer for later
    // bytes or flush().
    if (online(nowUs)) {
        framer_.feed(bytes);
        for (const QByteArray& frame : framer_.take())
            for (const ReplyPart& part : bus_.handle(frame, nowUs / 1000))
                queue(nowUs + part.delayUs, part.bytes, false);
        return;
    }
    for (const char c : bytes) {
        if (dialling(nowUs)) {
            // Any character ends a call attempt that has not been answered yet.
            std::erase_if(due_, [nowUs](const Due& d) { return d.call && d.atUs > nowUs; });
            // The character only ends the call: it is neither echoed nor kept, and even a line
            // feed counts. Rings already due stay in the queue.
            dialUs_ = dialEndUs_ = connectAtUs_ = -1;
            queue(nowUs, resultLine(QStringLiteral("NO CARRIER")), false);
            continue;
        }
        if (c == '\n')
            continue;
        // Queued before the command is carried out at the same time, so the echo comes ahead of
        // its answer.
        queue(nowUs, QByteArray(1, c), false);  // the echo
        if (c != '\r') {
            line_.append(c);
            continue;
        }
        const QString line = QString::fromLatin1(line_).trimmed();
        line_.clear();
        if (!line.isEmpty())
            commandLine(line, nowUs);
    }
}

void Modem::commandLine(const QString& line, qint64 nowUs)
{
    // Recorded as typed, refused lines included.
    commands_ << line;
    const QString upper = line.toUpper();
    if (!upper.startsWith(QLatin1String("AT"))) {
        queue(nowUs, resultLine(QStringLiteral("ERROR")), false);
        return;
    }
    // The number is not looked at: the script decides the answer. ATI3 must match whole, and other
    // AT commands just get OK.
    if (upper.startsWith(QLatin1String("ATD"))) {
        answerDial(nowUs);
        return;
    }
    if (upper == QLatin1String("ATI3")) {
        queue(nowUs, resultLine(script_.identification) + resultLine(QStringLiteral("OK")), false);
        return;
    }
    queue(nowUs, resultLine(QStringLiteral("OK")), false);
}

void Modem::answerDial(qint64 dialUs)
{
    dialUs_ = dialUs;
    dialEndUs_ = connectAtUs_ = -1;
    const qint64 answerUs = dialUs + qint64(script_.answerDelayMs) * 1000;
    for (int i = 1; i <= script_.rings; ++i) {
        // The first ring comes 2 s after the dial. With 3 rings and an answer after 3.5 s, those
        // at 2 and 3 s are kept and the one at 4 s is dropped.
        const qint64 at = dialUs + qint64(i + 1) * 1000000;
        if (at < answerUs || script_.answer == Answer::Silence)
            queue(at, resultLine(QStringLiteral("RING")), true);
    }
    QString text;
    switch (script_.answer) {
    case Answer::Connect: text = QStringLiteral("CONNECT ") + script_.connectSpeed; break;
    case Answer::ConnectLower: text = QStringLiteral("connect ") + script_.connectSpeed; break;
    case Answer::Busy: text = QStringLiteral("BUSY"); break;
    case Answer::NoCarrier: text = QStringLiteral("NO CARRIER"); break;
    case Answer::Error: text = QStringLiteral("ERROR"); break;
    case Answer::Silence: return;  // the call stays unanswered until a character ends it
    }
    QByteArray bytes = resultLine(text);
    for (const QString& extra : script_.extraLines)
        bytes += resultLine(extra);
    qint64 endUs = answerUs;
    if (script_.splitMs > 0) {
        // Cut inside the answer's word, so neither piece holds a whole line.
        const qsizetype cut = 2 + text.size() / 2;
        // For BUSY the cut is 4: CR LF and "BU" go first, "SY" and CR LF later.
        queue(answerUs, bytes.left(cut), true);
        endUs = answerUs + qint64(script_.splitMs) * 1000;
        queue(endUs, bytes.mid(cut), true);
    } else {
        queue(answerUs, bytes, true);
    }
    // Counts from the last piece, so a split CONNECT does not start the connection before its end
    // is due.
    dialEndUs_ = endUs;
    if (script_.answer == Answer::Connect || script_.answer == Answer::ConnectLower)
        connectAtUs_ = endUs;
}

void Modem::flush(qint64 nowUs)
{
    std::lock_guard lock(mutex_);
    seen(nowUs);
    if (!online(nowUs) || !framer_.pending())
        return;
    const QByteArray frame = framer_.flush();
    for (const ReplyPart& part : bus_.handle(frame, nowUs / 1000))
        queue(nowUs + part.delayUs, part.bytes, false);
}

QByteArray Modem::take(qint64 nowUs)
{
    std::lock_guard lock(mutex_);
    seen(nowUs);
    QByteArray out;
    while (!due_.empty() && due_.front().atUs <= nowUs) {
        out += due_.front().bytes;
        due_.pop_front();
    }
    return out;
}

qint64 Modem::nextDueUs() const
{
    std::lock_guard lock(mutex_);
    return due_.empty() ? -1 : due_.front().atUs;
}

bool Modem::connected() const
{
    std::lock_guard lock(mutex_);
    return online(lastUs_);
}

QStringList Modem::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

// Drops the call, the half-typed line, the queued output and any half frame, but keeps the script
// and the recorded commands.
void Modem::reset()
{
    std::lock_guard lock(mutex_);
    line_.clear();
    dialUs_ = dialEndUs_ = connectAtUs_ = -1;
    due_.clear();
    framer_ = RequestFramer();
}

std::optional<Modem::Script> ParseModemScript(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2)
        return std::nullopt;
    Modem::Script script;
    const QString answer = parts[0].trimmed().toLower();
    if (answer == QLatin1String("connect"))
        script.answer = Modem::Answer::Connect;
    else if (answer == QLatin1String("connect-lower"))
        script.answer = Modem::Answer::ConnectLower;
    else if (answer == QLatin1String("busy"))
        script.answer = Modem::Answer::Busy;
    else if (answer == QLatin1String("no-carrier"))
        script.answer = Modem::Answer::NoCarrier;
    else if (answer == QLatin1String("error"))
        script.answer = Modem::Answer::Error;
    else if (answer == QLatin1String("silent"))
        script.answer = Modem::Answer::Silence;
    else
        return std::nullopt;
    if (parts.size() == 2) {
        bool ok = false;
        const double seconds = parts[1].trimmed().toDouble(&ok);
        if (!ok || seconds < 0 || seconds > 3600)
            return std::nullopt;
        // "1.5" gives 1500 ms; without a second part the script's own default delay stands.
        script.answerDelayMs = static_cast<int>(seconds * 1000);
    }
    return script;
}

}  // namespace sim
