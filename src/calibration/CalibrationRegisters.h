#pragma once

// The register sequences of the calibration dialogs: what opening the field calibration reads,
// what OK writes in each dialog and what it reads back, and the measurement power around a
// reference reading. They show no message of their own beyond those of the CSensor reads they
// call; OK's writes show none at all, so that the dialog tells a failed step in one message. No
// widgets here.

#include "link/STS.h"
#include "sensor/CSensor.h"
#include "sensor/Elements.h"
#include "sensor/InstrumentGate.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace FieldCalibration {

inline constexpr auto kOperation = "Field Calibration";

// What opening the dialog reads: the advanced calibration, then the field calibration (each
// shows its own failure; the first failure ends the read and is returned), then, when the
// instrument has a comment area, the channel comments (a failure is shown as the dialog's: it
// does not open).
StatusCode Read(CSensor& sensor);

// The texts of the working copies, one entry a channel, as OK compares them with the
// instrument's.
struct Texts {
    QStringList userUnits;
    QStringList descriptions;
    QStringList comments;
    bool withComments = false;  // the comments take part (the instrument has a comment area)
    // Held only: the texts whose write failed, by the step's name ("the description of channel
    // 2"). The instrument may hold the text sent or the one before it, so the next OK writes
    // such a text whatever it is, also when it is back to the one held before.
    QSet<QString> unknown{};
};

// OK's writes, as the operation "Field Calibration": the whole field calibration block from a
// copy of Cal (Cal itself stays as it is), then, channel by channel, each user-units text, each
// description and (withComments) each comment that differs from the instrument's, in that order.
// The first failure ends the writes and is returned; Steps (when given) receives what was
// written before it and the step that failed. Held (when given): the texts as the instrument
// holds them, as the dialog read them, compared with instead of the instrument model's (which
// takes a text before its write, whatever the write's outcome); each text written goes into it,
// and one whose write failed is noted as unknown, so an OK after a failed one sends again what
// failed (whatever the dialog now holds for it) and what the instrument may not hold, and not
// what went through. Now (when given) is
// the time of the calibration the dates take.
StatusCode Write(CSensor& sensor, const Modbus::WritePermit& permit, const CSensor::CalArray& cal, const Texts& texts,
                 Texts* held = nullptr, CSensor::CalWriteSteps* steps = nullptr,
                 std::optional<double> now = std::nullopt);

// After the writes: the channel tables and the field calibration read back, showing nothing of
// their own; the first failure is returned, for the caller's one box (ReadBackFailedText).
StatusCode ReadBack(CSensor& sensor);

}  // namespace FieldCalibration

