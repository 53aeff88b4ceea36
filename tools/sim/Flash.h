#pragma once

// An instrument that logs sessions into its flash memory (model codes 1, 3 to 7 and 10 to 12).
//
// - Flash: the instrument's own size (new layout: reported in the header's Flashsize word, in
//   units of 1024 words; model 1: the memory size its status word reports); erased words read
//   0xFFFF. The program reaches it through the page register: the page number written there
//   selects which flash words the window registers show, page x page size + r at window register
//   r (4096-word pages on the new layout, 128-word pages on the old). The window shows that one
//   page only: a read or write that runs past the page's end, or past the end of the flash, is
//   refused with exception 2, as a program must select every page it touches.
// - The header's Flashsize and FirmwareRev words (new layout) are the instrument's own: a write
//   there (the initialisation writes 0) is taken, and the words go on reading the instrument's
//   flash size and firmware.
// - Sessions, one after another from the start of the data area: at a session's address A the
//   mark (words 1, 0), the 60-word session header from A + 2 (its first 20 bytes the name), the
//   records from A + 60 (recordWords() each, the PackedDateTime time stamp first). Nothing ends
//   the last session's records but the free pointer (the word after the last record): the flash
//   behind it is erased. An earlier session's records end at the next session's mark, whose
//   second word is 0. The instrument keeps the session map (up to 60 addresses, low word first).
// - The command register: 0 starts the session whose header the program wrote at the free
//   pointer now, 1 at its delayed start (pending); model 1 takes the header from flash address
//   1024 (firmware 20 on) or the 59-word start block in the command register itself (below 20).
//   0x8000 pauses, 0x8001 resumes, 0x8002 terminates (each does nothing when it does not apply),
//   0x800F followed by the guard word erases every session. A wrong or missing guard word, an
//   unknown command, a start while a session runs, with a full map or a full flash is refused
//   with exception 3 and changes nothing.
// - A session logs as its header's phase table says: the first record at its start, then each
//   phase's records at that phase's interval (a continuous phase, both interval words 0, at the
//   instrument's continuous interval in milliseconds), the first record of a phase one interval
//   of that phase after the last record of the one before. The phases are the leading rows whose
//   record count is not 0. Once the last phase's last record is logged the session has ended by
//   itself: no session runs (status bit 0 clear) and the commands find nothing to pause, resume
//   or terminate. A header whose first row holds 0 records has no phase; its session logs at the
//   first row's interval until it is terminated or the flash is full. While a session is paused
//   its schedule stands still: the records after the resume come as many seconds later as the
//   pause lasted. The status block's current phase word gives the running phase's interval in
//   seconds (0 for a continuous phase and when no session runs).
// - The status block follows: free pointer (model 1: the free words), the current session's
//   record count and its state bits.
//
// Tests build instruments with sessions directly: addSessions(3, 100) logs three closed
// sessions of 100 records each, as if the program had started and terminated them.

#include "ModelInstrument.h"
#include "Profiles.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace sim {

class LoggingInstrument : public ModelInstrument {
public:
    static constexpr int WindowRegisters = 0x8000;
    static constexpr std::uint16_t ErasedWord = 0xFFFF;
    // Model 1 from firmware 20 on takes a new session's header from this flash address.
    static constexpr std::uint32_t OldHeaderAddress = 1024;
    // Model 1: where the data area begins after an erase.
    static constexpr std::uint32_t OldDataStart = 2048;
    static constexpr int HeaderWords = 60;
    static constexpr int MaxSessions = 60;

    LoggingInstrument(int address, int model);

    // ---- Flash ------------------------------------------------------------------------------
    std::int64_t pageWords() const;
    // The flash's size in words.
    std::int64_t flashWords() const;
    // The page register's value.
    std::uint16_t page() const;
    std::uint16_t flash(std::int64_t address) const;
    std::vector<std::uint16_t> flash(std::int64_t address, int count) const;
    // Writes words from address on (words beyond the flash's end are dropped).
    void setFlash(std::int64_t address, const std::vector<std::uint16_t>& words);
    // The words of a text, two characters a word, first in the high byte, blank-padded or cut.
    static std::vector<std::uint16_t> textWords(const QString& text, int words);
    // Reads through the window that touch these flash words fail with exception 4.
    void makeUnreadable(std::int64_t first, std::int64_t count);
    // A read of flash page page fails from word offset of the page on: a read that ends before
    // it still succeeds (FlashSessions.cpp).
    void failPageRead(std::int64_t page, std::int64_t offset);
    // Sets the flash's size (new layout: rounded up to 1024 words, also into the header's
    // Flashsize), so a session of any size fits (FlashSessions.cpp).
    void setFlashWords(std::int64_t words);
    // Every read through the window, accepted or refused, in order: the flash address of its
    // first word and its word count (FlashSessions.cpp).
    struct FlashRead {
        std::int64_t address = 0;
        int words = 0;
        bool refused = false;
    };
    std::vector<FlashRead> flashReads;

    // ---- Sessions ---------------------------------------------------------------------------
    // The flash address of the next free word (new layout: the status block's free pointer;
    // model 1: its memory size less the free words it reports).
    std::uint32_t freePointer() const;
    void setFreePointer(std::uint32_t address);
    // Where the data area begins after an erase (new layout: StartOfData of the header).
    std::uint32_t dataStart() const;
    // The addresses in the session map, up to the first 0.
    std::vector<std::uint32_t> sessionAddresses() const;
    // The flash address of session n (1-based), 0 when there is none.
    std::uint32_t sessionAddress(int n) const;
    // Records logged in session n: the whole records from A + 60 up to the next session's start
    // (the last session: the free pointer), ending early at a record whose second word is 0.
    int sessionRecords(int n) const;
    // Words of one record: two time words, one per enabled channel, two for a conductivity
    // channel, as the header's mask and the channel table give them; recordWordsOverride when
    // above 0.
    int recordWords() const;
    int recordWordsOverride = 0;

