#include "calibration/CalibrationRegisters.h"

#include "link/Modbus.h"
#include "sensor/ChannelTypes.h"

#include <cmath>

namespace {

// A calibration item as a whole number, halves to even.
int cint(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

namespace FieldCalibration {

StatusCode Read(CSensor& sensor)
{
    StatusCode rc = sensor.QueryAdvancedCal();
    if (rc != stsOK)
        return rc;
    rc = sensor.QueryFieldCal();
    if (rc != stsOK)
        return rc;
    if (sensor.HasChannelComments())
        sensor.QueryChannelComments();
    return stsOK;
}

StatusCode Write(CSensor& sensor, const CSensor::CalArray& cal, const Texts& texts, const Texts* asRead,
                 CSensor::CalWriteSteps* steps)
{
    CSensor::CalWriteSteps own;
    CSensor::CalWriteSteps& done = steps ? *steps : own;
    done = {};
    Modbus::ModbusOp op(QString::fromLatin1(kOperation));
    // The block goes from a copy: a failed write leaves the caller's copy as it is.
    CSensor::CalArray block = cal;
    StatusCode rc = sensor.QueryFieldCalWrite(block, &done);
    if (rc != stsOK) {
        if (done.failed.isEmpty())
            done.failed = QStringLiteral("the calibration block");
        return rc;
    }
    // Each text that differs from the instrument's, by kind and channel; the first failure ends
    // the writes.
    const auto writeTexts = [&](const QStringList& wanted, const QStringList* read, const QString& what, auto current,
                                auto write) {
        for (int c = 0; c < sensor.ChannelCount() && c < wanted.size(); ++c) {
            if ((read && c < read->size() ? read->at(c) : (sensor.*current)(c)) == wanted[c])
                continue;
            rc = (sensor.*write)(c, wanted[c]);
            const QString step = what.arg(c + 1);
            if (rc != stsOK) {
                done.failed = step;
                return false;
            }
            done.written << step;
        }
        return true;
    };
    if (!writeTexts(texts.userUnits, asRead ? &asRead->userUnits : nullptr, QStringLiteral("the user units of channel %1"),
                    &CSensor::ChannelUserUnits, &CSensor::QueryChannelUserUnitsWrite))
        return rc;
    if (!writeTexts(texts.descriptions, asRead ? &asRead->descriptions : nullptr,
                    QStringLiteral("the description of channel %1"), &CSensor::ChannelDescription,
                    &CSensor::QueryChannelDescriptionWrite))
        return rc;
    if (texts.withComments
        && !writeTexts(texts.comments, asRead ? &asRead->comments : nullptr, QStringLiteral("the comment of channel %1"),
                       &CSensor::ChannelComment, &CSensor::QueryChannelCommentWrite))
        return rc;
    return stsOK;
}

void ReadBack(CSensor& sensor)
{
    sensor.QueryChannelInfoBlock();
    sensor.QueryFieldCal();
}

}  // namespace FieldCalibration

namespace AdvancedCalibration {

StatusCode Write(CSensor& sensor, const CSensor::CalArray& cal, const QStringList& descriptions,
                 std::optional<quint32> newMask, const ChannelKinds* asRead, CSensor::CalWriteSteps* steps)
{
    CSensor::CalWriteSteps own;
    CSensor::CalWriteSteps& done = steps ? *steps : own;
    done = {};
    const auto step = [&done](StatusCode rc, const QString& what) {
        if (rc == stsOK)
            done.written << what;
        else
            done.failed = what;
        return rc;
    };
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(QString::fromLatin1(kOperation));
        // The block goes from a copy: the write keeps the model's linked items in step in it.
        CSensor::CalArray block = cal;
        rc = sensor.QueryAdvancedCalWrite(block, &done);
        if (rc != stsOK && done.failed.isEmpty())
            done.failed = QStringLiteral("the calibration block");
    }
    if (rc == stsOK && newMask) {
        rc = step(sensor.QueryEnableMaskWrite(static_cast<qint32>(*newMask)), kMaskStep);
        if (rc == stsOK)
            rc = step(sensor.QuerySessionEraseWrite(false), kEraseStep);
    }
    if (rc != stsOK)
        return rc;
    Modbus::ModbusOp op(QString::fromLatin1(kChannelsOperation));
    for (int ch = 0; ch < sensor.ChannelCount() && rc == stsOK; ++ch) {
        const bool read = asRead && ch < asRead->codes.size() && ch < asRead->elements.size();
        const int code = read ? asRead->codes.at(ch) : sensor.ChannelCode(ch);
        const int elementHeld = read ? asRead->elements.at(ch) : sensor.ChannelElementCode(ch);
        const std::optional<ChannelType> type = ChannelTypes::Of(code);
        const QString n = QString::number(ch + 1);
        if (ChannelTypes::IsThermistor(code) && sensor.NewInterface()) {
            rc = step(sensor.QueryChannelCodeWrite(ch, code, cint(cal.value(ch, 3))),
                      QStringLiteral("the thermistor element of channel ") + n);
        } else if (ChannelTypes::IsElectrode(code)) {
            const int kind = cint(cal.value(ch, 5));
            const int element = cint(cal.value(ch, 6));
            if (kind != code || (type == ChannelType::ISE && element != elementHeld)) {
                rc = step(sensor.QueryChannelCodeWrite(ch, kind, type == ChannelType::Nitrate ? 0 : element),
                          QStringLiteral("the electrode of channel ") + n);
                if (rc == stsOK)
                    rc = step(sensor.QueryChannelDescriptionWrite(ch, descriptions.value(ch)),
                              QStringLiteral("the description of channel ") + n);
            }
        }
    }
    // Every write went through; only the header is still to be read again.
    if (rc == stsOK)
        rc = sensor.QuerySensorMap();
    return rc;
}

StatusCode ReadBack(CSensor& sensor) { return sensor.QueryAdvancedCal(); }

}  // namespace AdvancedCalibration

namespace Calibration {

QString WriteFailureText(const CSensor::CalWriteSteps& steps, bool portClosed)
{
    QString text;
    const QString failed = steps.failed.isEmpty() ? QStringLiteral("the calibration") : steps.failed;
    if (steps.written.isEmpty() && steps.failed.isEmpty()) {
        text = QStringLiteral("Nothing was written to the sensor.");
    } else if (steps.written.isEmpty()) {
        text = QStringLiteral("Nothing was written to the sensor: writing %1 failed.").arg(failed);
    } else {
        QString written = steps.written.join(QStringLiteral(", "));
        if (steps.written.size() > 1) {
            const qsizetype last = written.lastIndexOf(QStringLiteral(", "));
            written.replace(last, 2, QStringLiteral(" and "));
        }
        text = QStringLiteral("Writing %1 to the sensor failed.\r\nWritten before it: %2.\r\nNot written: %1 and "
                              "everything after it.")
                   .arg(failed, written);
    }
    text += QStringLiteral("\r\n\r\n");
    if (portClosed)
        text += QStringLiteral("The communications port has been closed, so nothing more can be written now: Cancel "
                               "closes this dialog without its values, and Rescan Sensors (F5) opens the port again.");
    else
        text += QStringLiteral("The values are still in this dialog: OK writes them again, Cancel leaves the sensor "
                               "as it is now.");
    return text;
}

MeasurementPower::MeasurementPower(CSensor& sensor)
    : sensor_(&sensor)
{
    sensor.PowerUp();
}

MeasurementPower::~MeasurementPower()
{
    if (sensor_)
        sensor_->PowerDown();
}

}  // namespace Calibration
