#pragma once

// One logging session started on many instruments at once: the batch session window builds one
// header image, and the pipeline puts it on every ticked row of the Batch Operations list in four
// stages, each over all instruments before the next begins:
//
//   1. stop:     every instrument's running session is terminated and its status read again;
//   2. capacity: room for the session (records and a free place in the session map);
//   3. load:     the clock set (when asked), the header (and mark) written into flash;
//   4. start:    the start command.
//
// A continuous phase carries its duration in the image (twice the seconds as its record count);
// each instrument gets its own record count from its own continuous interval while it is loaded.
// The first stage in which an instrument fails ends the pipeline with one message box; the rows
// show each instrument's progress and outcome (red for a failure).

#include "sessions/BatchRows.h"
#include "sessions/PhaseTable.h"

#include "link/Modbus.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class CSensor;
class SensorTree;

namespace sessions {

// What the batch session window hands over.
struct BatchStartJob {
    QString name;           // blank-padded to 20 characters
    RegisterWords header;   // the 60-word session header image
    bool setClocks = false; // set every instrument's clock to the PC's before its header
    // The start time of a delayed session as the picker held it (its full date); invalid when the
    // session starts at once.
    QDateTime delayedStart;
};

// The header image of the batch window's table: the name, each phase's interval words and
// record count (a continuous phase: both interval words 0 and twice its duration in seconds;
// rows after the phases: one minute and 0 records), the delayed start's day, hour, minute and
// second when Delayed.
RegisterWords BuildBatchHeader(const QString& name, const PhaseTable& table, bool delayed, const QDateTime& start);
// The job the batch window hands on: the name padded to 20, the image, the flag and the start.
BatchStartJob MakeBatchStartJob(const QString& name, const PhaseTable& table, bool delayed, const QDateTime& start,
                                bool setClocks);

// D of the header's delayed-start words: second + 60 minute + 3600 hour + 86400 day.
qint32 DelayedStartSeconds(const RegisterWords& header);
// The inverse: words 56 and 57 from seconds within the month.
void SetDelayedStart(RegisterWords& header, qint32 seconds);
// The record count of a continuous phase of savedCount / 2 seconds on an instrument sampling
// every continuousMs milliseconds (halves to even). continuousMs must be above 0.
qint64 ContinuousRecords(qint64 savedCount, double continuousMs);
// Records the header asks of an instrument with that continuous interval; -1 when the header has
// a continuous phase and the interval is not known (0 or below).
qint64 RecordsNeeded(const RegisterWords& header, double continuousMs);

// The status texts of the rows.
namespace BatchStartText {
inline const QString Stopping = QStringLiteral("Stopping Session");
inline const QString NoComm = QStringLiteral("Unable to communicate");
inline const QString NoStop = QStringLiteral("Unable to stop session");
inline const QString NoStatus = QStringLiteral("Unable to read sensor status");
inline const QString StillRunning = QStringLiteral("Failed to stop session");
inline const QString Stopped = QStringLiteral("Session Stopped");
inline const QString NoRoom = QStringLiteral("Not enough room on sensor");
inline const QString NoContinuous = QStringLiteral("Continuous rate of sensor unknown");
inline const QString CapacityOK = QStringLiteral("Capacity checked");
inline const QString Loading = QStringLiteral("Loading Profile");
inline const QString NoClock = QStringLiteral("Unable to set clock");
inline const QString NoLoad = QStringLiteral("Unable to load profile");
inline const QString Loaded = QStringLiteral("Profile Loaded");
inline const QString Starting = QStringLiteral("Starting Session");
inline const QString NotStarted = QStringLiteral("Error starting session");
inline const QString Passed = QStringLiteral("Delay start time has passed");
inline const QString Started = QStringLiteral("Session Started");
// After Cancel: what the instrument was sent before it.
inline const QString CancelledNothingSent = QStringLiteral("Cancelled: nothing sent");
inline const QString CancelledMayBeStopped = QStringLiteral("Cancelled: session may be stopped, none started");
inline const QString CancelledStopped = QStringLiteral("Cancelled: session stopped, none started");
inline const QString CancelledMayHaveStarted = QStringLiteral("Cancelled: session may have started");
}  // namespace BatchStartText

class BatchStart {
public:
    // Tree: the Sensor window's tree (nullptr: none), whose instrument nodes get their new
    // session nodes.
    BatchStart(std::vector<BatchRow>& rows, BatchView& view, SensorTree* tree, BatchStartJob job);
    ~BatchStart();

    // The four stages over the ticked rows; true when every instrument passed every stage. A
    // failed stage shows its message and ends the run.
    bool Run();

    // The stages, for the pipeline and the tests. StopSessions makes the working instruments
    // (one per ticked row) and is false when any row failed.
    bool StopSessions();
    bool CheckCapacity();
    bool LoadProfiles();
    bool StartSessions();

    // The header as the load stage wrote it into the instrument of the ticked row (in list
    // order); empty before the load.
    const RegisterWords& LoadedHeader(std::size_t working) const;

private:
    struct Working;
    // How far a row's instrument came, for the words of a Cancel.
    enum class Reached { Nothing, Stopping, Stopped, Starting, Started };
    // Cancel was pressed while row Current (-1: none) was under way: it and the rows not reached
    // say what their instruments were sent; false, the run's result.
    bool cancelled(int current);
    void setStatus(int row, const QString& text, bool red = false);
    void addSessionNode(const BatchRow& row, bool pending);
    bool delayed() const;

    std::vector<BatchRow>& rows_;
    BatchView& view_;
    SensorTree* tree_;
    BatchStartJob job_;
    RegisterWords working_;
    std::vector<qint64> saved_;  // the record count of each phase in the image
    std::vector<std::unique_ptr<Working>> sensors_;
    std::vector<Reached> reached_;  // by row
};

}  // namespace sessions
