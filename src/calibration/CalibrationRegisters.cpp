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

StatusCode Write(CSensor& sensor, const CSensor::CalArray& cal, const Texts& texts)
{
    Modbus::ModbusOp op(QString::fromLatin1(kOperation));
    // The block goes from a copy: a failed write leaves the caller's copy as it is.
    CSensor::CalArray block = cal;
    StatusCode rc = sensor.QueryFieldCalWrite(block);
    if (rc != stsOK)
        return rc;
    for (int c = 0; c < sensor.ChannelCount() && c < texts.userUnits.size(); ++c)
        if (sensor.ChannelUserUnits(c) != texts.userUnits[c]
            && (rc = sensor.QueryChannelUserUnitsWrite(c, texts.userUnits[c])) != stsOK)
            return rc;
    for (int c = 0; c < sensor.ChannelCount() && c < texts.descriptions.size(); ++c)
        if (sensor.ChannelDescription(c) != texts.descriptions[c]
            && (rc = sensor.QueryChannelDescriptionWrite(c, texts.descriptions[c])) != stsOK)
            return rc;
    if (texts.withComments)
        for (int c = 0; c < sensor.ChannelCount() && c < texts.comments.size(); ++c)
            if (sensor.ChannelComment(c) != texts.comments[c]
                && (rc = sensor.QueryChannelCommentWrite(c, texts.comments[c])) != stsOK)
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
                 std::optional<quint32> newMask)
{
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(QString::fromLatin1(kOperation));
        // The block goes from a copy: the write keeps the model's linked items in step in it.
        CSensor::CalArray block = cal;
        rc = sensor.QueryAdvancedCalWrite(block);
    }
    if (rc == stsOK && newMask) {
        rc = sensor.QueryEnableMaskWrite(static_cast<qint32>(*newMask));
        if (rc == stsOK)
            rc = sensor.QuerySessionEraseWrite(false);
    }
    if (rc != stsOK)
        return rc;
    Modbus::ModbusOp op(QString::fromLatin1(kChannelsOperation));
    for (int ch = 0; ch < sensor.ChannelCount() && rc == stsOK; ++ch) {
        const int code = sensor.ChannelCode(ch);
        const std::optional<ChannelType> type = ChannelTypes::Of(code);
        if (ChannelTypes::IsThermistor(code) && sensor.NewInterface()) {
            rc = sensor.QueryChannelCodeWrite(ch, code, cint(cal.value(ch, 3)));
        } else if (ChannelTypes::IsElectrode(code)) {
            const int kind = cint(cal.value(ch, 5));
            const int element = cint(cal.value(ch, 6));
            if (kind != code || (type == ChannelType::ISE && element != sensor.ChannelElementCode(ch))) {
                rc = sensor.QueryChannelCodeWrite(ch, kind, type == ChannelType::Nitrate ? 0 : element);
                if (rc == stsOK)
                    rc = sensor.QueryChannelDescriptionWrite(ch, descriptions.value(ch));
            }
        }
    }
    if (rc == stsOK)
        rc = sensor.QuerySensorMap();
    return rc;
}

StatusCode ReadBack(CSensor& sensor) { return sensor.QueryAdvancedCal(); }

}  // namespace AdvancedCalibration

namespace Calibration {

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