    // Channel word w (0-based, after the time words) of record k (0-based) of a session.
    // The default: 1000 x (w + 1) + k, modulo 65536.
    std::function<std::uint16_t(int record, int word)> recordValue;

    struct SessionPlan {
        QString name;
        // The first phase: interval (0: continuous) and record count (0: no phase, the session
        // logs at the interval until it is stopped).
        int intervalSeconds = 60;
        std::uint32_t phaseRecords = 0;
        bool delayed = false;  // pending until the first record is logged
        // When the first record is stamped; invalid: the instrument's clock at the start.
        QDateTime start;
    };
    // Starts a session the way the program does (header and mark at the free pointer, or
    // model 1's ways, then the start command). Returns its address, 0 when refused.
    std::uint32_t startSession(const SessionPlan& plan);
    // The running session logs count records, stamped as its phase table schedules them (a
    // pending one becomes active first; a paused one or none logs nothing). Returns the records
    // logged (fewer when the flash is full or the session's last phase ends first).
    int logRecords(int count);
    // Scripted: an end record (0, 0) after every record logged, as an instrument that marks the
    // end of its records would leave it. Off: erased flash follows the last record.
    bool writeEndRecords = false;
    // Logs on in the last session (its time stamps run on at its last phase's interval, past the
    // end of its phase table) until no further record fits in front of the last spareWords words
    // of the flash, as an instrument that ran full; the session's state is kept. Returns the
    // records logged (FlashSessions.cpp).
    int fillLastSession(std::int64_t spareWords = 0);
    // Stops the running session, as the terminate command does.
    void terminateSession();
    // Logs on the instrument's clock: before each request is served, the running session logs
    // the records that have come due (a delayed session starts at the day, hour, minute and
    // second of its header) and ends when its last phase is done. Off: only logRecords logs.
    bool logOnClock = false;
    // Logs the records due by the instrument's clock now (see logOnClock).
    void logDueRecords();
    // sessions closed sessions of records records each, named prefix + number (1-based), one
    // minute apart, each starting an hour after the previous one ended. Returns their addresses.
    std::vector<std::uint32_t> addSessions(int sessions, int records, const QString& prefix = QStringLiteral("Session "));

    // ---- Command register -------------------------------------------------------------------
    // Every write to the command register, accepted or refused, in order.
    std::vector<std::vector<std::uint16_t>> commands;
    int refusedCommands = 0;
    // Not 0: every command is refused with this exception code (a busy or faulty instrument).
    std::uint8_t refuseCommands = 0;
    // Every start (command or old start block) is refused with exception 3.
    bool refuseStarts = false;

    std::uint8_t read(int start, int count, std::vector<std::uint16_t>& out) override;
    std::uint8_t write(int start, const std::vector<std::uint16_t>& values) override;

private:
    static constexpr std::int64_t kBlockWords = 4096;

    std::uint8_t command(const std::vector<std::uint16_t>& values);
    // Logs up to count records of the running session, as logRecords; with runOn the records go
    // on past the end of the phase table at its last phase's interval.
    int logRun(int count, bool runOn);
    // Logs the running session's next record; false when the flash has no room for it.
    bool logOne(bool runOn);
    // The interval of phase n of the running session in seconds, 0 for a continuous phase (past
    // the table: its last phase's; no phase at all: the first row's).
    int phaseSeconds(std::size_t n) const;
    // The same in milliseconds, a continuous phase at the instrument's continuous interval.
    qint64 intervalMs(std::size_t n) const;
    qint64 continuousMs() const;
    // Enters the session whose mark and header lie at address into the map; it runs from now.
    void enterSession(std::uint32_t address, bool delayed);
    void eraseAll();
    int sessionMapRegister() const;
    void writeSessionMap(const std::vector<std::uint32_t>& addresses);
    bool oldStartBlock() const;

    // The header words the instrument keeps as its own (new layout): Flashsize and FirmwareRev.
    void keepOwnHeaderWords();

    std::int64_t flashWords_ = 0;  // the flash's size; 0: as the header's Flashsize says
    std::map<std::int64_t, std::vector<std::uint16_t>> blocks_;  // sparse flash, erased when absent
    std::vector<std::pair<std::int64_t, std::int64_t>> unreadable_;  // first, count
    // The running session's schedule, from its header's phase table.
    struct Phase {
        int seconds = 0;  // 0: continuous
        std::uint32_t records = 0;
    };
    std::vector<Phase> phases_;      // the phases in use
    int openSeconds_ = 60;           // the first row's interval, for a header without a phase
    std::size_t phase_ = 0;          // the phase of the next record
    std::uint32_t phaseLogged_ = 0;  // records of that phase logged
    QDateTime nextRecord_;           // when the next record is due
    QDateTime pausedAt_;
    QDateTime nextStart_;  // set by startSession for the session it enters
};

// Adds an instrument of a logging model (1, 3 to 7, 10 to 12) with its profile to the bus and
// logs sessions closed sessions of records records each into it (see addSessions).
LoggingInstrument& addLogger(Bus& bus, int address, int model, int sessions = 0, int records = 0,
                             const ProfileOptions& options = {});

}  // namespace sim
