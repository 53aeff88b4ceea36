// The communication test on a simulated line: the requests on the wire, the counters and texts
// of a row, a line that loses replies, the size ramp, Write stopping by itself and the bytes that
// arrive while no run is active.

#include "link/Globals.h"
#include "sensorwindow/CommTest.h"

#include "Crc.h"
#include "LineFaults.h"
#include "Locales.h"
#include "Profiles.h"
#include "TestEnv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using testsupport::hex;

// Builds the hex text of an expected request: each value becomes one byte and the checksum goes on
// the end, so the result compares directly with what requests() returns. frame({7, 3, 0xF0, 0x00,
// 0, 28}) asks address 7 with function 3 for 28 registers from 0xF000.
QString frame(std::initializer_list<int> bytes)
{
    QByteArray body;
    for (const int b : bytes)
        body.append(static_cast<char>(b & 0xFF));
    return hex(sim::withCrc(body));
}

// Each test gets its own simulated line and tester. env is declared first, so it exists before the
// tester is built and is destroyed after it. The tests call Tick() themselves instead of waiting
// for a timer.
class CommTestRun : public ::testing::Test {
protected:
    testsupport::SimEnv env;
    CommTester tester;

    CommTestRun()
    {
        // The instrument's address and the address box must agree, or each test of a run goes
        // unanswered.
        env.bus.add(sim::makeInstrument(7, 5));
        tester.addressText = QStringLiteral("7");
    }

    // The requests on the wire since the last call, without the wake-up broadcasts.
    QStringList requests()
    {
        QStringList out;
        for (const auto& r : env.bus.requests())
            if (r.address() != 0)
                out << hex(r.frame);
        // Emptying the record lets a test that calls this repeatedly compare each stretch of
        // traffic alone.
        env.bus.clearRequests();
        return out;
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            tester.Tick();
    }
};

TEST(CommTestRules, SizesRatesAndBoxes)
{
    struct SizeCase {
        int size;
        int registers;
    };
    // Two bytes make one register. The expected values fit half the size rounded to the nearest
    // whole number, ties going to the even one, then held within 1 to 125: 55 gives 27.5 and so
    // 28, but 245 gives 122.5 and so 122.
    for (const SizeCase c : {SizeCase{2, 1}, {1, 1}, {-7, 1}, {40, 20}, {55, 28}, {245, 122}, {250, 125}, {300, 125}})
        EXPECT_EQ(CommTest::RegistersForSize(c.size), c.registers) << c.size;

    struct CheckCase {
        const char* text;
        std::optional<QString> result;
    };
    // The expected values fit the low byte of the number with its lowest bit cleared: 55 becomes
    // 54, and 300 is 256 + 44, so 44. Blanks around a number are accepted, "1e2" counts as 100,
    // and no value means the text is refused.
    for (const CheckCase& c : {CheckCase{"55", QStringLiteral("54")}, {"255", QStringLiteral("254")},
                               {"300", QStringLiteral("44")}, {" 40 ", QStringLiteral("40")}, {"40 bytes", std::nullopt},
                               {"plot", QStringLiteral("plot")}, {"0", std::nullopt}, {"abc", std::nullopt},
                               {"", std::nullopt}, {"54.5", std::nullopt}, {"1e2", QStringLiteral("100")}})
        EXPECT_EQ(CommTest::CheckedSize(QString::fromLatin1(c.text)), c.result) << c.text;

    struct RateCase {
        double rate;
        std::optional<int> period;
    };
    // The period is 60000 ms divided by the tests per minute, so 120 gives 500. Zero and negative
    // rates have no period, and 1e-6 would need 60,000,000,000 ms, more than a 32-bit int holds.
    for (const RateCase c : {RateCase{1000, 60}, {120, 500}, {60, 1000}, {1, 60000}, {0, std::nullopt},
                             {-5, std::nullopt}, {1e-6, std::nullopt}})
        EXPECT_EQ(CommTest::PeriodMs(c.rate), c.period) << c.rate;

    // Read as every box is: a text that is no number counts 0, never its leading part.
    EXPECT_EQ(CommTest::TextValue(QStringLiteral(" 2.5e1 ")), 25);
    EXPECT_EQ(CommTest::TextValue(QStringLiteral("-3 ms")), 0);
    EXPECT_EQ(CommTest::TextValue(QStringLiteral("plot")), 0);
    EXPECT_TRUE(CommTest::AddressTextOk(QStringLiteral("255")));
    EXPECT_FALSE(CommTest::AddressTextOk(QStringLiteral("256")));
    EXPECT_FALSE(CommTest::AddressTextOk(QStringLiteral("x")));
    EXPECT_FALSE(CommTest::AddressTextOk(QStringLiteral("7.5")));
    EXPECT_TRUE(CommTest::RetriesTextOk(QStringLiteral("0")));
    EXPECT_FALSE(CommTest::RetriesTextOk(QStringLiteral("-1")));
    EXPECT_FALSE(CommTest::RetriesTextOk(QStringLiteral("2.5")));
}

