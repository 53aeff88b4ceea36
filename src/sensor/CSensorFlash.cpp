// CSensor: flash access through the page register and the window registers.

#include "sensor/CSensor.h"

#include "link/Numeric.h"
#include "sensor/RegisterMap.h"

#include <algorithm>
#include <exception>

namespace RM = RegisterMap;

namespace {
// The largest piece of an image written after one page selection: one new-layout page.
constexpr qint32 kWriteChunkBytes = 8192;
// The byte count of one read is a signed 16-bit number.
constexpr qint32 kMaxReadWords = 16383;
}  // namespace

qint64 CSensor::FlashPageWords() const { return newInterface_ ? RM::Flash::PageWordsNew : RM::Flash::PageWordsOld; }

StatusCode CSensor::SetFlashMap(qint64& RegAddr)
{
    if (RegAddr < 0)
        return stsUnrecognizedParameter;
    const qint64 page = RegAddr / FlashPageWords();
    if (page > RM::Flash::MaxPage)
        return stsUnrecognizedParameter;
    RegAddr %= FlashPageWords();
    // Written every time: the instrument's page may have been changed by anybody since.
    return Modbus::WriteRegisters(modbusAddress_, RM::Flash::PageRegister, Op(RM::Flash::OpPage), {double(page)});
}

StatusCode CSensor::ReadFlashString(qint64 RegAddr, qint16 Nbytes, QByteArray& Data, const QString& Comment)
{
    Data.clear();
    qint64 window = RegAddr;
    const StatusCode rc = SetFlashMap(window);
    if (rc != stsOK)
        return rc;
    // One page selection: a read past the page's end goes on in the window registers that follow.
    return Modbus::ReadBytes(modbusAddress_, static_cast<qint32>(RM::Flash::Window + window), Nbytes, Data, Comment);
}

StatusCode CSensor::ReadFlash(qint64 RegAddr, qint32 NumWords, RegisterWords& Data, const QString& Comment)
{
    if (NumWords < 0 || NumWords > kMaxReadWords)
        return stsUnrecognizedParameter;
    QByteArray bytes;
    const StatusCode rc = ReadFlashString(RegAddr, static_cast<qint16>(2 * NumWords), bytes, Comment);
    if (rc != stsOK)
        return rc;
    if (Data.size() < static_cast<std::size_t>(NumWords))
        Data.resize(static_cast<std::size_t>(NumWords), 0);
    Modbus::BytesToWords(bytes, Data);
    return stsOK;
}

StatusCode CSensor::WriteBytes(qint64 RegAddr, qint32 NumBytes, const QByteArray& Data, const QString& Comment)
{
    // Bytes the image does not hold would be made up: refused before anything is written.
    if (NumBytes > Data.size())
        return stsException;
    try {
        qint64 address = RegAddr;
        qint32 position = 0;
        while (NumBytes > 0) {
            const qint32 chunk = std::min(NumBytes, kWriteChunkBytes);
            QByteArray bytes = Data.mid(position, chunk);
            qint64 window = address;
            StatusCode rc = SetFlashMap(window);
            if (rc != stsOK)
                return rc;
            address += Numeric::RoundEvenInt(chunk / 2.0);
            // The whole chunk from the window register: on the old layout it runs on past the
            // 128-word page into the flash that follows.
            int count = chunk;
            rc = Modbus::WriteBlock(modbusAddress_, static_cast<qint32>(RM::Flash::Window + window), bytes, count, Comment,
                                    true);
            if (rc != stsOK)
                return rc;
            position += chunk;
            NumBytes -= chunk;
        }
        return stsOK;
    } catch (const std::exception&) {
        return stsException;
    }
}
