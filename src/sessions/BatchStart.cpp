/*
 * Starts a session on each ticked instrument in four stages: stop what runs, check the room, load
 * the profile, send the start. A stage goes through the instruments before the next one begins,
 * and a stage that fails ends the run. StopSessions fills sensors_ with one entry per ticked row,
 * and the later stages work from those entries and their confirmed gates. reached_ records how far
 * the commands to each row got, which is what a Cancel uses to word the rows.
 */
#include "sessions/BatchStart.h"

#include "sessions/SessionLayout.h"
#include "sessions/SessionStart.h"

#include "link/DateTime.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/Numeric.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorRegisters.h"
#include "sensor/SensorTexts.h"
#include "sensorwindow/SensorTree.h"

namespace RM = RegisterMap;
using namespace SessionLayout;

namespace sessions {

namespace {

constexpr int kIntervalWord = 10;  // phase i: interval 10 + 4i (low), 11 + 4i (high)
constexpr int kRecordsWord = 12;   // phase i: records 12 + 4i (low), 13 + 4i (high)
constexpr int kDelayedLow = 56;
constexpr int kDelayedHigh = 57;

// A word outside the header reads as 0, so short headers need no test by the callers. The mask
// keeps a word stored as a negative number within 0 to 65535.
quint32 word(const RegisterWords& h, int i)
{
    return i >= 0 && static_cast<std::size_t>(i) < h.size() ? static_cast<quint32>(h[static_cast<std::size_t>(i)] & 0xFFFF) : 0;
}

// Low word first: 100000 becomes 34464 and 1. Both words must already exist in the header; the
// constructor of BatchStart sees to that by its resize.
void putLong(RegisterWords& h, int i, qint64 value)
{
    h[static_cast<std::size_t>(i)] = static_cast<qint32>(value & 0xFFFF);
    h[static_cast<std::size_t>(i) + 1] = static_cast<qint32>((value >> 16) & 0xFFFF);
}

// An interval of zero in both words is the mark of a continuous phase. Its record words then hold
// twice the duration, not a count of records, until LoadProfiles converts them.
bool continuousPhase(const RegisterWords& h, int phase)
{
    return word(h, kIntervalWord + 4 * phase) == 0 && word(h, kIntervalWord + 4 * phase + 1) == 0;
}

qint64 savedCount(const RegisterWords& h, int phase)
{
    // A RegisterLong: low word first, the high word signed.
    const qint32 high = static_cast<qint16>(word(h, kRecordsWord + 4 * phase + 1));
    // Low 5 and high 1 give 65541; a high word of 65535 counts as -1.
    return qint64(high) * 65536 + word(h, kRecordsWord + 4 * phase);
}

// The row text after its first ":" and the blank behind it: the instrument's description.
QString descriptionOf(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return text;
    QString rest = text.mid(colon + 1);
    if (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    return rest;
}

void stageFailed(const QString& text)
{
    platform::prompts().message(text, platform::Icon::None, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
}

}  // namespace

// ---- The header image ------------------------------------------------------------------------------

RegisterWords BuildBatchHeader(const QString& name, const PhaseTable& table, bool delayed, const QDateTime& start)
{
    // Phases past phaseCount get a non-zero interval and no records, so that they are not taken
    // for continuous ones, whose interval is {0, 0}.
    Header h;
    h.name = name;
    for (int i = 0; i < MaxPhases; ++i) {
        const PhaseTable::Row& row = table.rows[static_cast<std::size_t>(i)];
        Phase& p = h.phases[static_cast<std::size_t>(i)];
        if (i >= table.phaseCount) {
            p = {{256, 0}, 0};
        } else if (row.period.left(10).toUpper() == QLatin1String("CONTINUOUS")) {
            // How many records a continuous phase takes depends on the instrument's own rate,
            // unknown here. The doubled duration is stored instead: a duration that parses to 60
            // is kept as 120, and ContinuousRecords halves it again.
            p.interval = {0, 0};
            p.records = static_cast<quint32>(std::max<qint64>(0, qint64(PhaseTable::ParsePeriod(row.duration)) * 2));
        } else {
            p.interval = IntervalFromText(row.period);
            const qint64 n = PhaseTable::RecordsValue(row.records);
            // The field is unsigned, so a negative value has to become 0 before the cast.
            p.records = n > 0 ? static_cast<quint32>(n) : 0;
        }
    }
    if (delayed && start.isValid())
        h.setDelayedStart(start);
    return EncodeHeader(h);
}

BatchStartJob MakeBatchStartJob(const QString& name, const PhaseTable& table, bool delayed, const QDateTime& start,
                                bool setClocks)
{
    BatchStartJob job;
    // The name is cut or padded with blanks to exactly NameChars; addSessionNode trims the padding
    // off again for the tree.
    job.name = name.left(NameChars).leftJustified(NameChars, QLatin1Char(' '));
    job.header = BuildBatchHeader(job.name, table, delayed, start);
    job.setClocks = setClocks;
    if (delayed)
        job.delayedStart = start;
    return job;
}

// Seconds and minutes are the low and high byte of the first word, hours and day of the month
// those of the second. Day 15 at 08:30:05 is held as 7685 (5 + 256 * 30) and 3848 (8 + 256 * 15),
// which gives 1326605. The day counts from 1, so the first of the month at midnight is 86400, not
// 0.
qint32 DelayedStartSeconds(const RegisterWords& header)
{
    const quint32 low = word(header, kDelayedLow);
    const quint32 high = word(header, kDelayedHigh);
    return static_cast<qint32>((low & 0xFF) + 60 * (low >> 8) + 3600 * (high & 0xFF) + 86400 * (high >> 8));
}

// The reverse of DelayedStartSeconds. A short header is lengthened first so that both words can be
// indexed.
void SetDelayedStart(RegisterWords& header, qint32 seconds)
{
    if (header.size() < static_cast<std::size_t>(HeaderWords))
        header.resize(HeaderWords, 0);
    header[kDelayedLow] = (seconds % 60) + 256 * ((seconds / 60) % 60);
    header[kDelayedHigh] = ((seconds / 3600) % 24) + 256 * (seconds / 86400);
}

// Halves the stored count to get the duration back, then divides by the instrument's interval: 120
// at an interval of 250 gives 60 * 1000 / 250 = 240 records. The interval must not be zero;
// LoadProfiles calls this only when it is above zero.
qint64 ContinuousRecords(qint64 savedCount, double continuousMs)
{
    return Numeric::RoundEvenInt(double(savedCount) / 2 * 1000 / continuousMs);
}

// Adds up the records of the whole profile for one instrument, or gives -1 when a continuous phase
// has a duration but the interval is missing. A fixed phase of 1000 records and a continuous one
// stored as 120 need 1240 at an interval of 250. The header must still hold the stored durations:
// one already converted by LoadProfiles would be converted twice.
qint64 RecordsNeeded(const RegisterWords& header, double continuousMs)
{
    double needed = 0;
    for (int i = 0; i < MaxPhases; ++i) {
        const qint64 saved = savedCount(header, i);
        if (continuousPhase(header, i)) {
            // Tested before the interval, so an empty continuous phase does not make a profile
            // fail on an instrument without one.
            if (saved == 0)
                continue;
            if (continuousMs <= 0)
                return -1;
            needed = Numeric::RoundEven(needed + double(saved) / 2 * 1000 / continuousMs);
        } else {
            needed += double(saved);
        }
    }
    return static_cast<qint64>(needed);
}

// ---- The pipeline ------------------------------------------------------------------------------------

struct BatchStart::Working {
    // Index into rows_, not into sensors_: rows that are not ticked have no entry here, so the two
    // can differ.
    int row = 0;
    // Filled by the queries of StopSessions; the later stages take the session count, free
    // records, continuous interval and free pointer from it.
    CSensor sensor;
    // The instrument listed in the row: every write of the run goes through its gate.
    std::unique_ptr<InstrumentGate> gate;
    RegisterWords header;  // as loaded into this instrument
    QDateTime start;       // its delayed start (adjusted for its model); invalid: at once
};

BatchStart::BatchStart(std::vector<BatchRow>& rows, BatchView& view, SensorTree* tree, BatchStartJob job)
    : rows_(rows), view_(view), tree_(tree), job_(std::move(job))
{
    // The stages write header words by fixed index, so a shorter header is filled up with zeros.
    if (job_.header.size() < static_cast<std::size_t>(HeaderWords))
        job_.header.resize(HeaderWords, 0);
}

// Defined here, where Working is a complete type, as destroying the entries of sensors_ requires.
BatchStart::~BatchStart() = default;

// The index counts the instruments in sensors_, not the rows. Out of range gives a static empty
// header, so the reference is valid either way; a reference to an instrument's header lasts only
// until sensors_ is cleared.
const RegisterWords& BatchStart::LoadedHeader(std::size_t working) const
{
    static const RegisterWords none;
    return working < sensors_.size() ? sensors_[working]->header : none;
}

// Red is only turned on here: passing false leaves the mark of an earlier failure in place. The
// stages read it back as their sign that a row failed.
void BatchStart::setStatus(int row, const QString& text, bool red)
{
    BatchRow& r = rows_[static_cast<std::size_t>(row)];
    r.status = text;
    if (red)
        r.red = true;
    view_.RowChanged(row);
}

// Words the rows after a Cancel and ends the run. Current is the row whose command was cut, -1
// when none was: that row is red from the failure the Cancel caused, so its text is replaced where
// other red rows keep theirs. The result is false in every case, so a stage can return it
// directly. It must return at once, since the entries it is looping over are gone.
bool BatchStart::cancelled(int current)
{
    if (reached_.size() != rows_.size())
        reached_.assign(rows_.size(), Reached::Nothing);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const BatchRow& row = rows_[r];
        // A row that failed before the Cancel keeps its own words; one that started keeps them.
        if (!row.checked || (row.red && static_cast<int>(r) != current) || reached_[r] == Reached::Started)
            continue;
        // The last text is left for Reached::Starting, because started rows were skipped above.
        const QString text = reached_[r] == Reached::Nothing    ? BatchStartText::CancelledNothingSent
                             : reached_[r] == Reached::Stopping ? BatchStartText::CancelledMayBeStopped
                             : reached_[r] == Reached::Stopped  ? BatchStartText::CancelledStopped
                                                                : BatchStartText::CancelledMayHaveStarted;
        setStatus(static_cast<int>(r), text, true);
    }
    sensors_.clear();
    return false;
}

// Both words zero means start at once. A real delayed start has a day of at least 1, so its high
// word is not zero even at midnight.
bool BatchStart::delayed() const { return word(working_, kDelayedLow) != 0 || word(working_, kDelayedHigh) != 0; }

bool BatchStart::Run()
{
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    // The status bar tells this operation, not what ran before it, and is emptied at its end.
    hooks::mainWindow().StatusBar(QStringLiteral("Starting Sessions"), QString());
    working_ = job_.header;
    // The counts as the job gives them, kept apart because LoadProfiles replaces those of
    // continuous phases with a different number for each instrument.
    saved_.assign(MaxPhases, 0);
    for (int i = 0; i < MaxPhases; ++i)
        saved_[static_cast<std::size_t>(i)] = savedCount(working_, i);

    reached_.assign(rows_.size(), Reached::Nothing);
    bool ok = false;
    // A stage that failed says so in a box; a Cancel ends the run with each row's words instead.
    const auto failed = [this](const char* text) {
        if (!view_.Cancelled())
            stageFailed(QString::fromLatin1(text));
    };
    // The order matters: no profile is loaded until every ticked instrument has stopped and been
    // found to have room, and no start is sent until every profile is in.
    if (!StopSessions())
        failed("There was a problem gathering information from sensors");
    else if (!CheckCapacity())
        failed("There was a problem Checking sensor capacity");
    else if (!LoadProfiles())
        failed("There was a problem loading profiles");
    else if (!StartSessions())
        failed("There was a problem Starting sessions");
    else
        ok = true;
    hooks::mainWindow().StatusBar(QString(), QString());
    platform::desktop().setPointer(platform::Pointer::Default);
    return ok;
}

bool BatchStart::StopSessions()
{
    // Run has done this already; the copy here lets the stage be called by itself. The constructor
    // leaves no header empty, so an empty working_ means not prepared.
    if (working_.empty()) {
        working_ = job_.header;
        saved_.assign(MaxPhases, 0);
        for (int i = 0; i < MaxPhases; ++i)
            saved_[static_cast<std::size_t>(i)] = savedCount(working_, i);
    }
    sensors_.clear();
    if (reached_.size() != rows_.size())
        reached_.assign(rows_.size(), Reached::Nothing);
    bool allOK = true;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const BatchRow& row = rows_[r];
        if (!row.checked)
            continue;
        const int index = static_cast<int>(r);
        // The check comes before anything is sent to this row, so it and the rows after it are
        // told that nothing was sent.
        if (view_.Cancelled())
            return cancelled(-1);
        setStatus(index, BatchStartText::Stopping);
        auto w = std::make_unique<Working>();
        w->row = index;
        w->gate = std::make_unique<InstrumentGate>(InstrumentGate::Listed(row.address, row.model, row.serial));
        CSensor& s = w->sensor;
        InstrumentGate& gate = *w->gate;
        // The entry is moved while s and gate are in use. They refer to objects on the heap, which
        // stay where they are when the pointer moves or the vector grows.
        sensors_.push_back(std::move(w));

        // The chain goes from reading to writing: the instrument is queried, its identity
        // confirmed, and only then is the stop sent. The first step that fails gives the row its
        // text and skips the rest.
        if (s.QueryBatchSessionStartInfo(row.address, row.model, descriptionOf(row.text)) != stsOK) {
            setStatus(index, BatchStartText::NoComm, true);
        } else if (gate.Confirm() != InstrumentIdentity::Verdict::Same) {
            setStatus(index, gate.RowText(), true);
            // From the stop command on, the instrument may have stopped its session.
        } else if (const StatusCode stop = (reached_[r] = Reached::Stopping,
                                            Modbus::WriteCommand(
                                                gate.Permit(), RM::Command::Register,
                                                QString::fromLatin1(RM::Command::OpBatchStop), {double(RM::Command::Terminate)},
                                                [&row] {
                                                    return SensorRegisters::SessionCommandShown(row.address,
                                                                                                RM::Command::Terminate);
                                                }));
                   stop != stsOK) {
            setStatus(index, stop == stsNotConfirmed ? gate.RowText() : BatchStartText::NoStop, true);
        } else if (s.QuerySensorStatus() != stsOK) {
            // An accepted stop is not taken as proof: the status is read again and must be idle.
            // If a Cancel cuts this read, reached_ is still Stopping and the row says that the
            // instrument may be stopped.
            setStatus(index, BatchStartText::NoStatus, true);
        } else if (s.status() != SessionState::Idle) {
            setStatus(index, BatchStartText::StillRunning, true);
        } else {
            setStatus(index, BatchStartText::Stopped);
            reached_[r] = Reached::Stopped;
        }
        if (rows_[r].red && view_.Cancelled())
            return cancelled(index);
        // The other rows are still tried, so one run shows every instrument that has a problem.
        if (rows_[r].red)
            allOK = false;

        // Whatever the outcome, the instrument's last session shows as complete.
        if (tree_) {
            const QString key = SensorTree::SensorKey(row.address);
            const SensorTreeNode* node = tree_->find(key);
            if (node && !node->children.empty()) {
                const QString last = node->children.back().key;
                tree_->update(last, [](SensorTreeNode& n) { n.image = QStringLiteral("@0"); });
            }
        }
        view_.RowChanged(index);
    }
    // Later stages take each entry as a stopped, confirmed instrument, so a partly failed list is
    // not kept.
    if (!allOK)
        sensors_.clear();
    return allOK;
}

bool BatchStart::CheckCapacity()
{
    bool allOK = true;
    for (const auto& w : sensors_) {
        if (view_.Cancelled())
            return cancelled(-1);
        BatchRow& row = rows_[static_cast<std::size_t>(w->row)];
        // Worked out per instrument, because the same continuous phase takes more records on one
        // with a shorter interval. The result -1 has to be caught before the comparison with
        // FreeRecords, which it would pass.
        const qint64 needed = RecordsNeeded(working_, w->sensor.ContinousInterval());
        // The sessions the instrument holds as its map was just read, not as the list showed them
        // (a count the Sensor window did not read, or read from another instrument).
        row.sessions = w->sensor.SessionCount();
        row.sessionsRead = true;
        if (row.sessions >= SessionStart::MaxSessions) {
            setStatus(w->row, QStringLiteral("Already has %1 sessions").arg(SessionStart::MaxSessions), true);
        } else if (needed < 0) {
            // A continuous phase cannot be sized without the instrument's continuous rate.
            setStatus(w->row, BatchStartText::NoContinuous, true);
        } else if (w->sensor.FreeRecords() < needed) {
            // Exactly enough room passes: 1240 free records hold a profile of 1240.
            setStatus(w->row, BatchStartText::NoRoom, true);
        } else {
            setStatus(w->row, BatchStartText::CapacityOK);
        }
        if (rows_[static_cast<std::size_t>(w->row)].red)
            allOK = false;
    }
    return allOK;
}

bool BatchStart::LoadProfiles()
{
    platform::Clock& clock = platform::clock();
    // Taken once before the loop, which rewrites the delayed words of working_.
    const bool isDelayed = delayed();
    const qint32 d = DelayedStartSeconds(job_.header);
    bool allOK = true;
    for (const auto& w : sensors_) {
        CSensor& s = w->sensor;
        const Modbus::WritePermit& permit = w->gate->Permit();
        const int model = s.SensorCode();
        if (view_.Cancelled())
            return cancelled(-1);
        setStatus(w->row, BatchStartText::Loading);
        bool failed = false;

        if (job_.setClocks) {
            // The clock is set just after the PC's clock turned to a new second.
            const qint64 second = clock.now().toSecsSinceEpoch();
            // Waits up to a second for each instrument. Events are processed meanwhile, so the
            // user can press Cancel here; it takes effect at the next check.
            while (clock.now().toSecsSinceEpoch() == second)
                clock.processEvents();
            const double pc = DateTime::FromQDateTime(clock.now());
            if (const StatusCode set = s.QueryClockWrite(permit, pc, pc); set != stsOK) {
                setStatus(w->row, set == stsNotConfirmed ? w->gate->RowText() : BatchStartText::NoClock, true);
                // The profile is still loaded after a clock failure, but the row keeps its failure
                // text and the stage fails, so nothing is started.
                failed = true;
            }
        }

        w->header = job_.header;
        if (isDelayed) {
            // The header holds the start as chosen, for every model.
            if (job_.delayedStart.isValid()) {
                // A scratch header encodes the date, and just its two delayed words are taken; the
                // rest of the profile stays the job's.
                w->start = job_.delayedStart;
                Header h;
                h.setDelayedStart(w->start);
                w->header[kDelayedLow] = h.delayedLow;
                w->header[kDelayedHigh] = h.delayedHigh;
            } else {
                SetDelayedStart(w->header, d);
            }
            // StartSessions asks delayed() again, which reads working_, so the words are carried
            // back.
            working_[kDelayedLow] = w->header[kDelayedLow];
            working_[kDelayedHigh] = w->header[kDelayedHigh];
        }
        for (int i = 0; i < MaxPhases; ++i) {
            const qint64 saved = saved_[static_cast<std::size_t>(i)];
            // Turns the stored duration into this instrument's records: 120 becomes 240 at an
            // interval of 250 and 60 at 1000. The source is saved_, and each header starts as a
            // fresh copy, so no conversion builds on another.
            if (continuousPhase(w->header, i) && saved != 0 && s.ContinousInterval() > 0)
                putLong(w->header, kRecordsWord + 4 * i, ContinuousRecords(saved, s.ContinousInterval()));
        }

        const StartPath path = StartPathFor(model, s.FirmwareVersion());
        const QString headerText = QStringLiteral("SessionHeader ");
        if (path == StartPath::Model1Fixed) {
            qint64 reg = Model1HeaderAddress;
            StatusCode rc = s.SetFlashMap(permit, reg);
            if (rc == stsOK)
                rc = Modbus::WriteWords(permit, static_cast<qint32>(reg), HeaderWords, w->header, headerText, false);
            if (rc != stsOK) {
                setStatus(w->row, rc == stsNotConfirmed ? w->gate->RowText() : BatchStartText::NoLoad, true);
                failed = true;
            }
        } else if (path == StartPath::NewLayout) {
            // The header goes in before the mark: an instrument that loses power in between
            // holds no mark of a session without its header.
            const qint64 fp = s.FreePointer();
            qint64 reg = fp;
            // The free pointer's place in its page plus the end of the header must not pass the
            // page. With pages of 1000 words and a header ending 200 words on, a pointer at 1800
            // fits (800 + 200) and one at 1801 does not.
            const bool onePage = fp % s.FlashPageWords() + HeaderOffset + HeaderWords <= s.FlashPageWords();
            StatusCode rc = stsOK;
            QString failure;
            if (onePage) {
                // The digit after the text names the step that failed, in both branches: 1 the
                // flash page, 2 the header, 3 the mark. Each step runs only if the one before it
                // succeeded.
                if ((rc = s.SetFlashMap(permit, reg)) != stsOK)
                    failure = BatchStartText::NoLoad + QStringLiteral("-1");
                else if ((rc = Modbus::WriteWords(permit, static_cast<qint32>(reg + HeaderOffset), HeaderWords, w->header,
                                                  headerText, false)) != stsOK)
                    failure = BatchStartText::NoLoad + QStringLiteral("-2");
                else if ((rc = Modbus::WriteWords(permit, static_cast<qint32>(reg), MarkWords, EncodeMark(),
                                                  QStringLiteral("SessionMark "), false)) != stsOK)
                    failure = BatchStartText::NoLoad + QStringLiteral("-3");
            } else {
                // Near a page end the header is written page by page, then the mark on its page.
                bool pageFailed = false;
                if ((rc = s.WriteFlashWords(permit, fp + HeaderOffset, HeaderWords, w->header, headerText, false, &pageFailed)) !=
                    stsOK)
                    failure = BatchStartText::NoLoad + (pageFailed ? QStringLiteral("-1") : QStringLiteral("-2"));
                else if ((rc = s.WriteFlashWords(permit, fp, MarkWords, EncodeMark(), QStringLiteral("SessionMark "), false,
                                                 &pageFailed)) != stsOK)
                    failure = BatchStartText::NoLoad + (pageFailed ? QStringLiteral("-1") : QStringLiteral("-3"));
            }
            // A write refused by the gate is told in the gate's words instead of a step number.
            if (rc == stsNotConfirmed)
                failure = w->gate->RowText();
            if (!failure.isEmpty()) {
                setStatus(w->row, failure, true);
                failed = true;
            }
        }
        // The oldest model 1 takes its whole profile with the start (StartSessions).

        if (failed && view_.Cancelled())
            return cancelled(w->row);
        // Loading does not move reached_, so a Cancel during this stage still describes the row as
        // stopped.
        if (failed)
            allOK = false;
        else
            setStatus(w->row, BatchStartText::Loaded);
    }
    return allOK;
}

bool BatchStart::StartSessions()
{
    const bool isDelayed = delayed();
    const quint16 startValue = isDelayed ? RM::Command::StartDelayed : RM::Command::StartNow;
    bool allOK = true;
    for (const auto& w : sensors_) {
        CSensor& s = w->sensor;
        BatchRow& row = rows_[static_cast<std::size_t>(w->row)];
        if (view_.Cancelled())
            return cancelled(-1);
        setStatus(w->row, BatchStartText::Starting);

        // A delayed start whose time has come already would wait for the same day of the next
        // month: it is not sent.
        if (isDelayed) {
            QDateTime start = w->start;
            if (!start.isValid()) {
                // Without the full date the start is the next moment the instrument's day, hour,
                // minute and second come round, this month or the next.
                const QDateTime now = platform::clock().now();
                // The quotient is the day of the month and the remainder the time of day: 1326605
                // gives day 15, so 14 days after the first, and 30605 seconds, 08:30:05. On the
                // 20th that moment has passed, and the start moves to the 15th of the next month.
                const qint32 dd = DelayedStartSeconds(w->header);
                const QDate first(now.date().year(), now.date().month(), 1);
                start = QDateTime(first.addDays(dd / 86400 - 1), QTime(0, 0)).addSecs(dd % 86400);
                if (start <= now)
                    start = start.addMonths(1);
            }
            if (start <= platform::clock().now()) {
                setStatus(w->row, BatchStartText::Passed, true);
                allOK = false;
                // Only this row is left out; the instruments after it still get their start.
                continue;
            }
        }

        StatusCode rc = stsOK;
        // Set before the command goes out: if a Cancel cuts the wait for the reply, the row has to
        // say that the session may have started.
        reached_[static_cast<std::size_t>(w->row)] = Reached::Starting;
        // On this path LoadProfiles has written no profile, so the header is recoded into one
        // block whose first word is the start value, and profile and start go out together.
        if (StartPathFor(s.SensorCode(), s.FirmwareVersion()) == StartPath::Legacy) {
            RegisterWords block = EncodeLegacyStart(DecodeHeader(w->header));
            block[0] = startValue;
            rc = SessionStart::SendLegacyStart(w->gate->Permit(), s, block, true);
        } else {
            rc = SessionStart::SendStartCommand(w->gate->Permit(), s, startValue);
        }
        if (rc != stsOK && view_.Cancelled())
            return cancelled(w->row);
        // Sessions started before this failure go on running and keep their text; the result is
        // false all the same.
        if (rc != stsOK) {
            setStatus(w->row, rc == stsNotConfirmed ? w->gate->RowText() : BatchStartText::NotStarted, true);
            allOK = false;
            continue;
        }
        reached_[static_cast<std::size_t>(w->row)] = Reached::Started;
        setStatus(w->row, BatchStartText::Started);
        // CheckCapacity set the count from the instrument itself, so adding the new session keeps
        // it right without another read.
        ++row.sessions;
        addSessionNode(row, isDelayed);
        view_.RowChanged(w->row);
    }
    return allOK;
}

// Shows the new session in the tree without reading the instrument again. Without a tree, or when
// the instrument's node has gone from it, nothing is added.
void BatchStart::addSessionNode(const BatchRow& row, bool pending)
{
    if (!tree_)
        return;
    const QString parent = SensorTree::SensorKey(row.address);
    const SensorTreeNode* node = tree_->find(parent);
    if (!node)
        return;
    SensorTreeNode child;
    // Numbered after the sessions already shown: with three children the new one is 4.
    child.key = SensorTree::SessionKey(static_cast<int>(node->children.size()) + 1, row.address);
    child.text = SensorTexts::TrimBlanks(job_.name);
    child.image = pending ? QStringLiteral("@1") : QStringLiteral("@3");
    child.tag = pending ? QStringLiteral(" Pending - 0 Records ") : QStringLiteral(" Active - 0 Records ");
    tree_->addChild(parent, std::move(child));
}

}  // namespace sessions
