/*
 * Simulates the flash memory and session log of a logging instrument behind its Modbus registers.
 * The low registers are a window on the selected flash page, writes to the command register go to
 * command(), and the rest is left to ModelInstrument. A start needs its header in place first;
 * enterSession then enters the session in the map, moves the free pointer past the header and
 * reads the phases back from flash, after which logOne appends records at the free pointer. The
 * session map, the free pointer and the sparse flash blocks are the shared state, and small
 * helpers hide how the old and new layouts store them. With logOnClock set, a register read or
 * write first logs the records that have come due.
 */
#include "Flash.h"

#include "ChannelProfiles.h"
#include "Profiles.h"

#include "link/FunctionCodes.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <algorithm>

namespace RM = RegisterMap;

namespace sim {

namespace {
constexpr std::uint8_t kIllegalAddress = Modbus::Exception::IllegalDataAddress;
constexpr std::uint8_t kIllegalValue = Modbus::Exception::IllegalDataValue;
constexpr std::uint8_t kDeviceFailure = Modbus::Exception::SlaveDeviceFailure;
constexpr std::size_t kKeptFlashReads = std::size_t(1) << 20;

// PackedDateTime: seconds, minutes and hour bits 0-3 first; then hour bit 4, day, month,
// year - 2000.
std::pair<std::uint16_t, std::uint16_t> packedTime(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    // 17:05:09 on 12 March 2024 gives 9 + 320 + 4096 = 4425 and 1 + 24 + 192 + 24576 = 24793. Day
    // and month make the second word non-zero, which lets sessionRecords take a 0 there as the end
    // of the records.
    return {static_cast<std::uint16_t>(c.second() + 64 * c.minute() + 4096 * (c.hour() % 16)),
            static_cast<std::uint16_t>(c.hour() / 16 + 2 * d.day() + 64 * d.month() + 1024 * (d.year() - 2000))};
}
}  // namespace

LoggingInstrument::LoggingInstrument(int address, int model) : ModelInstrument(address, model)
{
    // The default value tells word and record apart at a glance: word 2 of record 5 is 3005. Large
    // numbers wrap at 65536.
    recordValue = [](int record, int word) { return static_cast<std::uint16_t>((1000 * (word + 1) + record) & 0xFFFF); };
}

// ---- Flash ----------------------------------------------------------------------------------------

std::int64_t LoggingInstrument::pageWords() const
{
    return newLayout() ? RM::Flash::PageWordsNew : RM::Flash::PageWordsOld;
}

// On the new layout a size set in flashWords_ wins over the header register, which counts units of
// 1024 words. On the old one the size comes from the firmware or the memory size code, and a code
// of 0 means the default memory.
std::int64_t LoggingInstrument::flashWords() const
{
    if (newLayout())
        return flashWords_ > 0 ? flashWords_ : std::int64_t(reg(RM::MemoryMap::Base + RM::MemoryMap::Flashsize)) * 1024;
    namespace S = RM::Status;
    if (Firmware::KP40BigMemory(state.firmware))
        return S::Model1Firmware23Memory;
    const std::int64_t words = std::int64_t(state.memorySizeCode) * 256 * S::Model1MemoryUnit;
    return words ? words : S::Model1DefaultMemory;
}

std::uint16_t LoggingInstrument::page() const { return reg(RM::Flash::PageRegister); }

std::uint16_t LoggingInstrument::flash(std::int64_t address) const
{
    const auto it = blocks_.find(address / kBlockWords);
    // A small negative address divides to block 0, so the sign has to be tested as well as the
    // block; otherwise the index below would be negative.
    if (address < 0 || it == blocks_.end())
        return ErasedWord;
    return it->second[static_cast<std::size_t>(address % kBlockWords)];
}

std::vector<std::uint16_t> LoggingInstrument::flash(std::int64_t address, int count) const
{
    std::vector<std::uint16_t> out;
    out.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out.push_back(flash(address + i));
    return out;
}

// Words outside the memory are dropped without an error, so callers that must refuse them check
// first. A write replaces the old word outright, with no erase needed; logOne relies on this when
// a record goes over the end mark of the one before.
void LoggingInstrument::setFlash(std::int64_t address, const std::vector<std::uint16_t>& words)
{
    const std::int64_t size = flashWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::int64_t a = address + static_cast<std::int64_t>(i);
        if (a < 0 || a >= size)
            continue;
        std::vector<std::uint16_t>& block = blocks_[a / kBlockWords];
        // A new block starts out erased, so its words not yet written read the same as those of a
        // block that does not exist.
        if (block.empty())
            block.assign(static_cast<std::size_t>(kBlockWords), ErasedWord);
        block[static_cast<std::size_t>(a % kBlockWords)] = words[i];
    }
}

