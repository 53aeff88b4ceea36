#pragma once

// CSensor: the program's model of one instrument on the bus, or the reader of one data file.
//
// What was read and everything worked out of it without the line (identity, status, channels,
// calibration items and texts, the channel math, the record table) is the value class
// SensorData (SensorData.h), which CSensor is. This header adds what needs the line or a file:
// the register reads and writes, the composite reads of a scan and a selection, the session
// commands, the file readers, and the events the windows receive (Qt signals, connected
// directly; a by-reference parameter lets the handler answer). What only shows what was read
// takes a SensorData: the graph keeps the one it took from its reader, the exports and the File
// Display's grid read the window's file through it.
// The class talks to the instrument only through the link (src/link/Modbus.h) and to the user
// only through the seams (platform::prompts(), desktop(), clock()) and the window hooks
// (hooks::mainWindow()); it holds no widget.
//
// The implementation, spread over files by concern (SensorData's members among them):
//   CSensor.cpp           construction, Clear, identity getters, type text, dialog start
//   CSensorIdentify.cpp   identification, configuration header, scan and full reads
//   CSensorStatus.cpp     status block, free space, power up and down
//   CSensorSettings.cpp   clock, serial number, mask, name, address, warm-up, interval,
//                         1-Wire table, data-logger settings
//   CSensorChannels.cpp   channel tables and texts, channel map and record size, channel writes
//   CSensorCalTexts.cpp   labels, unit labels and decimals of the calibration items
//   CSensorReadings.cpp   result stages and their readers, the live reading
//   CSensorMath.cpp       the channel math of a record (DecodeData)
//   CSensorInverse.cpp    from a stage's value back to the raw count (CountsForStage)
//   CSensorConvert.cpp    single-value conversion and its inverse
//   CSensorStageTexts.cpp names, formulas and units of the stages
//   CSensorCalibration.cpp, CSensorSessions.cpp, ... one file per further concern.
//
// Layout of this header: the public members come in sections, one per concern, in the order
// of the files above; the private helpers repeat the same sections below. SensorData.h keeps
// the same sections for its part.

#include "link/Modbus.h"
#include "link/STS.h"
#include "sensor/DomainCodes.h"
#include "sensor/LargeAllocator.h"
#include "sensor/SensorData.h"
#include "sensor/SensorImage.h"
#include "sensor/SensorRegisters.h"
#include "sensor/WriteOutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

class CSensor : public QObject, public SensorData {
    Q_OBJECT

public:
    explicit CSensor(QObject* parent = nullptr);
    ~CSensor() override;

    // Moves what was read out as the value class (a reader of a file hands it to the window that
    // shows it) and leaves this object as constructed.
    SensorData TakeValue();

    // =============================================================================================
    // Identity and life: identification, configuration header, the scan's and the selection's
    // composite reads (CSensor.cpp, CSensorIdentify.cpp)
    // =============================================================================================

    // Forgets the instrument: address 0, "Uninitialized", model 0, serial 0, new layout,
    // not initialised, no header cache, no sessions; also every decoded header field, the
    // calibration arrays and every status field, so a failed read never shows or writes through
    // the previous instrument's values. Raises StatusUpdated when RaiseUpdate is true.
    void Clear(bool RaiseUpdate = false);

    // Identifies the instrument at SensorAddress with function 17 (the only request the user can
    // abort with Ctrl+Alt: stsUserAbort). Other identity words leave the model code 0 and still
    // return stsOK.
    StatusCode QuerySensorID(int SensorAddress);
    // Reads and decodes the configuration header (new layout) or applies the fixed values of
    // the old layout. A header that cannot be decoded leaves the instrument not initialised and
    // is not an error.
    StatusCode QuerySensorMap();
    // The bus scan's read: identity, header, name, channel information, status block. Stops at
    // the first failure (raising StatusUpdated). Expected is the caller's record of the model
    // code; it is not consulted.
    StatusCode QueryScan(int SensorAddress, qint32 Expected = 0);
    // The full read of a selected instrument: as QueryScan up to the channel information, then,
    // only when initialised, calibration, status block and sessions. Raises FullReadEnded.
    StatusCode QueryInitialize(int SensorAddress, qint32 Expected = 0);
    // Reads those of Parts that were not read whole since the object was last cleared (or whose
    // last read failed), in the order the reads build on each other (serial number, name, channel
    // table, channel texts, calibration blocks, status block, sessions), and stops at the first
    // that cannot be read: its status is returned and Failed (when given) names it. An instrument
    // not initialised has no channel tables or calibration blocks to read. Shows nothing. A
    // configuration that was not read is not read here (stsUnrecognizedParameter, Failed
    // Configuration, nothing sent): only a full read identifies the instrument again. A data
    // file brings everything along: nothing is read.
    StatusCode ReadParts(const std::vector<SensorImage::Part>& Parts, SensorImage::Part* Failed = nullptr);
    // QueryInitialize at the current address; a failure is shown ("Accessing Sensor"), after a
    // noted write (NoteWriteBeforeReadBack) as the read-back of that write.
    StatusCode Refresh();
    // A write a dialog has just made to this instrument, before it is read back (What: "the new
    // name"; Rc its result, Watch looking on from before it was sent): should the Refresh that
    // follows it fail, its box says what was written and how the write ended, and that reading
    // the sensor back failed. A write that certainly changed nothing is not noted. The note holds
    // only until another request goes out on the line, the object is cleared or a Refresh runs.
    void NoteWriteBeforeReadBack(const QString& What, const WriteOutcome::Watch& Watch, StatusCode Rc);
    // A write was noted (NoteWriteBeforeReadBack) and not read back yet: a dialog closed after it
    // has the instrument read again; one that wrote nothing reads nothing.
    bool WriteAwaitsReadBack() const { return !readBack_.what.isEmpty(); }

