#pragma once

// SensorImage: what is known of one instrument or one data file, as read: the identity and the
// decoded configuration header, the status block, the session map, the channel table and its
// texts, the calibration blocks, the stages of the last conversion and the record table with its
// statistics. Plain data: no I/O, no signals, no widgets. CSensor holds one and reads, writes and
// converts through it; the fields keep the meaning its accessors give them.

#include "sensor/LargeAllocator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

struct SensorImage {
    // Channel arrays hold channels 0 to 32.
    static constexpr int MaxChannels = 33;

    // One block's items, (channel, item), item 0 the channel's calibration date as a date-time
    // value. The dialogs work on a copy and hand it to the block writes.
    struct CalArray {
        int channels = 0;
        int items = 0;
        std::vector<double> values;
        bool has(int Channel, int Item) const
        {
            return Channel >= 0 && Channel < channels && Item >= 0 && Item < items;
        }
        double& at(int Channel, int Item) { return values[static_cast<std::size_t>(Channel * items + Item)]; }
        double at(int Channel, int Item) const { return values[static_cast<std::size_t>(Channel * items + Item)]; }
        // 0 outside the array.
        double value(int Channel, int Item) const { return has(Channel, Item) ? at(Channel, Item) : 0.0; }
        void resize(int Channels, int Items)
        {
            channels = Channels > 0 ? Channels : 0;
            items = Items > 0 ? Items : 0;
            values.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(items), 0.0);
        }
    };

    // Per used channel: the raw count and the five conversion stages of the last conversion.
    struct ResultStages {
        qint32 Counts = 0;
        double Stage1 = 0;
        double Stage2 = 0;
        double Stage3 = 0;
        double Stage4 = 0;
        double Stage5 = 0;
    };

    // ---- Identity and life ------------------------------------------------------------------
    qint16 modbusAddress = 0;
    QString description;
    qint32 sensorCode = 0;
    qint32 serialNo = 0;
    bool newInterface = false;
    bool initialized = false;
    // The parts of an instrument on the line that came back whole from it since the object was
    // last cleared. A field of a part not read holds no value of the instrument's (the cleared
    // defaults, or what a read that failed left), so it is shown as not read; Initialized false
    // means "found not initialised" only once the configuration was read.
    enum class Part : quint32 {
        Configuration = 1u << 0,  // identity and configuration header: Initialized decided
        Name = 1u << 1,
        Status = 1u << 2,  // the status block
        Sessions = 1u << 3,
        // A radio unit's single registers read with its status block.
        AuxVoltage = 1u << 4,
        RadioTimeout = 1u << 5,
        Switch1Timeout = 1u << 6,
        Switch2Timeout = 1u << 7,
        // The last full read of a selected instrument went through every step, its name included.
        Whole = 1u << 8,
        // The serial number: the new layout's comes with its configuration header, the old
        // layout's is a read of its own.
        SerialNumber = 1u << 9,
        // The channel table: the entries (old layout: and the range codes; data loggers: and the
        // gains of channels 2 to 4), from which the record and the readings are laid out.
        ChannelTable = 1u << 10,
        // The channel text areas (an instrument without the area has nothing to read there: its
        // part counts as read along with the channel table).
        ChannelDescriptions = 1u << 11,
        ChannelUserUnits = 1u << 12,
        ChannelComments = 1u << 13,
        // The calibration blocks.
        AdvancedCal = 1u << 14,
        FieldCal = 1u << 15,
    };
    quint32 partsRead = 0;
    // The last read of the session list was tried and did not come (Part::Sessions is then not
    // read); cleared with the sessions.
    bool sessionListFailed = false;
    bool wasRead(Part part) const { return (partsRead & static_cast<quint32>(part)) != 0; }
    void markRead(Part part, bool read = true)
    {
        partsRead = read ? partsRead | static_cast<quint32>(part) : partsRead & ~static_cast<quint32>(part);
    }
    // An instrument on the line whose configuration was read but whose Part was not (or not
    // since it was last read again): what the part holds is shown as not read and never written
    // back. A data file brings every part along.
    bool partNotRead(Part part) const
    {
        return fileName.isEmpty() && wasRead(Part::Configuration) && !wasRead(part);
    }
    qint32 firmwareVersion = 0;
    qint16 totalConfigSize = 0;
    // TotalConfigSize as last decoded from a header: not reset by a new read; locates the 1-Wire
    // table. oneWireTableKnown tells whether it is this instrument's own new-layout header.
    qint16 decodedConfigSize = 0;
    bool oneWireTableKnown = false;
    QByteArray headerString;
    QByteArray sessionHeaderString;
    QString softwareUploadVersion;

    // The decoded header. Sizes are in words; block addresses are absolute registers.
    std::array<qint32, 40> memoryMap{};
    qint16 fwDataSize = 0;
    qint16 flashSize = 0;
    qint32 interfaceVersion = 0;
    qint32 sessionMapAddr = 0;
    qint32 channelInfoAddr = 0;
    qint16 descriptionSize = 0;
    qint32 descriptionAddr = 0;
    qint16 advancedCalSize = 0;
    qint32 advancedCalAddr = 0;
    qint16 fieldCalSize = 0;
    qint32 fieldCalAddr = 0;
    qint16 chDescSize = 0;
    qint32 chDescAddr = 0;
    qint16 chCommentSize = 0;
    qint32 chCommentAddr = 0;
    qint16 chUUnitsSize = 0;
    qint32 chUUnitsAddr = 0;

    // ---- Status block -----------------------------------------------------------------------
    qint32 status = 0;
    bool batteryActive = false;
    qint16 batteryLevel = 0;
    double batteryVoltage = 0;
    std::array<bool, 2> powerSwitch{};
    bool digitalOut = false;
    bool hasDigitalOut = false;
    qint32 currentSessionInterval = 0;
    qint64 currentSessionRecord = 0;
    qint64 freePointer = 0;
    qint64 freeSpace = 0;
    double auxVoltage = 0;
    std::array<qint32, 3> delay{};
    qint32 radioWakeupDelay = 0;

    // ---- Settings registers -----------------------------------------------------------------
    double continuousInterval = 0;

    // ---- Sessions ---------------------------------------------------------------------------
    QStringList sessions;
    std::array<qint32, 60> sessionAddress{};
    qint32 sessionCount = 0;

    // ---- Channel configuration --------------------------------------------------------------
    qint16 channelCount = 0;
    qint32 channelsUsedMask = 0;
    qint16 channelsUsedCount = 0;
    qint16 recordSize = 0;
    std::array<qint32, MaxChannels> channelCode{};
    std::array<bool, MaxChannels> channelEnabled{};
    std::array<qint32, MaxChannels> channelMap{};
    std::array<qint16, MaxChannels> channelElementCode{};
    std::array<qint32, MaxChannels> channelRangeCode{};
    std::array<qint32, MaxChannels> channelSlope{};
    std::array<qint32, MaxChannels> channelOffset{};
    std::array<QString, MaxChannels> channelDescription;
    std::array<QString, MaxChannels> channelComment;
    std::array<QString, MaxChannels> channelUserUnits;
    std::array<QString, MaxChannels> channelRangeText;
    std::array<QString, MaxChannels> channelUnitsText;
    std::array<double, MaxChannels> channelUnitsSlope{};
    std::array<double, MaxChannels> channelUnitsOffset{};
    std::array<qint16, MaxChannels> channelUnitsDecPlaces{};

    // ---- Calibration blocks -----------------------------------------------------------------
    qint32 advancedCalItemCount = 0;
    qint32 fieldCalItemCount = 0;
    double advancedCalDate = 0;
    double fieldCalDate = 0;
    CalArray advancedCal;
    CalArray fieldCal;

    // ---- Result stages and live readings ----------------------------------------------------
    std::vector<ResultStages> resultStages;

    // ---- Data files and the record table ----------------------------------------------------
    QString fileName;
    bool isTVB = false;
    bool interpolatedTime = false;
    qint32 corruptAt = 0;
    QString baroTVBFileHeader;

    qint32 recordCount = 0;
    // Rows 0 to RecordCount, row-major, dataColumns values a row; row 0 holds the last live
    // reading of an instrument. Rows beyond the vector (a reader that kept none) read as 0.
    std::vector<double, LargeAllocator<double>> data;
    int dataColumns = 0;
    std::vector<double, LargeAllocator<double>> timeStamp;
    std::vector<double, LargeAllocator<double>> timestamp2;

    std::array<double, MaxChannels> dataMin{};
    std::array<double, MaxChannels> dataMax{};
    std::array<double, MaxChannels> dataMean{};
    std::array<double, MaxChannels> dataVariance{};
    std::array<double, MaxChannels> dataStdDev{};
};
