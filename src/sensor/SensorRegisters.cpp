// SensorRegisters: flash access through the page register and the window registers; the
// single settings an instrument keeps in fixed registers or single header words (clock, serial
// number, channel enable mask, name, Modbus address, warm-up time, continuous interval, 1-Wire
// identifiers, the data loggers' SDI-12 descriptors and accumulator); the session map, the
// session names and the session command words.

#include "sensor/SensorRegisters.h"

#include "link/DateTime.h"
#include "link/Numeric.h"
#include "link/UtilsFormats.h"
#include "platform/Platform.h"
#include "link/STS.h"
#include "sensor/InstrumentIdentity.h"
#include "sensor/RegisterMap.h"
#include "sensor/SensorTexts.h"

#include <algorithm>
#include <optional>
#include <exception>

namespace RM = RegisterMap;

// ---- Flash access ------------------------------------------------------------------------------------

namespace {
// The largest piece of an image written after one page selection: one new-layout page.
constexpr qint32 kWriteChunkBytes = 8192;
// The byte count of one read is a signed 16-bit number.
constexpr qint32 kMaxReadWords = 16383;
}  // namespace

qint64 SensorRegisters::FlashPageWords(const SensorImage& Image)
{
    return Image.newInterface ? RM::Flash::PageWordsNew : RM::Flash::PageWordsOld;
}

StatusCode SensorRegisters::SetFlashMap(const Modbus::WritePermit& Permit, qint64& RegAddr)
{
    if (RegAddr < 0)
        return stsUnrecognizedParameter;
    const qint64 page = RegAddr / FlashPageWords();
    if (page > RM::Flash::MaxPage)
        return stsUnrecognizedParameter;
    RegAddr %= FlashPageWords();
    // Written every time: the instrument's page may have been changed by anybody since.
    return Modbus::WriteRegisters(Permit, RM::Flash::PageRegister, Op(RM::Flash::OpPage), {double(page)});
}

StatusCode SensorRegisters::SetFlashMap(qint64& RegAddr)
{
    return SetFlashMap(Modbus::WritePermit::FlashPageForReading(image_.modbusAddress), RegAddr);
}

StatusCode SensorRegisters::ReadFlashString(qint64 RegAddr, qint16 Nbytes, QByteArray& Data, const QString& Comment)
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

StatusCode SensorRegisters::ReadFlash(qint64 RegAddr, qint32 NumWords, RegisterWords& Data, const QString& Comment)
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

