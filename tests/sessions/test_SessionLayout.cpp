// The session header and the old start block, word for word in both forms.

#include "ModelCodes.h"
#include "sessions/SessionLayout.h"

#include "sensor/DomainCodes.h"

#include <gtest/gtest.h>

using namespace SessionLayout;

namespace {

// A header with every field in use: two phases (the second above 65535 records), an event and
// a delayed start on the 5th at 14:30:00.
Header fullHeader()
{
    Header h;
    h.name = QStringLiteral("Lake Ontario");
    h.phases[0] = {IntervalFromText(QStringLiteral("01/02:03:04")), 250};
    h.phases[1] = {IntervalFromText(QStringLiteral("00/00:00:00")), 100000};
    h.eventParam = 1;
    h.eventDelta = -12;
    h.eventInterval = IntervalFromText(QStringLiteral("00/00:00:10"));
    h.eventRecords = 70000;
    h.setDelayedStart(QDateTime(QDate(2026, 7, 5), QTime(14, 30, 0)));
    return h;
}

TEST(SessionLayout, HeaderWordsAsTheInstrumentKeepsThem)
{
    const RegisterWords w = EncodeHeader(fullHeader());
    ASSERT_EQ(w.size(), 60u);
    // "La" "ke" " O" ...: first character of each pair in the high byte, blanks to 20.
    EXPECT_EQ(w[0], 'L' * 256 + 'a');
    EXPECT_EQ(w[5], 'i' * 256 + 'o');
    EXPECT_EQ(w[6], ' ' * 256 + ' ');
    EXPECT_EQ(w[9], ' ' * 256 + ' ');
    // 1 day 2 hours 3 minutes 4 seconds: low word 772, high word 258.
    EXPECT_EQ(w[10], 772);
    EXPECT_EQ(w[11], 258);
    EXPECT_EQ(w[12], 250);
    EXPECT_EQ(w[13], 0);
    // A continuous phase of 100000 records: both interval words 0, records low word first.
    EXPECT_EQ((RegisterWords{w[14], w[15], w[16], w[17]}), (RegisterWords{0, 0, 34464, 1}));
    // The third phase ends the table.
    EXPECT_EQ((RegisterWords{w[18], w[19], w[20], w[21]}), (RegisterWords{0, 0, 0, 0}));
    EXPECT_EQ(w[50], 65536 - 12);
    EXPECT_EQ(w[51], 10);
    EXPECT_EQ(w[52], 0);
    EXPECT_EQ(w[53], 70000 - 65536);
    EXPECT_EQ(w[54], 1);
    EXPECT_EQ(w[55], 1);
    // The 5th at 14:30:00.
    EXPECT_EQ(w[56], 7680);
    EXPECT_EQ(w[57], 1294);
    EXPECT_EQ(w[58], 0);
    EXPECT_EQ(w[59], 0);
}

TEST(SessionLayout, LegacyStartBlockHasLowBytesAndHighPartsFirst)
{
    const RegisterWords w = EncodeLegacyStart(fullHeader());
    ASSERT_EQ(w.size(), 59u);
    EXPECT_EQ(w[0], 1);  // delayed
    EXPECT_EQ(w[1], 'a' * 256 + 'L');
    EXPECT_EQ(w[10], ' ' * 256 + ' ');
    EXPECT_EQ((RegisterWords{w[11], w[12], w[13], w[14]}), (RegisterWords{258, 772, 0, 250}));
    EXPECT_EQ((RegisterWords{w[15], w[16], w[17], w[18]}), (RegisterWords{0, 0, 1, 34464}));
    EXPECT_EQ((RegisterWords{w[51], w[52], w[53], w[54], w[55], w[56]}), (RegisterWords{1, 65536 - 12, 0, 10, 1, 70000 - 65536}));
    EXPECT_EQ(w[57], 1294);
    EXPECT_EQ(w[58], 7680);

    Header now = fullHeader();
    now.delayedLow = now.delayedHigh = 0;
    EXPECT_EQ(EncodeLegacyStart(now)[0], 0);
}

TEST(SessionLayout, BothFormsReadBackWhatWasWritten)
{
    Header h = fullHeader();
    h.name = QStringLiteral("Twenty characters!!!");
    for (int i = 0; i < MaxPhases; ++i)
        h.phases[static_cast<std::size_t>(i)] = {{static_cast<quint16>(i * 257 + 1), static_cast<quint16>(99 * 256 + 23)},
                                                 static_cast<quint32>(65535 + i)};
    EXPECT_EQ(DecodeHeader(EncodeHeader(h)), h);
    EXPECT_EQ(DecodeLegacyStart(EncodeLegacyStart(h)), h);
    EXPECT_EQ(DecodeHeader(EncodeHeader(h)).phasesInUse(), 10);

    // A short name comes back blank-padded; a long one is cut to 20 characters.
    h.name = QStringLiteral("Pier 7");
    EXPECT_EQ(DecodeHeader(EncodeHeader(h)).name, QStringLiteral("Pier 7              "));
    h.name = QStringLiteral("A name of twenty-five char");
    EXPECT_EQ(DecodeHeader(EncodeHeader(h)).name, QStringLiteral("A name of twenty-fiv"));
}

// An interval text is read as its box reads it, also before the box rewrote it: "10" is ten
// seconds, never ten days by the positions of its characters.
TEST(SessionLayout, IntervalTextsAsTheBoxesReadThem)
{
    struct Case {
        const char* text;
        int low, high;
    } cases[] = {
        {"00/00:01:00", 256, 0},
        {"01/02:03:04", 772, 258},
        {"99/23:59:59", 59 * 256 + 59, 99 * 256 + 23},
        {"Continuous (2/s)", 0, 0},
        {"", 0, 0},
        {"10", 10, 0},
        {"1:30", 256 + 30, 0},
        {"25:00:00", 0, 1 * 256 + 1},
        {"2/", 0, 2 * 256},
        {"C", 0, 0},
        {"100/00:00:00", 59 * 256 + 59, 99 * 256 + 23},  // the longest the one-byte fields hold
    };
    for (const Case& c : cases) {
        const IntervalWords w = IntervalFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(w.low, c.low) << c.text;
        EXPECT_EQ(w.high, c.high) << c.text;
    }
    EXPECT_EQ(IntervalText({772, 258}), QStringLiteral("01/02:03:04"));
    EXPECT_EQ(IntervalWords({772, 258}).seconds(), 86400 + 7200 + 180 + 4);
}

TEST(SessionLayout, StartPathsPerModelAndFirmware)
{
    EXPECT_EQ(StartPathFor(ModelCode::KP40, 19), StartPath::Legacy);
    EXPECT_EQ(StartPathFor(ModelCode::KP40, 20), StartPath::Model1Fixed);
    EXPECT_EQ(StartPathFor(ModelCode::MVQ, 3), StartPath::NewLayout);
    EXPECT_EQ(HeaderAddress(StartPath::NewLayout, 5000), 5002);
    EXPECT_EQ(HeaderAddress(StartPath::Model1Fixed, 5000), 1024);
    EXPECT_EQ(EncodeMark(), (RegisterWords{1, 0}));
    EXPECT_TRUE(IsEndRecord({0x1234, 0}));
    EXPECT_FALSE(IsEndRecord({0, 0x1234}));
}

}  // namespace
