#pragma once

// The common start of the configuration dialogs on an instrument (and of the upload, batch and
// channel-math windows): what CSensor decides, put on the dialog's widgets.

#include "sensor/SensorImage.h"

#include <QString>

#include <vector>

class CSensor;
class QAbstractButton;
class QLabel;

// DialogLabel shows the model name, ": " and the instrument's name in bold, 12 points. An
// instrument that is not initialised gets a beep. The OK button, when given, is visible and
// enabled exactly when the instrument holds no sessions; the banner, when given, is shown (bold)
// exactly when it holds sessions. Returns whether the instrument is initialised: a dialog whose
// start returns false closes without showing.
bool StandardDialogStart(const CSensor& Sensor, QLabel* DialogLabel, QAbstractButton* OKButton = nullptr,
                         QLabel* NoSessionsLabel = nullptr);

// Reads those of Parts of the instrument that a dialog shows or writes back and that were not
// read whole yet (CSensor::ReadParts), inside an operation named Dialog (the dialog's caption),
// with the hourglass. False, after one box titled with Dialog that says what could not be read
// and that the dialog does not open, when a part cannot be read; and when the instrument's
// configuration was not read (nothing is read then: only a full read identifies the instrument
// again). An instrument that is not initialised, and a data file: true, nothing read (the
// dialog's start decides about it).
bool ReadForDialog(CSensor& Sensor, const std::vector<SensorImage::Part>& Parts, const QString& Dialog);
