/*
 * Imitates a modem that takes AT commands on a virtual serial line. Written bytes go straight to
 * receive(), which gathers them in line_, first to spot the escape and then to cut commands at
 * each CR; replies are scheduled on the virtual clock. Opening the line resets command mode, and
 * nothing else here leaves it.
 */
#include "RadioModule.h"

namespace sim {

RadioModuleLine::RadioModuleLine(VirtualClock& clock) : VirtualLine(clock) {}

bool RadioModuleLine::open(const QString& device, const platform::SerialSettings& settings,
                           platform::Handshake handshake)
{
    if (!VirtualLine::open(device, settings, handshake))
        return false;
    commandMode_ = false;
    ++opens;
    return true;
}

void RadioModuleLine::close()
{
    // Closing a line that is not open is not counted.
    if (isOpen())
        ++closes;
    VirtualLine::close();
    line_.clear();
}

void RadioModuleLine::answer(const QByteArray& text)
{
    if (!silent)
        arrive(clock_.us() + qint64(answerDelayMs) * 1000, text + "\r\n");
}

bool RadioModuleLine::write(const QByteArray& bytes)
{
    if (!isOpen())
        return false;
    written_ += bytes;
    receive(bytes);
    return true;
}

void RadioModuleLine::receive(const QByteArray& bytes)
{
    if (!commandMode_) {
        // Bytes pile up across writes, so an escape sent as "+" and then "++" is still found.
        // Anything after it in the same write is dropped with the rest.
        line_ += bytes;
        if (line_.contains("+++")) {
            commandMode_ = true;
            line_.clear();
            answer("OK");
        }
        return;
    }
    // The escape works in command mode too: whatever was typed on the line is dropped.
    if ((line_ + bytes).contains("+++")) {
        line_.clear();
        answer("OK");
        return;
    }
    for (const char c : bytes) {
        // LF is skipped, so CR LF ends one command and not two.
        if (c == '\n')
            continue;
        if (c != '\r') {
            line_ += c;
            continue;
        }
        const QByteArray command = line_.trimmed();
        line_.clear();
        // Logged as typed; only the comparison ignores case. A bare CR logs an empty command and
        // gets "ERROR".
        commands << QString::fromLatin1(command);
        const QByteArray upper = command.toUpper();
        if (upper == "ATHP") {
            answer(QByteArray::number(reportedChannel >= 0 ? reportedChannel : channel));
        } else if (upper.startsWith("ATHP")) {
            bool ok = false;
            // Both "ATHP5" and "ATHP 5" give 5; "ATHP 7" and "ATHP x" get "ERROR" and leave the
            // channel alone.
            const int n = upper.mid(4).trimmed().toInt(&ok);
            if (ok && n >= 0 && n <= 6) {
                if (!ignoreSet)
                    channel = n;
                answer("OK");
            } else {
                answer("ERROR");
            }
        } else if (upper == "ATWR") {
            // Stores the channel in force, which under ignoreSet is still the old one.
            storedChannel = channel;
            answer(confirmation);
        } else {
            answer("ERROR");
        }
    }
}

}  // namespace sim