    // The opening of the port (platform::LineGeneration) on which the instrument was identified
    // at its address (QuerySensorID), or found there again since (FoundOnLine). What was read on
    // an earlier opening may not be what answers at that address now.
    quint64 IdentifiedOnLine() const { return identifiedOnLine_; }
    void FoundOnLine(quint64 generation) { identifiedOnLine_ = generation; }

    // The whole configuration block as bytes, read from the instrument when first asked for
    // (a failed read is shown, "Reading Header", and is not kept: the next call reads again).
    QByteArray HeaderString();

    // =============================================================================================
    // Status block and instrument state (CSensorStatus.cpp)
    // =============================================================================================

    // Reads the ten-word status block (and, for radio units, five single registers) and raises
    // StatusUpdated. A failed block read changes nothing and raises nothing.
    StatusCode QuerySensorStatus();

    // Measurement power of a data logger (models 5 and 7) around readings: PowerUp shows the
    // main window's power indicator, switches power on and counts the warm-up time down in the
    // status bar; PowerDown switches it off and hides the indicator. Other models: nothing is
    // sent.
    StatusCode PowerUp(const Modbus::WritePermit& Permit);
    StatusCode PowerDown(const Modbus::WritePermit& Permit);

    // =============================================================================================
    // Instrument settings registers (CSensorSettings.cpp; the requests are SensorRegisters')
    // =============================================================================================

    // The instrument's clock from the readings block.
    StatusCode QueryClock(double& TimeStamp);
    // Sets the clock: the date of DateStamp and the time of day of TimeStamp.
    StatusCode QueryClockWrite(const Modbus::WritePermit& Permit, double DateStamp, double TimeStamp);
    // Writes the serial number (shows a failure, "Sensor SN"); raises StatusUpdated on success.
    StatusCode QuerySerialNumberWrite(const Modbus::WritePermit& Permit, qint32 NewSerialNumber);
    // Writes the channel enable mask; the object takes the new mask whatever the outcome.
    StatusCode QueryEnableMaskWrite(const Modbus::WritePermit& Permit, qint32 NewMask);
    // Reads the instrument's name from its name area, blanks trimmed.
    StatusCode QueryDescription();
    // Writes the name, blank-padded or cut to the name area; raises DescriptionChanged.
    StatusCode QueryDescriptionWrite(const Modbus::WritePermit& Permit, const QString& NewDescription);
    // Changes the instrument's Modbus address (bracket "Sensor Addr"; a failure is the caller's to
    // tell); on success the object follows to the new address.
    StatusCode QueryAddressWrite(const Modbus::WritePermit& Permit, qint16 NewAddress);
    // Warm-up time in milliseconds before a measurement, into Data[0].
    StatusCode QueryWarmUptime(RegisterWords& Data);
    StatusCode QueryWarmUptimeWrite(const Modbus::WritePermit& Permit, qint32 NewWarmup);
    // Continuous-mode interval in milliseconds; a failed read leaves 0.
    StatusCode QueryContinuousInterval();
    // Model 1 keeps the interval inside its advanced calibration block as well: the block held
    // as the instrument's follows the write (or, after a failed one, is held no longer).
    StatusCode QueryContinousIntervalWrite(const Modbus::WritePermit& Permit, double NewInterval);
    // The 1-Wire identifier table behind the configuration block (128 words). Both refuse with
    // stsUnrecognizedParameter, sending nothing, unless this instrument's own header was decoded
    // in the new layout: the table's place is known only from that header.
    StatusCode List1WSensorID(RegisterWords& Data);
    StatusCode Save1WSensorID(const Modbus::WritePermit& Permit, const RegisterWords& Data);
    // Makes the instrument fetch the 1-Wire identifier of channel idx.
    StatusCode Query1WSensorID(const Modbus::WritePermit& Permit, qint32 idx);
    // Data loggers: SDI-12 report descriptors (4), accumulator auto-clear flag (Flag[0]), flow
    // configuration (3: minimum closed ms, minimum open ms, pre-scale divider), accumulator reset.
    StatusCode QueryKXR_SDI_Descriptors(std::vector<qint16>& Descriptors);
    StatusCode QueryKXR_SDI_DescriptorsWrite(const Modbus::WritePermit& Permit, const std::vector<qint16>& Descriptors);
    StatusCode QueryKXR_Digital_AutoClear(RegisterWords& Flag);
    StatusCode QueryKXR_Digital_AutoClearWrite(const Modbus::WritePermit& Permit, const RegisterWords& Flag);
    StatusCode QueryKXR_Digital_FlowConfig(RegisterWords& FlowConfig);
    StatusCode QueryKXR_Digital_FlowConfigWrite(const Modbus::WritePermit& Permit, const RegisterWords& FlowConfig);
    StatusCode KXR_ResetDigital(const Modbus::WritePermit& Permit);