std::vector<std::uint16_t> LoggingInstrument::textWords(const QString& text, int words)
{
    // Longer text is cut and shorter text filled with spaces: "AB" in two words becomes 0x4142,
    // 0x2020.
    QByteArray bytes = text.toLatin1().left(2 * words);
    bytes.append(QByteArray(2 * words - bytes.size(), ' '));
    std::vector<std::uint16_t> out;
    for (int i = 0; i < words; ++i)
        out.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(2 * i)) << 8 |
                                                 static_cast<std::uint8_t>(bytes.at(2 * i + 1))));
    return out;
}

// Only reads through the register window fail on these ranges; flash() still returns the words.
// Ranges add up, and eraseAll leaves them in place.
void LoggingInstrument::makeUnreadable(std::int64_t first, std::int64_t count) { unreadable_.emplace_back(first, count); }

// ---- Sessions -------------------------------------------------------------------------------------

std::uint32_t LoggingInstrument::freePointer() const
{
    if (newLayout())
        return state.freePointer;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(flashWords() - state.freeWords, 0));
}

void LoggingInstrument::setFreePointer(std::uint32_t address)
{
    if (newLayout())
        state.freePointer = address;
    else
        state.freeWords = static_cast<std::uint32_t>(std::max<std::int64_t>(flashWords() - address, 0));
}

std::uint32_t LoggingInstrument::dataStart() const
{
    if (!newLayout())
        return OldDataStart;
    // Two-word values in the registers have their low word first.
    const int at = RM::MemoryMap::Base + RM::MemoryMap::StartOfData;
    return static_cast<std::uint32_t>(reg(at)) | static_cast<std::uint32_t>(reg(at + 1)) << 16;
}

int LoggingInstrument::sessionMapRegister() const
{
    if (!newLayout())
        return RM::Legacy::SessionMap;
    const int at = RM::MemoryMap::Base + RM::MemoryMap::SessionMapAddr;
    // The header gives the map's place relative to the start of the memory map, hence the added
    // base.
    return RM::MemoryMap::Base + (reg(at) | reg(at + 1) << 16);
}

std::vector<std::uint32_t> LoggingInstrument::sessionAddresses() const
{
    std::vector<std::uint32_t> out;
    const int map = sessionMapRegister();
    for (int n = 0; n < MaxSessions; ++n) {
        const std::uint32_t a = static_cast<std::uint32_t>(reg(map + 2 * n)) | static_cast<std::uint32_t>(reg(map + 2 * n + 1)) << 16;
        // The first zero address ends the map, so entries have to stand without gaps.
        if (a == 0)
            break;
        out.push_back(a);
    }
    return out;
}

// Sessions count from 1, and 0 means there is no such session.
std::uint32_t LoggingInstrument::sessionAddress(int n) const
{
    const std::vector<std::uint32_t> all = sessionAddresses();
    return n >= 1 && n <= static_cast<int>(all.size()) ? all[static_cast<std::size_t>(n - 1)] : 0;
}

int LoggingInstrument::sessionRecords(int n) const
{
    const std::vector<std::uint32_t> all = sessionAddresses();
    if (n < 1 || n > static_cast<int>(all.size()))
        return 0;
    // A session reaches to the start of the next one, and the last to the free pointer.
    const std::int64_t end = n < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(n)] : freePointer();
    const int size = recordWords();
    int records = 0;
    // Counts whole records only and stops early at an end mark. The step is today's record size,
    // so the count fits a session only while that size is the one it was logged with.
    for (std::int64_t a = std::int64_t(all[static_cast<std::size_t>(n - 1)]) + HeaderWords; a + size <= end;
         a += size, ++records)
        if (flash(a + 1) == 0)
            break;
    return records;
}

