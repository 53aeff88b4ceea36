#pragma once

// The settings of radio equipment as the radio dialogs compute them: the radio units' time-outs
// and power saver, the radio module's role and hop time, and the AT dialogue that sets the
// channel of the radio modems on the computer's own port; and the reads and writes of their
// registers, which show no message of their own (the dialogs say what failed). No widgets here.

#include "link/STS.h"
#include "link/WritePermit.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// ---- Time-outs of the radio units (seconds, 0 = none) ----
namespace KoroTimeouts {

constexpr const char kReadOperation[] = "Read Koro Timeouts";
constexpr const char kWriteOperation[] = "Write Koro Timeouts";

// The message that refuses a typed time-out, or an empty text for a good one: not a number, a
// fraction, below 0, or more than a register holds (65535). A number with two readings is refused
// under the box's caption (Box, without its colon: "Switch 1 Timeout: \"1.000\" can mean ...").
QString ValidateSeconds(const QString& box, const QString& text);
// The text a time-out box shows for a number of seconds.
QString SecondsText(qint32 seconds);

// The radio-awake time (tenths of a second) that fits a radio time-out of R seconds:
// (0.9 R - 1) rounded, times 10, at least 3. Only for R > 0.
qint32 RadioAwakeTenths(qint64 r);

// Applies the radio-awake rule for a radio time-out of R seconds: a shorter awake time replaces
// glRadioTimeout (stored under Modbus/RadioTimeout), and radio wake-up is switched on
// (Modbus/WakeEnable). R of 0 changes nothing.
void ApplyRadioAwake(qint64 r);

// The time-outs of a radio unit, in seconds.
struct Values {
    qint32 radio = 0;
    qint32 switch1 = 0;
    qint32 switch2 = 0;
};
// Reads the radio, switch 1 and switch 2 time-outs, a register each in that order, as the
// operation "Read Koro Timeouts" (after waiting for the link to be idle); the first failure ends
// the read and is returned, and Timeouts is changed only when all three were read.
StatusCode Read(int address, Values& timeouts);
// Writes them in the same order as the operation "Write Koro Timeouts"; the first failure ends
// the write and is returned. Answered, when given, is the number of writes whose reply came
// (1 or more: the unit holds the radio time-out written).
StatusCode Write(const Modbus::WritePermit& permit, const Values& timeouts, int* answered = nullptr);
// A write of the time-outs that went out and whose reply was lost: the unit may or may not hold
// them now, and what OK does about it.
QString MayBeHeldText();

}  // namespace KoroTimeouts

// ---- Power saver: the wake interval register, in quarter seconds ----
namespace PowerSaver {

enum Mode { Off = 0, Minimum = 1, Normal = 2, Super = 3, Custom = 4 };

// The mode a register value stands for.
Mode ModeOf(int registerValue);
// The seconds a mode's option puts into the box ("0", "5", "30", "7200"); empty for Custom.
QString SecondsOfMode(Mode mode);
// The register value as seconds: value / 4 as decimal text ("29.75", "30").
QString SecondsText(int registerValue);

struct Checked {
    QString message;  // refusal; empty when accepted
    QString text;     // the box's text after the check (a fraction rounded to a quarter second)
};
// Not a number (or one with two readings) or below 0 is refused; a fraction is rounded to the
// nearest quarter second without a message; more seconds than the register holds (16383.75) are
// refused.
Checked ValidateSeconds(const QString& text);
// The register value of a checked box: seconds x 4, rounded.
int RegisterValue(const QString& text);
// Intervals above 30 seconds ask before they are written.
bool NeedsSuperSaverQuestion(const QString& text);

// Reads the wake interval register as the operation "Read Koro Timeouts"; Value is changed only
// on success.
StatusCode ReadInterval(int address, qint32& value);
// Writes it as an operation of its own, which tells no failure: the dialog does.
inline constexpr auto kWriteOperation = "KoroTimeouts";
inline constexpr auto kChange = "the new wake interval";
StatusCode WriteInterval(const Modbus::WritePermit& permit, qint32 value);
// A write of the interval whose reply was lost after it went out: the unit may or may not use it
// now, and OK sends it again.
QString MayBeHeldText();

}  // namespace PowerSaver

// ---- Radio module: role and hop time ----
namespace RfModule {

constexpr int HostRole = 0;
constexpr int RemoteRole = 1;
constexpr int MinHop = 6;
constexpr int MaxHop = 40;

// "46.9 mS": units x 7.8125 ms with one decimal, halves rounded up.
QString HopTimeText(double units);
// One unit less, but not below 6 (a value above 40 steps down by one).
double StepDown(double units);
// One unit more, but not above 40.
double StepUp(double units);
// The warning for a role that does not fit the address, or an empty text.
QString RoleWarning(bool host, int address);

// The module's two configuration registers.
struct Config {
    qint32 role = HostRole;  // any value but HostRole is a remote
    qint32 hopTime = 0;      // units of 7.8125 ms
};
// Reads both registers in one request, outside any operation; Config is changed only on success.
StatusCode ReadConfig(int address, Config& config);
// Writes both in one request; the caller tells a failure.
StatusCode WriteConfig(const Modbus::WritePermit& permit, const Config& config);
// A write whose reply was lost after it went out: the module may or may not hold the new
// configuration, and Accept sends it again.
QString MayBeHeldText();

}  // namespace RfModule

// ---- Radio channel of the radio modems on the computer's port ----
namespace RadioChannel {

constexpr int Channels = 7;  // 0 to 6
// The list entry of channel N: a blank and the digit.
QString EntryText(int channel);
// The number at the start of a reply (white space skipped); nullopt when it starts with none.
std::optional<int> LeadingChannel(const QByteArray& reply);

// The AT dialogue on platform::serial(). Every step sends its text and then collects what the
// port receives during its wait; Append gets each text for the response box as it comes.
class Dialogue {
public:
    using Append = std::function<void(const QString&)>;
    explicit Dialogue(Append append) : append_(std::move(append)) {}

    // Two blanks (wait 1.2 s), then "+++" (wait 1.5 s).
    void Wake();
    // "ATHP" CR LF, wait 0.5 s; the reply.
    QByteArray Query();
    // "ATHP " and the entry's text, CR LF, wait 0.5 s.
    QByteArray Set(int channel);
    // "ATWR" CR LF, wait 2 s; the confirmation.
    QByteArray Store();

    struct Outcome {
        bool ok = false;
        std::optional<int> readBack;
    };
    // The whole setting: wake, set, query, store. Success needs the channel read back to be the
    // one chosen and a confirmation beginning with "OK" in any letter case.
    Outcome SetChannel(int channel);

private:
    QByteArray exchange(const QByteArray& send, const QString& shown, int waitMs);

    Append append_;
};

}  // namespace RadioChannel
