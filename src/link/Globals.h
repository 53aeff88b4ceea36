#pragma once

// The shared variables of the Modbus link, grouped by who sets them: communication settings, mode
// flags, the connection and lock states, the busy guard, the per-address tables, the query state,
// radio, logging, the texts from the settings and the ticks. The program is single-threaded; these
// are plain variables. Each group starts from its members' initial values, and LinkState::Reset
// puts every group back to them.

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

// The start-up values of the settings below that are not zero, false or empty.
namespace LinkDefaults {
constexpr int Retries = 1;
constexpr int TimeoutMs = 125;
constexpr int MinAddress = 1;
constexpr int MaxAddress = 32;
constexpr int MaxPacket = 201;
constexpr qint32 RadioTimeout = 300;
}  // namespace LinkDefaults

// Communication settings: read from section "Modbus" at start-up, changed by the Modbus options
// and the radio settings; a dial-out connection overrides some of them, and a command may lengthen
// the time-out or the retries for its own transactions.
struct CommSettings {
    int giRetries = LinkDefaults::Retries;
    int giTimeout = LinkDefaults::TimeoutMs;  // milliseconds
    int giMinAddress = LinkDefaults::MinAddress;
    int giMaxAddress = LinkDefaults::MaxAddress;
    int giMaxPacket = LinkDefaults::MaxPacket;
    bool gbWakeEnable = false;
    bool gbRFWakeEnable = false;
    bool gbRepeater = false;
    bool gbCellNet = false;
    bool gbMappedScan = false;
};
inline CommSettings gComm;

// Mode flags, set by the main window at start-up (test mode from the command line, factory mode
// from its marker file; the Options menu's factory item turns factory mode on and off).
struct ModeFlags {
    bool gbFactoryMode = false;
    bool gbTestMode = false;
};
inline ModeFlags gMode;

// What is open in this run.
struct AccessState {
    // The Sensor window's port or dial-out connection is open.
    bool gbConnected = false;
    // The password lock was passed in this run.
    bool gbAdvancedUnlocked = false;
};
inline AccessState gAccess;

// Busy guard (Utils::BeginCommand) and operation bracket (Modbus::BeginModbusOp).
struct BusyState {
    bool gbCommandBusy = false;
    QString gsBusyCommand;
    bool gbModbusOpActive = false;
    QString gsModbusOpName;
    bool gbReadingsDeferred = false;
};
inline BusyState gBusy;

// How the link reaches each address 0 to 255 through the radio host, as bits: Woken, the host
// woke the instrument after a silent first try and it answered; Routed, the host's route table
// read by a mapped scan lists it. 0: answered directly, or never asked. A walk from the bottom
// forgets them.
namespace RadioReach {
constexpr quint8 Woken = 1;
constexpr quint8 Routed = 2;
}  // namespace RadioReach

// Per-address tables, indexed by Modbus address: the model code found by the scans, the link's
// counters and how the radio host reaches the address (RadioReach bits).
struct AddressTables {
    std::array<qint32, 256> glSensorCodes{};
    std::array<ModbusStats, 256> gtModbusStats{};
    std::array<quint8, 256> glRadioReach{};
};
inline AddressTables gAddress;

// Query state, kept by the transactions.
struct QueryState {
    // Milliseconds from the start of the reply wait to its end, for the last transaction.
    qint32 glLastReplyMs = 0;
    // Failed tries of the query in progress, and the clock at the start of the most recent try.
    // No query has been made yet while gbQueriedYet is false, so the first query of a run begins
    // with a wake-up whatever the clock reads.
    int giQueryTries = 0;
    qint64 glLastQueryTime = 0;
    bool gbQueriedYet = false;
};
inline QueryState gQuery;

// Radio hosts and remotes.
struct RadioState {
    // Set by the scan when the radio host answers at address 1.
    bool gbRadioWakeOnFailure = false;
    // The last radio host or remote (models 8, 9) whose status was read has switch outputs.
    bool gbHasSwitches = false;
    // The Sensor window shows a radio host or remote with switch outputs (set by its panels).
    bool gbSwitchControllerSelected = false;
};
inline RadioState gRadioState;

// Logging: to the communication log window, and errors to the error log file.
struct LoggingSwitches {
    bool gbLogToWindow = false;
    bool gbLogErrors = false;
};
inline LoggingSwitches gLogging;

// Folders and texts from the settings.
struct Preferences {
    QString gsDefaultPath;
    QString gsCompanyName;
    QString gsPasswordHash;
};
inline Preferences gPrefs;

// The main window's 100 ms ticks since start-up, and the radio wake-up's countdown and its
// starting value.
struct TickCounters {
    qint32 glTicks = 0;
    qint32 glRadioAwakeCountdown = 0;
    qint32 glRadioTimeout = LinkDefaults::RadioTimeout;
};
inline TickCounters gTicks;

namespace LinkState {
// Puts every group above, the connection table and the error log back to their start-up state.
void Reset();
}  // namespace LinkState
