#pragma once

// The display units: the reference table "units.inf" beside the program and the user's choice in
// the settings section "Units", read into the tables of UnitsTables.h. The Display Units dialog
// (frmUnits) shows the choices and applies them through ApplyChoices.
//
// "units.inf" is a text file in three parts: a header line; parameter lines "n,Name" (the k-th
// defines ParamCode k) ended by a line whose leading number is below 1; unit lines
// "code,Unit,Slope,Offset,DecPlaces" up to the first blank line or the end of the file.

#include "sensor/ChannelTypes.h"
#include "sensor/UnitsTables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace Units {

inline constexpr auto kFileName = "units.inf";
inline constexpr auto kSettingsSection = "Units";
inline constexpr auto kThermistorKey = "ThermistorAsOhms";
// The unit tables always cover ParamCodes 0 to 18, also when the file names fewer parameters.
inline constexpr int kMinParamCode = ChannelTypes::Code(ChannelTypes::Last);

// One unit line, split into its fields.
struct UnitChoice {
    qint32 Code = 0;   // the ParamCode it belongs to
    QString Unit;      // the name as shown and stored (untrimmed)
    float Slope = 1;   // display value = base value x Slope + Offset
    float Offset = 0;
    qint16 DecPlaces = 0;
};

// Every unit line of each ParamCode, in file order, as text after the micro-sign replacement.
// Indexed by ParamCode; item 0 is not used.
inline QVector<QStringList> mcolUnitChoices;

// What the file holds, before the user's choice is applied.
struct UnitsFile {
    QStringList ParamNames;             // item k = name of ParamCode k; item 0 empty
    QVector<QStringList> Lines;         // unit lines by ParamCode (item 0 empty)
    QVector<QVector<UnitChoice>> Units; // the same lines split into fields
    int StoppedAtLine = 0;              // the unit line (counted from 1) that ended the reading; 0: none
};

// Reads "units.inf" and the settings into the tables (start-up). A missing file, or one whose
// header or parameter part cannot be read, shows a warning and leaves tables that name no
// parameter and show every value in its base unit; the result is then false. A bad unit line
// ends the reading quietly and keeps what was read before it.
bool ReadUnits();

// The reading of the file's bytes. False with a description when the file is empty, names no
// parameter, or its parameter part is malformed (a parameter line without a name, no line
// ending the part).
bool ParseUnitsFile(const QByteArray& bytes, UnitsFile* out, QString* error);

// Replaces every pair of characters 0xBC 0x03 (bytes BC 03 of the file) by the micro sign.
QString ReplaceMicro(QString line);

// The fields of a unit line (after the micro-sign replacement); nothing when the line has fewer
// than five fields or a number does not fit its field.
std::optional<UnitChoice> ParseUnitLine(const QString& line);

// The number of parameters the file named.
int ParamCount();

// The unit names offered for a ParamCode, in file order.
QStringList UnitNames(int code);

// The entry of UnitNames(code) that is the chosen unit: the last one equal to gsUnitsName(code)
// (letter case counts); -1 when none is.
int SelectedIndex(int code);

// Rows of the dialog that are hidden: their codes follow the temperature or pressure choice.
bool IsHiddenRow(int code);

// The dialog's OK: Selected(k) is the entry chosen for ParamCode k (-1 for none, which takes the
// first entry). Codes 11, 13 and 16 take the temperature unit (code 2) with 2 decimals, code 12
// the pressure unit (code 1) with its decimals; every other code takes its chosen line. Each
// code's unit name is saved in the settings, then gbThermistorAsOhms and its setting.
void ApplyChoices(const QVector<int>& selected, bool thermistorAsOhms);

}  // namespace Units
