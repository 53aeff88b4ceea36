// CSensor: the status block and the instrument state it carries, free space, and the
// measurement power of the data loggers.

#include "sensor/CSensor.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Numeric.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

#include <algorithm>

namespace RM = RegisterMap;

namespace {
// Battery charge in percent from the raw reading and the two raw end points, computed in single
// precision, held between 0 and 100, halves to even. Equal end points give no scale: 0.
qint16 batteryPercent(qint32 raw, qint32 max, qint32 min)
{
    if (max == min)
        return 0;
    float level = static_cast<float>(raw - min) / static_cast<float>(max - min) * 100.0f;
    level = std::clamp(level, 0.0f, 100.0f);
    return static_cast<qint16>(Numeric::RoundEvenInt(level));
}
}  // namespace

StatusCode CSensor::QuerySensorStatus()
{
    namespace S = RM::Status;
    RegisterWords block(S::Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(modbusAddress_, S::Start, S::Words, block, Op(S::OpRead));
    if (rc != stsOK)
        return rc;
    const auto word = [&block](int i) { return static_cast<qint32>(block[static_cast<std::size_t>(i)] & 0xFFFF); };
    // The free pointer and the record count come HIGH word first.
    const auto highFirst = [&word](int i) { return qint64(word(i)) * 65536 + word(i + 1); };
    const qint32 bits = word(S::StatusBits);

    batteryActive_ = bits & S::BitOnBattery;
    if (!(bits & S::BitRunning))
        status_ = SessionState::Idle;
    else if (bits & S::BitPending)
        status_ = SessionState::Pending;
    else if (bits & S::BitPaused)
        status_ = SessionState::Paused;
    else
        status_ = SessionState::Active;
    if (Models::IsRadioUnit(sensorCode_))
        gRadioState.gbHasSwitches = !(bits & S::BitNoSwitches);
    powerSwitch_[0] = bits & S::BitSwitch1;
    powerSwitch_[1] = bits & S::BitSwitch2;
    batteryLevel_ = batteryPercent(word(S::Battery), word(S::BatteryMax), word(S::BatteryMin));
    batteryVoltage_ = word(S::Battery) * S::BatteryVoltsPerCount;
    firmwareVersion_ = word(S::FWVersion);
    currentSessionInterval_ = word(S::CurPhase);
    currentSessionRecord_ = highFirst(S::NumRecs);
    digitalOut_ = false;
    hasDigitalOut_ = false;

    switch (Models::Of(sensorCode_).value_or(Model::None)) {
    case Model::KP40: {
        freeSpace_ = highFirst(S::FreePointer) - 1;
        qint64 memory = S::Model1Firmware23Memory;
        if (!Firmware::KP40BigMemory(firmwareVersion_)) {
            memory = qint64(bits & S::Model1MemoryMask) * S::Model1MemoryUnit;
            if (memory == 0)
                memory = S::Model1DefaultMemory;
        }
        freePointer_ = memory - freeSpace_;
        break;
    }
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle: {
        freeSpace_ = highFirst(S::FreePointer) - 1;
        // Five single registers; a read that fails leaves its value as it was and is not
        // reported.
        RegisterWords one(1, 0);
        const int address = modbusAddress_;
        if (Modbus::ReadRegisters(address, RM::AuxVolts::Register, 1, one, Op(RM::AuxVolts::OpName)) == stsOK)
            auxVoltage_ = one[0] * RM::AuxVolts::VoltsPerCount;
        if (Modbus::ReadRegisters(address, RM::Switch::RadioTimeout, 1, one, Op(RM::Switch::OpRadioTimeout)) == stsOK)
            delay_[0] = one[0];
        if (Modbus::ReadRegisters(address, RM::Switch::Timeout1, 1, one, Op(RM::Switch::OpSwitchTimeout)) == stsOK)
            delay_[1] = one[0];
        if (Modbus::ReadRegisters(address, RM::Switch::Timeout2, 1, one, Op(RM::Switch::OpSwitchTimeout)) == stsOK)
            delay_[2] = one[0];
        if (Firmware::RadioWakeInterval(firmwareVersion_)) {
            if (Modbus::ReadRegisters(address, RM::Switch::RadioWakeInterval, 1, one, Op(RM::Switch::OpRadioTimeout)) ==
                stsOK)
                radioWakeupDelay_ = one[0];
        } else {
            radioWakeupDelay_ = RM::Switch::DefaultRadioWakeInterval;
        }
        break;
    }
    case Model::Pelagix:
        digitalOut_ = bits & S::BitDigitalOut;
        hasDigitalOut_ = Firmware::PelagixDigitalOutput(firmwareVersion_);
        [[fallthrough]];
    case Model::MVQ:
    case Model::KXR:
    case Model::KC40:
    case Model::ZKXR:
    case Model::KC44:
    case Model::MVQE:
    case Model::KP44:
        freePointer_ = highFirst(S::FreePointer);
        freeSpace_ = qint64(flashSize_) * 1024 - freePointer_;
        break;
    case Model::None:
        break;
    }
    emit StatusUpdated();
    return stsOK;
}

bool CSensor::PowerSwitch(int Channel) const
{
    return Channel >= 1 && Channel <= 2 && powerSwitch_[static_cast<std::size_t>(Channel - 1)];
}

void CSensor::SetPowerSwitch(int Channel, bool On)
{
    if (Channel >= 1 && Channel <= 2)
        powerSwitch_[static_cast<std::size_t>(Channel - 1)] = On;
}

qint32 CSensor::Delay(int Channel) const
{
    return Channel >= 0 && Channel <= 2 ? delay_[static_cast<std::size_t>(Channel)] : 0;
}

void CSensor::SetDelay(int Channel, qint32 Seconds)
{
    if (Channel >= 0 && Channel <= 2)
        delay_[static_cast<std::size_t>(Channel)] = Seconds;
}

QString CSensor::FirmwareVersionText() const
{
    // Each number as it prints with its sign position: a blank for a non-negative number.
    return QStringLiteral(" %1. %2").arg(firmwareVersion_ / 256).arg(firmwareVersion_ % 256);
}

qint64 CSensor::FreeRecords() const
{
    if (recordSize_ <= 0)
        return 0;
    const qint64 room = freeSpace_ - RM::Status::FreeRecordsReserve;
    if (room <= 0)
        return 0;
    // Whole records only: a record that does not fit is not promised.
    return room / recordSize_;
}

// ---- Measurement power of the data loggers -------------------------------------------------------

StatusCode CSensor::PowerUp()
{
    if (!Models::IsLogger(sensorCode_))
        return stsOK;
    hooks::mainWindow().ShowPowerOn(true);
    StatusCode rc = Modbus::WriteRegisters(modbusAddress_, RM::Switch::Register, Op(RM::Switch::OpPowerUp),
                                           {double(RM::Switch::LoggerPowerUp)});
    if (rc != stsOK)
        return rc;
    RegisterWords delay(1, 0);
    rc = Modbus::ReadRegisters(modbusAddress_, RM::MeasurementDelay::Register, 1, delay, Op(RM::MeasurementDelay::OpRead));
    if (rc != stsOK)
        return rc;
    if (delay[0] > 0) {
        platform::Desktop& desktop = platform::desktop();
        hooks::MainWindow& main = hooks::mainWindow();
        desktop.setPointer(platform::Pointer::Hourglass);
        // One step a second, without letting window events run.
        for (qint64 n = Numeric::RoundEvenInt(delay[0] / 1000.0); n >= 1; --n) {
            main.StatusBar(QStringLiteral("Powering up..."), QString::number(n) + QStringLiteral(" sec"));
            platform::clock().sleep(1000);
        }
        main.StatusBar(QString(), QString());
        desktop.setPointer(platform::Pointer::Default);
    }
    return stsOK;
}

StatusCode CSensor::PowerDown()
{
    StatusCode rc = stsOK;
    if (Models::IsLogger(sensorCode_))
        rc = Modbus::WriteRegisters(modbusAddress_, RM::Switch::Register, Op(RM::Switch::OpPowerOff),
                                    {double(RM::Switch::LoggerPowerOff)});
    hooks::mainWindow().ShowPowerOn(false);
    return rc;
}
