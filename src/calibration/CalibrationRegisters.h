#pragma once

// The register sequences of the calibration dialogs: what opening the field calibration reads,
// what OK writes in each dialog and what it reads back, and the measurement power around a
// reference reading. They show no message of their own beyond those of the CSensor reads and
// writes they call (the dialogs say what failed). No widgets here.

#include "link/STS.h"
#include "sensor/CSensor.h"

#include <QPointer>
#include <QStringList>

#include <optional>

namespace FieldCalibration {

inline constexpr auto kOperation = "Field Calibration";

// What opening the dialog reads: the advanced calibration, then the field calibration (each
// shows its own failure; the first failure ends the read and is returned), then, when the
// instrument has a comment area, the channel comments (their result is not examined).
StatusCode Read(CSensor& sensor);

// The texts of the working copies, one entry a channel, as OK compares them with the
// instrument's.
struct Texts {
    QStringList userUnits;
    QStringList descriptions;
    QStringList comments;
    bool withComments = false;  // the comments take part (the instrument has a comment area)
};

// OK's writes, as the operation "Field Calibration": the whole field calibration block from a
// copy of Cal (Cal itself stays as it is), then, channel by channel, each user-units text, each
// description and (withComments) each comment that differs from the instrument's, in that order.
// The first failure ends the writes and is returned; Steps (when given) receives what was
// written before it and the step that failed. AsRead (when given): the texts as the instrument
// held them when the dialog read them, compared with instead of the instrument model's (which
// takes a text before its write, whatever the write's outcome), so an OK after a failed one
// sends every text that was changed again.
StatusCode Write(CSensor& sensor, const CSensor::CalArray& cal, const Texts& texts, const Texts* asRead = nullptr,
                 CSensor::CalWriteSteps* steps = nullptr);

// After the writes: the channel tables and the field calibration read back (their results are
// not examined).
void ReadBack(CSensor& sensor);

}  // namespace FieldCalibration

namespace AdvancedCalibration {

inline constexpr auto kOperation = "Advanced Calibration";
inline constexpr auto kChannelsOperation = "Advanced Calibration Channels";
// The steps of the write that change the enable mask and erase the sessions after it.
inline const QString kMaskStep = QStringLiteral("the enabled channels");
inline const QString kEraseStep = QStringLiteral("the erasing of the sessions");

// OK's writes, in this order, the first failure ending them and being returned:
// - the whole advanced calibration block from a copy of Cal (Cal itself stays as it is), as the
//   operation "Advanced Calibration";
// - when NewMask is given: the enable mask, then the erase of every session (no bracket of
//   their own here);
// - as the operation "Advanced Calibration Channels", channel by channel by its present code: a
//   thermistor on the new register layout gets its code with item 3 as element (on every OK);
//   an electrode whose kind (item 5) or, for ISE, element (item 6) changed gets the new kind and
//   element (0 for an ISE_Nitrate channel), then its description from Descriptions; then the
//   header is read again.
// AsRead (when given): the channels' codes and elements as the dialog read them, compared with
// instead of the instrument model's (which takes a code before its write, whatever the write's
// outcome), so an OK after a failed one sends a changed electrode again. Steps (when given)
// receives what was written and the write that failed; a failure with no failed step is the
// header's read after every write went through.
struct ChannelKinds {
    QList<int> codes;
    QList<int> elements;
};
StatusCode Write(CSensor& sensor, const CSensor::CalArray& cal, const QStringList& descriptions,
                 std::optional<quint32> newMask, const ChannelKinds* asRead = nullptr,
                 CSensor::CalWriteSteps* steps = nullptr);

// The advanced calibration read back after the writes (it shows its own failure too).
StatusCode ReadBack(CSensor& sensor);

}  // namespace AdvancedCalibration

namespace Calibration {

// What the user is told when OK's writes stopped at a failed step: what was written before it
// and what was not, and what can be done now. PortClosed: the line was lost, so nothing more can
// be written until the port is opened again, which needs the dialog closed. Steps with neither a
// write nor a failed step: nothing was tried.
QString WriteFailureText(const CSensor::CalWriteSteps& steps, bool portClosed);

// A data logger's measurement power for the time a reference reading is taken: switched on
// (with its warm-up counted down) when made, and off again when ended, should the instrument
// still be there. Other models: nothing is sent. Their results are not examined.
class MeasurementPower {
public:
    explicit MeasurementPower(CSensor& sensor);
    ~MeasurementPower();
    MeasurementPower(const MeasurementPower&) = delete;
    MeasurementPower& operator=(const MeasurementPower&) = delete;

private:
    QPointer<CSensor> sensor_;
};

}  // namespace Calibration