    // =============================================================================================
    // Sessions on the instrument (CSensorSessions.cpp; the requests are SensorRegisters')
    // =============================================================================================

    // Reads the session map and every session's name ("????" for a name that cannot be read);
    // raises SessionsChanged. Radio units and instruments without enabled channels: nothing is
    // read, no event. A failed map read returns its status, no event.
    StatusCode QuerySessions();
    // Reads the session map only (addresses and count); the names and events are untouched.
    StatusCode QuerySessionMap();

    // Session commands: the command word in one write, then the status block read again,
    // inside their own operation bracket with the hourglass. A failed write is shown, titled with
    // the operation. Terminate asks first unless NoQuery: any answer but Yes returns
    // stsUnknownError and sends nothing.
    StatusCode SessionPause(const Modbus::WritePermit& Permit);
    StatusCode SessionResume(const Modbus::WritePermit& Permit);
    StatusCode SessionTerminate(const Modbus::WritePermit& Permit, bool NoQuery = false);
    // Erases all sessions (the erase command with its guard word) with the main window disabled
    // meanwhile; asks first when Confirm. Success empties Sessions and raises SessionsChanged; a
    // failure reads the sessions again. The status block is read again either way. A failure is
    // told in one box (none while the caller tells failures): an erase that went out without its
    // reply as one that may have gone through, with what the list read after it shows. Watch
    // (when given: the caller's, which tells the step) is ended as the write ends, before the
    // reads that follow it.
    StatusCode QuerySessionEraseWrite(const Modbus::WritePermit& Permit, bool Confirm = false,
                                      WriteOutcome::Watch* Watch = nullptr);
    // The box of an erase that went out and whose reply was lost: that it may or may not have gone
    // through, and what the session list read after it shows.
    QString EraseMayHaveGoneThroughText() const;
    // A read after the last full one did not come whole: the object no longer counts as read in
    // full (ReadPart::Whole), and the Sensor window's next selection of it reads it in full.
    void ForgetWholeRead() { image_.markRead(SensorImage::Part::Whole, false); }

    // The batch operations' set-up reads of an instrument they do not identify: the object is
    // cleared and takes the address, model code and name it is given. The upload's read leaves
    // only the last session's name in Sessions; the start's read the session map. Both return
    // the status of the last exchange made. The name area is known afterwards (model 1: its fixed
    // place), so QueryDescription reads the instrument's own name.
    StatusCode QueryBatchSessionUploadInfo(int SensorAddress, qint32 SensorCode, const QString& SensorDescription);
    StatusCode QueryBatchSessionStartInfo(int SensorAddress, qint32 SensorCode, const QString& SensorDescription);

    // =============================================================================================
    // Flash access (CSensorFlash.cpp)
    // =============================================================================================

    // The register client over this object's image (SensorRegisters.h): the flash, settings and
    // session requests of this object without the boxes, questions and events it adds around
    // them, for a caller that needs only register access. Cheap to make; it works on this
    // object's image, so it must not outlive the object.
    SensorRegisters Registers();

    // The instrument's flash is reached a page at a time: the page number is written to the
    // page register, and the page's words appear in the window registers from 0 on. A read or
    // write that crosses a page end is split there, each page selected on its own. Pages are 4096
    // words on the new layout, 128 on the old. Flash addresses count 16-bit words. These show no
    // message of their own; Comment is the operation text the requests are logged under.

