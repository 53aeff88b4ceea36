// CSensor: flash access, through its register client (SensorRegisters).

#include "sensor/CSensor.h"

#include "sensor/SensorRegisters.h"

// Hands flash mapping, reads and writes to the object Registers() returns and passes its status
// code back unchanged, with no argument checked or converted on the way. The page size alone comes
// from a static call on image_, without that object.
qint64 CSensor::FlashPageWords() const { return SensorRegisters::FlashPageWords(image_); }

// RegAddr is a non-const reference, so the call may change the caller's address.
StatusCode CSensor::SetFlashMap(qint64& RegAddr) { return Registers().SetFlashMap(RegAddr); }

StatusCode CSensor::SetFlashMap(const Modbus::WritePermit& Permit, qint64& RegAddr)
{
    return Registers().SetFlashMap(Permit, RegAddr);
}

// Nbytes is a signed 16-bit count: a request above 32767 bytes must be split before the call, or
// it narrows to a wrong value.
StatusCode CSensor::ReadFlashString(qint64 RegAddr, qint16 Nbytes, QByteArray& Data, const QString& Comment)
{
    return Registers().ReadFlashString(RegAddr, Nbytes, Data, Comment);
}

StatusCode CSensor::ReadFlash(qint64 RegAddr, qint32 NumWords, RegisterWords& Data, const QString& Comment)
{
    return Registers().ReadFlash(RegAddr, NumWords, Data, Comment);
}

StatusCode CSensor::WriteBytes(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 NumBytes, const QByteArray& Data, const QString& Comment,
                               qint32* BytesWritten)
{
    return Registers().WriteBytes(Permit, RegAddr, NumBytes, Data, Comment, BytesWritten);
}

// PageFailed is handed on as it came, null included.
StatusCode CSensor::WriteFlashWords(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 Count, const RegisterWords& Words, const QString& Description,
                                    bool Silent, bool* PageFailed)
{
    return Registers().WriteFlashWords(Permit, RegAddr, Count, Words, Description, Silent, PageFailed);
}