StatusCode SensorRegisters::WriteBytes(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 NumBytes, const QByteArray& Data, const QString& Comment,
                                      qint32* BytesWritten)
{
    if (BytesWritten)
        *BytesWritten = 0;
    // Bytes the image does not hold would be made up: refused before anything is written.
    if (NumBytes > Data.size())
        return stsException;
    try {
        qint64 address = RegAddr;
        qint32 position = 0;
        while (NumBytes > 0) {
            qint64 window = address;
            StatusCode rc = SetFlashMap(Permit, window);
            if (rc != stsOK)
                return rc;
            // Up to the end of the selected page at most: the next page gets its own selection.
            const qint32 chunk = static_cast<qint32>(std::min<qint64>({qint64(NumBytes), qint64(kWriteChunkBytes), 2 * (FlashPageWords() - window)}));
            QByteArray bytes = Data.mid(position, chunk);
            address += Numeric::RoundEvenInt(chunk / 2.0);
            int count = chunk;
            rc = Modbus::WriteBlock(Permit, static_cast<qint32>(RM::Flash::Window + window), bytes, count, Comment,
                                    true);
            if (rc != stsOK) {
                // The frames of the chunk answered before the one that failed (Count is what was
                // left of the chunk, rounded up to whole words).
                if (BytesWritten)
                    *BytesWritten = position + std::clamp(chunk - count, 0, chunk);
                return rc;
            }
            position += chunk;
            NumBytes -= chunk;
            if (BytesWritten)
                *BytesWritten = position;
        }
        return stsOK;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode SensorRegisters::WriteFlashWords(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 Count, const RegisterWords& Words, const QString& Description,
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
        StatusCode rc = SetFlashMap(Permit, window);
        if (rc != stsOK) {
            if (PageFailed)
                *PageFailed = true;
            return rc;
        }
        const qint32 part = static_cast<qint32>(std::min<qint64>(Count - done, FlashPageWords() - window));
        const RegisterWords piece(Words.begin() + done, Words.begin() + done + part);
        rc = Modbus::WriteWords(Permit, static_cast<qint32>(RM::Flash::Window + window), part, piece, Description, Silent);
        if (rc != stsOK)
            return rc;
        done += part;
        address += part;
    } while (done < Count);
    return stsOK;
}

namespace {
std::vector<double> wordValues(const RegisterWords& words, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(words[static_cast<std::size_t>(i)] & 0xFFFF);
    return values;
}
}  // namespace

// ---- Clock ----------------------------------------------------------------------------------------

double SensorRegisters::ReadingsClockToDate(qint32 DateWord, qint32 TimeWord)
{
    const RM::Readings::ClockFields f =
        RM::Readings::DecodeClock(static_cast<std::uint16_t>(DateWord), static_cast<std::uint16_t>(TimeWord));
    // Calendar arithmetic: month 0 is December of the year before, day 0 the last day of the
    // month before, and hours, minutes and seconds beyond their ranges run into the next unit.
    return DateTime::FromParts(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

StatusCode SensorRegisters::QueryClock(double& TimeStamp)
{
    // The clock comes with a whole reading; an instrument without readings has no clock.
    if (image_.recordSize < 2)
        return stsUnrecognizedParameter;
    RegisterWords words(static_cast<std::size_t>(image_.recordSize), 0);
    const StatusCode rc =
        Modbus::ReadRegisters(image_.modbusAddress, RM::Readings::Start, image_.recordSize, words, Op(RM::Readings::OpClockRead));
    if (rc == stsOK)
        TimeStamp = ReadingsClockToDate(words[0], words[1]);
    return rc;
}

StatusCode SensorRegisters::QueryClockWrite(const Modbus::WritePermit& Permit, double DateStamp, double TimeStamp)
{
    const std::optional<DateTime::Parts> date = DateTime::ToParts(DateStamp);
    const std::optional<DateTime::Parts> time = DateTime::ToParts(TimeStamp);
    if (!date || !time)
        return stsUnrecognizedParameter;  // not a date at all: nothing to set
    Modbus::ModbusOp op(Op(RM::Readings::OpClockWrite));
    return Modbus::WriteRegisters(Permit, RM::Readings::Start, Op(RM::Readings::OpClockWrite),
                                  {double((date->year - 2000) * 256 + date->month), double(date->day * 256 + time->hour),
                                   double(time->minute * 256 + time->second)});
}

// ---- Serial number, mask, name, address ---------------------------------------------------------

StatusCode SensorRegisters::QuerySerialNumberWrite(const Modbus::WritePermit& Permit, qint32 NewSerialNumber)
{
    const double low = NewSerialNumber & 0xFFFF;
    const double high = (NewSerialNumber >> 16) & 0xFFFF;
    const QString operation = QStringLiteral("Sensor SN");
    Modbus::ModbusOp op(operation);
    const Modbus::ChangeUnderWay change(QStringLiteral("the new serial number"));
    const StatusCode rc =
        image_.newInterface
            ? Modbus::WriteRegisters(Permit, RM::MemoryMap::SerialNumberRegister, operation, {low, high})
            : Modbus::WriteRegisters(Permit, RM::Legacy::SerialNumber, operation,
                                     {high, low});  // high word first on the old layout
    if (rc == stsOK)
        image_.serialNo = NewSerialNumber;
    return rc;
}

StatusCode SensorRegisters::QueryEnableMaskWrite(const Modbus::WritePermit& Permit, qint32 NewMask)
{
    Modbus::ModbusOp op(QStringLiteral("Channel Mask"));
    image_.channelsUsedMask = NewMask;
    const StatusCode rc =
        Modbus::WriteRegisters(Permit, RM::MemoryMap::ChannelsUsedMaskRegister,
                               Op(RM::MemoryMap::OpChannelsUsedMask), {double(NewMask & 0xFFFF), double((NewMask >> 16) & 0xFFFF)});
    return rc;
}

StatusCode SensorRegisters::QueryDescription()
{
    try {
        image_.description.clear();
        QByteArray bytes;
        const StatusCode rc = Modbus::ReadBytes(image_.modbusAddress, image_.descriptionAddr, 2 * image_.descriptionSize, bytes,
                                                QStringLiteral("SensorDesc"));
        // After a failure, what was read before it.
        image_.description = SensorTexts::TrimBlanks(QString::fromLatin1(bytes));
        return rc;
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode SensorRegisters::QueryDescriptionWrite(const Modbus::WritePermit& Permit, const QString& NewDescription)
{
    StatusCode rc = stsUnrecognizedParameter;
    Modbus::ModbusOp op(QStringLiteral("Program Sensor Description"));
    const Modbus::ChangeUnderWay change(QStringLiteral("the new name"));
    image_.description = NewDescription;
    // Without a known name area there is nowhere to write.
    if (image_.descriptionSize > 0) {
        int byteCount = 2 * image_.descriptionSize;
        QByteArray bytes = NewDescription.toLatin1().left(byteCount);
        bytes.append(QByteArray(byteCount - bytes.size(), ' '));
        rc = Modbus::WriteBlock(Permit, image_.descriptionAddr, bytes, byteCount, QStringLiteral("SensorDescription"),
                                true);
    }
    return rc;
}

StatusCode SensorRegisters::QueryAddressWrite(const Modbus::WritePermit& Permit, qint16 NewAddress)
{
    // The old layout takes the address in the high byte.
    const double word = image_.newInterface ? NewAddress : NewAddress * RM::Address::OldLayoutFactor;
    const Modbus::ChangeUnderWay change(QStringLiteral("the new address %1").arg(NewAddress));
    platform::Desktop& desktop = platform::desktop();
    const platform::Pointer pointer = desktop.pointer();
    desktop.setPointer(platform::Pointer::Hourglass);
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(Op(RM::Address::OpWrite));
        // The instrument takes the address as it stores the write: it is never sent twice. After a
        // try whose echo did not come, the instrument's own serial number at the new address
        // shows it taken, at the old one not taken.
        const int oldAddress = image_.modbusAddress;
        const auto own = [this](int address) {
            const std::optional<quint32> serial = InstrumentIdentity::SerialAt(address, image_.newInterface);
            return serial && InstrumentIdentity::Identifies(*serial) && *serial == static_cast<quint32>(image_.serialNo);
        };
        rc = Modbus::WriteCommand(Permit, RM::Address::Register, Op(RM::Address::OpWrite), {word}, [&] {
            if (own(NewAddress))
                return Modbus::CommandState::Taken;
            return own(oldAddress) ? Modbus::CommandState::NotTaken : Modbus::CommandState::Unknown;
        });
    }
    desktop.setPointer(pointer);
    if (rc == stsOK)
        image_.modbusAddress = NewAddress;
    return rc;
}

// ---- Warm-up time and continuous interval ----------------------------------------------------------

StatusCode SensorRegisters::ReadOneRegister(qint32 Register, const char* Operation, RegisterWords& Into)
{
    RegisterWords words(1, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, Register, 1, words, Op(Operation));
    if (rc == stsOK) {
        if (Into.empty())
            Into.resize(1);
        Into[0] = words[0];
    }
    return rc;
}

StatusCode SensorRegisters::QueryWarmUptime(RegisterWords& Data)
{
    return ReadOneRegister(RM::MeasurementDelay::Register, RM::MeasurementDelay::OpRead, Data);
}

StatusCode SensorRegisters::QueryWarmUptimeWrite(const Modbus::WritePermit& Permit, qint32 NewWarmup)
{
    Modbus::ModbusOp op(Op(RM::MeasurementDelay::OpRead));
    return Modbus::WriteRegisters(Permit, RM::MeasurementDelay::Register, Op(RM::MeasurementDelay::OpWrite),
                                  {double(NewWarmup)});
}

StatusCode SensorRegisters::QueryContinuousInterval()
{
    RegisterWords words(1, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, RM::ContinuousInterval::Register, 1, words,
                                                Op(RM::ContinuousInterval::OpRead));
    image_.continuousInterval = rc == stsOK ? words[0] : 0;
    return rc;
}

StatusCode SensorRegisters::QueryContinousIntervalWrite(const Modbus::WritePermit& Permit, double NewInterval)
{
    Modbus::ModbusOp op(Op(RM::ContinuousInterval::OpBracket));
    const Modbus::ChangeUnderWay change(QStringLiteral("the new continuous interval"));
    image_.continuousInterval = NewInterval;
    const double word = Numeric::RoundEven(NewInterval);
    StatusCode rc = Modbus::WriteRegisters(Permit, RM::ContinuousInterval::Register,
                                           Op(RM::ContinuousInterval::OpWrite), {word});
    if (rc != stsOK)
        return rc;
    if (image_.newInterface) {
        // The header keeps a copy.
        rc = Modbus::WriteRegisters(Permit, RM::MemoryMap::ContinuousIntervalRegister,
                                    Op(RM::MemoryMap::OpContinuousInterval), {word});
    } else if (Models::Is(image_.sensorCode, Model::KP40)) {
        // Model 1 keeps it as advanced calibration item 7 of channel 1.
        if (image_.advancedCal.has(1, 7))
            image_.advancedCal.at(1, 7) = NewInterval;
        RegisterWords value(2, 0);
        Utils::EncodeSensorFloat(value, 0, NewInterval);
        rc = Modbus::WriteRegisters(Permit, RM::Legacy::ContinuousIntervalItem,
                                    Op(RM::ContinuousInterval::OpWrite), wordValues(value, 2));
    }
    return rc;
}

// ---- 1-Wire identifiers -----------------------------------------------------------------------------

namespace {
// Where the table lies, or -1 when this instrument's header did not place it inside the
// register space.
qint32 oneWireTableRegister(bool known, qint16 configSize)
{
    if (!known)
        return -1;
    const qint32 start = RM::OneWireTable::Offset + configSize;
    return start + RM::OneWireTable::Words <= 0x10000 ? start : -1;
}
}  // namespace

StatusCode SensorRegisters::List1WSensorID(RegisterWords& Data)
{
    const qint32 start = oneWireTableRegister(image_.oneWireTableKnown, image_.decodedConfigSize);
    if (start < 0)
        return stsUnrecognizedParameter;
    RegisterWords words(RM::OneWireTable::Words, 0);
    const StatusCode rc =
        Modbus::ReadRegisters(image_.modbusAddress, start, RM::OneWireTable::Words, words, Op(RM::OneWireTable::OpName));
    if (rc == stsOK) {
        if (Data.size() < words.size())
            Data.resize(words.size());
        std::copy(words.begin(), words.end(), Data.begin());
    }
    return rc;
}

StatusCode SensorRegisters::Save1WSensorID(const Modbus::WritePermit& Permit, const RegisterWords& Data)
{
    const qint32 start = oneWireTableRegister(image_.oneWireTableKnown, image_.decodedConfigSize);
    if (start < 0 || Data.size() < static_cast<std::size_t>(RM::OneWireTable::Words))
        return stsUnrecognizedParameter;
    return Modbus::WriteWords(Permit, start, RM::OneWireTable::Words, Data, Op(RM::OneWireTable::OpName), true);
}

StatusCode SensorRegisters::Query1WSensorID(const Modbus::WritePermit& Permit, qint32 idx)
{
    return Modbus::WriteRegisters(Permit, RM::OneWireQuery::Register, Op(RM::OneWireQuery::OpName),
                                  {double(idx)});
}

// ---- Data-logger settings -----------------------------------------------------------------------------

StatusCode SensorRegisters::QueryKXR_SDI_Descriptors(std::vector<qint16>& Descriptors)
{
    namespace D = RM::SdiDescriptors;
    RegisterWords words(D::Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, D::Start, D::Words, words, Op(D::OpName));
    if (rc == stsOK) {
        if (Descriptors.size() < static_cast<std::size_t>(D::Words))
            Descriptors.resize(D::Words);
        // A descriptor with bit 15 set is held as the negative number of the same bits, so it is
        // written back unchanged.
        for (int i = 0; i < D::Words; ++i)
            Descriptors[static_cast<std::size_t>(i)] = static_cast<qint16>(words[static_cast<std::size_t>(i)]);
    }
    return rc;
}

StatusCode SensorRegisters::QueryKXR_SDI_DescriptorsWrite(const Modbus::WritePermit& Permit, const std::vector<qint16>& Descriptors)
{
    namespace D = RM::SdiDescriptors;
    if (Descriptors.size() < static_cast<std::size_t>(D::Words))
        return stsUnrecognizedParameter;
    Modbus::ModbusOp op(Op(D::OpBracket));
    std::vector<double> values;
    for (int i = 0; i < D::Words; ++i)
        values.push_back(Descriptors[static_cast<std::size_t>(i)] & 0xFFFF);
    return Modbus::WriteRegisters(Permit, D::Start, Op(D::OpName), values);
}

StatusCode SensorRegisters::QueryKXR_Digital_AutoClear(RegisterWords& Flag)
{
    return ReadOneRegister(RM::AutoClear::Register, RM::AutoClear::OpRead, Flag);
}

StatusCode SensorRegisters::QueryKXR_Digital_AutoClearWrite(const Modbus::WritePermit& Permit, const RegisterWords& Flag)
{
    if (Flag.empty())
        return stsUnrecognizedParameter;
    Modbus::ModbusOp op(Op(RM::AutoClear::OpBracket));
    return Modbus::WriteRegisters(Permit, RM::AutoClear::Register, Op(RM::AutoClear::OpWrite),
                                  wordValues(Flag, 1));
}

StatusCode SensorRegisters::QueryKXR_Digital_FlowConfig(RegisterWords& FlowConfig)
{
    namespace F = RM::FlowConfig;
    RegisterWords words(F::Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, F::ReadStart, F::Words, words, Op(F::OpRead));
    if (rc == stsOK) {
        if (FlowConfig.size() < words.size())
            FlowConfig.resize(words.size());
        std::copy(words.begin(), words.end(), FlowConfig.begin());
    }
    return rc;
}

StatusCode SensorRegisters::QueryKXR_Digital_FlowConfigWrite(const Modbus::WritePermit& Permit, const RegisterWords& FlowConfig)
{
    namespace F = RM::FlowConfig;
    if (FlowConfig.size() < static_cast<std::size_t>(F::Words))
        return stsUnrecognizedParameter;
    Modbus::ModbusOp op(Op(F::OpBracket));
    // One register below where the configuration is read: the instruments expect it there.
    return Modbus::WriteRegisters(Permit, F::WriteStart, Op(F::OpWrite), wordValues(FlowConfig, F::Words));
}

StatusCode SensorRegisters::KXR_ResetDigital(const Modbus::WritePermit& Permit)
{
    namespace R = RM::ResetDigital;
    if (!Firmware::LoggerVersion2(image_.firmwareVersion))
        return stsOK;  // no reset before firmware 2.0
    Modbus::ModbusOp op(Op(R::OpName));
    const qint32 target = Firmware::LoggerResetRegister(image_.firmwareVersion) ? R::Register : RM::AutoClear::Register;
    // Never sent twice: nothing the instrument shows tells whether a reset was taken (its count
    // goes on from 0), so a try whose echo did not come ends it as one that may have been taken.
    return Modbus::WriteCommand(Permit, target, Op(R::OpName), {double(R::ResetValue)}, {});
}

// ---- Session map and names ---------------------------------------------------------------------------

namespace {
const QString kUnreadableName = QStringLiteral("????");
}  // namespace

StatusCode SensorRegisters::ReadSessionMap(bool& Skipped)
{
    namespace SM = RM::SessionMap;
    image_.sessionAddress.fill(0);
    image_.sessionCount = 0;
    // Radio units and instruments that log no channel keep no sessions.
    Skipped = image_.channelsUsedCount == 0 || Models::IsRadio(image_.sensorCode);
    if (Skipped)
        return stsOK;
    RegisterWords words(SM::Words, 0);
    const StatusCode rc = Modbus::ReadRegisters(image_.modbusAddress, image_.sessionMapAddr, SM::Words, words, Op(SM::OpRead));
    if (rc != stsOK)
        return rc;
    for (int n = 0; n < SM::MaxSessions; ++n) {
        const qint32 address = Modbus::RegistersToLong(words, 2 * n);
        if (address == 0)
            break;
        image_.sessionAddress[static_cast<std::size_t>(n)] = address;
        ++image_.sessionCount;
    }
    return stsOK;
}

StatusCode SensorRegisters::ReadSessionName(qint32 Address, QString& Name)
{
    QByteArray bytes;
    const StatusCode rc = ReadFlashString(qint64(Address) + RM::Session::HeaderOffset, RM::Session::NameBytes, bytes,
                                          Op(RM::Session::OpName));
    Name = rc == stsOK ? SensorTexts::TrimBlanks(QString::fromLatin1(bytes)) : kUnreadableName;
    return rc;
}

StatusCode SensorRegisters::ReadSessions(bool& Skipped)
{
    image_.sessions = QStringList();
    const StatusCode rc = ReadSessionMap(Skipped);
    if (Skipped || rc != stsOK)
        return rc;
    for (int n = 0; n < image_.sessionCount; ++n) {
        // A name that cannot be read is shown as "????" and does not fail the list.
        QString name;
        ReadSessionName(image_.sessionAddress[static_cast<std::size_t>(n)], name);
        image_.sessions << name;
    }
    return stsOK;
}

// ---- Session commands -----------------------------------------------------------------------------------

Modbus::CommandState SensorRegisters::SessionCommandShown(int Address, quint16 Command)
{
    namespace S = RM::Status;
    RegisterWords block(S::Words, 0);
    if (Modbus::ReadRegisters(Address, S::Start, S::Words, block, Op(S::OpRead)) != stsOK)
        return Modbus::CommandState::Unknown;
    const int bits = block[S::StatusBits] & 0xFFFF;
    const bool running = bits & S::BitRunning;
    const bool pending = running && (bits & S::BitPending);
    const bool paused = running && !pending && (bits & S::BitPaused);
    bool taken = false;
    switch (Command) {
    case RM::Command::Pause: taken = paused; break;
    case RM::Command::Resume: taken = running && !pending && !paused; break;
    case RM::Command::Terminate: taken = !running; break;
    default: return Modbus::CommandState::Unknown;
    }
    return taken ? Modbus::CommandState::Taken : Modbus::CommandState::NotTaken;
}

StatusCode SensorRegisters::SessionCommandWrite(const Modbus::WritePermit& Permit, quint16 Command, const QString& Operation)
{
    // Never sent twice: after a try whose echo did not come, the status block shows whether the
    // instrument took it.
    const int address = Permit.Address();
    return Modbus::WriteCommand(Permit, RM::Command::Register, Operation, {double(Command)},
                                [address, Command] { return SessionCommandShown(address, Command); });
}

Modbus::CommandState SensorRegisters::EraseShown()
{
    bool skipped = false;
    if (ReadSessionMap(skipped) != stsOK || skipped)
        return Modbus::CommandState::Unknown;
    return image_.sessionCount == 0 ? Modbus::CommandState::Taken : Modbus::CommandState::NotTaken;
}

StatusCode SensorRegisters::SessionEraseWrite(const Modbus::WritePermit& Permit, bool Silent)
{
    const std::vector<double> command{double(RM::Command::EraseAll), double(RM::Command::EraseGuard)};
    // Never sent twice: after a try whose echo did not come, the session map shows whether the
    // instrument took it (no session left).
    const auto erase = [&] {
        return Modbus::WriteCommand(Permit, RM::Command::Register, Op(RM::Command::OpErase), command,
                                    [this] { return EraseShown(); });
    };
    platform::Desktop& desktop = platform::desktop();
    const platform::Pointer pointer = desktop.pointer();
    desktop.setPointer(platform::Pointer::Hourglass);
    StatusCode rc = stsOK;
    {
        Modbus::ModbusOp op(Op(RM::Command::OpErase));
        rc = erase();
    }
    desktop.setPointer(pointer);
    if (rc != stsOK && !Silent)
        STS::ShowStatusError(Op(RM::Command::OpErase), rc);
    return rc;
}
