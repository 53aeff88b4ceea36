#pragma once

#include "Modem.h"
#include "VirtualLine.h"

namespace sim {

// The serial line wired in process to a modem (and, once it is connected, through it to its
// bus), on the virtual clock: a 45-second wait for an answer costs no real time.
class ModemLine : public VirtualLine {
public:
    ModemLine(Modem& modem, VirtualClock& clock);

    // Closing drops the port's lines: the modem hangs up.
    void close() override;

private:
    void receive(const QByteArray& bytes) override;
    QByteArray takeDue(qint64 nowUs) override;
    qint64 nextDueUs() const override { return modem_.nextDueUs(); }

    Modem& modem_;
};

}  // namespace sim
