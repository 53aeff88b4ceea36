// A call on a service that nobody installed: a debug build stops and names the service; a service
// installed as nothing on purpose, one by one or all at once, answers through its stand-in.

#include "shell/Services.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each case runs in a fresh copy of the test program, where nothing has been installed yet.
class ServiceReports : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

#ifndef QT_NO_DEBUG
TEST_F(ServiceReports, ACallOnAServiceNobodyInstalledStopsNamingIt)
{
    EXPECT_DEATH(services::graphWindow().Display(QStringLiteral("a.tvd"), QString()), "services::graphWindow\\(\\)");
    EXPECT_DEATH(services::dataWindow().Loaded(), "services::dataWindow\\(\\): nothing is installed");
}
#endif

TEST_F(ServiceReports, NothingInstalledOnPurposeAnswersThroughTheStandIn)
{
    EXPECT_EXIT(
        {
            services::setDataWindow(nullptr);
            const bool loaded = services::dataWindow().Loaded();
            std::exit(loaded ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            services::InstallNothing();
            services::graphWindow().Display(QStringLiteral("a.tvd"), QString());
            const bool none = services::graphWindow().DataFileName().isEmpty() && !services::dataWindow().Loaded() &&
                              services::sensorWindow().CurrentSensor() == nullptr;
            std::exit(none ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
