// The channel math: from a record's raw words to the result stages and the record's row.
//
// DecodeData runs for every live reading and for every record of a data file (millions of
// them), so it allocates nothing and turns no value into text: it reads the channel
// configuration and the calibration items in place and writes the row of the record table
// directly.

#include "sensor/CSensor.h"
#include "sensor/CSensorMathSteps.h"

#include "link/Utils.h"

namespace {

// The record's word at Index, when the record has one there.
bool wordAt(const RegisterWords& raw, qint64 index, qint32& out)
{
    if (index < 0 || index >= static_cast<qint64>(raw.size()))
        return false;
    out = raw[static_cast<std::size_t>(index)];
    return true;
}

}  // namespace

void CSensor::DecodeData(qint32 RecordNo, RegisterWords& Raw)
{
    using M = MathSteps;
    const int n = channelsUsedCount_;
    if (n <= 0)
        return;
    // One entry per used channel; a table sized for fewer grows once.
    if (resultStages_.size() < static_cast<std::size_t>(n))
        resultStages_.resize(static_cast<std::size_t>(n));

    // The record's row, when the table has one; a column outside it is not written.
    double* row = nullptr;
    if (RecordNo >= 0 && dataColumns_ > 0 &&
        (static_cast<std::size_t>(RecordNo) + 1) * static_cast<std::size_t>(dataColumns_) <= data_.size())
        row = data_.data() + static_cast<std::size_t>(RecordNo) * static_cast<std::size_t>(dataColumns_);
    const auto setColumn = [row, this](int column, double value) {
        if (row && column >= 0 && column < dataColumns_)
            row[column] = value;
    };

    qint64 w = 2;
    for (int i = 0; i < n; ++i) {
        const int ch = channelMap_[static_cast<std::size_t>(i)];
        if (ch < 0 || ch >= MaxChannels)
            continue;
        const int code = channelCode_[static_cast<std::size_t>(ch)];
        ResultStages& e = resultStages_[static_cast<std::size_t>(i)];
        // The compensation temperature: the first used channel's field-calibrated stage as it
        // stands now (this record's, once entry 0 has been converted).
        const double t = resultStages_[0].Stage4;

        // Common start.
        qint32 word = 0;
        if (wordAt(Raw, i + w, word))
            e.Counts = Utils::ToSigned16(word);
        M::BaseUnitsMilli(*this, ch, e);
        e.Stage2 = e.Stage1 * M::A(*this, ch, 1) + M::A(*this, ch, 2);

        switch (code) {
        case 1:  // pressure
            M::PressureStages(*this, ch, e);
            break;

        case 12: {  // second pressure type, compensated with the first channel's temperature
            M::BaseUnits(*this, ch, e);
            e.Stage2 = e.Stage1;
            M::PressureTemperatureTerms(*this, ch, resultStages_[0].Stage3, e);
            if (sensorCode_ == 12) {
                double square = 0;
                if (M::Pow(e.Stage3, 2, square))
                    e.Stage3 = M::A(*this, ch, 7) * square + M::A(*this, ch, 8) * e.Stage3;
            }
            M::FieldStage(*this, ch, e);
            M::UnitDisplay(*this, ch, e);
            break;
        }

        case 2:  // thermistor temperature
            if (newInterface_ && sensorCode_ == 12) {
                M::BaseUnits(*this, ch, e);
                e.Stage2 = e.Stage1;
                e.Stage3 = e.Stage2;
            } else if (newInterface_) {
                M::Steinhart(*this, ch, e);
            } else {
                M::OldThermistor(*this, ch, e);
            }
            M::FieldStage(*this, ch, e);
            M::UnitDisplay(*this, ch, e);
            if (gbThermistorAsOhms && sensorCode_ != 1 && sensorCode_ != 12)
                e.Stage5 = e.Stage2;
            break;

        case 16:  // second thermistor type: the count is a share of the full scale
            if (e.Counts != 32767) {
                // Sl x C x 1000 in 32-bit integers; an overflow leaves the common start's S1.
                const qint64 product = qint64(channelSlope_[static_cast<std::size_t>(ch)]) * e.Counts * 1000;
                if (product >= std::numeric_limits<qint32>::min() && product <= std::numeric_limits<qint32>::max())
                    e.Stage1 = double(product) / double(32767 - qint64(e.Counts));
            }
            e.Stage2 = e.Stage1 * M::A(*this, ch, 1) + M::A(*this, ch, 2);
            M::Steinhart(*this, ch, e);
            M::FieldStage(*this, ch, e);
            M::UnitDisplay(*this, ch, e);
            if (gbThermistorAsOhms)
                e.Stage5 = e.Stage2;
            break;

        case 13:  // digital (1-Wire) temperature
            M::BaseUnits(*this, ch, e);
            e.Stage2 = e.Stage1 * M::A(*this, ch, 1) + M::A(*this, ch, 2);
            e.Stage3 = e.Stage2;
            M::FieldStage(*this, ch, e);
            M::UnitDisplay(*this, ch, e);
            break;

        case 3:  // pH
            M::PhStage3(*this, ch, t, e);
            e.Stage4 = e.Stage3;
            e.Stage5 = e.Stage4;
            M::MvDisplay(*this, ch, e);
            break;

        case 4:  // ion-selective electrode
            M::IseStages(*this, ch, t, e);
            break;

        case 15: {  // nitrate: the smaller root of F3 x^2 + F2 x + (F1 - Y) = 0
            const double y = e.Stage2 - (t - M::F(*this, ch, 7)) * M::A(*this, ch, 8);
            const double f1 = M::F(*this, ch, 1);
            const double f2 = M::F(*this, ch, 2);
            const double f3 = M::F(*this, ch, 3);
            double f2Square = 0;
            double root = 0;
            double p = 0;
            if (M::Pow(f2, 2, f2Square) && M::Sqrt(f2Square - 4 * f3 * (f1 - y), root) &&
                M::Pow(10, (-f2 - root) / (2 * f3), p))
                e.Stage3 = p;
            e.Stage4 = e.Stage3;
            e.Stage5 = e.Stage4;
            M::MvDisplay(*this, ch, e);
            break;
        }

        case 5:  // Redox
            e.Stage3 = (t - 25) * M::A(*this, ch, 8) + e.Stage2 + M::A(*this, ch, 7);
            e.Stage4 = e.Stage3 + M::F(*this, ch, 2);
            e.Stage5 = e.Stage4;
            M::MvDisplay(*this, ch, e);
            break;

        case 6: {  // conductivity: a 32-bit count in two words, low word first
            qint32 low = 0;
            qint32 high = 0;
            if (wordAt(Raw, i + w, low) && wordAt(Raw, i + w + 1, high))
                e.Counts = static_cast<qint32>((static_cast<quint32>(high) & 0xFFFF) << 16 |
                                               (static_cast<quint32>(low) & 0xFFFF));
            ++w;
            M::Conductance(*this, ch, e);
            if (firmwareVersion_ < 4)
                e.Stage3 = e.Stage2 * M::F(*this, ch, 5);
            else
                e.Stage3 = e.Stage2 * M::A(*this, ch, 2);  // the cell constant
            M::TemperatureCompensation(*this, ch, t, e);
            if (firmwareVersion_ >= 4)
                e.Stage4 = e.Stage4 * M::F(*this, ch, 6) + M::F(*this, ch, 7);
            M::ConductivityDisplay(*this, ch, e);
            break;
        }

        case 7:
        case 17: {  // voltage: the range divides by 2^R
            double scale = 0;
            if (M::Pow(2, channelRangeCode_[static_cast<std::size_t>(ch)], scale))
                e.Stage3 = e.Stage2 / scale;
            M::FieldStage(*this, ch, e);
            M::UserDisplay(*this, ch, code, e);
            break;
        }

        case 8:  // 4-20 mA
            e.Stage3 = e.Stage2;
            M::FieldStage(*this, ch, e);
            M::UserDisplay(*this, ch, code, e);
            break;

        case 9: {  // pulse counter: error words first
            qint32 x = 0;
            if (!wordAt(Raw, i + w, x))
                break;
            x &= 0xFFFF;
            double error = 0;
            if (x == 0)
                error = -99;
            else if (x == 0xFF00)
                error = -90;
            else if ((x & 0x0300) != 0)
                error = -1;
            if (error != 0) {
                e.Stage1 = e.Stage2 = e.Stage3 = e.Stage4 = e.Stage5 = error;
                break;
            }
            e.Counts = x & 0xFF;
            M::BaseUnits(*this, ch, e);
            e.Stage2 = e.Stage1 * M::A(*this, ch, 1) + M::A(*this, ch, 2);
            e.Stage3 = e.Stage2;
            e.Stage4 = e.Stage3;
            e.Stage5 = e.Stage4;
            break;
        }

        case 18: {  // tipping bucket: hundredths
            qint32 x = 0;
            if (wordAt(Raw, i + w, x))
                e.Counts = x & 0xFFFF;
            e.Stage1 = e.Counts / 100.0;
            e.Stage2 = e.Stage1 * M::A(*this, ch, 1) + M::A(*this, ch, 2);
            e.Stage3 = e.Stage2;
            e.Stage4 = e.Stage3;
            e.Stage5 = e.Stage4;
            break;
        }

        case 10: {  // dissolved oxygen: its word at i + 2, error words first
            qint32 x = 0;
            if (!wordAt(Raw, i + 2, x))
                break;
            if (x == 0xFF00) {
                e.Stage1 = e.Stage2 = e.Stage3 = e.Stage4 = e.Stage5 = -90;
                break;
            }
            if (x > 0xFF00 && x < 0xFF40) {
                e.Stage1 = -100 - (x & 63);
                e.Stage2 = e.Stage1;
                e.Stage3 = e.Stage2;
                e.Stage4 = e.Stage2;
                e.Stage5 = e.Stage4;
                break;
            }
            // Words above 0x8000 are negative hundredths; the caller's word follows.
            if (x > 0x8000) {
                x -= 65536;
                Raw[static_cast<std::size_t>(i + 2)] = x;
            }
            e.Counts = x;
            e.Stage1 = e.Counts / 100.0;
            e.Stage2 = e.Stage1;
            e.Stage3 = e.Stage2;
            M::FieldStage(*this, ch, e);
            e.Stage5 = e.Stage4;
            break;
        }

        case 11: {  // temperature of the dissolved-oxygen probe: nothing after an oxygen error
            const bool previousError = i == 0 || !row || i - 1 >= dataColumns_ || !(row[i - 1] >= -89);
            if (previousError) {
                e.Counts = 0;
                e.Stage5 = 0;
                break;
            }
            qint32 x = 0;
            if (wordAt(Raw, i + 2, x))
                e.Counts = x & 0xFFFF;
            e.Stage1 = e.Counts / 100.0;
            e.Stage2 = e.Stage1;
            e.Stage3 = e.Stage2;
            M::FieldStage(*this, ch, e);
            M::UnitDisplay(*this, ch, e);
            break;
        }

        case 14:  // digital input: 0x8000 is "no value"
            if (e.Counts == -32768) {
                e.Stage5 = 55555;
                break;
            }
            M::BaseUnits(*this, ch, e);
            e.Stage2 = e.Stage1;
            e.Stage3 = e.Stage2;
            M::FieldStage(*this, ch, e);
            M::UserDisplay(*this, ch, code, e);
            break;

        default:  // a type without math: the common start only
            break;
        }

        setColumn(i, e.Stage5);
        setColumn(i + n, e.Counts);
    }

    // Model 1: the pressure (entry 0) compensated with the same record's temperature (entry 1).
    if (sensorCode_ == 1) {
        ResultStages& e = resultStages_[0];
        if (resultStages_.size() >= 2) {
            M::Model1Compensation(*this, resultStages_[1].Stage3, e);
        } else {
            M::FieldStage(*this, 0, e);
            M::UnitDisplay(*this, 0, e);
        }
        setColumn(0, e.Stage5);
        setColumn(n, e.Counts);
    }
}