    // Words of one flash page of this instrument's layout.
    qint64 FlashPageWords() const;
    // Selects the page of flash address RegAddr (written on every call) and turns RegAddr into
    // its window register. A negative address or a page above 65535: stsUnrecognizedParameter,
    // nothing sent.
    StatusCode SetFlashMap(qint64& RegAddr);
    // The same for a write into flash, under the write's permit.
    StatusCode SetFlashMap(const Modbus::WritePermit& Permit, qint64& RegAddr);
    // Nbytes bytes of flash from RegAddr, two a word, high byte first; each page the bytes touch
    // is selected before its part is read. On failure Data is empty.
    StatusCode ReadFlashString(qint64 RegAddr, qint16 Nbytes, QByteArray& Data, const QString& Comment);
    // NumWords words (0 to 16383: the byte count of one read is a signed 16-bit number) from
    // RegAddr into Data[0] ..., each 0 to 65535; Data grows to hold them. A count outside that
    // range: stsUnrecognizedParameter, nothing sent.
    StatusCode ReadFlash(qint64 RegAddr, qint32 NumWords, RegisterWords& Data, const QString& Comment);
    // Writes NumBytes bytes of Data (from element 0) into flash from RegAddr, in chunks of at
    // most 8192 bytes that end at a page end at the latest, each with its own page selection. A partly
    // written image stays partly written. More bytes than Data holds: stsException, nothing sent.
    // BytesWritten (when given): the bytes whose writes were answered, from the start of Data.
    StatusCode WriteBytes(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 NumBytes, const QByteArray& Data, const QString& Comment,
                          qint32* BytesWritten = nullptr);
    // Count words of Words into flash from RegAddr through Modbus::WriteWords (which shows its
    // own failure unless Silent), each page selected before its part. A failed page selection is
    // not shown: PageFailed (when given) tells it from a failed write.
    StatusCode WriteFlashWords(const Modbus::WritePermit& Permit, qint64 RegAddr, qint32 Count, const RegisterWords& Words, const QString& Description,
                               bool Silent, bool* PageFailed = nullptr);

    // =============================================================================================
    // Channel configuration (CSensorChannels.cpp)
    // =============================================================================================
    //
    // Every per-channel array holds channels 0 to 32 (MaxChannels entries) and is meaningful
    // below ChannelCount. A channel number outside 0 to 32 reads as 0 or the empty text.

    // Reads and decodes the channel tables of an initialised instrument (nothing is read for one
    // that is not): new layout the channel table, the descriptions and, on data loggers, the user
    // units and the gains of channels 2 to 4; old layout the fixed table and its range codes.
    // The description and user-unit reads never fail the operation. A channel count outside 1
    // to 32 on the new layout is refused (stsUnrecognizedParameter, nothing sent).
    StatusCode QueryChannelInfoBlock();
    // Reads the channel comments (all empty first; without a comment area nothing is read).
    StatusCode QueryChannelComments();

    // Writes range, slope and offset of a channel the model's own way (models 3, 4 and 11 spread
    // one channel's values over several channels, never beyond ChannelCount). Does not change the
    // object. stsUnrecognizedParameter, nothing sent, for a model or channel without a rule.
    StatusCode QueryChannelRangeInfoWrite(const Modbus::WritePermit& Permit, int Channel, int RangeCode, qint32 ScaleVal, int Offset);
    // Set the object, then write the channel's table word or its share of a text area (new
    // layout). A write that cannot be made (old layout, a channel at or beyond ChannelCount, no
    // area, an element or type outside 0 to 255) changes nothing and returns
    // stsUnrecognizedParameter.
    StatusCode QueryChannelCodeWrite(const Modbus::WritePermit& Permit, int Channel, qint32 ChannelCode, int ElementCode);
    StatusCode QueryChannelDescriptionWrite(const Modbus::WritePermit& Permit, int Channel, const QString& NewDescription);
    StatusCode QueryChannelUserUnitsWrite(const Modbus::WritePermit& Permit, int Channel, const QString& NewUserUnits);
    StatusCode QueryChannelCommentWrite(const Modbus::WritePermit& Permit, int Channel, const QString& Comment);

    // Takes every channel's display unit (its name, factor, offset and decimals) anew from the
    // display-unit tables, by the rules a read follows (thermistors shown as a resistance, the
    // data loggers' user units), from what the object already holds: after the user chose other
    // units, without reading the instrument or the file again. A data file's records keep the
    // values they were read with.
    void ApplyDisplayUnits();

    // =============================================================================================
    // Calibration blocks (CSensorCalibration.cpp) and their item texts (CSensorCalTexts.cpp)
    // =============================================================================================

