// Full Scale limits per channel type, read from simulated instruments' channels, and the limits
// a loaded channel ends with.

#include "MathFixture.h"

#include "ModelCodes.h"
#include "graph/AxisLimits.h"
#include "sensor/DomainCodes.h"
#include "ParamCodes.h"

#include <gtest/gtest.h>

using namespace graph;
using namespace sensortest;

namespace {

namespace CT = ParamCode;

class AxisLimitsTest : public MathTest {
protected:
    // Full Scale of the first channel after the limits of plotted channel 1 were computed.
    std::pair<double, double> fullScale()
    {
        GraphState s;
        s.channelCount = 1;
        ComputeChannelLimits(s, sensor, 1);
        EXPECT_EQ(s.limitSelections[1], FullScaleLimits);
        EXPECT_EQ(s.limits[CurrentLimits][1], s.limits[FullScaleLimits][1]);
        EXPECT_EQ(s.limits[UserLimits][1], s.limits[FullScaleLimits][1]);
        return {s.lower(1, FullScaleLimits), s.upper(1, FullScaleLimits)};
    }
};

TEST_F(AxisLimitsTest, PressureTakesItsRangeTextWithTheFieldCalibration)
{
    chooseUnit(CT::Pressure, QStringLiteral("PSI"));
    configure(ModelCode::KP40, {Chan{CT::Pressure, 986, 0, 2, {1, 0}, {1, 0}}});
    ASSERT_EQ(sensor.ChannelRangeText(0), QStringLiteral("30 PSI"));
    EXPECT_EQ(fullScale(), std::make_pair(-1.5, 31.5));

    // A negative scale turns the limits round; they are put back in order.
    configure(ModelCode::KP40, {Chan{CT::Pressure, 986, 0, 2, {1, 0}, {-1, 0}}});
    EXPECT_EQ(fullScale(), std::make_pair(-31.5, 1.5));
}

TEST_F(AxisLimitsTest, TypesWithFixedRanges)
{
    struct Case {
        int code;
        const char* units;
        double cal3;  // the voltage range number
        double lower, upper;
    };
    const Case cases[] = {
        {CT::ISE, "ppm", 0, 1, 100000},     // turned round
        {CT::ISE, "mV", 0, -500, 500},
        {CT::Redox, "mV", 0, -500, 500},
        {CT::MilliVolt, "mV", 2, -1250, 1250},
        {CT::MicroVolt, "uV", 5, -5000, 5000},
        {CT::Pulse, "Counts", 0, 0, 200},
        {CT::TippingBucket, "in", 0, 0, 50},
    };
    for (const Case& c : cases) {
        chooseUnit(c.code, QString::fromUtf8(c.units), 1, 0, 0);
        configure(ModelCode::KXR, {Chan{c.code, 1000, 0, 0, {1, 0}, {1, 0, c.cal3}}});
        ASSERT_EQ(sensor.ChannelCode(0), c.code);
        EXPECT_EQ(fullScale(), std::make_pair(c.lower, c.upper)) << c.code << " " << c.units;
    }
}

TEST_F(AxisLimitsTest, ChannelsWithoutAFullScaleShowTheirDataLimits)
{
    // pH in a unit the table knows no range for, and a voltage range number past the list.
    chooseUnit(CT::PH, QStringLiteral("Counts"), 1, 0, 0);
    configure(ModelCode::KXR, {Chan{CT::PH, 1000, 0, 0, {1, 0}, {1, 0}}});
    GraphState s;
    ComputeChannelLimits(s, sensor, 1);
    EXPECT_EQ(s.limits[FullScaleLimits][1], s.limits[DataLimits][1]);

    chooseUnit(CT::MilliVolt, QStringLiteral("mV"), 1, 0, 0);
    configure(ModelCode::KXR, {Chan{CT::MilliVolt, 1000, 0, 0, {1, 0}, {1, 0, 9}}});
    GraphState v;
    v.lower(1, FullScaleLimits) = 123;  // an earlier file's limits are not kept
    ComputeChannelLimits(v, sensor, 1);
    EXPECT_EQ(v.limits[FullScaleLimits][1], v.limits[DataLimits][1]);
}

TEST_F(AxisLimitsTest, AFullScaleOfNoSpanShowsTheDataLimits)
{
    // A level (pressure) channel behind a thermistor: the range it takes from channel 0 (one the
    // range table does not name) holds no number, so its full scale would be 0 to 0 and draw the
    // channel on one line.
    chooseUnit(CT::Pressure, QStringLiteral("PSI"));
    configure(ModelCode::Pelagix, {Chan{CT::Thermistor2, 1000, 0, 3, {1, 0}, {1, 0}}, Chan{CT::Pressure, 986, 0, 2, {1, 0}, {1, 0}}});
    ASSERT_EQ(sensor.ChannelCode(1), CT::Pressure);
    const FullScale f = FullScaleOf(sensor, 1);
    ASSERT_TRUE(f.lower && f.upper);
    ASSERT_EQ(*f.lower, *f.upper);
    GraphState s;
    s.channelCount = 2;
    ComputeChannelLimits(s, sensor, 2);
    EXPECT_EQ(s.limits[FullScaleLimits][2], s.limits[DataLimits][2]);
    EXPECT_LT(s.lower(2, FullScaleLimits), s.upper(2, FullScaleLimits));
}

}  // namespace
