#pragma once

// The display-unit tables, indexed by ParamCode (1 to 18; element 0 not used), filled at start-up
// from "units.inf" and the settings section "Units", changed by the Display Units dialog.

#include <QStringList>
#include <QVector>

// Parameter names in file order: item k is ParamCode k (item 0 is an empty placeholder).
inline QStringList gcolParamNames;
// The chosen unit of each code: its name, factor, offset and decimals.
inline QVector<QString> gsUnitsName;
inline QVector<float> gsngUnitsSlope;
inline QVector<float> gsngUnitsOffset;
inline QVector<qint16> giUnitsDecPlaces;
// Thermistor channels are shown as a resistance in "Ohms" instead of a temperature.
inline bool gbThermistorAsOhms = false;
