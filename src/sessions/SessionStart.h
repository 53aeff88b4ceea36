#pragma once

// Starting a logging session on one instrument: the checks, the clock comparison, the header
// (or the old start block) and the start command, as the Session window's Start runs them.
//
// The window checks the name and shows its busy state; this runs everything that talks to the
// instrument, shows its own messages through the prompts, and reports whether the session was
// started. On success the instrument's Sessions list holds the new name and its session map has
// been read again; the window then adds the tree node and closes.

#include "sessions/PhaseTable.h"
#include "sessions/SessionLayout.h"

#include "link/STS.h"
#include "link/WritePermit.h"
#include "sensor/WriteOutcome.h"

#include <QDateTime>
#include <QString>

class CSensor;
class InstrumentGate;

// The box of the Session window whose value a start refused, where the user goes to change it.
enum class StartBox {
    None,          // no box: the instrument or the line refused
    DelayedStart,  // the delayed start's date and time
    Records,       // the phases' record counts
};

// What the Session window holds at the moment of the start.
struct SessionStartInput {
    QString name;  // the checked name box text
    const PhaseTable* table = nullptr;
    bool delayed = false;
    // The start-time picker: the header holds it as chosen, to the second.
    QDateTime startTime;
    // Event processing (model 1 profiles only).
    bool events = false;
    int eventChannel = 0;
    QString eventDelta, eventPeriod, eventRecords;
    // Set by Run: the box whose value it refused, when it refused one.
    StartBox refusedBox = StartBox::None;
};

namespace SessionStart {

constexpr int MaxSessions = 60;
constexpr qint64 ClockToleranceMinutes = 5;

// The header words of the window's profile for this instrument (Session window rules: a
// continuous phase of model 4 is written as 2 seconds; rows after the phases hold 0 records).
SessionLayout::Header BuildHeader(const CSensor& sensor, const SessionStartInput& input);

// Runs the start on the instrument. True when the session was started. Every write goes through Gate: what answers is asked who it is before the first, and a box
// says what answers instead (nothing written) when it is not the instrument of the gate.
bool Run(InstrumentGate& gate, CSensor& sensor, SessionStartInput& input);

// The start command (0 at once, 1 delayed) to the command register, with the time-out raised to
// 1.5 x giTimeout + 150 ms, as a command that is never sent twice (Modbus::WriteCommand): up to
// giRetries + 1 single tries, and after a try whose reply did not come the status block tells
// whether the instrument took it (StartShown): taken counts as started, not taken lets the next
// try go out, and a status block that cannot be read ends the start there. Shows nothing.
// MayHaveStarted (when given): a failed command went out on a try whose reply was lost (or did
// not tell), so a session may run all the same.
StatusCode SendStartCommand(const Modbus::WritePermit& permit, CSensor& sensor, quint16 startValue,
                            bool* mayHaveStarted = nullptr);
// The same for model 1 below firmware 20: the old start block (LegacyStartWords words from the
// command register, its word 0 the start value), whose last frame starts the session; the
// time-out raised only when RaiseTimeout (the batch start raises it, the Session window does not).
StatusCode SendLegacyStart(const Modbus::WritePermit& permit, CSensor& sensor, const RegisterWords& block,
                           bool raiseTimeout, bool* mayHaveStarted = nullptr);
// The one box of a start cut part-way (Done: the steps that went out, the one that failed and
// how; StartMayRun: the start command itself may have been taken; Lost: the sentence of a port
// that went away under it): which steps went out, and whether a session may be running now.
QString CutText(const WriteOutcome::Steps& done, bool startMayRun, const QString& lost);
// Reads the status block now: Taken when it shows a session started since the sensor's status
// was read (the free pointer beyond the sensor's FreePointer; model 1: fewer free words than its
// FreeSpace), NotTaken when it does not, Unknown when the read fails.
Modbus::CommandState StartShown(const CSensor& sensor);

// The moment an instrument whose clock reads Now starts a session delayed to Start: the first
// time after Now that Start's day of the month, hour, minute and second come round, since the
// header keeps no month or year (this month, or a later one that has that day). Both are taken
// as the wall-clock times they show, to the second. Invalid when Start is not later than Now.
QDateTime DelayedStartMoment(const QDateTime& now, const QDateTime& start);
// The refusal of a delayed start the header cannot hold: one that the instrument, its clock at
// Clock, would reach earlier, the same day and time in an earlier month. ClockName names the
// clock ("the sensor's clock"), Again the next step ("press Start again"). Empty for a start the
// instrument reaches when asked, and for one not later than Clock (refused by other checks).
QString DelayedStartRefusal(const QDateTime& clock, const QDateTime& start, const QString& clockName,
                            const QString& again);

// "###,###": digits in groups of three, with the user's locale's group mark ("1.234.567" under
// de_DE).
QString Grouped(qint64 value);
// The box of the clock's write (the computer's date and time, asked for when the clock is off)
// whose reply was lost after it went out: the clock may or may not be set, and the start goes on.
QString ClockMayBeSetText();

// The event delta as its box shows it: Decimals decimals (three once the box was left) in the
// user's notation, without digit grouping, so that the box reads it back as the same value.
QString EventDeltaText(double value, int decimals = 3);

}  // namespace SessionStart
