#pragma once

// The shared utilities that know the instruments: the model predicates and model names, read
// from the model table of Models.h, and the display-unit conversion, read from the unit
// tables of UnitsTables.h. They keep the module names the rest of the program calls them by
// (Utils, SensorComm) and live here, above the link, because what they know is the sensor
// model's.

#include <QString>
#include <QtGlobal>

namespace Utils {

// Model predicates by model code (the identity word of the instrument). The firmware version has
// the major version in its high byte and the minor in its low byte (256 is 1.0, 512 is 2.0).
bool IsSensorModel(qint32 code);
bool IsRadioModel(qint32 code);
bool IsRadioHostOrRemote(qint32 code);
// The radio host and remote while the last radio unit whose status was read has switch outputs.
bool IsSwitchController(qint32 code);
// 1 for the new register layout, 2 for the old one, 0 for an unknown model.
int InterfaceClass(qint32 code);
// The instrument's firmware can be loaded over Modbus.
bool CanLoadFirmwareByModbus(qint32 code, qint32 firmwareVersion);
// The size of the firmware image in kilobytes.
int FlashSizeKB(qint32 code, qint32 firmwareVersion);

// The one comparison of a firmware version word with a version (4, 257 = 1.1, 512 = 2.0): the
// word counts as a signed 16-bit number, so a word of 0x8000 or more is below every version.
// Firmware::Below in sensor/DomainCodes.h, where the gates built on it are named.
bool FirmwareBelow(qint32 firmwareVersion, int version);
inline bool FirmwareAtLeast(qint32 firmwareVersion, int version) { return !FirmwareBelow(firmwareVersion, version); }

// Value in the chosen display unit of ParamCode: Value x slope + offset, rounded to the unit's
// decimals (halves away from zero) when Round is true. A code the unit tables do not hold leaves
// Value as it is.
double ConvertUnits(double value, int paramCode, bool round);
// The parameter name of ParamCode from the unit tables, "Pressure2" shown as "Pressure" and
// "OneWireTemperature" as "Temperature"; empty for a code without a name.
QString ParamName(int paramCode);

}  // namespace Utils

namespace SensorComm {

// The model's name by model code ("none", "KP40", ... "Unknown"); only the low 8 bits count.
QString SensorModelName(qint32 code);

}  // namespace SensorComm
