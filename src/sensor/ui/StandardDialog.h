#pragma once

// The common start of the configuration dialogs on an instrument (and of the upload, batch and
// channel-math windows): what CSensor decides, put on the dialog's widgets.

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
