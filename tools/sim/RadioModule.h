#pragma once

#include "VirtualLine.h"

#include <QByteArray>
#include <QStringList>

namespace sim {

// A radio modem on the computer's serial port, in its AT command mode, on the virtual clock.
// Two blanks wake it; "+++" puts it into command mode ("OK"); then, line by line ended by CR:
// "ATHP n" sets the channel ("OK"), "ATHP" answers the channel, "ATWR" stores the setting
// ("OK"). Outside command mode it stays silent. Faults on demand: a confirmation in other letters,
// a set command that is ignored, a channel reported as some other number, or no answer at all.
// The computer's bytes take no time on the wire here; only the answers keep time.
class RadioModuleLine : public VirtualLine {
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

    bool open(const QString& device, const platform::SerialSettings& settings,
              platform::Handshake handshake) override;
    void close() override;
    bool write(const QByteArray& bytes) override;

    // The command lines received in command mode (without CR LF).
    QStringList commands;
    int opens = 0;
    int closes = 0;

private:
    void receive(const QByteArray& bytes) override;
    void answer(const QByteArray& text);

    bool commandMode_ = false;
    QByteArray line_;
};

}  // namespace sim