    // Read and decode a block (sized ChannelCount x items first; with no channels nothing is
    // read). A failed read is shown ("Reading Advanced Calibration & Settings Data from Sensor",
    // "Reading Calibration Data from Sensor") and returned; the array then holds zeros.
    StatusCode QueryAdvancedCal();
    StatusCode QueryFieldCal();
    // Write a whole block from the caller's copy, then stamp the date (new layout). The advanced
    // write first makes the copies the model keeps in step (model 3: channel 5 follows channel
    // 0; model 4: even channels follow channel 0, odd ones channel 1; models 6 and 10: item 1 of
    // channel 1 follows item 2, which also goes to field item 5 of channel 1), so CalData may
    // change. The field write also sets a data logger's changed gains (channels 2 to 4). The
    // object's arrays are not changed (apart from field item 5 of channel 1 on models 6, 10).
    // A block whose words equal those of the block as last read (or written) is not sent: the
    // date marks a change of calibration, so it is stamped (on the new layout's date register,
    // or in model 1's advanced block) only when a block, the cell constant or a gain went out.
    // Model 1's advanced block is compared without its date words, which a write always renews.
    // Models 6 and 10: item 1 of channel 1 goes into the block as the instrument holds it (the
    // object shows it following item 2) unless CalData changed it; the cell constant goes to
    // field item 5 of channel 1 when it differs from the one the instrument's block was known to
    // hold before the write, when that is not known, or when an earlier copy did not go through.
    // A failed step leaves the instrument's blocks unknown: the next write sends them whole again.
    // Steps, when given, receives what reached the instrument and the step that failed. Now, when
    // given, is the time of the calibration the date words take (the clock is read once otherwise).
    using CalWriteSteps = WriteOutcome::Steps;
    StatusCode QueryAdvancedCalWrite(const Modbus::WritePermit& Permit, CalArray& CalData, CalWriteSteps* Steps = nullptr,
                                     std::optional<double> Now = std::nullopt);
    StatusCode QueryFieldCalWrite(const Modbus::WritePermit& Permit, CalArray& CalData, CalWriteSteps* Steps = nullptr,
                                  std::optional<double> Now = std::nullopt);
    // A write of CalData would send nothing: its block's words (after the model's copies) are
    // those of the block the instrument is known to hold, and no copy of the cell constant is
    // owed. A caller that stamps the time of a calibration into the dates of its channels does
    // so only when the block goes out, so that a block held stays held.
    bool AdvancedCalHeld(const CalArray& CalData) const;
    bool FieldCalHeld(const CalArray& CalData) const;
    // While one lives, the object's calibration and text writes, the erase of its sessions and
    // the reads of its calibration blocks show no failure box of their own ("Error writing ... to
    // sensor!", "Reading Calibration Data from Sensor"): the caller tells the failure in one
    // message, with what was written before it.
    class FailuresToldByCaller {
    public:
        explicit FailuresToldByCaller(CSensor& sensor) : sensor_(sensor) { ++sensor_.failuresToldByCaller_; }
        ~FailuresToldByCaller() { --sensor_.failuresToldByCaller_; }
        FailuresToldByCaller(const FailuresToldByCaller&) = delete;
        FailuresToldByCaller& operator=(const FailuresToldByCaller&) = delete;

    private:
        CSensor& sensor_;
    };
    // Write one item (1 to items - 1) of a channel below ChannelCount; callers set the item in
    // the object first. Anything else, and an advanced item on the old layout, is refused with
    // stsUnrecognizedParameter and sends nothing.
    StatusCode QueryFieldCalWriteItem(const Modbus::WritePermit& Permit, double CalValue, int Channel, int Index);
    StatusCode QueryAdvancedCalWriteItem(const Modbus::WritePermit& Permit, double CalValue, int Channel, int Index);

    // =============================================================================================
    // Result stages, live readings and the channel math
    // =============================================================================================

    // One live reading: RecordSize words of the readings block (inside the operation bracket
    // "GetReading"), then RealTimeReadingsAquired(code, words), whose handler may change both;
    // when the code is then 0 the words are converted as record 0 (stages, Data row 0) and the
    // instrument's clock in the first two words becomes TimeStamp(0); then RealTimeReading(code).
    // A failed reading keeps the previous values and their time. Returns the code.
    StatusCode QueryReadings();

    // =============================================================================================
    // Data files and record statistics (CSensorFile.cpp, CSensorCompensated.cpp,
    // CSensorStatistics.cpp)
    // =============================================================================================
    //
    // A data file (".tvd") holds one logging session as uploaded: the instrument's configuration
    // at the upload, the session header and the records as the instrument stored them. A
    // compensated file (".tvb") holds a pressure file's records with the barometric pressure
    // removed. Reading one into a new CSensor makes the object answer every question about
    // channels, calibration and records as for a live instrument. The readers trust nothing in
    // a file: every size and offset is checked against the file's length and the buffers before
    // it is used, and a file that fails a check is refused with a message.

