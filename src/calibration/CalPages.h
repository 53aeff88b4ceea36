#pragma once

// How a calibration page is laid out for its channel type: which calculator it shows, which item
// boxes the user may edit, its notes, help text and reading units. Plain data computed from the
// channel's type, the model, the firmware and the display-unit flags; the dialogs apply it to
// their widgets.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace Calibration {

// What a page does to an item box after the common part has locked every box.
//   Keep:    stays locked (read-only, locked colours, in the tab order).
//   Unlock:  editable with the window colours.
//   Release: editable, keeps the locked colours.
//   Relock:  read-only again, colours kept.
//   Lock:    locked with the locked colours and out of the tab order.
//   LockRelease: locked (locked colours, out of the tab order) and then released.
enum class BoxOp { Keep, Unlock, Release, Relock, Lock, LockRelease };

// ---- Field calibration page ------------------------------------------------------------------

struct FieldPageInput {
    int code = 0;        // the channel's type
    int model = 0;       // the model code
    int firmware = 0;    // the firmware version word
    bool newInterface = true;
    bool thermistorAsOhms = false;
    bool userUnits = false;  // the chosen display unit of the type is a user unit
};

struct FieldPage {
    // The arithmetic behind the page's calculator boxes.
    enum class Calculator { TwoPoint, Electrode, Redox, Conductivity, Nitrate, None };
    enum class OffsetShown { Stored, DisplayUnits, UserUnits };
    enum class MeasureUnits { Channel, MilliVolt, MicroSiemens };
    enum class RangeList { None, Volts, Millivolts };

    Calculator calculator = Calculator::TwoPoint;
    bool twoPointShown = true;      // framCalc
    bool conductivityShown = false; // framCalcConductivity
    bool nitrateShown = false;      // framCalcNitrate
    bool conductivityPanel = false; // cboCondRefTemp, picConductivity, txtCondWarning
    bool secondPoint = true;
    MeasureUnits measureUnits = MeasureUnits::Channel;
    QString helpFile;                 // empty: no help text
    std::optional<QString> notice;    // nullopt: the notice keeps its text
    std::optional<QString> refCaption;   // lblCalc(1) when the page sets it
    std::optional<QString> measuredCaption;  // lblCalc(2)
    std::optional<QString> slopeCaption;     // lblCalc(8)
    std::optional<QString> offsetCaption;    // lblCalc(9)
    std::array<BoxOp, 11> boxes{};    // per row
    OffsetShown offsetShown = OffsetShown::Stored;
    bool offsetUnitsLabel = false;    // lblCalUnits(2) := the channel's units
    bool loggerRows = false;          // rows 4 to 9 and txtKXRUserUnits take the user-units state
    bool userUnitsEnabled = false;
    RangeList rangeList = RangeList::None;
    bool storedReading = false;       // pH / ISE: the remembered first-point reading
    bool conductivityOffset = false;  // from firmware 4: box 7 in display units
};

FieldPage FieldPageFor(const FieldPageInput& in);

// The rows a field page fills: 10 on a KXR logger from firmware 512, else items - 1, never
// more than the ten rows.
int FieldRowCount(int model, int firmware, int itemCount);

// The sixteen help texts, and the file that holds the text of a help name.
QStringList FieldHelpFiles();
QString HelpFilePath(const QString& programFolder, const QString& helpName);

// The notices of the field page.
QString ThermistorAsOhmsNotice();
QString DefaultCalibrateNotice();

// The range lists of the logger inputs.
QStringList VoltRanges();
QStringList MillivoltRanges();

// The conductivity warning and reference temperatures.
QStringList ReferenceTemperatures();
QString ConductivityWarning();
QString NonLinearQuestion();

// ---- Advanced calibration page ---------------------------------------------------------------

struct AdvancedPageInput {
    int code = 0;
    int model = 0;
    int channel = 0;
    int elementCode = 0;
    bool channelEnabled = true;
};

struct AdvancedPage {
    enum class Calc { Hidden, Shown, WhenEnabled, Unchanged };
    std::optional<QString> note;          // lblDefaultUnits; nullopt: unchanged
    std::optional<QString> measureUnits;  // msMeasureUnits; nullopt: unchanged
    Calc calculator = Calc::Unchanged;
    std::array<BoxOp, 10> boxes{};
    bool thermistor = false;     // the thermistor choice over row 3
    bool electrode = false;      // the electrode choices
    bool hideDate = false;       // box 0 and its label hidden
    bool showDate = false;       // box 0 and its label shown again
    bool emptyRows = false;      // every label emptied and every box hidden
    bool hideRow3 = false;
};

AdvancedPage AdvancedPageFor(const AdvancedPageInput& in);

// The entry of a used channel in the field dialog's channel list.
QString FieldChannelEntry(int model, int code, int channel, const QString& typeName);
// The entry of a channel in the advanced dialog's list; nullopt: the model lists no entry for it.
std::optional<QString> AdvancedChannelEntry(int model, int channel, const QString& typeName);
// The entry of a pH/ISE/Redox channel after its kind or element was chosen: its number, ": " and
// the kind's type name, an ISE followed by " - " and its element ("3: ISE - Chloride").
QString ElectrodeEntry(int channel, int kind, const QString& elementText);
// Models the advanced dialog opens on (the others have no channel list).
bool AdvancedHasChannelList(int model);

// The advanced dialog's conductivity instructions (eight lines).
QString ConductivityInstructions();

}  // namespace Calibration
