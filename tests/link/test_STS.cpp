/*
 * Checks the wording that STS gives for status codes, and that a failed operation is shown to the
 * user as one warning box carrying that same wording.
 */
#include "link/STS.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusText, EveryCodeHasItsText)
{
    // The comparison is exact, so the trailing spaces of codes 4 and 10 and the line break in code
    // 6 count. Codes 0, 7 and -3 have no text of their own and get the fallback that names the
    // number, whereas 99 has a fixed text without it.
    const struct {
        StatusCode code;
        const char* text;
    } cases[] = {
        {1, "** Communications Failure **"},
        {2, "** Modbus Unmatched Address Response **"},
        {3, "** Modbus Error Response **"},
        {4, "** Modbus returned too few bytes ** "},
        {5, "** Modbus CRC Error **"},
        {6, "** No Sensors Found **\r\nPlease check cables, Com port, radio, and/or modem settings."},
        {8, "Unrecognized Parameter Type"},
        {9, "Modbus Request Too Large"},
        {10, "** Modbus returned too many bytes ** "},
        {99, "** Unknown Error **"},
        {20477, "Illegal Filename"},
        {0, "** Unknown Error Code 0 **"},
        {7, "** Unknown Error Code 7 **"},
        {11, "** Serial Port or Run-time Error **"},
        {90, "** Cancelled by the user **"},
        {-3, "** Unknown Error Code -3 **"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(STS::StatusText(c.code), QString::fromLatin1(c.text)) << "code " << c.code;
}

TEST(StatusText, ShowStatusErrorIsAWarningTitledWithTheOperation)
{
    testsupport::SimEnv env;
    STS::ShowStatusError(QStringLiteral("Cont Rate"), stsCommFailure);
    // Stops the test here if no box was recorded, since the lines below index the first one.
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Quorvex - Cont Rate"));
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("** Communications Failure **"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::OK);
}

}  // namespace
