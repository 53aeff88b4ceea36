#pragma once

// SensorRegisters: the register reads and writes of one instrument, over the SensorImage that
// holds what is known of it: the layout facts a request needs (address, new or old layout and so
// the flash page size, the places and sizes the header gave) and the fields a read fills.
//
// It talks only through the link (link/Modbus.h) and shows, asks and raises nothing of its own:
// a message box the link itself shows for a failed request (the *Op writes, WriteWords and
// WriteBlock unless silent) stays as it is. It holds no widget and no state beyond the image it
// works on, so one is cheap to make for each use (CSensor::Registers()).
//
// CSensor forwards its register operations here and adds what it shows or raises around them.

#include "link/Modbus.h"
#include "link/STS.h"
#include "sensor/SensorImage.h"

#include <QByteArray>
#include <QString>

#include <vector>

class SensorRegisters {
public:
    explicit SensorRegisters(SensorImage& Image) : image_(Image) {}

    // ---- Flash access -----------------------------------------------------------------------
    // The instrument's flash is reached a page at a time: the page number is written to the page
    // register, and the page's words appear in the window registers from 0 on. A read or write
    // that crosses a page end is split there, each page selected on its own. Pages are 4096 words
    // on the new layout, 128 on the old. Flash addresses count 16-bit words; Comment is the
    // operation text the requests are logged under.

    // Words of one flash page of the image's layout.
    static qint64 FlashPageWords(const SensorImage& Image);
    qint64 FlashPageWords() const { return FlashPageWords(image_); }
    // Selects the page of flash address RegAddr (written on every call) and turns RegAddr into
    // its window register. A negative address or a page above 65535: stsUnrecognizedParameter,
    // nothing sent. The page of a write goes under the write's permit; the page of a read
    // changes nothing the instrument keeps (WritePermit::FlashPageForReading).
    StatusCode SetFlashMap(const Modbus::WritePermit& Permit, qint64& RegAddr);
    StatusCode SetFlashMap(qint64& RegAddr);
    // Nbytes bytes of flash from RegAddr, two a word, high byte first; each page the bytes touch
    // is selected before its part is read. On failure Data is empty.
    StatusCode ReadFlashString(qint64 RegAddr, qint16 Nbytes, QByteArray& Data, const QString& Comment);
    // NumWords words (0 to 16383) from RegAddr into Data[0] ..., each 0 to 65535; Data grows to
    // hold them. A count outside that range: stsUnrecognizedParameter, nothing sent.
    StatusCode ReadFlash(qint64 RegAddr, qint32 NumWords, RegisterWords& Data, const QString& Comment);
    // NumBytes bytes of Data into flash from RegAddr, in chunks of at most 8192 bytes that end at
    // a page end at the latest, each with its own page selection. More bytes than Data holds:
    // stsException, nothing sent.
    StatusCode WriteBytes(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 NumBytes, const QByteArray& Data, const QString& Comment,
                          qint32* BytesWritten = nullptr);
    // Count words of Words into flash from RegAddr through Modbus::WriteWords (which shows its
    // own failure unless Silent), each page selected before its part. A failed page selection is
    // not shown: PageFailed (when given) tells it from a failed write.
    StatusCode WriteFlashWords(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 Count, const RegisterWords& Words, const QString& Description,
                               bool Silent, bool* PageFailed = nullptr);