// Rewrites the whole table, with zeros after the last address, so that a shorter list leaves no
// old entries behind. Addresses beyond MaxSessions are left out.
void LoggingInstrument::writeSessionMap(const std::vector<std::uint32_t>& addresses)
{
    const int map = sessionMapRegister();
    for (int n = 0; n < MaxSessions; ++n) {
        const std::uint32_t a = n < static_cast<int>(addresses.size()) ? addresses[static_cast<std::size_t>(n)] : 0;
        setReg(map + 2 * n, static_cast<std::uint16_t>(a & 0xFFFF));
        setReg(map + 2 * n + 1, static_cast<std::uint16_t>(a >> 16));
    }
}

int LoggingInstrument::recordWords() const
{
    if (recordWordsOverride > 0)
        return recordWordsOverride;
    if (!newLayout())
        return 2 + RM::Legacy::Model1Channels;
    // The time stamp, then the words of a live reading: every logged channel, conductivity in two.
    return 2 + static_cast<int>(typicalReading(*this).size());
}

bool LoggingInstrument::oldStartBlock() const
{
    return Models::Is(model(), Model::KP40) && !Firmware::KP40FixedSessionHeader(state.firmware);
}

// Starts a session the way a master does: the header goes where this model expects it, then the
// command register is written. The result is the session's address, or 0 when the start was
// refused.
std::uint32_t LoggingInstrument::startSession(const SessionPlan& plan)
{
    // The header as the program composes it: the name, the first phase, nothing else.
    std::vector<std::uint16_t> header = textWords(plan.name, 10);
    header.resize(HeaderWords, 0);
    const int s = plan.intervalSeconds;
    // Minutes and seconds share one word, days and hours the next. 93784 seconds are 1 day, 2
    // hours, 3 minutes and 4 seconds, so the words are 3 * 256 + 4 = 772 and 1 * 256 + 2 = 258.
    header[10] = static_cast<std::uint16_t>((s / 60 % 60) * 256 + s % 60);
    header[11] = static_cast<std::uint16_t>((s / 86400) * 256 + s / 3600 % 24);
    header[12] = static_cast<std::uint16_t>(plan.phaseRecords & 0xFFFF);
    header[13] = static_cast<std::uint16_t>(plan.phaseRecords >> 16);

    const std::uint32_t at = freePointer();
    std::vector<std::uint16_t> start{static_cast<std::uint16_t>(plan.delayed ? 1 : 0)};
    if (oldStartBlock()) {
        // The 59-word start block: start flag, the name with the first character of each pair
        // in the low byte, phases and two-word values with their high part first.
        start.resize(59, 0);
        for (int k = 0; k < 10; ++k)
            start[static_cast<std::size_t>(1 + k)] =
                static_cast<std::uint16_t>((header[static_cast<std::size_t>(k)] >> 8) | (header[static_cast<std::size_t>(k)] & 0xFF) << 8);
        start[11] = header[11];
        start[12] = header[10];
        start[13] = header[13];
        start[14] = header[12];
    } else if (Models::Is(model(), Model::KP40)) {
        // This firmware finds the header at a fixed address; command() copies it to the session's
        // own place when the start comes.
        setFlash(OldHeaderAddress, header);
    } else {
        // Here the header has to be in flash at the free pointer before the command, since
        // command() adds nothing for these models.
        setFlash(at + 2, header);
        setFlash(at, {1, 0});
    }
    // Lets enterSession begin at the planned time instead of the clock. It is cleared after the
    // write, so that a later start from the bus goes by the clock or its header again.
    nextStart_ = plan.start;
    const std::uint8_t refused = write(RM::Command::Register, start);
    nextStart_ = QDateTime();
    return refused ? 0 : at;
}

