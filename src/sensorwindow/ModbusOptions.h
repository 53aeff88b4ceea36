#pragma once

// The communication options: the presets of "mboptions.inf", the time-out slider's scale, the
// packet-size check and the storing of the options. The dialog (frmModbusConfig) shows them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// One preset of "mboptions.inf".
struct FactoryOption {
    QString Name;
    qint16 Retries = 0;
    qint16 Timeout = 0;  // milliseconds; above 2000 the "X 10" scale is switched on
    qint16 MaxSensor = 0;
    bool SnFWake = false;
    bool CellNet = false;
    bool MappedScan = false;
    bool operator==(const FactoryOption&) const = default;
};

namespace ModbusOptions {

// The presets the file may add to "Existing Settings".
inline constexpr int MaxPresets = 20;
// The sliders' and boxes' ranges.
inline constexpr int MinRetries = 1, MaxRetries = 16;
inline constexpr int MinTimeout = 50, MaxTimeout = 2000, MaxTimeoutX10 = 20000;
inline constexpr int MinPacket = 10, MaxPacket = 201;
inline constexpr int MaxComPorts = 15;

struct Presets {
    std::vector<FactoryOption> options;
    // What was wrong with the file, one text a problem; empty when all was read.
    QStringList problems;
};

// The presets of a file's text: the first line is a heading; then up to 20 records of seven
// comma-separated fields (Name, Retries, Timeout, MaxSensor, SnFWake, CellNet, MappedScan), the
// name optionally in double quotes, the flags #TRUE#, #FALSE# or a number (0 false). Blank lines
// are passed over. A record that is not of that form, or whose numbers lie outside what the
// dialog can show (retries 1 to 16, time-out 50 to 20000, highest address 1 to 255), ends the
// reading: the records before it are kept and the problem is described.
Presets ParsePresets(const QByteArray& content);
// "mboptions.inf" from the program folder; a missing file gives no presets and no problem.
Presets ReadPresets();

// The time-out slider's value when "X 10" is switched on (times 10) or off (a tenth, rounded to
// the nearest whole number with halves to the even one).
int ScaleTimeout(int value, bool x10);
// A slider's tool tip: its value with two blanks on either side.
QString SliderTip(int value);
// The time-out slider's value as its label shows it: "1250 ms" (digits without grouping, as the
// time-out is typed everywhere else).
QString TimeoutText(int milliseconds);
// The packet-size box: a whole number from 10 to 201 (its value in *value). A fraction is never
// rounded into a size.
bool PacketSizeValid(const QString& text, int* value = nullptr);
// Its caption, which names it in its refusals, and its refusal of a text it does not take: the
// box's own words for a text that is no number or a size outside 10 to 201, its caption and what
// it takes for a fraction or a number with two readings; empty for a size it takes.
inline constexpr char PacketSizeBox[] = "Max Packet Send";
inline constexpr char PacketSizeRange[] = "Must be a numeric packetsize between 10 & 201";
QString PacketSizeRefusal(const QString& text);
// The text the packet-size box shows for a size.
QString PacketSizeText(int size);

// The options the dialog's OK puts in force.
struct Values {
    int retries = 1, timeout = 125, minAddress = 1, maxAddress = 32, maxCom = 8, maxPacket = 201;
    bool rfWake = false, cellNet = false, mappedScan = false;
};

// The keys of section Modbus that OK stores, one bit each.
namespace Stored {
enum Key : unsigned {
    Retries2 = 1u << 0,
    Timeout2 = 1u << 1,
    MaxAddress = 1u << 2,
    MinAddress = 1u << 3,
    MaxCOM = 1u << 4,
    RFWakeEnable = 1u << 5,
    CellNet = 1u << 6,
    MappedScan = 1u << 7,
    MaxPacket = 1u << 8,
    AllKeys = (1u << 9) - 1,
    // The keys a preset sets: all but the highest port and the packet size.
    PresetKeys = AllKeys & ~(MaxCOM | MaxPacket),
};
}  // namespace Stored
// The keys whose values differ between two sets of options.
unsigned ChangedKeys(const Values& now, const Values& before);

// Every value into the shared variables; the keys named in Keys into section Modbus, in one save
// (of Retries2, Timeout2, MaxAddress, MinAddress, MaxCOM, RFWakeEnable, CellNet, MappedScan and
// MaxPacket, in this order). A key left out keeps what the settings hold.
void Apply(const Values& values, unsigned keys = Stored::AllKeys);

}  // namespace ModbusOptions
