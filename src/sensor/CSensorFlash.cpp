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

qint64 CSensor::FlashPageWords() const { return image_.newInterface ? RM::Flash::PageWordsNew : RM::Flash::PageWordsOld; }

StatusCode CSensor::SetFlashMap(qint64& RegAddr)
{
    if (RegAddr < 0)
        return stsUnrecognizedParameter;
    const qint64 page = RegAddr / FlashPageWords();
    if (page > RM::Flash::MaxPage)
        return stsUnrecognizedParameter;
    RegAddr %= FlashPageWords();
    // Written every time: the instrument's page may have been changed by anybody since.
    return Modbus::WriteRegisters(image_.modbusAddress, RM::Flash::PageRegister, Op(RM::Flash::OpPage), {double(page)});
}

StatusCode CSensor::ReadFlashString(qint64 RegAddr, qint16 Nbytes, QByteArray& Data, const QString& Comment)
{
    Data.clear();
    if (RegAddr < 0)
        return stsUnrecognizedParameter;
    // Each page on its own: the page is selected, then read from the window up to its end at
    // most, so no read relies on an instrument's window running on into the next page.
    qint64 address = RegAddr;
    int remaining = Nbytes;
    do {
        qint64 window = address;
        const StatusCode rc = SetFlashMap(window);
        if (rc != stsOK)
            return rc;
        const int chunk = static_cast<int>(std::min<qint64>(remaining, 2 * (FlashPageWords() - window)));
        QByteArray part;
        const StatusCode read = Modbus::ReadBytes(image_.modbusAddress, static_cast<qint32>(RM::Flash::Window + window), chunk, part, Comment);
        if (read != stsOK) {
            Data.clear();
            return read;
        }
        Data.append(part);
        address += chunk / 2;
        remaining -= chunk;
    } while (remaining > 0);
    return stsOK;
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
            qint64 window = address;
            StatusCode rc = SetFlashMap(window);
            if (rc != stsOK)
                return rc;
            // Up to the end of the selected page at most: the next page gets its own selection.
            const qint32 chunk = static_cast<qint32>(std::min<qint64>({qint64(NumBytes), qint64(kWriteChunkBytes), 2 * (FlashPageWords() - window)}));
            QByteArray bytes = Data.mid(position, chunk);
            address += Numeric::RoundEvenInt(chunk / 2.0);
            int count = chunk;
            rc = Modbus::WriteBlock(image_.modbusAddress, static_cast<qint32>(RM::Flash::Window + window), bytes, count, Comment,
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

StatusCode CSensor::WriteFlashWords(qint64 RegAddr, qint32 Count, const RegisterWords& Words, const QString& Description,
                                    bool Silent, bool* PageFailed)
{
    if (PageFailed)
        *PageFailed = false;
    if (Count < 0 || static_cast<std::size_t>(Count) > Words.size())
        return stsException;
    if (Count == 0)
        return stsOK;
    qint64 address = RegAddr;
    qint32 done = 0;
    do {
        qint64 window = address;
        StatusCode rc = SetFlashMap(window);
        if (rc != stsOK) {
            if (PageFailed)
                *PageFailed = true;
            return rc;
        }
        const qint32 part = static_cast<qint32>(std::min<qint64>(Count - done, FlashPageWords() - window));
        const RegisterWords piece(Words.begin() + done, Words.begin() + done + part);
        rc = Modbus::WriteWords(image_.modbusAddress, static_cast<qint32>(RM::Flash::Window + window), part, piece, Description, Silent);
        if (rc != stsOK)
            return rc;
        done += part;
        address += part;
    } while (done < Count);
    return stsOK;
}
