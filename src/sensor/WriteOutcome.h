#pragma once

// What a write that failed left on the instrument. The program keeps copies of what instruments
// hold (calibration blocks, channel codes and texts, the name, the address); after a write such a
// copy either follows the write (it went through), stays (the instrument certainly did not take
// it), or is dropped (the outcome is unknown). This says which of the last two a failure is, and
// how the failure is told.
//
// The model: the instrument changed nothing when it refused the request (an exception reply that
// only that request can have sent: not an earlier try of it, whose reply may have been lost after
// the instrument took it), when the request was refused before anything was sent (too
// large, nowhere to write, a line check before every try unanswered, its permit held it back
// because another instrument answers or none), and when the port was already closed as the write
// began. A write its permit held back after a try of it went out unanswered may have been taken
// all the same. Every other failure came after the request went out, or may
// have: its reply was lost, came garbled or short, answered another request, or the port died
// while the program wrote it or waited for the reply. A request the port took may have left the
// adapter before it died, and an instrument that took a request answers only after storing it, so
// such a write may have been taken, and the program cannot tell from its side whether it was. A
// refusal after part of the write went through (a block in several frames) leaves that part.

#include "link/Modbus.h"
#include "link/STS.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace WriteOutcome {

enum class Outcome {
    Taken,      // it went through
    NotSent,    // nothing reached the instrument (or a command it showed afterwards it had not
                // taken, Modbus::WriteCommand)
    Refused,    // the instrument answered that it does not take it
    Unmatched,  // a whole reply came that does not tell whether it was taken (another request's
                // echo, or an exception an earlier try may have sent): what it did is not known
    NoReply,    // it went out and no whole reply came: it may or may not have been taken
};

// Watches one write from before it is sent. What it says comes from the write's last query: the
// last query made when it is asked, or, once Ended, the one that was last then.
class Watch {
public:
    Watch();
    // The write is over: later queries (a read that probes what it did) change nothing of what
    // the watch says of it.
    void Ended();
    // Rc is the write's result.
    Outcome outcome(StatusCode rc) const;
    // True when it failed and the instrument may hold what was sent (or part of it).
    bool mayHaveTaken(StatusCode rc) const;
    // True when it went out and no whole reply came: the failure is told as such ("may or may
    // not"); every other failure is told by its status box (STS::ShowStatusError).
    bool noReply(StatusCode rc) const { return outcome(rc) == Outcome::NoReply; }

private:
    const Modbus::QueryReply& query() const;

    bool lineOpen_;
    quint64 queries_;
    // Modbus::WriteRequestsSent less those answered or refused, as the watch began; and the tries
    // that went out since and came to neither, once Ended.
    quint64 writesOpen_;
    std::optional<quint64> writesOpenEnded_;
    std::optional<Modbus::QueryReply> own_;
};

// What a run of writes did, step by step ("the calibration block", "the flow configuration"):
// the steps that went through, in order, the one that failed and how, and what was not sent.
struct Steps {
    QStringList written;  // in order
    QString failed;       // empty when every step went through
    // The failed step went out and the instrument may hold it (Watch::mayHaveTaken): its reply
    // was lost, or answered another request (FailedUnmatched says what it named), or the port
    // died under it.
    bool failedMayBeHeld = false;
    // The instrument refused the failed step.
    bool failedRefused = false;
    QString failedUnmatched;
    // The steps after the failed one, which were not sent, when the run names them; otherwise the
    // text says "everything after it", unless the failed step was the run's last.
    QStringList notSent;
    bool notSentNamed = false;
    bool failedWasLast = false;
};

// Notes a step's outcome in Steps: written, or the one that failed and how (Watch looked on from
// before it was sent); Last: no step of the run was to come after it. Returns Rc.
StatusCode NoteStep(Steps& steps, const QString& what, StatusCode rc, const Watch& watch, bool last = false);

// The port as a dialog's writes found or left it.
struct PortAfterWrites {
    // The line is closed, so nothing more can be written until the port is open again.
    bool closed = false;
    // OK opens it again once it is back; otherwise Rescan Sensors must, which needs the dialog
    // closed.
    bool reopens = true;
    // This message tells the loss of the line: the sentence that says the port went away.
    QString lost{};
    // OK tried to open the port again and it did not open: the port's reason.
    QString openError{};
    // The button that writes, as the dialog names it ("OK", "Save", "Accept"): the boxes name it
    // as the next step.
    QString button = QStringLiteral("OK");
    // The button that closes the dialog without writing ("Cancel", "Close").
    QString cancel = QStringLiteral("Cancel");
};

// What the user is told when a dialog's writes stopped at a failed step: what was written before
// it, whether the step that failed may have been taken all the same (it went out and its reply was
// lost: the next OK writes it again), what was not written, and what can be done now (Port).
// Steps with neither a write nor a failed step: nothing was tried.
QString StepsText(const Steps& steps, const PortAfterWrites& port = {});

// What the user is told when reading the sensor back after a write failed: how the write of What
// ("the new name") ended (Unmatched: what the reply named), that the read after it failed
// (Failure: that failure's text), and that what was not read is shown as not read.
QString ReadBackFailedText(const QString& what, Outcome outcome, const QString& failure,
                           const QString& unmatched = {});

}  // namespace WriteOutcome