// Expects the header at address + 2, after the two lead words. The caller has already checked that
// the instrument is idle and that map and flash have room.
void LoggingInstrument::enterSession(std::uint32_t address, bool delayed)
{
    std::vector<std::uint32_t> all = sessionAddresses();
    all.push_back(address);
    writeSessionMap(all);
    setFreePointer(address + HeaderWords);
    state.session = delayed ? SessionState::Pending : SessionState::Active;
    state.records = 0;
    QDateTime start = nextStart_.isValid() ? nextStart_ : clock();
    if (delayed && !nextStart_.isValid()) {
        // The first moment from now on whose day of month, hour, minute and second are the
        // header's delayed start.
        const std::uint16_t low = flash(address + 2 + 56);
        // Minute and second are in the low word, day of month and hour in the high word.
        const std::uint16_t high = flash(address + 2 + 57);
        const QDateTime now = clock();
        // Tries this month and the next twelve, passing over months without that day. At noon on
        // 31 January, a start on day 31 at 08:00 is past for January and impossible in February,
        // so 31 March is taken. If nothing fits, the start stays at the clock.
        for (int m = 0; m < 13; ++m) {
            const QDate month = now.date().addMonths(m);
            const QDate day(month.year(), month.month(), high >> 8);
            const QDateTime at(day, QTime(high & 0xFF, low >> 8, low & 0xFF));
            if (at.isValid() && at >= now) {
                start = at;
                break;
            }
        }
    }
    // The phase table: per row the interval (days and hours in the high word, minutes and
    // seconds in the low word) and the record count (low word first); the first row of 0
    // records ends it.
    const auto seconds = [this, address](int row) {
        const std::uint16_t low = flash(address + 2 + 10 + 4 * row);
        const std::uint16_t high = flash(address + 2 + 11 + 4 * row);
        return (high >> 8) * 86400 + (high & 0xFF) * 3600 + (low >> 8) * 60 + (low & 0xFF);
    };
    phases_.clear();
    for (int row = 0; row < 10; ++row) {
        const std::uint32_t records = flash(address + 2 + 12 + 4 * row) | std::uint32_t(flash(address + 2 + 13 + 4 * row)) << 16;
        if (records == 0)
            break;
        phases_.push_back({seconds(row), records});
    }
    // Kept apart from the table for a header whose first row has 0 records: such a session has no
    // phases and logs at this interval until it is terminated or the flash is full.
    openSeconds_ = seconds(0);
    phase_ = 0;
    phaseLogged_ = 0;
    nextRecord_ = start;
    pausedAt_ = QDateTime();
    // The interval is capped at 32767 seconds for the status value only; the schedule uses the
    // full one.
    state.phaseInterval = static_cast<std::uint16_t>(std::min(phaseSeconds(0), 32767));
}

int LoggingInstrument::phaseSeconds(std::size_t n) const
{
    // Past the last phase the last interval goes on, which a run beyond the planned records needs.
    return phases_.empty() ? openSeconds_ : phases_[std::min(n, phases_.size() - 1)].seconds;
}

qint64 LoggingInstrument::continuousMs() const
{
    const std::uint16_t ms = reg(RM::ContinuousInterval::Register);
    return ms ? ms : 1000;
}

qint64 LoggingInstrument::intervalMs(std::size_t n) const
{
    const int s = phaseSeconds(n);
    // An interval of 0 means continuous logging, whose step comes from its own register in
    // milliseconds, or is one second if that holds 0.
    return s > 0 ? qint64(s) * 1000 : continuousMs();
}

// Appends one record and moves the schedule on. It returns false only when the record and its end
// mark do not fit.
bool LoggingInstrument::logOne(bool runOn)
{
    const int size = recordWords();
    const int endWords = writeEndRecords ? 2 : 0;
    const std::uint32_t at = freePointer();
    if (std::int64_t(at) + size + endWords > flashWords())
        return false;  // full: the session stays as it is
    const int k = static_cast<int>(state.records);
    // The stamp is the scheduled time and not the clock, so records caught up late still carry
    // evenly spaced times.
    const auto [w0, w1] = packedTime(nextRecord_);
    std::vector<std::uint16_t> record{w0, w1};
    for (int w = 0; w < size - 2; ++w)
        record.push_back(recordValue(k, w));
    setFlash(at, record);
    // The end mark lies beyond the free pointer, which does not count it, so the next record
    // overwrites it.
    if (writeEndRecords)
        setFlash(at + static_cast<std::uint32_t>(size), {0, 0});
    setFreePointer(at + static_cast<std::uint32_t>(size));
    ++state.records;

    // The next record: one interval of its phase later; after the last phase's last record the
    // session has ended.
    if (phase_ < phases_.size() && ++phaseLogged_ >= phases_[phase_].records) {
        ++phase_;
        phaseLogged_ = 0;
    }
    // The phase has already moved on here, so the gap after a phase's last record is the next
    // phase's. Two records at 60 seconds followed by three at 10 fall at 0, 60, 70, 80 and 90
    // seconds.
    nextRecord_ = nextRecord_.addMSecs(intervalMs(phase_));
    const bool ended = !phases_.empty() && phase_ >= phases_.size();
    if (ended && !runOn) {
        terminateSession();
    } else {
        state.phaseInterval = static_cast<std::uint16_t>(std::min(phaseSeconds(phase_), 32767));
    }
    return true;
}

