#pragma once

// What the main window's start-up decides before any window is shown: the modes, the file
// argument, the texts that show the version and the modes, and the settings it reads into the
// shared variables.

#include <QString>

namespace Startup {

struct CommandLine {
    bool testMode = false;
    // The text after the switch (or the whole text without it), trimmed; quotes still on.
    QString fileArgument;
};

// Splits the program's argument text: "-TEST" at its start (any letter case), followed by a blank
// or by nothing, switches test mode on and the rest is the file argument.
CommandLine ParseCommandLine(const QString& argumentText);

// The file argument with one pair of enclosing double quotes removed (each side on its own,
// trimming after each).
QString UnquoteFileArgument(const QString& fileArgument);

// The argument names a sensor data file: its last four characters are ".TVD" in any letter case.
bool IsDataFile(const QString& fileName);

// "factory.inf" exists in the program's folder.
bool FactoryMarkerPresent();

// "1.0.0" and "Version 1.0.0".
QString VersionNumbers();
QString VersionText();

// Status panel 2: "Factory " in factory mode followed by " Test" in test mode.
QString ModeText(bool factoryMode, bool testMode);
// The main window's caption: "Quorvex", " (Factory)" in factory mode, then in test mode
// "(Test) - " and the version numbers.
QString Caption(bool factoryMode, bool testMode);

// The largest frame size: a stored value below 20 gives 2 x 24 + 9 = 57 with a repeater on the
// line, 2 x 96 + 9 = 201 otherwise.
int MaxPacketRule(int stored, bool repeater);

// The Documents folder that stands in for an empty "DefaultPath": the user's own Documents
// folder, or the home folder when the system names none.
QString DocumentsFolder();

// Section "Defaults": gsDefaultPath, gsCompanyName, gsPasswordHash.
void ReadDefaults();
// The ranges the communication options and the connection editor accept.
namespace CommLimits {
inline constexpr int MinRetries = 1;
inline constexpr int MaxRetries = 16;
inline constexpr int MinTimeoutMs = 50;
inline constexpr int MaxTimeoutMs = 20000;
inline constexpr int MinAddress = 1;
inline constexpr int MaxAddress = 255;
inline constexpr int MinPacket = 10;
inline constexpr int MaxPacket = 201;
// A dial-out connection may ask for no retries and no wait; its time-out stops at 15000 ms.
inline constexpr int MinConnectionRetries = 0;
inline constexpr int MinConnectionTimeoutMs = 0;
inline constexpr int MaxConnectionTimeoutMs = 15000;
}  // namespace CommLimits

// Keeps the communication settings read from the store within CommLimits: a value beyond a
// limit takes the limit, and a lowest address above the highest becomes 1. (A damaged store
// must not make the scan find nothing or wait an hour per address.)
void BoundCommSettings();
// The same for the values a dial-out connection puts in (retries, time-out, highest address),
// within the connection editor's ranges.
void BoundConnectionSettings();

// Section "Modbus": the communication settings, glRadioAwakeCountdown = 0, the MaxPacket rule,
// all within CommLimits.
void ReadModbus();

// Section "Options": the option marks (and gbLogErrors).
struct Options {
    bool suppressRadioWakeup = true;
    bool autoscan = false;
    bool logErrors = false;
};
Options ReadOptions();

// Section "COM", key "PortSettings": the port settings shown in the BAUD panel (a long text cut
// short, AppSettings::Excerpt).
QString ReadPortSettings();

// The password of the advanced-configuration lock while the user has set none.
inline constexpr const char* DefaultPassword = "vrisk";

// The company name used when none is stored.
inline constexpr const char* DefaultCompanyName = "Veltmark Devices, Inc.";

}  // namespace Startup
