#pragma once

// A CSensor read from a simulated instrument whose channels a test lays out one by one (type,
// count slope and offset, range, calibration items), for the channel-math tests; and a reader of
// the record table's rows and time stamps.

#include "ChannelFixture.h"

#include <QLocale>

#include <cmath>

// Reads what the record table holds (a friend of CSensor).
class CSensorTestAccess {
public:
    static int columns(const CSensor& s) { return s.image_.dataColumns; }
    static int rows(const CSensor& s) { return s.image_.dataColumns > 0 ? int(s.image_.data.size()) / s.image_.dataColumns : 0; }
    static double data(const CSensor& s, int row, int column)
    {
        return s.image_.data.at(static_cast<std::size_t>(row * s.image_.dataColumns + column));
    }
    static double timeStamp(const CSensor& s, int row) { return s.image_.timeStamp.at(static_cast<std::size_t>(row)); }
};

namespace sensortest {

// One channel as a test lays it out.
struct Chan {
    int code = 1;
    int slope = 1000;
    int offset = 0;
    int range = 0;
    std::vector<double> advanced = {1, 0};  // items 1, 2, ... (the rest 0)
    std::vector<double> field = {1, 0};     // items 1, 2, ...
};

// The expected count and stages 1 to 5 of one used channel.
struct Stages {
    double c, s1, s2, s3, s4, s5;
};

// Two numbers are the same: equal, both NaN, or within a relative 1e-12 (the golden values are
// worked out by hand and may differ from the code's in the last bits of the order of operations).
inline ::testing::AssertionResult Same(double actual, double expected)
{
    if (std::isnan(expected) ? std::isnan(actual) : actual == expected)
        return ::testing::AssertionSuccess();
    if (std::isfinite(expected) && std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected;
}

// Makes Name (with its factor, offset and decimals) the display unit chosen for a type; before
// the instrument is read, since the channel units are taken when the channel tables are decoded.
inline void chooseUnit(int code, const QString& name, float slope = 1, float offset = 0, qint16 decimals = 2)
{
    gsUnitsName[code] = name;
    gsngUnitsSlope[code] = slope;
    gsngUnitsOffset[code] = offset;
    giUnitsDecPlaces[code] = decimals;
}

// A record: the two time words (0), then the channel words.
inline RegisterWords rec(std::initializer_list<qint32> words)
{
    RegisterWords out = {0, 0};
    out.insert(out.end(), words);
    return out;
}

// The Steinhart-Hart items of a 10 kilo-ohm element (A, B, C as advanced items 4 to 6).
inline const std::vector<double> kTenKilohm = {1, 0, 2, 0.001129241, 0.0002341077, 8.775468e-08};
// Items that the instruments' number format holds exactly: A = 2^-10, B = 2^-12, C = 2^-23.
inline const std::vector<double> kExactThermistor = {1, 0, 2, 0.0009765625, 0.000244140625, 1.1920928955078125e-07};

class MathTest : public ChannelTest {
protected:
    MathTest() : savedLocale_() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~MathTest() override { QLocale::setDefault(savedLocale_); }

    // An instrument of the model whose first channels are laid out as given and enabled (the
    // others disabled; the old layout logs its whole table), read in full by the sensor. Enabled,
    // when given, is the mask instead.
    sim::ModelInstrument& configure(int model, const std::vector<Chan>& channels, int firmware = -1,
                                    std::uint32_t enabled = 0)
    {
        sim::ProfileOptions options;
        options.firmware = firmware;
        sim::ModelInstrument& inst = add(kAddress, model, options);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const Chan& wanted = channels[c];
            sim::SimChannel ch = sim::typicalChannel(model, wanted.code, static_cast<int>(c));
            ch.code = wanted.code;
            ch.slope = wanted.slope;
            ch.offset = wanted.offset;
            ch.range = wanted.range;
            ch.advanced = wanted.advanced;
            ch.field = wanted.field;
            sim::putChannel(inst, static_cast<int>(c), ch);
        }
        if (inst.newLayout()) {
            const std::uint32_t mask =
                enabled ? enabled : channels.size() >= 32 ? 0xFFFFFFFFu : (1u << channels.size()) - 1;
            inst.setReg(0x8000 + 10, static_cast<std::uint16_t>(mask & 0xFFFF));
            inst.setReg(0x8000 + 11, static_cast<std::uint16_t>(mask >> 16));
        }
        initialize();
        return inst;
    }

    void expectStages(int i, const Stages& s)
    {
        EXPECT_TRUE(Same(sensor.Results(i, 0), s.c)) << "C of entry " << i;
        EXPECT_TRUE(Same(sensor.Results(i, 1), s.s1)) << "S1 of entry " << i;
        EXPECT_TRUE(Same(sensor.Results(i, 2), s.s2)) << "S2 of entry " << i;
        EXPECT_TRUE(Same(sensor.Results(i, 3), s.s3)) << "S3 of entry " << i;
        EXPECT_TRUE(Same(sensor.Results(i, 4), s.s4)) << "S4 of entry " << i;
        EXPECT_TRUE(Same(sensor.Results(i, 5), s.s5)) << "S5 of entry " << i;
    }

    void expectRow(int row, const std::vector<double>& values)
    {
        for (std::size_t k = 0; k < values.size(); ++k)
            EXPECT_TRUE(Same(CSensorTestAccess::data(sensor, row, static_cast<int>(k)), values[k]))
                << "row " << row << " column " << k;
    }

private:
    QLocale savedLocale_;
};

}  // namespace sensortest