    // Reads Filename into the object: a data file or a compensated file by the name's last four
    // characters (".tvd", ".tvb", any case). True when the whole file was read and not
    // cancelled. Shows the hourglass meanwhile. With NoErrorMsg no message is shown, a text head
    // that disagrees with the configuration is accepted and a file of an older interface version
    // is refused without asking. A file that cannot be opened is a failure with its message.
    // After a true result TimeStamp(0) is 0 and TimeStamp(RecordCount + 1) 1 April 3000, the
    // sentinels that bound the records.
    bool ReadFile(const QString& Filename, bool NoErrorMsg = false);
    // The same from an open byte source that can seek (a file, a buffer in memory); Filename
    // decides the kind of file and is kept as the object's file name.
    bool ReadFile(QIODevice& Source, const QString& Filename, bool NoErrorMsg = false);
    // Reads 2 x RecordSizeWord bytes from the source's current position into the header byte
    // string and RecordSizeWord words of the word buffer, each from two bytes, the first high.
    // False (and nothing kept) for a count outside 0 to 2049, the buffer's size, or when fewer
    // bytes are left.
    bool ReadRecordAsWords(qint32 RecordSizeWord, QIODevice& Fileno);
    // The words of the last ReadRecordAsWords (the buffer's first RecordSizeWord words).
    RegisterWords RecordWords() const;
    // Reads only the barometric file's identity, channels and calibration from a compensated
    // file, and its record count (no record is read). True unless a Progress handler cancelled.
    bool ExtractBaroData(const QString& Filename);
    bool ExtractBaroData(QIODevice& Source, const QString& Filename);

    // Raise ProgressBlock, then Progress once per column; Cancel is left for the caller.
    void ComputeStatistics(bool& Cancel);
    void ComputeDataStdDev(bool& Cancel);

signals:
    // In declaration order; ModbusPacket, AddressChanged and ModbusError are declared for the
    // windows' handlers and never raised. Reference parameters let the handler answer and need
    // a direct connection.
    void ModbusPacket();
    void Progress(qint32 Record, bool& Cancel);
    void ProgressBlock(qint32 Count, const QString& Title, bool& Cancel);
    void RealTimeReading(StatusCode ResultCode);
    void StatusUpdated();
    void DescriptionChanged();
    void AddressChanged();
    void ModbusError(StatusCode ErrorCode, QString& Activity);
    void RealTimeReadingsAquired(StatusCode& ResultCode, RegisterWords& Data);
    void SessionsChanged();
    // A full read of the instrument (QueryInitialize, also under Refresh) ended with ResultCode:
    // whoever asked for it, the windows showing the instrument show what it read.
    void FullReadEnded(StatusCode ResultCode);

private:
    // The tests read the record table's rows and time stamps through this.
    friend class CSensorTestAccess;

    static QString Op(const char* text) { return QString::fromLatin1(text); }

    // What was read is SensorData's image_ (protected there); the helpers below fill it.

    // ---- Identity and life ------------------------------------------------------------------
    // Decodes the 40 header words step by step into the fields below, stopping at the first
    // step that cannot be carried out (a signed field above 32767, no channels to share the
    // calibration blocks, a model without a minimum interface version); the fields written
    // before the stop keep their new values. True when every step was carried out. Also used
    // for the header of a data file.
    bool DecodeMemoryMap(const RegisterWords& Words);
    void ApplyOldLayoutDefaults();
    // The old layout's serial number (high word first) into SerialNo, when the read succeeds.
    StatusCode ReadOldSerialNumber();
    // The serial number alone: the new layout's from its header words, the old layout's.
    StatusCode ReadSerialNumber();
    // The common start of QueryScan and QueryInitialize: cleared, then identity, header, name
    // (a name that cannot be read does not stop it) and channel information, up to the first
    // failure.
    StatusCode ReadIdentityAndChannels(int SensorAddress);
    void ClearHeaderFields();
    // Sizes the result stages and the live-reading rows for the channels of a new header.
    void SizeReadingArrays();

    // ---- Status block -------------------------------------------------------------------------
    void ClearStatusFields();

    // ---- Settings registers ----------------------------------------------------------------------
    // The instrument's clock from the two time words of the readings block (date word first);
    // fields beyond their ranges carry over into the next unit (SensorRegisters').
    static double ReadingsClockToDate(qint32 DateWord, qint32 TimeWord);

    // ---- Sessions -----------------------------------------------------------------------------------
    // Pause, resume and terminate: one command word, then the status block.
    StatusCode SessionCommand(const Modbus::WritePermit& Permit, quint16 Command, const char* Operation);
    // The session map register from the decoded header's words 12-13.
    void SessionMapFromHeader();
    // The common start of the batch reads: cleared (raising StatusUpdated), with the address,
    // model code and name given; model 1 takes its fixed layout (two channels logged, records of
    // 4 words, 128 configuration words, the old session map), any other model the new layout.
    void BeginBatchRead(int SensorAddress, qint32 SensorCode, const QString& SensorDescription);
    // No sessions: empty list, addresses and count 0 (part of Clear).
    void ClearSessionFields();

    // ---- Flash access -------------------------------------------------------------------------------

