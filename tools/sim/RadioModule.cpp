#include "RadioModule.h"

namespace sim {

RadioModuleLine::RadioModuleLine(VirtualClock& clock) : clock_(clock) {}

bool RadioModuleLine::open(const QString& device, const platform::SerialSettings&, platform::Handshake)
{
    if (!openError.isEmpty()) {
        error_ = openError;
        return false;
    }
    device_ = device;
    open_ = true;
    commandMode_ = false;
    error_.clear();
    ++opens;
    return true;
}

void RadioModuleLine::close()
{
    if (open_)
        ++closes;
    open_ = false;
    rx_.clear();
    due_.clear();
    line_.clear();
}

void RadioModuleLine::answer(const QByteArray& text)
{
    if (!silent)
        due_.push_back({clock_.us() + qint64(answerDelayMs) * 1000, text + "\r\n"});
}

bool RadioModuleLine::write(const QByteArray& bytes)
{
    if (!open_)
        return false;
    written_ += bytes;
    if (!commandMode_) {
        line_ += bytes;
        if (line_.contains("+++")) {
            commandMode_ = true;
            line_.clear();
            answer("OK");
        }
        return true;
    }
    // The escape works in command mode too: whatever was typed on the line is dropped.
    if ((line_ + bytes).contains("+++")) {
        line_.clear();
        answer("OK");
        return true;
    }
    for (const char c : bytes) {
        if (c == '\n')
            continue;
        if (c != '\r') {
            line_ += c;
            continue;
        }
        const QByteArray command = line_.trimmed();
        line_.clear();
        commands << QString::fromLatin1(command);
        const QByteArray upper = command.toUpper();
        if (upper == "ATHP") {
            answer(QByteArray::number(reportedChannel >= 0 ? reportedChannel : channel));
        } else if (upper.startsWith("ATHP")) {
            bool ok = false;
            const int n = upper.mid(4).trimmed().toInt(&ok);
            if (ok && n >= 0 && n <= 6) {
                if (!ignoreSet)
                    channel = n;
                answer("OK");
            } else {
                answer("ERROR");
            }
        } else if (upper == "ATWR") {
            storedChannel = channel;
            answer(confirmation);
        } else {
            answer("ERROR");
        }
    }
    return true;
}

void RadioModuleLine::deliver()
{
    while (!due_.empty() && due_.front().atUs <= clock_.us()) {
        rx_ += due_.front().bytes;
        due_.pop_front();
    }
}

qint64 RadioModuleLine::bytesAvailable()
{
    deliver();
    return rx_.size();
}

QByteArray RadioModuleLine::readAll()
{
    deliver();
    QByteArray out = rx_;
    rx_.clear();
    return out;
}

bool RadioModuleLine::waitForReadyRead(int ms)
{
    if (!open_)
        return false;
    deliver();
    const qint64 limit = clock_.us() + qint64(std::max(ms, 0)) * 1000;
    if (!due_.empty() && due_.front().atUs <= limit) {
        clock_.advanceUs(due_.front().atUs - clock_.us());
        deliver();
        return true;
    }
    clock_.advanceUs(limit - clock_.us());
    return false;
}

}  // namespace sim
