#pragma once

// A CSensor on a simulated bus with the shipped reference tables read (display units, sensor
// ranges, sensor elements), for the channel and calibration tests.

#include "SensorFixture.h"

#include "ChannelProfiles.h"

#include "sensor/Elements.h"
#include "sensor/Range.h"
#include "sensor/Units.h"
#include "sensor/UnitsTables.h"

namespace sensortest {

class ChannelTest : public SensorTest {
protected:
    static constexpr int kAddress = 7;

    ChannelTest()
    {
        env.useShippedTables();
        EXPECT_TRUE(Units::ReadUnits());
        EXPECT_TRUE(Range::LoadSensorRange());
        EXPECT_TRUE(Elements::LoadSensorElements());
    }

    ~ChannelTest() override
    {
        gcolParamNames.clear();
        gsUnitsName.clear();
        gsngUnitsSlope.clear();
        gsngUnitsOffset.clear();
        giUnitsDecPlaces.clear();
        Units::mcolUnitChoices.clear();
        gbThermistorAsOhms = false;
        gcolSensorRange.clear();
        gcolSensorElements.clear();
    }

    // Makes Name (with its factor, offset and decimals) the display unit chosen for a type.
    static void chooseUnit(int code, const QString& name, float slope = 1, float offset = 0, qint16 decimals = 2)
    {
        gsUnitsName[code] = name;
        gsngUnitsSlope[code] = slope;
        gsngUnitsOffset[code] = offset;
        giUnitsDecPlaces[code] = decimals;
    }

    // The scan's read of the instrument at kAddress, then forgets the requests.
    void scan()
    {
        ASSERT_EQ(sensor.QueryScan(kAddress), stsOK);
        sent();
    }

    // The selection's full read (channels and calibration), then forgets the requests.
    void initialize()
    {
        ASSERT_EQ(sensor.QueryInitialize(kAddress), stsOK);
        sent();
    }

    // Register numbers of the simulated instrument's own header.
    static int headerWord(const sim::ModelInstrument& inst, int word) { return inst.reg(0x8000 + word); }
    static int channelInfoAddr(const sim::ModelInstrument& inst) { return 0x8000 + headerWord(inst, 16); }
};

// Text as register words, two characters a word, padded with blanks to Words.
inline std::vector<int> textWords(const QByteArray& text, int words)
{
    QByteArray bytes = text.left(2 * words);
    bytes.append(QByteArray(2 * words - bytes.size(), ' '));
    std::vector<int> out;
    for (int i = 0; i < words; ++i)
        out.push_back(static_cast<std::uint8_t>(bytes.at(2 * i)) << 8 | static_cast<std::uint8_t>(bytes.at(2 * i + 1)));
    return out;
}

}  // namespace sensortest