TEST(CommTestRules, ErrorLogKeepsItsTailBelowTheLimit)
{
    // The old log is already longer than the limit by its first line, so appending has to cut from
    // the front while the newest text stays whole.
    QString log = QStringLiteral("first line\n") + QString(CommTest::ErrorTextLimit, QLatin1Char('x'));
    log = CommTest::AppendError(log, QStringLiteral("new"));
    EXPECT_FALSE(log.contains(QStringLiteral("first line")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("x\r\nnew")));
    EXPECT_EQ(CommTest::AppendError(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a\r\nb"));
}

TEST_F(CommTestRun, ReadAndBlinkSendTheSameRequests)
{
    for (const char* kind : {"Read", "Blink"}) {
        tester.testText = QString::fromLatin1(kind);
        tester.sizeText = QStringLiteral("55");  // used as typed: 28 registers
        ASSERT_EQ(tester.StartRun(), CommTester::Start::Started);
        ticks(2);
        tester.StopRun();
        // One request per tick. The typed 55 is not passed through the rule of CheckedSize, which
        // would make it 54 and ask for 27 registers.
        EXPECT_EQ(requests(), QStringList(2, frame({7, 3, 0xF0, 0x00, 0, 28}))) << kind;
    }
    // Above 250 the size is 250: 125 registers, which the link reads in two requests.
    tester.sizeText = QStringLiteral("300");
    tester.StartRun();
    ticks(1);
    // 96 + 29 = 125 registers, and the second request starts 96 (0x60) registers after the first.
    // The pair still counts as one test.
    EXPECT_EQ(requests(), (QStringList{frame({7, 3, 0xF0, 0x00, 0, 96}), frame({7, 3, 0xF0, 0x60, 0, 29})}));
    EXPECT_EQ(tester.counters().tests, 1);
}

TEST_F(CommTestRun, CountsLostRepliesAndShowsTheTotals)
{
    sim::setErrorRate(env.bus, 25);
    tester.StartRun();
    EXPECT_EQ(tester.timerPeriodMs(), 60);
    // The run puts its own retries setting into the shared gComm. With 0 retries a lost reply
    // shows as an error at once instead of being hidden by a second try.
    EXPECT_EQ(gComm.giRetries, 0);
    ticks(8);

    const CommTest::Counters& c = tester.counters();
    EXPECT_EQ(c.tests, 8);
    EXPECT_EQ(c.errors, 2);
    EXPECT_EQ(requests().size(), 8);  // no retries
    EXPECT_EQ(tester.resultLine0(), QStringLiteral("8 packets, 2 errors, 25.00%"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ ms/Packet     \\d+ ms/Success$"))
                    .match(tester.resultLine1())
                    .hasMatch())
        << tester.resultLine1().toStdString();
    EXPECT_EQ(CommTest::SuccessText(c), QStringLiteral("75.00%"));
    EXPECT_EQ(CommTest::RedBarWidth(c), 75);
    // The failures' times are in the totals, the successes' reply times in the delay.
    EXPECT_GT(c.totalMs, c.replyMs);

    // The cells follow the headings of GridText: time, test, size, duration, tests, errors,
    // throughput, delay. "Read" and 40 are the tester's starting values, as this test sets neither
    // box.
    const QStringList row = tester.rows().back();
    EXPECT_EQ(row.mid(1, 2), (QStringList{QStringLiteral("Read"), QStringLiteral("40")}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d$")).match(row[0]).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0:00:0\\d$")).match(row[3]).hasMatch()) << row[3].toStdString();
    EXPECT_EQ(row.mid(4),
              (QStringList{QStringLiteral("8"), QStringLiteral("2"), QStringLiteral("75.00%"),
                           CommTest::DelayText(c)}));
    EXPECT_NE(CommTest::DelayText(c), QStringLiteral("n/a"));
    // Each error adds one line break to the log, and the status text follows the last one.
    EXPECT_EQ(tester.errorText().count(QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(tester.errorText().endsWith(STS::StatusText(stsCommFailure)));
}

TEST_F(CommTestRun, EveryTestFailingShowsNoDelay)
{
    env.bus.remove(7);
    tester.retriesText = QStringLiteral("2");
    tester.StartRun();
    ticks(3);
    // Three tests, each sent once and then repeated twice.
    EXPECT_EQ(requests().size(), 9);  // three tries each
    EXPECT_EQ(gComm.giRetries, 2);
    // Without a single success there is no reply time to average, so the cell shows a text, and
    // the second half of the result line below stays empty.
    EXPECT_EQ(tester.rows().back()[7], QStringLiteral("n/a"));
    EXPECT_TRUE(tester.resultLine1().endsWith(QStringLiteral(" ms/Packet     "))) << tester.resultLine1().toStdString();
    EXPECT_EQ(tester.resultLine0(), QStringLiteral("3 packets, 3 errors, 100.00%"));
}

// An instrument that comes back after a long silence (more tests than the line keeps unanswered
// requests of) is counted as answering from its first reply on.
TEST_F(CommTestRun, AnInstrumentBackAfterALongSilenceCountsFromItsFirstReply)
{
    env.bus.remove(7);
    tester.StartRun();
    ticks(300);
    EXPECT_EQ(tester.counters().errors, 300);
    env.bus.add(sim::makeInstrument(7, 5));
    ticks(10);
    EXPECT_EQ(tester.counters().tests, 310);
    EXPECT_EQ(tester.counters().errors, 300);
    EXPECT_EQ(requests().size(), 310);
}

TEST_F(CommTestRun, WriteZeroesTheTestAreaAndStopsAfterItsHundredthTest)
{
    tester.testText = QStringLiteral("Write");
    tester.sizeText = QStringLiteral("4");
    tester.StartRun();
    // Stops one test short of the limit, so that the next tick proves the run ends exactly at the
    // hundredth.
    ticks(99);
    EXPECT_TRUE(tester.running());
    ticks(1);
    EXPECT_FALSE(tester.running());
    EXPECT_EQ(tester.timerPeriodMs(), CommTest::IdlePeriodMs);
    const QStringList sent = requests();
    ASSERT_EQ(sent.size(), 100);
    // Function 16 writes 2 registers from 0xF100: the size of 4 bytes is the byte count, followed
    // by four zero bytes.
    EXPECT_EQ(sent.front(), frame({7, 16, 0xF1, 0x00, 0, 2, 4, 0, 0, 0, 0}));
}

TEST_F(CommTestRun, TheRampRunsThirtyNineRowsAndStops)
{
    tester.sizeText = QStringLiteral("plot");
    tester.StartRun();
    EXPECT_TRUE(tester.rampMode());
    // The word in the size box starts the ramp and is replaced by the ramp's first size.
    EXPECT_EQ(tester.sizeText, QStringLiteral("2"));
    int guard = 0;
    // The cap ends the loop if the ramp never stops. guard is raised only while the run is active,
    // so afterwards it equals the number of ticks.
    while (tester.running() && ++guard < 2000)
        tester.Tick();

    QStringList sizes;
    for (const QStringList& row : tester.rows())
        sizes << row[2];
    // The step doubles as the sizes grow: 16 rows in steps of 2, 8 in steps of 4, 8 in steps of 8
    // and 7 in steps of 16, which makes 39.
    QStringList expected;
    for (int s = 2; s <= 32; s += 2)
        expected << QString::number(s);
    for (int s = 36; s <= 64; s += 4)
        expected << QString::number(s);
    for (int s = 72; s <= 128; s += 8)
        expected << QString::number(s);
    for (int s = 144; s <= 240; s += 16)
        expected << QString::number(s);
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(tester.rows().size(), 39u);
    EXPECT_EQ(guard, 39 * 20);
    // One fewer than the rows, because the first size fills the row that is already there.
    EXPECT_EQ(tester.takeRowsAdded(), 38);
    for (const QStringList& row : tester.rows())
        EXPECT_EQ(row[4], QStringLiteral("20")) << row.join(QLatin1Char('|')).toStdString();
    // The last row's requests read 120 registers.
    EXPECT_EQ(requests().back(), frame({7, 3, 0xF0, 0x60, 0, 24}));
}

TEST_F(CommTestRun, RunsWriteIntoRowOneThenAppendAndClearLeavesOneEmptyRow)
{
    tester.StartRun();
    tester.Tick();
    tester.StopRun();
    EXPECT_EQ(tester.rows().size(), 1u);
    tester.StartRun();
    // The second run adds its row as soon as it starts, before any tick, and its counters begin at
    // 0 again.
    EXPECT_EQ(tester.rows().size(), 2u);
    EXPECT_EQ(tester.counters().tests, 0);
    // Called with the second run still active: clearing the rows also stops it.
    tester.ClearRows();
    EXPECT_FALSE(tester.running());
    ASSERT_EQ(tester.rows().size(), 1u);
    EXPECT_EQ(tester.rows().front(), QStringList(8, QString()));
    // Cells are separated by tabs and rows by a lone carriage return, so the empty row of eight
    // cells is seven tabs.
    EXPECT_EQ(tester.GridText(),
              QStringLiteral("Time      \tTest     \tSize \tDuration\tTests \tErrors  \tThroughput\tDelay\r\t\t\t\t\t\t\t"));
}

TEST_F(CommTestRun, RefusesTheBroadcastAddressAndAnUnusableRate)
{
    tester.addressText = QStringLiteral("0");
    EXPECT_EQ(tester.StartRun(), CommTester::Start::BroadcastAddress);
    // The address is made valid again so that the rate alone causes the next refusal.
    tester.addressText = QStringLiteral("7");
    tester.rateText = QStringLiteral("0");
    EXPECT_EQ(tester.StartRun(), CommTester::Start::BadRate);
    EXPECT_FALSE(tester.running());
    EXPECT_FALSE(tester.timerEnabled());
    // A tick without a started run must neither send a request nor write into the first row.
    tester.Tick();
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(tester.rows().front()[0], QString());
}

// Every box takes whole numbers: a fraction, whatever the box, starts nothing and is named with
// its box, never rounded (a French "1.500" tests per minute is 1.5, not 2 and not 1500).
TEST_F(CommTestRun, ABoxHoldingAFractionStartsNoRunAndIsNamed)
{
    // The cases hold references to these two locales, so they must outlive the table. German uses
    // the dot to group thousands and the comma for decimals, which is why "1.500" is ambiguous
    // there, while under the French locale it is read only as 1.5.
    const QLocale de(QLocale::German, QLocale::Germany), fr(QLocale::French, QLocale::France);
    struct Case {
        const QLocale& locale;
        QString CommTester::*box;
        const char* text;
        const char* refusal;
    } const cases[] = {
        {fr, &CommTester::rateText, "1.500", "Tests/Min takes a whole number: \"1.500\" is 1,5."},
        {de, &CommTester::rateText, "1.500", "Tests/Min: \"1.500\" can mean 1500 or 1,500, and the box takes a whole number: type 1500."},
        {de, &CommTester::addressText, "7,5", "Address takes a whole number: \"7,5\" is 7,5."},
        {fr, &CommTester::sizeText, "40,5", "Size (Bytes) takes a whole number: \"40,5\" is 40,5."},
        {de, &CommTester::retriesText, "2,5", "Retries takes a whole number: \"2,5\" is 2,5."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::PinnedLocale pinned(c.locale);
        // A new tester for each case, so a box refused in one case cannot cause the refusal in the
        // next.
        CommTester t;
        t.addressText = QStringLiteral("7");
        t.*c.box = QString::fromUtf8(c.text);
        EXPECT_EQ(t.StartRun(), CommTester::Start::Refused);
        EXPECT_EQ(t.refusal(), QString::fromUtf8(c.refusal));
        EXPECT_FALSE(t.running());
        t.Tick();
        EXPECT_EQ(t.rows().front()[0], QString());
    }
    EXPECT_TRUE(requests().isEmpty());

    // The same boxes holding whole numbers, however written, run.
    testsupport::PinnedLocale pinned(fr);
    tester.rateText = QStringLiteral("1 000");
    tester.sizeText = QStringLiteral("40,0");
    // A text that is no number gets its own result, BadRetries, and not the Refused given to a
    // fraction.
    tester.retriesText = QStringLiteral("x");
    EXPECT_EQ(tester.StartRun(), CommTester::Start::BadRetries);
    tester.retriesText = QStringLiteral("0");
    ASSERT_EQ(tester.StartRun(), CommTester::Start::Started);
    EXPECT_EQ(tester.timerPeriodMs(), 60);
    tester.Tick();
    EXPECT_EQ(requests(), QStringList{frame({7, 3, 0xF0, 0x00, 0, 20})});
}

TEST_F(CommTestRun, CountsBytesThatArriveWhileStopped)
{
    tester.StartRun();
    tester.Tick();
    tester.StopRun();
    // Three bytes every 100 ms: 450 ms hold the bursts at 100, 200, 300 and 400 ms, which makes 12
    // bytes.
    sim::IdleNoise noise(env.line, env.clock, 100, QByteArray("\x55\xAA\x55", 3));
    env.clock.advanceMs(450);  // four bursts of noise
    tester.Tick();
    EXPECT_EQ(tester.idleBytes(), 12);
    env.line.inject(QByteArray(5, '\0'));
    tester.Tick();
    // The count adds up over ticks, 12 + 5, and ticks while stopped leave the number of tests at
    // 1.
    EXPECT_EQ(tester.idleBytes(), 17);
    EXPECT_EQ(tester.counters().tests, 1);
}

}  // namespace
