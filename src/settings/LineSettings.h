#pragma once

// The rules of the warm-up, filtering-level and sensor baud-rate dialogs, and the reads and
// writes of the filtering level and the baud rate (which show no message of their own).

#include "link/STS.h"
#include "link/WritePermit.h"

#include <QString>
#include <QStringList>

namespace WarmUp {

inline constexpr auto kCaption = "Warm-Up time";
inline constexpr auto kFailed = "*** Warmup Time Programming Failed ***";
inline constexpr auto kFailedTitle = "Set Warmup";
inline constexpr auto kReadOperation = "Measurement Delay";
inline constexpr int kMin = 500;
inline constexpr int kMax = 32750;
inline constexpr int kStep = 250;
inline constexpr int kSteady = 750;  // shorter delays get a warning
inline constexpr auto kBox = "Warm-Up time";  // the box's caption, which names it in its refusals
// A write of the delay that went out and whose reply was lost: the instrument may or may not use
// it now, and OK sends it again.
QString MayBeHeldText(qint64 milliseconds);

// What leaving the box decides.
struct Verdict {
    bool accepted = false;
    QString message;       // empty: nothing to show
    bool warning = false;  // the message is a warning (accepted), not an error
    QString text;          // the box's text afterwards
};
Verdict Check(const QString& text);
// The text the box shows for a delay in milliseconds.
QString Text(qint64 milliseconds);

}  // namespace WarmUp

namespace FilteringLevel {

inline constexpr auto kCaption = "Filtering Level";
inline constexpr auto kReadFailed = "Unable to read filtering level from sensor!";
inline constexpr auto kReadFailedTitle = "Set Filtering Level";
inline constexpr int kLevels = 8;

QStringList Entries();  // "1" to "8"
// The entry of a level read from the instrument; -1 for a level outside 1 to 8.
int EntryOf(int level);

// The instrument's filtering level register; Level is changed only when the read succeeds.
StatusCode Read(int address, int& level);
StatusCode Write(const Modbus::WritePermit& permit, int level);
// A write of the level that went out and whose reply was lost: the instrument may or may not
// filter at it now, and OK sends it again.
QString MayBeHeldText(int level);

}  // namespace FilteringLevel

namespace SensorBaud {

inline constexpr auto kCaption = "Sensor Baud Rate";
inline constexpr auto kConfirm = "This will change the baud rate on the sensor.";
inline constexpr auto kFailed = "Baud rate change failed!";
inline constexpr auto kSucceeded = "Baud rate change successful.";
inline constexpr auto kTestOperation = "Testing baud rate";
inline constexpr auto kDefaultSettings = "38400,n,8,1";

// "38400 (Default)", "19200", "9600": the entry's index is the register's value.
QStringList Entries();
int BaudOf(int entry);
// The entry of the program's own port settings: the one whose speed equals the settings'
// leading number, among entries 1 and 2; otherwise entry 0.
int PresentEntry(const QString& portSettings);
// The port settings with their speed replaced by the entry's.
QString WithBaud(const QString& portSettings, int entry);
// The success message, naming the speed the port now uses.
QString SuccessText(int entry);
// The message when the instrument took the new speed's index but did not answer at that speed:
// it may now be at that speed (Entry's), while the program's port stays at the speed of its
// settings.
QString UnprovedText(int entry, const QString& portSettings);

// What the write changes ("the new speed of 19200 baud").
QString Change(int entry);
// A write whose reply was lost (NoReply; otherwise a reply came that does not tell whether it
// was taken) and after which the instrument still answers at the speed of PortSettings: it did
// not take the change, and OK sends it again.
QString NotTakenText(int entry, const QString& portSettings, bool noReply);
// The same when it answers at neither speed: it may or may not be at the new one; the program's
// port stays at the speed of PortSettings, and where to set it to the new one if the instrument
// no longer answers.
QString MayBeAtText(int entry, const QString& portSettings, bool noReply);

// Writes the entry's index into the instrument's baud-rate register.
StatusCode Write(const Modbus::WritePermit& permit, int entry);
// Whether the instrument at Address answers at the port's present speed (register 0 read once,
// "Testing baud rate").
bool Answers(int address);
// Whether the instrument at Address answers at the speed of After: the program's open port is
// opened again with After and register 0 is read once ("Testing baud rate"). When the port
// cannot be opened so or the instrument does not answer, the port is opened again with Before
// and the result is false.
bool Prove(int address, const QString& before, const QString& after);

}  // namespace SensorBaud
