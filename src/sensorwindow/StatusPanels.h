#pragma once

// The Sensor window's status panels as a pure model: what the title row, the extra panel, the
// sensor panel and the radio panel show for an instrument, and which of them are visible. The
// window only shows what these functions compute; nothing here talks to the instrument.

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CSensor;

namespace StatusPanels {

// One used channel of the channel and range list.
struct Channel {
    int number = 0;  // the channel number
    int code = 0;    // its ParamCode
    QString description;  // as shown: "(not read)" when it was not
    QString rangeText;    // as shown: "not read" when the table was not
    QString elementText;
};

// What the panels are computed from: the window's instrument as the sensor object holds it, and
// the shared switch flag.
struct Input {
    qint32 code = 0;  // model code
    int address = 0;
    bool initialized = false;
    bool newLayout = true;
    // What of the instrument came back whole (CSensor::WasRead); what did not is shown as not
    // read, never as the values a cleared object holds. Initialized counts only once the
    // configuration was read.
    bool configurationRead = true;
    bool nameRead = true;
    bool statusRead = true;
    bool sessionsRead = true;
    bool serialRead = true;                      // the old layout's serial number is a read of its own
    bool channelTableRead = true;                // the ranges
    bool fieldCalRead = true;                    // the conductivity models' reference temperature
    bool auxRead = true;                         // a radio unit's auxiliary supply
    std::array<bool, 3> delayRead{true, true, true};  // its three time-outs
    QString description;
    QString typeText;
    qint32 serialNo = 0;
    QString firmwareText;
    qint32 firmwareVersion = 0;
    qint32 status = 0;  // session state 0 to 3
    int sessions = 0;
    bool batteryActive = false;
    qint32 batteryLevel = 0;  // percent
    double batteryVoltage = 0;
    qint64 freeRecords = 0;
    bool hasDigitalOut = false;
    bool digitalOut = false;
    std::array<bool, 2> switches{};
    double auxVoltage = 0;
    std::array<qint32, 3> delay{};  // radio time-out, switch 1 and switch 2 time-outs, seconds
    // Model 1's title: the type name and range text of channel 0.
    QString channel0TypeName;
    QString channel0RangeText;
    // Models 6 and 10: field calibration items 1, 2 and 3 of channel 1.
    std::array<double, 3> refTempItems{};
    std::vector<Channel> channels;  // the used channels in channel-map order
};

// The instrument's values from the sensor object.
Input FromSensor(const CSensor& sensor);

// Battery bar colours: red below 15 %, yellow below 30 %, green from 30 %.
std::uint32_t BatteryColor(qint32 level);
// The channel and range list, lines joined with CR LF: each channel's range, and below it its
// thermistor or, where the model's data files name it, its sensing element.
QString ChannelList(qint32 model, const std::vector<Channel>& channels);
// Free records: thousands grouped, a negative number with its sign only, "none" for 0.
QString FreeRecordsText(qint64 records);
// What a row shows for a value that was not read.
inline constexpr char kNotRead[] = "not read";

struct SensorPanel {
    QString status;       // "Status:"
    QString sessions;     // "Sessions:"
    QString powerSource;  // "Power Source:"
    QString freeRecords;  // "Free Records:"
    QString level;        // lblPwrLevel
    std::uint32_t barColor = 0;
    int barWidth = 0;  // pixels
    bool barVanishes = false;  // the bar takes the gauge's background (not initialised)
    QString tempLabel;         // lblTempCompLabel
    QString tempValue;         // lblTempComp
    bool tempVisible = false;
};

struct RadioPanel {
    std::array<QString, 2> switchText;  // "ON" or "OFF"
    std::array<bool, 2> switchYellow{};  // the value on a yellow background
    std::array<bool, 2> releaseOn{};     // the switch's "On" button is released
    QString powerSource;
    QString batteryText;
    std::uint32_t barColor = 0;  // only meaningful on battery
    bool barColored = false;
    int barWidth = 0;
    bool batteryLabelEnabled = false;
    QString aux;
    std::uint32_t auxColor = 0;
    std::array<QString, 3> timeouts;  // "OFF" or "<n> secs"
};

// The panels for an instrument (DisplayStatus).
struct Status {
    // Model 0: everything hidden, nothing else changes.
    bool none = false;
    // The extra panel's identity rows and list.
    QString description, type, address, serial, firmware;
    bool rangesBar = false;
    QString ranges;
    QString title;  // lblSensorRange1
    // The panel of the model is shown (DisplayStatus shows, ShowPanels hides).
    bool showRadioPanel = false;
    bool showSensorPanel = false;
    // Exactly one of these is filled; the other panel is left as it was, except that a radio
    // model hides the temperature row of the sensor panel and empties its label.
    std::optional<SensorPanel> sensor;
    std::optional<RadioPanel> radio;
};
Status Compute(const Input& in);

// Which panels and controls are visible (ShowPanels).
struct Visibility {
    bool noSensor = false;  // lblNoSensor shown, with noSensorText
    QString noSensorText;
    bool captionReset = false;  // the window's caption back to "Sensors"
    bool gridVisible = false;
    bool refreshEnabled = false;
    bool titleVisible = false;  // lblSensorRange1 and chkDrop
    bool sensorPanel = false;
    bool radioPanel = false;
    // The switch rows, frames, buttons and switch time-out rows; nullopt: left as they are.
    std::optional<bool> switchRows;
    // The "Radio Timeout:" row; nullopt: left as it is.
    std::optional<bool> radioTimeoutRow;
    bool configureRadioEnabled = false;  // Main's "Radio..."
    bool switchController = false;       // gbSwitchControllerSelected
};
// LineClosed: the line was lost under the window and is closed; nothing of the instrument as
// it was read is shown, but that the port is closed and how to open it again.
Visibility Show(qint32 code, int address, bool cantRead, bool hasSwitches, bool lineClosed = false);
inline constexpr char kLineClosedText[] = "Port closed. Rescan Sensors (F5) opens it again.";

}  // namespace StatusPanels