// Logs at once without waiting for the clock, and a pending session becomes active even if its
// start lies ahead. The result is below count when the flash fills or, unless runOn is set, the
// phases end.
int LoggingInstrument::logRun(int count, bool runOn)
{
    if (state.session == SessionState::Pending)
        state.session = SessionState::Active;
    int logged = 0;
    while (logged < count && state.session == SessionState::Active && logOne(runOn))
        ++logged;
    return logged;
}

int LoggingInstrument::logRecords(int count) { return logRun(count, false); }

// Closes the session without touching its records, its map entry or the record count.
void LoggingInstrument::terminateSession()
{
    state.session = SessionState::Idle;
    state.phaseInterval = 0;
}

void LoggingInstrument::logDueRecords()
{
    if (state.session != SessionState::Pending && state.session != SessionState::Active)
        return;
    const QDateTime now = clock();
    if (now < nextRecord_)
        return;
    state.session = SessionState::Active;
    // A long-running simulator catches up on at most this many records a request.
    constexpr int kMostAtOnce = 100000;
    // Whatever is still due after the limit is logged on later requests, because nextRecord_ stays
    // behind the clock. A full flash ends the loop but leaves the session active.
    for (int n = 0; n < kMostAtOnce && state.session == SessionState::Active && nextRecord_ <= now; ++n)
        if (!logOne(false))
            break;
}

std::vector<std::uint32_t> LoggingInstrument::addSessions(int sessions, int records, const QString& prefix)
{
    std::vector<std::uint32_t> out;
    QDateTime start = clock();
    for (int n = 1; n <= sessions; ++n) {
        // A start is refused unless the instrument is idle, so a session still open is closed
        // first.
        terminateSession();
        SessionPlan plan;
        plan.name = prefix + QString::number(n);
        plan.intervalSeconds = 60;
        plan.phaseRecords = static_cast<std::uint32_t>(records);
        plan.start = start;
        const std::uint32_t at = startSession(plan);
        // The first refusal, such as a full map or full flash, ends the run, so the list can be
        // shorter than asked for.
        if (!at)
            break;
        out.push_back(at);
        logRecords(records);
        terminateSession();
        // 480 records put the next start 480 * 60 + 3600 = 32400 seconds, or nine hours, later.
        start = start.addSecs(qint64(records) * 60 + 3600);
    }
    return out;
}

void LoggingInstrument::eraseAll()
{
    // Dropping the blocks is the erase, since a missing block reads as erased words.
    blocks_.clear();
    writeSessionMap({});
    setFreePointer(dataStart());
    terminateSession();
    state.records = 0;
}

// ---- Command register --------------------------------------------------------------------------------

