#pragma once

// The shared variables of the Modbus link: communication settings, mode flags, the per-address
// tables and the states of the guards. The program is single-threaded; these are plain variables.

#include <QString>
#include <QtGlobal>

#include <array>

// Counters of one Modbus address, in this storage order.
struct ModbusStats {
    double Packets = 0;    // requests attempted
    double Errors = 0;     // failed transactions
    double Retries = 0;    // tries repeated by QueryR
    double CrcErrors = 0;  // replies with a wrong CRC
    double Timeouts = 0;   // replies of fewer than 4 bytes
};

// The start-up values of the settings below that are not zero, false or empty; LinkState::Reset
// puts them back from here.
namespace LinkDefaults {
constexpr int Retries = 1;
constexpr int TimeoutMs = 125;
constexpr int MinAddress = 1;
constexpr int MaxAddress = 32;
constexpr int MaxPacket = 201;
constexpr qint32 RadioTimeout = 300;
}  // namespace LinkDefaults

// Communication settings (section "Modbus"; a dial-out connection overrides some of them).
inline int giRetries = LinkDefaults::Retries;
inline int giTimeout = LinkDefaults::TimeoutMs;  // milliseconds
inline int giMinAddress = LinkDefaults::MinAddress;
inline int giMaxAddress = LinkDefaults::MaxAddress;
inline int giMaxPacket = LinkDefaults::MaxPacket;
inline bool gbWakeEnable = false;
inline bool gbRFWakeEnable = false;
inline bool gbRepeater = false;
inline bool gbCellNet = false;
inline bool gbMappedScan = false;

// Mode flags, set once at start-up.
inline bool gbFactoryMode = false;
inline bool gbTestMode = false;

// The Sensor window's port or dial-out connection is open.
inline bool gbConnected = false;
// The password lock was passed in this run.
inline bool gbAdvancedUnlocked = false;

// Busy guard and operation bracket.
inline bool gbCommandBusy = false;
inline QString gsBusyCommand;
inline bool gbModbusOpActive = false;
inline QString gsModbusOpName;
inline bool gbReadingsDeferred = false;

// Per-address tables: the model code found by the scans, and the link's counters.
inline std::array<qint32, 256> glSensorCodes{};
inline std::array<ModbusStats, 256> gtModbusStats{};

// Milliseconds from the start of the reply wait to its end, for the last transaction.
inline qint32 glLastReplyMs = 0;

// Query state: failed tries of the query in progress, and the clock at the start of the most
// recent try. No query has been made yet while gbQueriedYet is false, so the first query of a
// run begins with a wake-up whatever the clock reads.
inline int giQueryTries = 0;
inline qint64 glLastQueryTime = 0;
inline bool gbQueriedYet = false;

// Set by the scan when the radio host answers at address 1.
inline bool gbRadioWakeOnFailure = false;
// How the link reaches each address 0 to 255 through the radio host, as bits: Woken, the host
// woke the instrument after a silent first try and it answered; Routed, the host's route table
// read by a mapped scan lists it. 0: answered directly, or never asked. A walk from the bottom
// forgets them.
namespace RadioReach {
constexpr quint8 Woken = 1;
constexpr quint8 Routed = 2;
}  // namespace RadioReach
inline std::array<quint8, 256> glRadioReach{};
// The last radio host or remote (models 8, 9) whose status was read has switch outputs.
inline bool gbHasSwitches = false;
// The Sensor window shows a radio host or remote with switch outputs (set by its panels).
inline bool gbSwitchControllerSelected = false;

// Logging: to the communication log window, and errors to the error log file.
inline bool gbLogToWindow = false;
inline bool gbLogErrors = false;

// Folders and texts from the settings.
inline QString gsDefaultPath;
inline QString gsCompanyName;
inline QString gsPasswordHash;

// The main window's 100 ms ticks since start-up, and the radio wake-up's countdown.
inline qint32 glTicks = 0;
inline qint32 glRadioAwakeCountdown = 0;
inline qint32 glRadioTimeout = LinkDefaults::RadioTimeout;

namespace LinkState {
// Puts every shared variable above back to its start-up value.
void Reset();
}  // namespace LinkState
