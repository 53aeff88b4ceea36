// Result stages and live readings: the readers of the stages, and one live reading from the
// instrument's readings block, converted as record 0 and announced by two events.

#include "sensor/CSensor.h"

#include "link/Numeric.h"
#include "sensor/RegisterMap.h"

#include <QLocale>

#include <algorithm>

namespace RM = RegisterMap;

namespace {

constexpr char kOpGetReading[] = "GetReading";

// Decimals as a formatting width: 0 to 99.
int clampDecimals(int decimals) { return std::clamp(decimals, 0, 99); }

}  // namespace

// ---- Readers of the stages ------------------------------------------------------------------------

bool SensorData::HasResults(int Channel) const
{
    return Channel >= 0 && static_cast<std::size_t>(Channel) < image_.resultStages.size();
}

int SensorData::ResultsDecimals(int Channel) const
{
    return ChannelUnitsDecPlaces(ChannelMap(Channel));
}

QString SensorData::ResultsText(double Value, int Decimals)
{
    const int d = clampDecimals(Decimals);
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Halves away from zero, as every display value of the program.
    return locale.toString(Numeric::RoundAwayDecimals(Value, d), 'f', d);
}

double SensorData::Results(int Channel, Stage stage) const
{
    if (!HasResults(Channel))
        return 0;
    const ResultStages& e = image_.resultStages[static_cast<std::size_t>(Channel)];
    switch (stage) {
    case Stage::Counts:
        return e.Counts;
    case Stage::BaseUnits:
        return e.Stage1;
    case Stage::AdvancedCal:
        return e.Stage2;
    case Stage::Converted:
        return e.Stage3;
    case Stage::FieldCal:
        return e.Stage4;
    case Stage::Display:
        return e.Stage5;
    case Stage::Shown:
        // The display value exactly as shown: rounded to the display decimals the way the text
        // is, which is the number that text reads back as.
        return Numeric::RoundAwayDecimals(e.Stage5, clampDecimals(ResultsDecimals(Channel)));
    }
    return 0;
}

double SensorData::Results(int Channel, int Index) const
{
    const std::optional<Stage> stage = StageOf(Index);
    return stage ? Results(Channel, *stage) : 0;
}

QString SensorData::ResultsFormatted(int Channel, int Indx) const
{
    if (!HasResults(Channel))
        return {};
    int decimals = 4;
    if (Indx == StageNumber(Stage::Counts))
        decimals = 0;
    else if (Indx >= StageNumber(Stage::Display))
        decimals = ResultsDecimals(Channel);
    return ResultsText(Results(Channel, Indx), decimals);
}

// ---- Live reading -----------------------------------------------------------------------------------

void SensorData::EnsureLiveRow()
{
    if (image_.timeStamp.empty())
        image_.timeStamp.assign(2, 0.0);
    // An instrument's table holds rows 0 and 1 of 2n + 1 columns; after a change of the enabled
    // channels it is laid out anew, so the reading lands in row 0. A file's table is left alone.
    const int columns = 2 * image_.channelsUsedCount + 1;
    if (image_.fileName.isEmpty() && (image_.dataColumns < columns || image_.data.size() < 2 * static_cast<std::size_t>(image_.dataColumns))) {
        image_.dataColumns = columns;
        image_.data.assign(2 * static_cast<std::size_t>(image_.dataColumns), 0.0);
    }
}

StatusCode CSensor::QueryReadings()
{
    // A whole record: two time words, a word per enabled channel and a second word per enabled
    // conductivity channel (RecordSize words, at most 2 + 32 + 32).
    const int words = std::max<int>(image_.recordSize, 0);
    RegisterWords buffer(static_cast<std::size_t>(words), 0);
    StatusCode code = stsOK;
    {
        Modbus::ModbusOp op(Op(kOpGetReading));
        code = Modbus::ReadRegisters(image_.modbusAddress, RM::Readings::Start, words, buffer, Op(RM::Readings::OpRead));
    }

    // A handler may change the code and the words; what it leaves is what counts.
    emit RealTimeReadingsAquired(code, buffer);
    if (code == stsOK) {
        EnsureLiveRow();
        DecodeData(0, buffer);
        // The instrument's clock, date word first. A failed reading keeps the time of the last
        // good one, as its values stay too.
        if (buffer.size() >= 2)
            image_.timeStamp[0] = ReadingsClockToDate(buffer[0], buffer[1]);
    }
    emit RealTimeReading(code);
    return code;
}
