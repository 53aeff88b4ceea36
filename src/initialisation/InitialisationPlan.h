#pragma once

// The initialisation of an instrument of the new register layout, as a plan: every figure,
// block address, register write and text that lays out a fresh configuration block, computed
// from the model, the firmware word, the logger's digital type and the user's entries alone.
// Nothing here talks to the line; InitialisationRun carries the plan out.
//
// Layout of the configuration block (word addresses relative to 0x8000):
//   0   MemoryMap (48 words)        48  name (12 words)          60  parameter table (4n)
//   P   advanced calibration (2an)  Q   field calibration (2fn)   D   descriptions (10n)
//   C   comments (16n)              U   user units (4n, data loggers)
//   S   session map (120 words), TotalConfigSize + 32 (MVQE: + 256 behind its 1-Wire table)
// The signature is written last, so an interrupted initialisation leaves an unsigned map.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace SensorInit {

// The list of cboKXRDigital: a data logger's digital input, which fixes its channels from
// parameter 7 on.
namespace DigitalType {
constexpr int None = -1;  // nothing selected
constexpr int NoDigital = 0;
constexpr int HeartRate = 1;
constexpr int DO = 2;
constexpr int GenericDigital = 3;
constexpr int TippingBucket = 4;
constexpr int Count = 5;
}  // namespace DigitalType

// The list texts, index 0 to 4.
QString DigitalTypeText(int type);

// The serial numbers the dialog accepts.
constexpr qint64 MaxSerialNumber = 1999999999;

// What the user enters and what the instrument tells.
struct Input {
    int model = 0;
    int firmware = 0;  // the firmware word, 0 to 65535
    int digitalType = DigitalType::None;
    QString name;
    qint32 serial = 0;
    bool initCal = true;
    double now = 0;        // date-time of the initialisation (days from 30 December 1899)
    int initVersion = 0;   // the program's major x 256 + minor
    int initRevision = 0;  // the program's revision
};

// The per-model figures and the block addresses they give.
struct Figures {
    int model = 0;
    int digitalType = DigitalType::None;  // as used: a logger without a choice takes NoDigital
    int n = 0;  // parameters (channels)
    int a = 0;  // advanced items per parameter
    int f = 0;  // field items per parameter
    int intervalMs = 0;
    std::uint32_t mask = 0;
    int interfaceVersion = 0;
    bool logger = false;
    int allocation = 0;       // E
    int totalConfigSize = 0;  // E rounded up to 64 words
    int P = 0, Q = 0, D = 0, C = 0, U = 0, S = 0;
    int startOfData = 0;
};

// One request of the sequence.
struct Write {
    enum class Kind {
        Words,     // a block of registers, through Modbus::WriteWords (the link shows a failure)
        Text,      // characters, one a byte, through Modbus::WriteBlock (the link shows a failure)
        Register,  // one word, through Modbus::WriteRegisters (no box of the link's own)
    };
    Kind kind = Kind::Words;
    std::uint16_t start = 0;
    std::vector<std::uint16_t> words;  // Words and Register
    QByteArray text;                   // Text: exactly the bytes sent, blank-filled
    QString caption;                   // the link's description ("Write " & caption)
    QString failureTitle;              // the box shown before "Initializing sensor"; empty: none
    // The words on the wire, whatever the kind.
    std::vector<std::uint16_t> wireWords() const;
};

struct Plan {
    // Not empty: nothing may be written; the text is shown with the critical icon.
    QString refusal;
    Figures figures;
    // Inside the operation bracket "Initialize Sensor", the signature last.
    std::vector<Write> writes;
    // After the bracket, each only when the one before succeeded: the sessions are erased, the
    // model's continuous interval set, then the loggers' measurement delay and SDI-12 report
    // masks, and the KP44's filtering level.
    int intervalMs = 0;
    std::optional<Write> measurementDelay;
    std::optional<std::array<qint16, 4>> sdiDescriptors;
    std::optional<Write> filterLevel;
};

// The figures of a model (nothing is refused here; see MakePlan).
Figures ComputeFigures(int model, int firmware, int digitalType);

// Why an instrument of this model cannot be initialised at all, naming the model where it is
// known (one of the old register layout); empty for the models 3 to 12, whose configuration
// block the initialisation lays out.
QString ModelRefusal(int model);

// The whole plan. Refused, with an empty sequence: a model that is not one of 3 to 12 (see
// ModelRefusal), and the tipping bucket on a logger below firmware 2.0.
Plan MakePlan(const Input& input);

// The 48 MemoryMap words, with the signature words left 0.
std::vector<std::uint16_t> MemoryMapWords(const Figures& figures, const Input& input);

// The parameter table: 4 words a parameter (code word, range, slope, offset).
std::vector<std::uint16_t> ParameterTable(int model, int firmware, int digitalType);

// The default calibration lists, n x a (advanced) and n x f (field) numbers, parameter after
// parameter, item 0 (the date) 0 in each.
std::vector<double> DefaultAdvancedCal(int model, int firmware, int digitalType);
std::vector<double> DefaultFieldCal(int model, int firmware, int digitalType);

// The default channel descriptions and (data loggers) user units, one text a parameter.
QStringList DefaultDescriptions(int model, int firmware, int digitalType);
QStringList DefaultUserUnits(int model, int firmware, int digitalType);

// A list of numbers as SensorFloat words, two a number.
std::vector<std::uint16_t> EncodeList(const std::vector<double>& values);

// A text as the link sends it: one byte a character, blank-filled or cut to length.
QByteArray FixedText(const QString& text, int length);

// ---- The erase of the configuration area ("Clear") ----

// Twenty stretches of 64 words of 0xFFFF, every 96 words from 0x8000: the whole MemoryMap with
// its signature and the name fall into the first.
constexpr int EraseStretches = 20;
constexpr int EraseWords = 64;
constexpr int EraseStride = 96;
std::vector<Write> EraseWrites();

// ---- What the dialog shows when it opens ----

struct DialogSetup {
    QString caption;
    QString name;
    QString serialText;
    bool digitalVisible = false;
    int digitalIndex = DigitalType::None;
    bool initCalVisible = false;
    bool initCalChecked = true;
};

// Model, the instrument's channel count and the code of its eighth channel, its serial number,
// whether it is initialised, and factory mode.
DialogSetup SetupDialog(int model, const QString& typeText, int channelCount, int channel7Code, qint32 serial,
                        bool initialized, bool factoryMode);

// How the instrument at Address is reached through the radio host, from the link's record of
// it (Reach, the RadioReach bits of glRadioReach): a route of the host's table, or a radio
// wake-up it needed before it answered; empty when it answered directly (an instrument wired
// beside the host) or is the host itself.
QString RadioHostReach(int address, int reach);

// Why the dialog refuses to open or to write over this connection; empty when it may. Past the
// repeater mode, the refusal's first line is the banner's and the second says which link is
// refused: a dial-out connection, the radio host's reach (HostReach, from RadioHostReach), the
// radio wake-up setting or the cellular network.
QString ConnectionRefusal(bool repeater, bool dialOut, bool radioWake, bool cellNetwork, const QString& hostReach);

// The serial number box: the text read as a whole number from 0 to MaxSerialNumber.
struct SerialCheck {
    bool ok = false;
    QString message;   // the warning when not ok
    qint32 value = 0;
    QString text;      // ten digits with leading zeros when ok
};
SerialCheck CheckSerial(const QString& text);
QString SerialText(qint64 value);

}  // namespace SensorInit