    // ---- Channel configuration ------------------------------------------------------------------------
    // Rebuilds ChannelEnabled, ChannelMap, ChannelsUsedCount and RecordSize from the mask.
    void BuildChannelMap();
    // The old layout logs every channel of its table: channels 0 to Count - 1 enabled in order.
    void SetAllChannelsUsed(int Count);
    // Decode a channel table from Words[Start] on (the instrument's or a data file's): the new
    // layout's 4-word entries for ChannelCount channels (at most 33), then the channel map; or
    // the old layout's 3-word entries up to the first type 0 (setting ChannelCount, mask 3,
    // every channel used). Words past the end of the array read as 0.
    void DecodeChannelInfo(const RegisterWords& Words, int Start);
    void DecodeChannelInfoOld(const RegisterWords& Words, int Start);
    // The old layout's table and its range codes (its descriptions are the types' names).
    StatusCode QueryChannelInfoBlockOld();
    // The steps of QueryChannelInfoBlock, each marking its part: the new layout's entries, a text
    // area into Texts (an instrument without the area has no such texts: read, all empty; a
    // failed read keeps none of it), the descriptions, the data loggers' user units (and the
    // units they show), the loggers' gains of channels 2 to 4. ReadChannelTable: the table alone
    // (entries and gains, or the old layout's table and ranges), keeping the user units and
    // factors read.
    StatusCode ReadChannelEntries();
    StatusCode ReadChannelTextArea(qint32 Address, qint16 Size, const char* Operation,
                                   std::array<QString, MaxChannels>& Texts, SensorImage::Part Part);
    StatusCode ReadChannelDescriptions();
    StatusCode ReadChannelUserUnits();
    StatusCode ReadChannelGains();
    StatusCode ReadChannelTable();
    // QueryChannelInfoBlock (WithTexts) and ReadChannelTable.
    StatusCode ReadChannelInfo(bool WithTexts);
    // A read of the table failed: its entries and texts from an earlier read are dropped.
    void ForgetChannelTable();
    // The unit of the channel's type from the display-unit tables (base units for a type the
    // tables do not hold).
    void SetChannelUnits(int Channel);
    // A thermistor channel shows "Ohms" when the user asked for thermistors as a resistance (but
    // on model 12, whose thermistors are read as temperatures only).
    void SetThermistorUnitsText(int Channel);
    // Data loggers: a channel whose type's chosen unit is a user unit ("USER…") shows the
    // channel's own user-units text, and takes its factor, offset and decimals from its field
    // calibration (by the model's rules).
    void SetUserUnitsTexts();
    void SetUserUnitFactors();
    // Cuts a text area read from the instrument into the channels' shares, blanks trimmed.
    void SplitTextArea(const QByteArray& Bytes, int ShareChars, std::array<QString, MaxChannels>& Texts) const;
    // Writes Text into a channel's share of a text area (blank-padded or cut).
    StatusCode WriteTextShare(const Modbus::WritePermit& Permit, qint32 Start, int ByteCount, const QString& Text, const QString& Description);

    // ---- Calibration blocks ------------------------------------------------------------------------
    // QueryAdvancedCal and QueryFieldCal without their boxes (they may throw).
    StatusCode ReadAdvancedCalBlock();
    StatusCode ReadFieldCalBlock();
    // Size an array to ChannelCount x the block's items per channel (all zero).
    void SizeAdvancedCal();
    void SizeFieldCal();
    // Plain decoding of a block from Words[Start] on into Array as sized: per channel the date
    // (PackedDateTime), then the items (SensorFloat), 2 words each. Returns the index after it.
    static int DecodeCalBlock(CalArray& Array, const RegisterWords& Words, int Start);
    // Plain decoding plus the model's own arrangement (model 1's dates, channel 1 items and
    // continuous interval; models 6 and 10: item 1 of channel 1 = item 2).
    void DecodeAdvancedCal(const RegisterWords& Words, int Start);
    // Plain decoding (model 1: the 12-word arrangement, FieldCalDate the later channel date),
    // then a data logger's user units (factor, offset, decimals from items 5 to 7). Start moves
    // past the block.
    void DecodeFieldCal(const RegisterWords& Words, int& Start);
    // The plain image of a block: for each of the block's channels ItemsPerChannel slots of 2
    // words, the first Items of them filled from CalData (the date, then SensorFloats).
    RegisterWords EncodeCalBlock(const CalArray& CalData, int ItemsPerChannel, int Items) const;
    // The words a block write sends for CalData (after the model's copies): the advanced block
    // with model 1's arrangement but its date words left 0 (the write puts the time in), the
    // field block in the model's arrangement, padded with zeros to the block's size.
    RegisterWords EncodeAdvancedBlock(const CalArray& CalData) const;
    RegisterWords EncodeFieldBlock(const CalArray& CalData) const;
    // The copies the model keeps in step in an advanced block (see QueryAdvancedCalWrite).
    void FollowLinkedItems(CalArray& CalData) const;
    // A failed write shows no box of its own (FailuresToldByCaller).
    bool WritesSilent() const { return failuresToldByCaller_ > 0; }
    // The cell constant (advanced item 2 of channel 1) in the words of the advanced block as the
    // instrument is known to hold it; empty while that is not known.
    RegisterWords HeldCellConstant() const;
    // A single item written at register At: the held words of the block it lies in take it.
    void NoteItemWritten(qint32 At, const RegisterWords& Value);
    // A write of Count registers from At whose outcome is unknown (it failed: the instrument may
    // have taken it or not): a held block it touches is held no longer.
    void NoteItemUnknown(qint32 At, qint32 Count);