std::uint8_t LoggingInstrument::command(const std::vector<std::uint16_t>& values)
{
    namespace C = RM::Command;
    // Refused commands are listed too, and refusedCommands counts them.
    commands.push_back(values);
    const auto refuse = [this] {
        ++refusedCommands;
        return kIllegalValue;
    };
    const std::uint16_t word = values.empty() ? 0 : values.front();
    // The value set here is itself the exception code returned, and it applies to whatever command
    // comes.
    if (refuseCommands) {
        ++refusedCommands;
        return refuseCommands;
    }

    // A start: the old start block on model 1 below firmware 20, otherwise one word 0 or 1.
    const bool oldStart = oldStartBlock() && static_cast<int>(values.size()) == C::OldStartHeaderWords;
    const bool start = !oldStartBlock() && values.size() == 1 && (word == C::StartNow || word == C::StartDelayed);
    if (oldStart || start) {
        if (refuseStarts)
            return refuse();
        const std::uint32_t at = freePointer();
        // A start needs an idle instrument (a paused or pending session blocks it too), a free map
        // entry, and room for the two lead words and the header.
        if (state.session != SessionState::Idle || static_cast<int>(sessionAddresses().size()) >= MaxSessions ||
            std::int64_t(at) + HeaderWords + 2 > flashWords())
            return refuse();
        if (oldStart) {
            std::vector<std::uint16_t> header(HeaderWords, 0);
            const auto v = [&values](int i) { return values[static_cast<std::size_t>(i)]; };
            // The old block has the first character of each pair in the low byte; the header wants
            // it in the high byte.
            for (int k = 0; k < 10; ++k)
                header[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((v(1 + k) >> 8) | (v(1 + k) & 0xFF) << 8);
            for (int i = 0; i < 10; ++i) {
                // Each phase row turns round its two pairs: the block has days and hours before
                // minutes and seconds, and the high half of the record count before the low half.
                // startSession fills the first row in that same order.
                header[static_cast<std::size_t>(10 + 4 * i)] = v(12 + 4 * i);
                header[static_cast<std::size_t>(11 + 4 * i)] = v(11 + 4 * i);
                header[static_cast<std::size_t>(12 + 4 * i)] = v(14 + 4 * i);
                header[static_cast<std::size_t>(13 + 4 * i)] = v(13 + 4 * i);
            }
            header[50] = v(52);
            header[51] = v(54);
            header[52] = v(53);
            header[53] = v(56);
            header[54] = v(55);
            header[55] = v(51);
            // These two words are the delayed start that enterSession reads back.
            header[56] = v(58);
            header[57] = v(57);
            setFlash(at + 2, header);
            setFlash(at, {1, 0});
        } else if (Models::Is(model(), Model::KP40)) {
            // The session gets its own copy, so the next header written to the fixed address
            // leaves it unchanged.
            setFlash(at + 2, flash(OldHeaderAddress, HeaderWords));
            setFlash(at, {1, 0});
        }
        enterSession(at, oldStart ? word != 0 : word == C::StartDelayed);
        return 0;
    }
    if (values.size() == 1 && word == C::Pause) {
        // A pause in any other state is accepted but changes nothing, and a resume works the same
        // way.
        if (state.session == SessionState::Active) {
            state.session = SessionState::Paused;
            pausedAt_ = clock();
        }
        return 0;
    }
    if (values.size() == 1 && word == C::Resume) {
        if (state.session == SessionState::Paused) {
            // The schedule stood still while the session was paused.
            state.session = SessionState::Active;
            // The next record moves by the length of the pause: due at 10:05 and paused from 10:02
            // to 10:12, it comes at 10:15. A clock set back in the meantime counts as no pause.
            if (pausedAt_.isValid())
                nextRecord_ = nextRecord_.addMSecs(std::max<qint64>(pausedAt_.msecsTo(clock()), 0));
            pausedAt_ = QDateTime();
        }
        return 0;
    }
    if (values.size() == 1 && word == C::Terminate) {
        terminateSession();
        return 0;
    }
    // Erasing takes the guard word as well; without it the command falls through to the refusal.
    if (word == C::EraseAll && values.size() == 2 && values[1] == C::EraseGuard) {
        eraseAll();
        return 0;
    }
    return refuse();
}

// ---- Registers ----------------------------------------------------------------------------------------

std::uint8_t LoggingInstrument::read(int start, int count, std::vector<std::uint16_t>& out)
{
    // Due records come first, so that this read already shows them in the status and in flash.
    if (logOnClock)
        logDueRecords();
    // The base class fills the whole answer; the part that lies in the window is then replaced
    // with flash words.
    if (std::uint8_t code = ModelInstrument::read(start, count, out))
        return code;
    if (start >= WindowRegisters)
        return 0;
    const std::int64_t base = std::int64_t(page()) * pageWords();
    const std::int64_t size = flashWords();
    const int inWindow = std::min(start + count, WindowRegisters) - start;
    std::uint8_t code = 0;
    for (int r = start; r < start + inWindow && !code; ++r) {
        const std::int64_t a = base + r;
        // Where a page is smaller than the window, registers beyond the page are refused and do
        // not run on into the next page.
        if (a >= size || r >= pageWords()) {
            code = kIllegalAddress;
            break;
        }
        for (const auto& [first, n] : unreadable_)
            if (a >= first && a < first + n)
                code = kDeviceFailure;
        if (!code)
            out[static_cast<std::size_t>(r - start)] = flash(a);
    }
    // A long-running simulator keeps the recent reads only.
    if (flashReads.size() >= kKeptFlashReads)
        flashReads.erase(flashReads.begin(), flashReads.begin() + static_cast<long>(kKeptFlashReads / 2));
    // Failed reads are kept as well, with the flag set, and with the full length asked for in the
    // window.
    flashReads.push_back({base + start, inWindow, code != 0});
    return code;
}

// Puts the instrument's own size and firmware back into the header registers after a write over
// them. The size is stored in units of 1024 words, at most 32767.
void LoggingInstrument::keepOwnHeaderWords()
{
    namespace M = RM::MemoryMap;
    if (!newLayout())
        return;
    if (flashWords_ > 0)
        setReg(M::Base + M::Flashsize, static_cast<std::uint16_t>(std::min<std::int64_t>(flashWords_ / 1024, 32767)));
    setReg(M::Base + M::FirmwareRev, state.firmware);
}

std::uint8_t LoggingInstrument::write(int start, const std::vector<std::uint16_t>& values)
{
    // Records due before this write are logged first, so a pause or terminate does not swallow
    // them.
    if (logOnClock)
        logDueRecords();
    const int count = static_cast<int>(values.size());
    if (oldStartBlock() && start >= RM::Command::Register && start < RM::Command::Register + RM::Command::OldStartHeaderWords &&
        !(start == RM::Command::Register && !values.empty() && values.front() >= RM::Command::Pause)) {
        // Model 1 below firmware 20: the start block may come in several writes; it starts the
        // session once its last word is in.
        if (std::uint8_t code = ModelInstrument::write(start, values))
            return code;
        const int end = RM::Command::Register + RM::Command::OldStartHeaderWords;
        // The parts have to come in order, since reaching the last word is what counts: 30 words
        // and then 29 start the session with the second write. The whole block is then read back
        // from the registers.
        if (start + count < end)
            return 0;
        return command(regs(RM::Command::Register, RM::Command::OldStartHeaderWords));
    }
    if (start == RM::Command::Register)
        return command(values);
    // The header's flash size and firmware words read the instrument's own values whatever is
    // written there.
    namespace M = RM::MemoryMap;
    const auto ownWords = [&](std::uint8_t code) {
        // True for a write that touches the span from the flash size to the firmware word, even in
        // part.
        if (start <= M::Base + M::FirmwareRev && start + count > M::Base + M::Flashsize)
            keepOwnHeaderWords();
        return code;
    };
    if (start >= WindowRegisters || start + count > 65536)
        return ownWords(ModelInstrument::write(start, values));

    // The window: the selected page and the flash after it.
    const int inWindow = std::min(start + count, WindowRegisters) - start;
    const std::int64_t base = std::int64_t(page()) * pageWords() + start;
    // The whole window part is checked before anything is stored, because setFlash would drop
    // words past the end without an error.
    if (base + inWindow > flashWords() || start + inWindow > pageWords())
        return kIllegalAddress;
    setFlash(base, std::vector<std::uint16_t>(values.begin(), values.begin() + inWindow));
    // A write that runs past the window is split: the flash part is already stored, and the answer
    // is the base class's for the remaining registers.
    if (inWindow < count)
        return ownWords(
            ModelInstrument::write(WindowRegisters, std::vector<std::uint16_t>(values.begin() + inWindow, values.end())));
    return 0;
}

LoggingInstrument& addLogger(Bus& bus, int address, int model, int sessions, int records, const ProfileOptions& options)
{
    auto made = std::make_unique<LoggingInstrument>(address, model);
    // The profile has to come before the sessions, which depend on the memory size, layout and
    // channels in force.
    applyProfile(*made, options);
    auto& inst = static_cast<LoggingInstrument&>(bus.add(std::move(made)));
    inst.addSessions(sessions, records);
    return inst;
}

}  // namespace sim
