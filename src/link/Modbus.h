#pragma once

// The Modbus RTU master: framing, CRC, one transaction on the serial line.

#include "link/FunctionCodes.h"
#include "link/RegisterWords.h"
#include "link/STS.h"
#include "link/WritePermit.h"

#include <QByteArray>

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Modbus {

// CRC-16/MODBUS byte tables (reflected polynomial 0xA001, initial 0xFFFF), filled once at
// start-up by BuildCRCTables.
extern std::array<std::uint8_t, 256> gbyCRCHigh;
extern std::array<std::uint8_t, 256> gbyCRCLow;

void BuildCRCTables();

// Frame followed by its CRC, low byte first.
QByteArray AppendCRC(const QByteArray& frame);
// The request frame as sent: Address, FunctionCode, Data, CRC.
QByteArray RequestFrame(int address, int functionCode, const QByteArray& data);
// Whether the Length bytes of Bytes from At end in the CRC of the bytes before it.
bool CrcMatches(const QByteArray& bytes, qsizetype at, qsizetype length);

// One request and its reply. Data is the request after the function code; Reply receives the
// reply without address, function and CRC (written only when at least 4 bytes came back);
// ReplyLength is the number of reply data bytes expected (0: no reply expected).
//
// A reply is taken only when it answers this request (ModbusReply.h has the model of the line):
// to an address that owes no earlier reply the exchange is the plain one, the reply taken the
// moment it is whole; to an address that still owes replies to earlier requests, what comes is
// read frame by frame, those replies are put aside, and the reply is the first frame that only
// this request (or an earlier copy of it, with nothing but reads asked between) can have sent.
// A write (function 6 or 16) goes only through the permit's form, to the permit's address, and
// only while the permit allows it (stsNotConfirmed, nothing sent, otherwise); the address form
// refuses one before anything is sent (stsUnrecognizedParameter).
StatusCode ModbusTransaction(int address, int functionCode, const QByteArray& data, QByteArray& reply,
                             int replyLength, qint32 timeoutMs);
StatusCode ModbusTransaction(const WritePermit& permit, int functionCode, const QByteArray& data, QByteArray& reply,
                             int replyLength, qint32 timeoutMs);
// Function 6 or 16: a write into an instrument, which needs a WritePermit.
bool IsWriteFunction(int functionCode);
// Forgets the replies owed and the time-outs learned (the start-up state).
void ForgetOwedReplies();

// What the last exchange got back beyond its status code (the status codes stay as the exchange
// judges them).
struct ExchangeReply {
    bool sent = false;       // the request went out
    // An exception reply that only this request can have sent: the instrument refused it.
    bool refusal = false;
    int exceptionCode = 0;
    // A whole reply of its address and function that answers another request (a write's echo of
    // another start or count, a read's other byte count), or an exception reply that an earlier
    // request may have sent; Unmatched says what it names.
    bool otherRequestsReply = false;
    QString unmatched;
};
const ExchangeReply& LastExchange();

// What the last query (QueryR) got back: its final try's exchange, its status, and how many of its
// tries went out.
struct QueryReply : ExchangeReply {
    quint64 serial = 0;  // the queries' count since start-up, this one included
    int address = -1;
    int function = -1;
    StatusCode status = stsOK;
    int triesSent = 0;
    // A command (WriteCommand) that went out and got no echo, after which what the instrument
    // shows could not tell whether it took it: it was not sent again, and may have been taken.
    bool commandMayBeTaken = false;
    // Such a command after which the instrument showed that it did not take it.
    bool commandNotTaken = false;
};
const QueryReply& LastQuery();
void NoteQuery(QueryReply query);
// The number of queries made since start-up.
quint64 QueriesMade();
// The write requests (function 6 or 16) since start-up, every try counted: those that went out
// on the line, those answered whole, and those the instrument refused (an exception reply only
// that try can have sent). A try that went out and was neither answered nor refused may have been
// taken without its reply; one that was not refused may have been taken.
quint64 WriteRequestsSent();
quint64 WriteRequestsAnswered();
quint64 WriteRequestsRefused();
// The number (QueryReply::serial) of the last write to Address that was answered, 0 for none.
quint64 LastWriteAnswered(int address);

// The message of Code as the failure of the last query that failed with it: STS::StatusText, said
// more closely where its reply showed more: a refusal (an exception reply only that request can
// have sent), a reply that answers another request of the same address (never "Unmatched Address
// Response").
QString FailureText(StatusCode code);
// What FailureText says of Code beyond its first line (who refused, what the reply named); empty
// when the reply showed nothing more. For a box in a dialog's own words.
QString FailureDetail(StatusCode code);
// When a reply later than its time-out was seen since the operation began (or since the last one
// began): which address answered how late, and where the time-out is raised. Empty otherwise.
// Address (when not 0): about that address only.
QString LateReplyAdvice(int address = 0);
// The addresses seen answering late since the operation began and not reached since, the latest
// first (LateReplyAdvice names the first).
std::vector<int> LateReplyAddresses();
// Takes the replies owed that came while nobody waited into the account (settled and learned
// from) before a request: the transaction does so as it empties the input, a query before it
// reckons its time-out. Between exchanges the line's idle reader does the same as they come.
void TakeWaitingReplies();
// The operation bracket's hooks: a new operation forgets the late replies seen in the last; the
// end of one waits for nothing (a late reply is read when it comes, while the line is idle or
// before the next request) and shows the advice a failure box left owed (TellLateReplyLater).
void OperationBegins();
void OperationEnded();
// A box under Title told the failure of the operation under way (or of the last one) without
// naming a late reply: a reply to a request of that operation that comes later than that (while
// the line is idle, or during a later operation), from an address Names accepts (any when empty)
// and not reached since, is told in a box of its own under the same title, once no operation runs
// and the failure's box is closed (HoldLateReplyAdvice). The next such failure replaces it.
void TellLateReplyLater(const QString& title, std::function<bool(int)> names = {});
// While the failure's own box is open (Hold), the advice it left owed waits for it to close.
void HoldLateReplyAdvice(bool hold);

// The user cancelled the operation under way (an upload's Cancel): the wait for a reply under
// way ends at its next turn of events, and no try and no request of that operation goes out any
// more (each gives stsUserAbort). A new operation starts uncancelled.
void CancelOperation();
bool OperationCancelled();

// A run of requests that the user can stop from the window that shows it (Find Sensors' Stop, a
// batch window's Cancel; the window takes its input while the line waits): from CancelRun() on
// until the run ends, whatever operations it is made of, the wait for a reply under way ends at
// its next turn of events and no try and no request goes out any more (each gives stsUserAbort;
// OperationCancelled holds). Runs may nest; a cancel holds until the outermost ends.
class CancellableRun {
public:
    CancellableRun();
    ~CancellableRun();
    CancellableRun(const CancellableRun&) = delete;
    CancellableRun& operator=(const CancellableRun&) = delete;
};
// Cancels the run under way; false (and nothing cancelled) when none is.
bool CancelRun();
bool RunCancelled();

// ---- A lost line ----

// The port failed under a request (a resource or write error, a device that vanished; Reason is
// the port's own description): the line is closed with its unsent output dropped, gbConnected
// becomes false, the Sensor window stops its live readings, and the user is told once. The
// reason belongs in the error log, which the request that failed has written.
void LineLost(const QString& reason);
// The number of lines lost since start-up: a loop over many requests stops when it changes.
int LineLosses();
// The first sentence of every message about a lost line: that the port (named, as "COM 3", when
// known) went away or stopped answering and the program closed it.
QString LineLostSentence(const QString& port);
// The message that tells the user: LineLostSentence for the port of the last loss; then Kept,
// when given, which says what the failed operation kept (a partial file); then, while a
// ChangeUnderWay lives, that the instrument may or may not have taken that change and that
// Rescan Sensors shows what it holds, else (while a NothingSentYet lives: that nothing was written
// to the sensor, then) that Rescan Sensors opens the port again. The system's
// own reason ("No such file or directory", "File exists") is not shown: it names a device node
// and reads like a file's fault; the error log has it.
QString LineLostText(const QString& kept = {});
// The message for a command that needs the line after it was closed that way: what happened and
// what to do now.
QString LineClosedText();
// The port's reason of the last line lost, and the port ("COM 3", else its device; empty when
// not known).
QString LastLineLossReason();
QString LastLineLossPort();

// While one lives, a lost line is not told in a box of its own: the operation that holds it ends
// with one message that says what happened and what was kept, and calls LineLossTold().
class LineLossHold {
public:
    LineLossHold();
    ~LineLossHold();
    LineLossHold(const LineLossHold&) = delete;
    LineLossHold& operator=(const LineLossHold&) = delete;
    // A line was lost since the hold began.
    bool lost() const { return LineLosses() != losses_; }

private:
    int losses_;
};

// While one lives, the requests under way write Change to the instrument ("the new name"): a
// line lost under them may have lost the reply after the instrument took the write, so the
// message says that the instrument may or may not have taken it and that Rescan Sensors (F5)
// shows what it holds; or, when given, Note says what the instrument holds and what to do. The
// outermost one, the job the user started, is told.
class ChangeUnderWay {
public:
    explicit ChangeUnderWay(const QString& change, const QString& note = {});
    ~ChangeUnderWay();
    ChangeUnderWay(const ChangeUnderWay&) = delete;
    ChangeUnderWay& operator=(const ChangeUnderWay&) = delete;
};

// While one lives, nothing of the change under way has gone out yet (the instrument is being
// asked who it is before the first write): a line lost meanwhile is told without the note of
// what the instrument may hold.
class NothingSentYet {
public:
    NothingSentYet();
    ~NothingSentYet();
    NothingSentYet(const NothingSentYet&) = delete;
    NothingSentYet& operator=(const NothingSentYet&) = delete;
};

// A lost line has just been told (by its own box, or by the message of an operation that held
// it): until the program next waits for input, the failures that follow from it are that same
// loss, and a status box of "** Serial Port or Run-time Error **" is not shown again for them.
void LineLossTold();
bool LineLossJustTold();
// Forgets a loss just told (the start-up state).
void ForgetLineLossTold();

// ---- Queries with retries and wake-ups ----

// One request with the time-out scaled to its kind and length, the wake-up broadcast after 9
// seconds of quiet, up to Retries further tries, the radio wake-up after the first failure, the
// optional Ctrl+Alt abort (stsUserAbort) and the log's header and summary lines. Before a try to
// an address that still owes a reply that could be taken for this request's, one line check
// (ModbusReply.h), with the request's own time-out, tries to bring the line into step; the try's
// request goes out whatever the check got, so that a query makes its Retries + 1 tries. The
// time-out is as much longer as late replies of the address have taught (until a minute passes
// without a reply that needed it).
//
// A write (function 6 or 16) goes only through the permit's form, as ModbusTransaction's: the
// permit is asked before every try, and a retry refused by it ends the query with stsNotConfirmed
// (after a try that got no reply the permit asks who answers first).
StatusCode QueryR(int address, int functionCode, const QByteArray& request, QByteArray& reply, int replyLength,
                  int timeoutPercent, int retries, const QString& description, bool allowAbort);
StatusCode QueryR(const WritePermit& permit, int functionCode, const QByteArray& request, QByteArray& reply,
                  int replyLength, int timeoutPercent, int retries, const QString& description, bool allowAbort);

// ---- Identification (function 17) ----

// What an instrument answers to function 17: the two identity words of its family and its model
// code. Complete only when the reply held all three words.
struct SlaveId {
    bool complete = false;
    qint32 word0 = 0;
    qint32 word1 = 0;
    qint32 model = 0;
};

// Function 17 to Address through QueryR (the plain time-out, Retries, Description in the log,
// the Ctrl+Alt abort when AllowAbort). A success with a reply too short for the three words
// leaves Id incomplete.
StatusCode ReportSlaveId(int address, SlaveId& id, int retries, const QString& description, bool allowAbort);
// One function-17 request and nothing else (no wake-up, no retry, no log lines), with its own
// time-out: the radio wake-up's poll of the host, which must not itself wake anything.
StatusCode PollSlaveId(int address, qint32 timeoutMs);

// ---- Register reads and writes ----

// ByteCount bytes from StartRegister on, in chunks of at most 192 bytes (48 with a repeater).
StatusCode ReadBytes(int address, qint32 startRegister, int byteCount, QByteArray& data, const QString& description);
// Count registers into words[0] .. words[Count - 1], on success only. The caller sizes the array:
// one smaller than Count gives stsException before anything is sent.
StatusCode ReadRegisters(int address, qint32 startRegister, int count, RegisterWords& words,
                         const QString& description);
// The writes go to the permit's address, each request only while the permit allows it: otherwise
// the write stops there with stsNotConfirmed (what went before it stays written).
// All values in one function-16 request (each sent as the low 16 bits of its integer value).
StatusCode WriteRegisters(const WritePermit& permit, qint32 startRegister, const QString& description,
                          const std::vector<double>& values);
// The same as a stand-alone operation: hourglass, operation bracket, and a message on failure.
StatusCode WriteRegistersOp(const WritePermit& permit, qint32 startRegister, const QString& description,
                            const std::vector<double>& values);
// ByteCount bytes of Data in as many requests as the frame size allows; Data and ByteCount are
// consumed (rounded up to even, padded with blanks). Shows the failure unless Silent.
StatusCode WriteBlock(const WritePermit& permit, qint32 startRegister, QByteArray& data, int& byteCount,
                      const QString& description, bool silent);
// words[0] .. words[Count - 1] through WriteBlock. A Count beyond the array gives stsException
// before anything is sent.
StatusCode WriteWords(const WritePermit& permit, qint32 startRegister, qint32 count, const RegisterWords& words,
                      const QString& description, bool silent);

// ---- Commands that must not be given twice ----

// What an instrument shows of a command that went out to it and whose echo did not come.
enum class CommandState {
    Taken,     // the command's effect: it took it
    NotTaken,  // the state from before the command: it did not take it
    Unknown,   // the read failed, or what it shows cannot tell
};

// A command the instrument must not be given twice (a session start, an erase, a reset, an
// address change, the load of a firmware image): Values written from StartRegister (each sent as
// the low 16 bits of its integer value; none: a request for no registers; more than one frame
// holds are sent as WriteBlock would, the frames before the last as plain writes, the last one
// being the command). The command's request goes out on one try at a time. When a try went out
// and no echo came (the instrument may have taken it and its reply been lost), nothing is sent
// again before ReadBack (the caller, which knows the command, reads what the instrument shows)
// tells: Taken ends it as written (stsOK); NotTaken lets it go out again, up to giRetries more
// tries; Unknown ends it with that try's failure, told as a command that may have been taken
// (QueryReply::commandMayBeTaken). No ReadBack: Unknown. A try the instrument refused (an
// exception reply only that try can have sent) was not taken: the next goes out without a read.
// Nothing sent (the permit refused it), a cancel or a lost line end it at once.
StatusCode WriteCommand(const WritePermit& permit, qint32 startRegister, const QString& description,
                        const std::vector<double>& values, const std::function<CommandState()>& readBack);

// Pairs of bytes (high first) into words[0], words[1], ...; an odd last byte is ignored and the
// array is never resized (pairs beyond it are dropped).
void BytesToWords(const QByteArray& data, RegisterWords& words);
// Reduces each of the first Count elements to its low 16 bits in place, then sends high byte first.
// Empty when the array holds fewer than Count elements.
QByteArray WordsToBytes(int count, RegisterWords& words);
// RegisterLong: low word first, the high word signed. The readers of two-register formats read 0
// past the end of the array; the writers grow the array to hold both words.
qint32 RegistersToLong(const RegisterWords& words, int index);
void LongToRegisters(RegisterWords& words, int index, qint64 value);
// PackedDateTime; date-time values are days from 30 December 1899 (0: no date). A date the two
// words cannot hold (before 2000 or after 2063) is written as two zero words; the reader is
// lenient (month 0 or 13, day 0, hours past 23 run into the neighbouring units).
void DateToRegisters(RegisterWords& words, int index, double value);
double RegistersToDate(const RegisterWords& words, int index);

// ---- Operation bracket ----

// Lets events run until no operation runs, for at most 6 seconds of wall clock.
void WaitModbusIdle();
void BeginModbusOp(const QString& name);
void EndModbusOp();
// A live reading of the Sensor window now, or at the end of the running operation.
void RequestReadings();
// The millisecond clock in units of a quarter of the time-out.
qint32 ModbusTick();

// A bracketed operation as a scope: BeginModbusOp on construction, EndModbusOp on end() or at
// the end of the scope, whichever comes first, also on an early return.
class ModbusOp {
public:
    explicit ModbusOp(const QString& name);
    ~ModbusOp();
    void end();
    ModbusOp(const ModbusOp&) = delete;
    ModbusOp& operator=(const ModbusOp&) = delete;

private:
    bool open_ = true;
};

// Upper-case hexadecimal of every byte without leading zero, each followed by a blank:
// "1 3 0 A " (the form of the log's "sent" and "got" lines).
QString HexDump(const QByteArray& bytes);

}  // namespace Modbus