    // ---- Settings registers -----------------------------------------------------------------
    // The instrument's clock from the two time words of the readings block (date word first);
    // fields beyond their ranges carry over into the next unit.
    static double ReadingsClockToDate(qint32 DateWord, qint32 TimeWord);
    // The clock from the readings block (needs a record size of 2 words at least).
    StatusCode QueryClock(double& TimeStamp);
    // Sets the clock: the date of DateStamp and the time of day of TimeStamp.
    StatusCode QueryClockWrite(const Modbus::WritePermit& Permit, double DateStamp, double TimeStamp);
    // Writes the serial number (the link shows a failure, "Sensor SN"); the image takes it on
    // success.
    StatusCode QuerySerialNumberWrite(const Modbus::WritePermit& Permit, qint32 NewSerialNumber);
    // Writes the channel enable mask inside its own bracket; the image takes the new mask
    // whatever the outcome (its channel map is left to the caller).
    StatusCode QueryEnableMaskWrite(const Modbus::WritePermit& Permit, qint32 NewMask);
    // Reads the instrument's name from its name area, blanks trimmed, into the image.
    StatusCode QueryDescription();
    // Writes the name, blank-padded or cut to the name area, inside its own bracket; the image
    // takes it whatever the outcome. No name area: stsUnrecognizedParameter, nothing sent.
    StatusCode QueryDescriptionWrite(const Modbus::WritePermit& Permit, const QString& NewDescription);
    // Changes the instrument's Modbus address inside its own bracket "Sensor Addr", with the
    // hourglass; on success the image follows to the new address. A failure is the caller's to
    // tell: after some it is not known which address the instrument answers at (AddressChange).
    StatusCode QueryAddressWrite(const Modbus::WritePermit& Permit, qint16 NewAddress);
    // Warm-up time in milliseconds before a measurement, into Data[0].
    StatusCode QueryWarmUptime(RegisterWords& Data);
    StatusCode QueryWarmUptimeWrite(const Modbus::WritePermit& Permit, qint32 NewWarmup);
    // Continuous-mode interval in milliseconds into the image; a failed read leaves 0.
    StatusCode QueryContinuousInterval();
    StatusCode QueryContinousIntervalWrite(const Modbus::WritePermit& Permit, double NewInterval);
    // The 1-Wire identifier table behind the configuration block (128 words); refused with
    // stsUnrecognizedParameter, nothing sent, unless the image's own new-layout header placed it.
    StatusCode List1WSensorID(RegisterWords& Data);
    StatusCode Save1WSensorID(const Modbus::WritePermit& Permit, const RegisterWords& Data);
    // Makes the instrument fetch the 1-Wire identifier of channel idx.
    StatusCode Query1WSensorID(const Modbus::WritePermit& Permit, qint32 idx);
    // Data loggers: SDI-12 report descriptors, accumulator auto-clear flag, flow configuration,
    // accumulator reset.
    StatusCode QueryKXR_SDI_Descriptors(std::vector<qint16>& Descriptors);
    StatusCode QueryKXR_SDI_DescriptorsWrite(const Modbus::WritePermit& Permit, const std::vector<qint16>& Descriptors);
    StatusCode QueryKXR_Digital_AutoClear(RegisterWords& Flag);
    StatusCode QueryKXR_Digital_AutoClearWrite(const Modbus::WritePermit& Permit, const RegisterWords& Flag);
    StatusCode QueryKXR_Digital_FlowConfig(RegisterWords& FlowConfig);
    StatusCode QueryKXR_Digital_FlowConfigWrite(const Modbus::WritePermit& Permit, const RegisterWords& FlowConfig);
    StatusCode KXR_ResetDigital(const Modbus::WritePermit& Permit);

    // ---- Sessions -----------------------------------------------------------------------------
    // The session map: addresses zeroed, then (unless the instrument logs nothing: a radio unit
    // or no enabled channel) read into the image's addresses and count. Skipped tells that
    // nothing was read.
    StatusCode ReadSessionMap(bool& Skipped);
    // The trimmed name of a session from its start address ("????" when it cannot be read).
    StatusCode ReadSessionName(qint32 Address, QString& Name);
    // The session map and every session's name into the image's list ("????" for a name that
    // cannot be read). Skipped as for ReadSessionMap; a failed map read leaves the list empty.
    StatusCode ReadSessions(bool& Skipped);
    // One session command word (pause, resume, terminate), logged under Operation; no bracket
    // of its own. A command never sent twice (Modbus::WriteCommand): after a try whose echo did
    // not come, the status block tells whether it was taken (SessionCommandShown).
    StatusCode SessionCommandWrite(const Modbus::WritePermit& Permit, quint16 Command, const QString& Operation);
    // What the status block of the instrument at Address shows of a pause, resume or terminate
    // command: paused; running, neither paused nor waiting for its start; no session running.
    // Unknown when the read fails or for any other command.
    static Modbus::CommandState SessionCommandShown(int Address, quint16 Command);
    // The erase command and its guard word in one write, with its own bracket, hourglass and
    // (unless Silent) failure box; never sent twice: after a try whose echo did not come, the
    // session map tells whether it was taken (none left).
    StatusCode SessionEraseWrite(const Modbus::WritePermit& Permit, bool Silent = false);

private:
    static QString Op(const char* text) { return QString::fromLatin1(text); }
    // The session map read again (into the image): no session left, Taken.
    Modbus::CommandState EraseShown();
    // One register into Into[0] (grown to hold it) when the read succeeds.
    StatusCode ReadOneRegister(qint32 Register, const char* Operation, RegisterWords& Into);

    SensorImage& image_;
};