    // ---- Result stages and live readings --------------------------------------------------------

    // ---- Data files and the record table ------------------------------------------------------------
    // The readers work on an open source from ReadFile / ExtractBaroData, which own it. Each
    // header reader starts at byte Start of the source; every failure has shown its message
    // (unless NoErrorMsg) and returns false.
    bool ReadDataFile(QIODevice& File, bool NoErrorMsg);
    bool ReadHeader(QIODevice& File, qint64 Start, bool NoErrorMsg);
    bool ReadHeaderOld(QIODevice& File, qint64 Start, const RegisterWords& Words, bool NoErrorMsg);
    bool ReadHeaderNew(QIODevice& File, qint64 Start, bool NoErrorMsg);
    // The new layout's text head (lines 2, 3, 4 and 8) agrees with the configuration block of
    // Total words that was decoded.
    bool HeadAgreesWithBlock(const QStringList& lines, qint32 total) const;
    // The new layout's calibration blocks and text areas from the configuration block at byte
    // blockStart; false when one of them does not lie inside the file.
    bool ReadHeaderBlocks(QIODevice& File, qint64 blockStart);
    bool ReadBaroFile(QIODevice& File);
    bool ExtractBaroDataFrom(QIODevice& File);
    // The statistics' first pass, a row of the table at a time (CSensorStatisticsPass.h).
    struct StatisticsPass;
    // The records of a data file from the source's current position: decoded, stamped and
    // repaired, with Progress every 100th record; each row goes through Statistics as it is
    // decoded. False when cancelled or unreadable.
    bool ReadRecords(QIODevice& File, bool NoErrorMsg, bool& Cancel, StatisticsPass& Statistics);
    // Minimum, maximum and mean from a pass over every stored row, then Progress once per column.
    void StoreStatistics(const StatisticsPass& Pass, bool& Cancel);
    // Reads Count bytes at Offset of the source, only when they all lie inside it.
    static bool ReadAt(QIODevice& File, qint64 Offset, qint64 Count, QByteArray& Bytes);
    // A refused header: the default pointer, then (unless NoErrorMsg) the message in a warning
    // box (Warning) or an error box, titled "Open Data File".
    static bool HeaderRefused(const QString& Message, bool NoErrorMsg, bool Warning);

    // The calibration blocks as the instrument holds them, in the words a write of the items as
    // last read (or written) would send (EncodeAdvancedBlock, EncodeFieldBlock): a block write
    // whose words equal these changes nothing and is not sent. Empty while unknown (not read,
    // a failed read, another instrument).
    RegisterWords advancedCalHeld_;
    RegisterWords fieldCalHeld_;
    // Models 6 and 10: the words of advanced item 1 of channel 1 as the instrument holds them
    // (read; the object's item 1 follows item 2 instead), which a block write keeps.
    RegisterWords cellItem1Held_;
    // A conductivity cell constant's copy into the field block did not go through (it failed, or
    // the block it belongs to may hold a constant whose copy was never made): the instrument may
    // hold either value there, so the next advanced write sends it whatever the block holds.
    bool cellCopyOwed_ = false;
    // The data loggers' gains of channels 2 to 4 as the instrument holds them after a write of
    // the gain register and the channel's range word went through (none: as read, the channel's
    // range code, which the object keeps until read again); and those whose write failed: the
    // instrument may hold the gain sent or the one before, so the next field write sends the gain
    // whatever item 3 holds. Both are forgotten once the gains are read.
    std::array<std::optional<qint32>, 3> gainWritten_{};
    std::array<bool, 3> gainUnknown_{};
    // FailuresToldByCaller in force.
    int failuresToldByCaller_ = 0;
    // IdentifiedOnLine.
    quint64 identifiedOnLine_ = 0;
    // The stretch of the line (Modbus::Stretch) in which function 17 answered, and the model it
    // answered: a serial number read in the same stretch completes who answers (noteIdentity).
    struct {
        quint64 stretch = 0;
        qint32 model = 0;
    } identifiedIn_;
    void noteIdentity();
    // The write the next Refresh reads back (NoteWriteBeforeReadBack); what is empty: none.
    struct WriteToReadBack {
        QString what;
        WriteOutcome::Outcome outcome = WriteOutcome::Outcome::Taken;
        QString unmatched;
        quint64 queries = 0;  // the line's requests when it was noted
    };
    WriteToReadBack readBack_;

    // The word buffer of the header reads (2049 words) and the bytes they came from.
    RegisterWords wordBuffer_;
    QByteArray recordBytes_;
    qint32 recordWordsRead_ = 0;
};
