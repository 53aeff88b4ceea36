#pragma once

#include "VirtualClock.h"

#include "platform/SerialLine.h"

#include <QByteArray>
#include <QStringList>

#include <deque>

namespace sim {

// A radio modem on the computer's serial port, in its AT command mode, on the virtual clock.
// Two blanks wake it; "+++" puts it into command mode ("OK"); then, line by line ended by CR:
// "ATHP n" sets the channel ("OK"), "ATHP" answers the channel, "ATWR" stores the setting
// ("OK"). Outside command mode it stays silent. Faults on demand: a confirmation in other letters,
// a set command that is ignored, a channel reported as some other number, or no answer at all.
class RadioModuleLine : public platform::SerialLine {
public:
    explicit RadioModuleLine(VirtualClock& clock);

    int channel = 3;
    // The stored channel (what ATWR saved).
    int storedChannel = 3;
    // The answer to ATWR.
    QByteArray confirmation = "OK";
    // ATHP n is acknowledged but leaves the channel as it was.
    bool ignoreSet = false;
    // ATHP answers this number instead of the channel (-1: the channel).
    int reportedChannel = -1;
    // Answers nothing at all.
    bool silent = false;
    // From a command's end to its answer.
    int answerDelayMs = 100;
    // The open fails with this text when set.
    QString openError;

    bool open(const QString& device, const platform::SerialSettings& settings,
              platform::Handshake handshake) override;
    void close() override;
    bool isOpen() const override { return open_; }
    QString device() const override { return device_; }
    QString errorString() const override { return error_; }
    bool write(const QByteArray& bytes) override;
    qint64 bytesAvailable() override;
    QByteArray readAll() override;
    bool waitForReadyRead(int ms) override;

    // Everything the computer wrote, in order.
    const QByteArray& written() const { return written_; }
    // The command lines received in command mode (without CR LF).
    QStringList commands;
    int opens = 0;
    int closes = 0;

private:
    void answer(const QByteArray& text);
    void deliver();

    VirtualClock& clock_;
    bool open_ = false;
    bool commandMode_ = false;
    QString device_;
    QString error_;
    QByteArray line_;
    QByteArray rx_;
    QByteArray written_;
    struct Due {
        qint64 atUs;
        QByteArray bytes;
    };
    std::deque<Due> due_;
};

}  // namespace sim