namespace AdvancedCalibration {

inline constexpr auto kOperation = "Advanced Calibration";
inline constexpr auto kChannelsOperation = "Advanced Calibration Channels";
// The steps of the write that change the enable mask and erase the sessions after it.
inline const QString kMaskStep = QStringLiteral("the enabled channels");
inline const QString kEraseStep = QStringLiteral("the erasing of the sessions");

// The channels' codes and elements as the instrument holds them: as the dialog read them, then
// as its writes left them.
struct ChannelKinds {
    QList<int> codes;
    QList<int> elements;
    // The channels whose code or description write failed: the instrument may hold what was sent
    // or what it held before, so the next OK writes their kind and element (and an electrode's
    // description) whatever the page holds, also when it is back to the one held before.
    QSet<int> unknown;
};

// The thermistor element OK puts into a channel's information: item 3 of the channel's page, when
// the page offers a thermistor choice (Calibration::AdvancedPageFor: a thermistor of an element
// above 0 on a model with an element table, not the MVQE or the KP44) and item 3 is the element
// code of one of its entries (a "Temperature" element of the channel's range in Elements), and it
// differs from ElementHeld, the element the channel's information holds. Nothing otherwise: on
// the other pages item 3 is a coefficient ("Tb") or no item at all, and an element already held
// needs no write (before, every OK wrote item 3 as the element, whether or not anybody chose a
// thermistor, and so changed the instruments whose item 3 was not their element).
// HeldKnown false: the element the channel holds is not known (a write of it failed), and an
// element item 3 names is written even when it equals ElementHeld.
std::optional<int> ThermistorElementToWrite(const CSensor& sensor, int channel, int elementHeld, double item3,
                                            const QVector<SensorElement>& elements, bool heldKnown = true);

// What OK writes besides the working copy.
struct WriteRequest {
    QStringList descriptions;          // the channel descriptions (an electrode's after its kind)
    std::optional<quint32> newMask;    // the enable mask, when it changed
    // The codes and elements the instrument holds (see AdvancedCalibration::Write); nullptr: the
    // instrument model's.
    ChannelKinds* held = nullptr;
    // The sensor elements table, whose thermistors a page offers; empty: no thermistor element
    // is written.
    QVector<SensorElement> elements;
    std::optional<double> now;  // the time of the calibration (the clock's, read once, otherwise)
};

// OK's writes, in this order, the first failure ending them and being returned:
// - the whole advanced calibration block from a copy of Cal (Cal itself stays as it is), as the
//   operation "Advanced Calibration";
// - when newMask is given: the enable mask, then the erase of every session (no bracket of
//   their own here);
// - as the operation "Advanced Calibration Channels", channel by channel by its held code: a
//   thermistor gets the element ThermistorElementToWrite names; an electrode whose kind (item 5)
//   or, for ISE, element (item 6) differs from the one held gets the new kind and element (0 for
//   an ISE_Nitrate channel), then its description; then the header is read again.
// Held (when given) is compared with instead of the instrument model's codes (which take a code
// before its write, whatever the write's outcome) and follows the writes: a thermistor's element
// once written, an electrode's kind and element once they and its description are written; a
// failed write marks its channel unknown, so the next OK sends again what may not have gone
// through, whatever the page now holds for it.
// Steps (when given) receives what was written and the write that failed; a failure with no
// failed step is the header's read after every write went through.
StatusCode Write(CSensor& sensor, const Modbus::WritePermit& permit, const CSensor::CalArray& cal,
                 const WriteRequest& request, CSensor::CalWriteSteps* steps = nullptr);

// The advanced calibration read back after the writes, showing nothing of its own: the caller
// tells a failure (ReadBackFailedText).
StatusCode ReadBack(CSensor& sensor);

}  // namespace AdvancedCalibration

namespace Calibration {

// After every write of OK went through, the read back that failed (Rc; LineLost: the port went
// away under it, held): one box that says that the calibration was written and that reading the
// sensor back failed, and how.
void TellReadBackFailed(StatusCode rc, bool lineLost);

// The port as OK's writes left it, and what the user is told when they stopped at a failed step.
using PortAfterWrites = WriteOutcome::PortAfterWrites;
inline QString WriteFailureText(const CSensor::CalWriteSteps& steps, const PortAfterWrites& port = {})
{
    return WriteOutcome::StepsText(steps, port);
}

// A data logger's measurement power for the time a reference reading is taken: switched on
// (with its warm-up counted down) when made, and off again when ended, should the instrument
// still be there (each write through the instrument's gate). Other models: nothing is sent.
// Their results are not examined, but for one: the gate held the switch back because another
// instrument answers at the address (its box has said which), and then nothing is measured.
class MeasurementPower {
public:
    explicit MeasurementPower(CSensor& sensor);
    ~MeasurementPower();
    MeasurementPower(const MeasurementPower&) = delete;
    MeasurementPower& operator=(const MeasurementPower&) = delete;
    // Another instrument answers: the power was not switched on (and is not switched off).
    bool Refused() const { return refused_; }

private:
    QPointer<CSensor> sensor_;
    std::unique_ptr<InstrumentGate> gate_;
    bool refused_ = false;
};

}  // namespace Calibration
