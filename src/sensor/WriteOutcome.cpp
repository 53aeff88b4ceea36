#include "sensor/WriteOutcome.h"

#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/SerialLine.h"

namespace {

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items)
{
    QString text = items.join(QStringLiteral(", "));
    if (items.size() > 1) {
        const qsizetype last = text.lastIndexOf(QStringLiteral(", "));
        text.replace(last, 2, QStringLiteral(" and "));
    }
    return text;
}

}  // namespace

namespace WriteOutcome {

namespace {
// The write tries that went out and came to no whole answer and no refusal.
quint64 writesOpen()
{
    return Modbus::WriteRequestsSent() - Modbus::WriteRequestsAnswered() - Modbus::WriteRequestsRefused();
}
}  // namespace

Watch::Watch() : lineOpen_(platform::serial().isOpen()), queries_(Modbus::QueriesMade()), writesOpen_(writesOpen()) {}

void Watch::Ended()
{
    own_ = Modbus::LastQuery();
    writesOpenEnded_ = writesOpen() - writesOpen_;
}

const Modbus::QueryReply& Watch::query() const { return own_ ? *own_ : Modbus::LastQuery(); }

Outcome Watch::outcome(StatusCode rc) const
{
    switch (rc) {
    case stsOK: return Outcome::Taken;
    case stsRequestTooLarge:        // refused before sending
    case stsUnrecognizedParameter:  // nowhere to write: nothing sent
        return Outcome::NotSent;
    default: break;
    }
    // Nothing leaves a port that was closed before the write.
    if (!lineOpen_)
        return Outcome::NotSent;
    // Held back by its permit: nothing of it went out, unless a try went out before and its reply
    // did not come (the permit asks again before a retry), which the instrument may have taken.
    if (rc == stsNotConfirmed) {
        const quint64 open = writesOpenEnded_ ? *writesOpenEnded_ : writesOpen() - writesOpen_;
        return open > 0 ? Outcome::NoReply : Outcome::NotSent;
    }
    // The failure is the last query's when that query belongs to the write and failed so.
    const Modbus::QueryReply& q = query();
    if (q.serial > queries_ && q.status == rc) {
        if (q.refusal)
            return Outcome::Refused;
        // A command the instrument showed afterwards it had not taken.
        if (q.commandNotTaken)
            return Outcome::NotSent;
        if (q.otherRequestsReply)
            return Outcome::Unmatched;
        if (q.triesSent == 0 && rc != stsException)
            return Outcome::NotSent;
    }
    if (rc == stsErrorResponse)
        return Outcome::Refused;
    return Outcome::NoReply;
}

bool Watch::mayHaveTaken(StatusCode rc) const
{
    switch (outcome(rc)) {
    case Outcome::Taken: return false;
    case Outcome::Unmatched:
    case Outcome::NoReply: return true;
    case Outcome::NotSent:
    case Outcome::Refused: break;
    }
    // Refused or unsent after an earlier frame of the same write went through: that part is held.
    const Modbus::QueryReply& q = query();
    return q.serial > queries_ && Modbus::LastWriteAnswered(q.address) > queries_;
}

StatusCode NoteStep(Steps& steps, const QString& what, StatusCode rc, const Watch& watch, bool last)
{
    if (rc == stsOK) {
        steps.written << what;
        return rc;
    }
    const Outcome outcome = watch.outcome(rc);
    steps.failed = what;
    steps.failedWasLast = last;
    steps.failedMayBeHeld = watch.mayHaveTaken(rc);
    steps.failedRefused = outcome == Outcome::Refused;
    steps.failedUnmatched = outcome == Outcome::Unmatched ? Modbus::LastQuery().unmatched : QString();
    return rc;
}

QString StepsText(const Steps& steps, const PortAfterWrites& port)
{
    QString text;
    const QString failed = steps.failed.isEmpty() ? QStringLiteral("the calibration") : steps.failed;
    const QString written = listed(steps.written);
    // What the steps after the failed one left: named, none after the run's last step, or
    // "everything after it".
    const QStringList afterSteps = steps.notSentNamed    ? steps.notSent
                                   : steps.failedWasLast ? QStringList()
                                                         : QStringList{QStringLiteral("everything after it")};
    const QString after = listed(afterSteps);
    const QString notWrittenAfter =
        after.isEmpty() ? QString() : QStringLiteral("\r\nNot written: %1.").arg(after);
    // A step whose request went out and whose reply was lost may be in the sensor: it is neither
    // written nor not written, and the next OK sends it again.
    const bool mayBeHeld = !steps.failed.isEmpty() && steps.failedMayBeHeld;
    if (steps.written.isEmpty() && steps.failed.isEmpty()) {
        text = QStringLiteral("Nothing was written to the sensor.");
    } else if (mayBeHeld && !steps.failedUnmatched.isEmpty()) {
        text = QStringLiteral("Writing %1 to the sensor failed: the reply that came does not tell whether the sensor "
                              "took it (%2), so what it holds now is not known.")
                   .arg(failed, steps.failedUnmatched);
        if (!steps.written.isEmpty())
            text += QStringLiteral("\r\nWritten before it: %1.").arg(written);
        text += notWrittenAfter;
    } else if (mayBeHeld) {
        text = QStringLiteral("Writing %1 to the sensor failed after it was sent: the sensor may or may not hold it "
                              "now.")
                   .arg(failed);
        if (!steps.written.isEmpty())
            text += QStringLiteral("\r\nWritten before it: %1.").arg(written);
        text += notWrittenAfter;
    } else if (steps.written.isEmpty()) {
        text = steps.failedRefused
                   ? QStringLiteral("Nothing was written to the sensor: it refused %1.").arg(failed)
                   : QStringLiteral("Nothing was written to the sensor: writing %1 failed.").arg(failed);
    } else {
        const QString notWritten = listed(QStringList{failed} + afterSteps);
        text = QStringLiteral("Writing %1 to the sensor failed%3.\r\nWritten before it: %2.\r\nNot written: %4.")
                   .arg(failed, written,
                        steps.failedRefused ? QStringLiteral(": the sensor refused it") : QString(), notWritten);
    }
    text += QStringLiteral("\r\n\r\n");
    if (port.closed && port.reopens) {
        if (!port.lost.isEmpty())
            text += port.lost;
        else if (!port.openError.isEmpty())
            text += QStringLiteral("The communications port is closed and did not open again (%1).").arg(port.openError);
        else
            text += QStringLiteral("The communications port has been closed.");
        text += QStringLiteral(" The values are still in this dialog: once the port is back, %1 opens it again and "
                               "writes them; %2 closes this dialog without them.")
                    .arg(port.button, port.cancel);
    } else if (port.closed && !port.lost.isEmpty()) {
        text += port.lost + QStringLiteral(" Nothing more can be written now: %1 closes this dialog without its "
                                           "values, and Rescan Sensors (F5) opens the port again.")
                                .arg(port.cancel);
    } else if (port.closed) {
        text += QStringLiteral("The communications port has been closed, so nothing more can be written now: %1 "
                               "closes this dialog without its values, and Rescan Sensors (F5) opens the port again.")
                    .arg(port.cancel);
    } else if (mayBeHeld)
        text += QStringLiteral("The values are still in this dialog: %2 writes them again, %1 included; %3 "
                               "leaves the sensor as it is now.")
                    .arg(failed, port.button, port.cancel);
    else
        text += QStringLiteral("The values are still in this dialog: %1 writes them again, %2 leaves the sensor "
                               "as it is now.")
                    .arg(port.button, port.cancel);
    return text;
}

QString ReadBackFailedText(const QString& what, Outcome outcome, const QString& failure, const QString& unmatched)
{
    QString head;
    switch (outcome) {
    case Outcome::Taken:
        head = QStringLiteral("%1 was written to the sensor, but reading the sensor back after it failed:").arg(what);
        head[0] = head[0].toUpper();
        break;
    case Outcome::NoReply:
        head = QStringLiteral("Writing %1 to the sensor failed after it was sent: the sensor may or may not hold it "
                              "now. Reading the sensor back after it failed too:")
                   .arg(what);
        break;
    case Outcome::Unmatched:
        head = QStringLiteral("Writing %1 to the sensor failed: the reply that came does not tell whether the sensor "
                              "took it (%2), so what it holds now is not known. Reading the sensor back after it "
                              "failed too:")
                   .arg(what, unmatched);
        break;
    case Outcome::Refused:
    case Outcome::NotSent:
        head = QStringLiteral("Nothing was written to the sensor: writing %1 failed. Reading the sensor back after it "
                              "failed too:")
                   .arg(what);
        break;
    }
    return head + QStringLiteral("\r\n") + failure +
           QStringLiteral("\r\n\r\nWhat was not read is shown as not read; Refresh Selected Sensor reads the sensor "
                          "again.");
}

}  // namespace WriteOutcome
