// The initialisation plan without a line: figures and layout by model, firmware and digital
// type, every write's register, length and caption, and golden word images of the defaults.
// Register addresses and words are literals here, the independent reference of the layout.

#include "initialisation/InitialisationPlan.h"
#include "link/Globals.h"

#include "Locales.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <optional>

using namespace SensorInit;
namespace DT = SensorInit::DigitalType;
using Words = std::vector<std::uint16_t>;

namespace {

// Baseline input that the tests vary. The serial 1234, version 0x0203 and revision 17 come back as
// literal words of the memory map in MemoryMapWords, so changing them here breaks that test. The
// calibration switch is left at its default, under which the plan contains both calibration
// blocks; CalibrationBlocksOnlyWhenAsked turns it off.
Input input(int model, int firmware, int digitalType = DT::None)
{
    Input in;
    in.model = model;
    in.firmware = firmware;
    in.digitalType = digitalType;
    in.name = QStringLiteral("Tank 3");
    in.serial = 1234;
    in.now = 46000.5;  // 8 December 2025, noon
    in.initVersion = 0x0203;
    in.initRevision = 17;
    return in;
}

// The writes whose caption is Caption.
std::vector<Write> captioned(const Plan& plan, const QString& caption)
{
    // Captions are compared whole, so "advanced cal temp" does not pick up "advanced cal temp1".
    // Matches keep their order in the plan, which is the order of sending.
    std::vector<Write> out;
    for (const Write& w : plan.writes)
        if (w.caption == caption)
            out.push_back(w);
    return out;
}

// A copy, so that the plan may be a temporary.
std::optional<Write> firstCaptioned(const Plan& plan, const QString& caption)
{
    // Stops at the first match. That matters for "MemoryMap", the caption of both the 48-word
    // header and the closing signature: this search would return the header. An empty result lets
    // a caller tell a block that is not sent from one with wrong contents.
    for (const Write& w : plan.writes)
        if (w.caption == caption)
            return w;
    return std::nullopt;
}

// Takes a start and a count, not an end: slice(map, 26, 2) is words 26 and 27. There is no bounds
// check, and a range beyond the end is undefined behaviour, so assert the size first where it is
// in doubt.
Words slice(const Words& w, int from, int count)
{
    return Words(w.begin() + from, w.begin() + from + count);
}

}  // namespace

// ---- Figures and layout ------------------------------------------------------------------------

TEST(InitialisationPlan, FiguresAndLayoutByModelFirmwareAndDigitalType)
{
    // One row per layout variant. n is the number of parameters; a and f are the advanced and
    // field calibration items per parameter, each item taking two registers.
    struct Case {
        int model, firmware, digital;
        int n, a, f;
        // The total is the next multiple of 64 strictly above the end of the last block. On model
        // 6 the comments end at offset 192, itself a multiple of 64, and the total is 256. The
        // session map starts 32 registers after the total, 256 + 32 = 0x120, in all rows but that
        // of model 11.
        int total, session;
        // The blocks follow each other without gaps, so a change of n, a or f moves everything
        // behind it. For model 4: table 0x803C + 4 * 16 = 0x807C, advanced + 2 * 10 * 16 = 0x81BC,
        // field + 2 * 4 * 16 = 0x823C.
        int table, advanced, field;  // registers of the blocks
        // Descriptions take 10 registers per parameter, comments 16 and user units 4. Model 4 goes
        // on from 0x823C + 160 to the comments at 0x82DC.
        int desc, comments, units;   // registers; 0 when the model has none
        // One bit per parameter from bit 0 up: 15 parameters give 0x7FFF. The 32 parameters of
        // model 11 fill the type, which is why it is unsigned and 32 bits wide; shifting a 32-bit
        // 1 by 32 to compute it would be undefined.
        std::uint32_t mask;
        int interfaceVersion;
    } cases[] = {
        {4, 0x0105, DT::None, 16, 10, 4, 1024, 0x8420, 0x803C, 0x807C, 0x81BC, 0x823C, 0x82DC, 0, 0xFFFF, 103},
        {11, 0x0105, DT::None, 32, 10, 4, 1920, 0x8880, 0x803C, 0x80BC, 0x833C, 0x843C, 0x857C, 0, 0xFFFFFFFF, 101},
        {6, 0x0105, DT::None, 2, 10, 8, 256, 0x8120, 0x803C, 0x8044, 0x806C, 0x808C, 0x80A0, 0, 0x3, 104},
        {10, 0x0105, DT::None, 3, 10, 8, 320, 0x8160, 0x803C, 0x8048, 0x8084, 0x80B4, 0x80D2, 0, 0x7, 104},
        {12, 0x0105, DT::None, 2, 10, 8, 256, 0x8120, 0x803C, 0x8044, 0x806C, 0x808C, 0x80A0, 0, 0x3, 101},
        // Loggers around firmware 2.0; a word with the top bit set counts as below it.
        {5, 511, DT::DO, 15, 10, 10, 1216, 0x84E0, 0x803C, 0x8078, 0x81A4, 0x82D0, 0x8366, 0x8456, 0x7FFF, 103},
        {5, 512, DT::DO, 15, 16, 16, 1536, 0x8620, 0x803C, 0x8078, 0x8258, 0x8438, 0x84CE, 0x85BE, 0x7FFF, 103},
        {5, 0x8200, DT::DO, 15, 10, 10, 1216, 0x84E0, 0x803C, 0x8078, 0x81A4, 0x82D0, 0x8366, 0x8456, 0x7FFF, 103},
        {7, 511, DT::NoDigital, 7, 10, 10, 640, 0x82A0, 0x803C, 0x8058, 0x80E4, 0x8170, 0x81B6, 0x8226, 0x7F, 101},
        {7, 512, DT::NoDigital, 7, 16, 16, 768, 0x8320, 0x803C, 0x8058, 0x8138, 0x8218, 0x825E, 0x82CE, 0x7F, 101},
        {7, 512, DT::TippingBucket, 8, 16, 16, 896, 0x83A0, 0x803C, 0x805C, 0x815C, 0x825C, 0x82AC, 0x832C, 0xFF, 101},
        {5, 511, DT::HeartRate, 8, 10, 10, 704, 0x82E0, 0x803C, 0x805C, 0x80FC, 0x819C, 0x81EC, 0x826C, 0xFF, 103},
        {5, 511, DT::GenericDigital, 12, 10, 10, 960, 0x83E0, 0x803C, 0x806C, 0x815C, 0x824C, 0x82C4, 0x8384, 0xFFF, 103},
        // A logger without a digital type is taken as "No Digital".
        {5, 511, DT::None, 7, 10, 10, 640, 0x82A0, 0x803C, 0x8058, 0x80E4, 0x8170, 0x81B6, 0x8226, 0x7F, 103},
        // The pH/ISE/Redox instrument around firmware 1.1.
        {3, 256, DT::None, 6, 10, 8, 512, 0x8220, 0x803C, 0x8054, 0x80CC, 0x812C, 0x8168, 0, 0x3F, 104},
        {3, 257, DT::None, 4, 10, 8, 384, 0x81A0, 0x803C, 0x804C, 0x809C, 0x80DC, 0x8104, 0, 0xF, 104},
        {3, 0x8101, DT::None, 6, 10, 8, 512, 0x8220, 0x803C, 0x8054, 0x80CC, 0x812C, 0x8168, 0, 0x3F, 104},
        // Radio units: no parameters.
        {8, 0x0105, DT::None, 0, 0, 0, 64, 0x8060, 0x803C, 0x803C, 0x803C, 0x803C, 0x803C, 0, 0, 105},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, as the checks below are shared by all rows. A failed
        // ASSERT leaves the whole test, so the rows after it are then not tried.
        SCOPED_TRACE(testing::Message() << "model " << c.model << " firmware " << c.firmware << " digital " << c.digital);
        const Figures g = ComputeFigures(c.model, c.firmware, c.digital);
        EXPECT_EQ(g.n, c.n);
        EXPECT_EQ(g.a, c.a);
        EXPECT_EQ(g.f, c.f);
        EXPECT_EQ(g.totalConfigSize, c.total);
        // The figures hold offsets from 0x8000, while the rows give absolute register addresses.
        EXPECT_EQ(0x8000 + g.S, c.session);
        // The data begin right behind the session map, whose 120 words are checked below.
        EXPECT_EQ(g.startOfData, g.S + 120);
        EXPECT_EQ(0x8000 + g.P, c.advanced);
        EXPECT_EQ(0x8000 + g.Q, c.field);
        EXPECT_EQ(0x8000 + g.D, c.desc);
        EXPECT_EQ(0x8000 + g.C, c.comments);
        // An offset of 0 means that the model has no user units. It must not be turned into an
        // address, or "none" would read as 0x8000, the address of the map.
        EXPECT_EQ(g.U ? 0x8000 + g.U : 0, c.units);
        EXPECT_EQ(g.mask, c.mask);
        EXPECT_EQ(g.interfaceVersion, c.interfaceVersion);

        // The plan writes each block where the layout puts it, with its length.
        const Plan plan = MakePlan(input(c.model, c.firmware, c.digital));
        ASSERT_TRUE(plan.refusal.isEmpty());
        const std::optional<Write> table = firstCaptioned(plan, QStringLiteral("Parameter table"));
        if (c.n == 0) {
            EXPECT_FALSE(table);  // no empty write is sent
            EXPECT_FALSE(firstCaptioned(plan, QStringLiteral("Comments")));
        } else {
            ASSERT_TRUE(table);
            EXPECT_EQ(table->start, c.table);
            EXPECT_EQ(table->words.size(), std::size_t(4 * c.n));
            const std::optional<Write> field = firstCaptioned(plan, QStringLiteral("field cal"));
            ASSERT_TRUE(field);
            EXPECT_EQ(field->start, c.field);
            EXPECT_EQ(field->words.size(), std::size_t(2 * c.f * c.n));
            const std::optional<Write> comments = firstCaptioned(plan, QStringLiteral("Comments"));
            ASSERT_TRUE(comments);
            EXPECT_EQ(comments->start, c.comments);
            // 32 blanks per parameter, sent two characters to a register: 16 parameters make 512
            // characters and 256 registers, the count that SequenceOfAnMVQ expects.
            EXPECT_EQ(comments->text, QByteArray(32 * c.n, ' '));
        }
        const std::optional<Write> session = firstCaptioned(plan, QStringLiteral("SessionMap"));
        ASSERT_TRUE(session);
        EXPECT_EQ(session->start, c.session);
        // Round brackets matter here: Words(120, 0) is 120 zeros, whereas Words{120, 0} would be
        // the two words 120 and 0.
        EXPECT_EQ(session->words, Words(120, 0));
        const std::optional<Write> units = firstCaptioned(plan, QStringLiteral("User Units"));
        // An absent write counts as 0, the table's mark for "none", so one comparison covers
        // models with and without user units. It fails both on a wrong address and on a block sent
        // to a model that has none.
        EXPECT_EQ(units ? int(units->start) : 0, c.units);
        if (units) {
            EXPECT_EQ(units->text.size(), 8 * c.n);
        }

        // The map first, the signature last.
        ASSERT_GE(plan.writes.size(), 3u);
        // The header is 48 registers, 0x8000 to 0x802F; the name follows at 0x8030.
        EXPECT_EQ(plan.writes.front().start, 0x8000);
        EXPECT_EQ(plan.writes.front().words.size(), 48u);
        EXPECT_EQ(plan.writes.back().start, 0x8002);
        // The signature fills words 2 and 3 of the map, which the first write sends as 0. A
        // sequence broken off before this last write therefore leaves the header without its
        // signature, so nothing may be appended after it in the list.
        EXPECT_EQ(plan.writes.back().words, (Words{0xB5E2, 0x92C6}));
        EXPECT_EQ(plan.writes.back().caption, QStringLiteral("MemoryMap"));
    }
}

TEST(InitialisationPlan, MemoryMapWords)
{
    // KC40: every word of the header as written, the signature left for the end.
    const Plan plan = MakePlan(input(6, 0x0105));
    const Words map = plan.writes.front().words;
    // Some words follow from others: 0x198 is the session map's 288 plus its 120 words, the
    // advanced size 40 is 2 parameters * 10 items * 2 words, and 0x44 is the table address 60 plus
    // 8. Serial, mask, session map and start of data are 32-bit values with the low word first.
    // The firmware word goes out as 0 although the input says 0x0105.
    const Words expected{256, 0, 0, 0,              // size, FW data, MAGIC
                         1234, 0, 6, 0, 0, 2,       // serial, model, flash, firmware, channels
                         3, 0, 0x120, 0, 0x198, 0,  // mask, session map 288, start of data 408
                         60, 0, 500, 104,           // table address, interval, interface version
                         12, 48, 40, 0x44};         // name size and address, advanced size and address
    EXPECT_EQ(slice(map, 0, 24), expected);
    // Words 24 and 25 are left out here because they hold a date. The field calibration follows
    // with 2 * 8 * 2 = 32 words at 0x44 + 40 = 0x6C.
    EXPECT_EQ(slice(map, 26, 2), (Words{32, 0x6C}));
    // Sizes and addresses of descriptions and comments, then two zeros where a model with user
    // units has their size and address, then the version and revision from the input.
    EXPECT_EQ(slice(map, 30, 8), (Words{20, 0x8C, 32, 0xA0, 0, 0, 0x0203, 17}));
    // The three dates are the time of the initialisation, all alike and not empty.
    EXPECT_EQ(slice(map, 24, 2), slice(map, 28, 2));
    EXPECT_EQ(slice(map, 24, 2), slice(map, 38, 2));
    // Without this check three dates left at zero would pass the two comparisons above.
    EXPECT_NE(slice(map, 24, 2), (Words{0, 0}));
    EXPECT_EQ(slice(map, 40, 8), Words(8, 0));

    // A data logger has its user units in the map; the serial takes both words.
    Input in = input(5, 512, DT::DO);
    in.serial = 1999999999;
    const Words logger = MakePlan(in).writes.front().words;
    // 1999999999 is 0x773593FF and travels low word first. The serial 1234 fits in one word and
    // could not show the order of the two.
    EXPECT_EQ(slice(logger, 4, 2), (Words{0x93FF, 0x7735}));
    // 15 parameters * 4 words are 60, at offset 0x5BE, the address that the layout table gives as
    // 0x85BE.
    EXPECT_EQ(slice(logger, 34, 2), (Words{60, 0x5BE}));
}

TEST(InitialisationPlan, SequenceOfAnMVQ)
{
    const Plan plan = MakePlan(input(4, 0x0105));
    struct Expected {
        int start, words;
        const char* caption;
    };
    // The counts are registers on the wire, so a text counts half its characters: the name is 24
    // characters and 12 registers.
    std::vector<Expected> expected{{0x8000, 48, "MemoryMap"},
                                   {0x8030, 12, "SensorDescription"},
                                   {0x803C, 64, "Parameter table"}};
    // This model gets its advanced calibration as one 20-word write per parameter, where the KC40
    // gets a single block. The sixteen writes join up without a gap: 0x807C + 16 * 20 = 0x81BC,
    // the start of the field calibration.
    for (int k = 0; k < 16; ++k)
        expected.push_back({0x807C + 20 * k, 20, "advanced cal temp1"});
    expected.push_back({0x81BC, 128, "field cal"});
    // The session map goes out before the descriptions although its address is higher. The order
    // of the list is not the order of addresses, and the index-based checks below depend on it.
    expected.push_back({0x8420, 120, "SessionMap"});
    const char* captions[] = {"A1", "B1", "A2", "B2", "A3", "B3", "A4", "B4",
                              "A5", "B5", "A6", "B6", "A7", "B7", "A8", "B8"};
    // Expected keeps bare pointers, so these strings own the text and must outlive the comparison.
    // The vector is filled completely before the first c_str() is taken: a later push_back could
    // reallocate it, move the strings and leave earlier pointers dangling. The two loops must not
    // be merged.
    std::vector<std::string> captionTexts;
    for (int k = 0; k < 16; ++k)
        captionTexts.push_back(std::string("Parameter Desciption ") + captions[k]);
    for (int k = 0; k < 16; ++k)
        expected.push_back({0x823C + 10 * k, 10, captionTexts[std::size_t(k)].c_str()});
    expected.push_back({0x82DC, 256, "Comments"});
    expected.push_back({0x8002, 2, "MemoryMap"});

    // Guards the loop and the fixed indexes after it: 3 opening writes, 16 advanced, field and
    // session map make 21, so descriptions are writes 21 to 36, comments 37 and signature 38.
    ASSERT_EQ(plan.writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.writes[i].start, expected[i].start);
        // Text writes keep their content in text and the others in words; wireWords() gives the
        // registers for either kind, so one comparison serves both.
        EXPECT_EQ(plan.writes[i].wireWords().size(), std::size_t(expected[i].words));
        EXPECT_EQ(plan.writes[i].caption, QString::fromLatin1(expected[i].caption));
    }
    // The descriptions: A1 followed by 18 blanks; the failure title shared by all.
    EXPECT_EQ(plan.writes[21].text, QByteArray("A1") + QByteArray(18, ' '));
    EXPECT_EQ(plan.writes[36].text, QByteArray("B8") + QByteArray(18, ' '));
    EXPECT_EQ(plan.writes[21].failureTitle, QStringLiteral("Init param description"));
    // The table: sixteen times 1026, 2, 218, 0.
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(slice(plan.writes[2].words, 4 * p, 4), (Words{1026, 2, 218, 0}));
    // After the signature: the model's interval, no logger or KP44 registers.
    EXPECT_EQ(plan.intervalMs, 1250);
    EXPECT_FALSE(plan.measurementDelay);
    EXPECT_FALSE(plan.sdiDescriptors);
    EXPECT_FALSE(plan.filterLevel);
}

TEST(InitialisationPlan, NameIsSentAsTwentyFourCharacters)
{
    // The name is write 1, straight after the map. Its block is a fixed 12 registers, so a short
    // name has to be padded: otherwise the write would leave the rest of the block as it was.
    Input in = input(6, 0x0105);
    in.name = QStringLiteral("abc");
    EXPECT_EQ(MakePlan(in).writes[1].text, QByteArray("abc") + QByteArray(21, ' '));
    // The first character goes into the high byte: "a" is 0x61 and "b" is 0x62, hence 0x6162.
    // Swapped bytes would give 0x6261 and scramble every text block.
    EXPECT_EQ(MakePlan(in).writes[1].wireWords().front(), 0x6162);
    // 27 characters, three more than fit. They are cut off without a refusal, as the characters
    // behind the 24th would run into the parameter table at 0x803C.
    in.name = QStringLiteral("123456789012345678901234567");
    EXPECT_EQ(MakePlan(in).writes[1].text, QByteArray("123456789012345678901234"));
}

TEST(InitialisationPlan, ParameterTables)
{
    struct Case {
        int model, firmware, digital;
        // Rows of four words, one per parameter, written without separators: 12 words for three
        // parameters, 32 for eight.
        Words table;
    } cases[] = {
        {10, 0x0105, DT::None, {258, 2, 218, 0, 262, 1, 100, 0, 268, 1, 1971, 0}},
        {12, 0x0105, DT::None, {258, 2, 256, 0, 268, 1, 1971, 0}},
        {5, 512, DT::TippingBucket,
         {1040, 2, 100, 0, 1040, 2, 100, 0, 17, 0, 218, 0, 7, 0, 5461, 0, 7, 0, 5461, 0, 8, 1, 1365, 0, 8, 1, 1365, 0,
          18, 1, 1, 0}},
        {3, 256, DT::None,
         {1026, 2, 218, 0, 259, 0, 27307, 0, 260, 0, 27307, 0, 261, 0, 27307, 0, 516, 0, 27307, 0, 1026, 2, 218, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(ParameterTable(c.model, c.firmware, c.digital), c.table);
    }
    // MVQE: thirty-two times 1037, 0, 256, 0.
    const Words mvqe = ParameterTable(11, 0x0105, DT::None);
    // Must hold before the slice below: words 124 to 127 are the last of the 32 rows.
    ASSERT_EQ(mvqe.size(), 128u);
    EXPECT_EQ(slice(mvqe, 124, 4), (Words{1037, 0, 256, 0}));
    // A logger with "DO": below 2.0 temperature 1026 and voltage 7 on parameter 2; from 2.0 the
    // temperature type 16 (slope 100) and the millivolt input 17 (slope 218). DO and DO temperature
    // alternate from parameter 7 on in both.
    for (const int fw : {511, 512}) {
        // 511 is 0x01FF and 512 is 0x0200, the two firmware words on either side of 2.0.
        const Words t = ParameterTable(5, fw, DT::DO);
        ASSERT_EQ(t.size(), 60u);
        EXPECT_EQ(slice(t, 0, 4), fw == 511 ? (Words{1026, 2, 218, 0}) : (Words{1040, 2, 100, 0}));
        // Words 8 to 11 are parameter 2, counting from 0.
        EXPECT_EQ(slice(t, 8, 4), fw == 511 ? (Words{7, 0, 5461, 0}) : (Words{17, 0, 218, 0}));
        // Odd parameters carry DO (10) and even ones its temperature (11), so 7 is the first DO
        // and 14 the last temperature. DescriptionsAndUserUnits expects the same order: "DO 4" at
        // 13 and "DO Temperature" last. The casts are needed because braces do not allow narrowing
        // from int.
        for (int p = 7; p < 15; ++p)
            EXPECT_EQ(slice(t, 4 * p, 4), (Words{std::uint16_t(p % 2 ? 10 : 11), 1, 100, 0})) << p;
    }
}

// ---- Default calibrations: golden words ----------------------------------------------------------

namespace golden {
const Words zero{0, 0};
// How a number is laid out, here and below: the first word and the high byte of the second are a
// 24-bit fraction, the low byte is the power of two. 0x800000 is 0.5, times 2 to the 1st gives 1.
const Words one{0x8000, 0x0001};
// Nine items, without the date that opens a row. Left out, it lets the same constant serve as
// items 1 to 9 of the ten-item rows and of the sixteen-item rows.
const Words thermistor{0x8000, 0x0001, 0, 0, 0x8000, 0x0003, 0xF4A0, 0x588A, 0xE827, 0x048C,
                       0x87B3, 0x8A96, 0xF000, 0x0005, 0xA000, 0x0103, 0xC800, 0x0007};
// The top bit of the low byte marks a negative power: 0x83126E is about 0.512 and 0x89 means 2 to
// the -9th, which gives 0.001.
const Words milli{0x8312, 0x6E89};  // 0.001
}  // namespace golden

TEST(InitialisationPlan, DefaultAdvancedCalibrationWords)
{
    // MVQ: sixteen identical 20-word writes, each the thermistor row after an empty date.
    const Plan mvq = MakePlan(input(4, 0x0105));
    const auto writes = captioned(mvq, QStringLiteral("advanced cal temp1"));
    ASSERT_EQ(writes.size(), 16u);
    // The date is item 0 and stays zero; with the nine thermistor items that makes ten items, 20
    // words.
    Words row = golden::zero;
    row.insert(row.end(), golden::thermistor.begin(), golden::thermistor.end());
    for (const Write& w : writes)
        EXPECT_EQ(w.words, row);

    // KC40: one 40-word write; the cell constant 0.55 at words 24 and 25, parameter 1 zero else.
    const std::optional<Write> kc40 = firstCaptioned(MakePlan(input(6, 0x0105)), QStringLiteral("advanced cal temp"));
    ASSERT_TRUE(kc40);
    ASSERT_EQ(kc40->words.size(), 40u);
    Words cell(20, 0);
    // Two words per item, so 4 and 5 are item 2 of this parameter. The slice starts at word 20,
    // which puts them at 24 and 25 of the whole write.
    cell[4] = 0x8CCC, cell[5] = 0xCC00;
    EXPECT_EQ(slice(kc40->words, 20, 20), cell);

    // KP44: the temperature all zero, the pressure's m0 and Linear b 1.
    const std::optional<Write> kp44 = firstCaptioned(MakePlan(input(12, 0x0105)), QStringLiteral("advanced cal temp"));
    ASSERT_TRUE(kp44);
    EXPECT_EQ(slice(kp44->words, 0, 20), Words(20, 0));
    Words pressure(20, 0);
    // Item 3 at words 6 and 7, item 8 at words 16 and 17; both are 1.
    pressure[6] = 0x8000, pressure[7] = 0x0001, pressure[16] = 0x8000, pressure[17] = 0x0001;
    EXPECT_EQ(slice(kp44->words, 20, 20), pressure);

    // Loggers: 300 words below 2.0, 480 from 2.0 with 1 at item 10 of the temperatures; every
    // parameter from 2 on is the linear row, whatever its type.
    const std::optional<Write> below = firstCaptioned(MakePlan(input(5, 511, DT::DO)), QStringLiteral("advanced cal temp"));
    const std::optional<Write> wide = firstCaptioned(MakePlan(input(5, 512, DT::DO)), QStringLiteral("advanced cal temp"));
    ASSERT_TRUE(below && wide);
    // 15 parameters * 10 items * 2 words are 300; with 16 items they are 480.
    EXPECT_EQ(below->words.size(), 300u);
    EXPECT_EQ(wide->words.size(), 480u);
    // Starts at word 2 to skip the date of parameter 0.
    EXPECT_EQ(slice(wide->words, 2, 18), golden::thermistor);
    EXPECT_EQ(slice(wide->words, 20, 2), golden::one);   // item 10
    EXPECT_EQ(slice(wide->words, 22, 10), Words(10, 0));  // items 11 to 15
    const Words linear{0, 0, 0x8000, 0x0001, 0, 0, 0x8000, 0x0001, 0, 0, 0x8000, 0x0001};
    // Parameter 14, the last one, starts at 14 rows of 32 words here and of 20 words below 2.0.
    // The twelve words compared are items 0 to 5, which both row lengths have in common.
    EXPECT_EQ(slice(wide->words, 32 * 14, 12), linear);
    EXPECT_EQ(slice(below->words, 20 * 14, 12), linear);

    // The pH/ISE/Redox instrument's own rows: pH "Type" 3 and P/H, the bromide's element 2.
    const std::vector<double> ph = DefaultAdvancedCal(3, 256, DT::None);
    ASSERT_EQ(ph.size(), 60u);
    // The list holds numbers rather than words, so parameter 1 is items 10 to 19. The type is at
    // item 5, the element at item 6.
    EXPECT_EQ(std::vector<double>(ph.begin() + 10, ph.begin() + 20),
              (std::vector<double>{0, 1, 0, 0, 1, 3, 0, -2.389, -0.29, 0}));
    EXPECT_EQ(std::vector<double>(ph.begin() + 40, ph.begin() + 50),
              (std::vector<double>{0, 1, 0, 0, 1, 4, 2, 3.878, 0.89, 0}));
    // Checks the sign, which none of the word images above covers on its own: it sits in the
    // lowest bit of the fraction. 2.389 / 4 gives 0x98E560, and the negative number sends
    // 0x98E561. For 322 the fraction 0xA10000 is 0.62890625, times 2 to the 9th.
    EXPECT_EQ(EncodeList({-2.389, -0.29, 322}), (Words{0x98E5, 0x6102, 0x947A, 0xE381, 0xA100, 0x0009}));
}

TEST(InitialisationPlan, DefaultFieldCalibrationWords)
{
    // MVQ: 0, 1, 0, 0 per parameter.
    const std::optional<Write> mvq = firstCaptioned(MakePlan(input(4, 0x0105)), QStringLiteral("field cal"));
    ASSERT_TRUE(mvq);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(slice(mvq->words, 8 * p, 8), (Words{0, 0, 0x8000, 0x0001, 0, 0, 0, 0}));

    // KC40: the plain temperature row, then 25, 0, 2.1, 0.49, 0.55, 1, 0.
    const std::optional<Write> kc40 = firstCaptioned(MakePlan(input(6, 0x0105)), QStringLiteral("field cal"));
    ASSERT_TRUE(kc40);
    EXPECT_EQ(kc40->start, 0x806C);
    // Two rows of eight items, 32 words. In the second, item 0 is the date and 25 follows as
    // 0xC800 with exponent 5: 0.78125 * 32.
    EXPECT_EQ(kc40->words, (Words{0, 0, 0x8000, 0x0001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0xC800, 0x0005, 0, 0, 0x8666, 0x6602, 0xFAE1, 0x4881, 0x8CCC,
                                  0xCC00, 0x8000, 0x0001, 0, 0}));
    // KC44 and KP44: item 6 of temperature and pressure is 1; on KC40 it is 0 (above).
    const std::vector<double> kc44 = DefaultFieldCal(10, 0x0105, DT::None);
    EXPECT_EQ(kc44[6], 1);
    // Eight items per parameter, so 22 is item 6 of parameter 2.
    EXPECT_EQ(kc44[22], 1);
    const std::vector<double> kp44 = DefaultFieldCal(12, 0x0105, DT::None);
    EXPECT_EQ(kp44, (std::vector<double>{0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0}));

    // Loggers below 2.0, "Generic Digital": voltage, current and digital rows.
    const std::vector<double> generic = DefaultFieldCal(5, 511, DT::GenericDigital);
    ASSERT_EQ(generic.size(), 120u);
    EXPECT_EQ(std::vector<double>(generic.begin() + 20, generic.begin() + 30),
              (std::vector<double>{0, 1, 0, 0, 0, 0.001, 0, 3, -5, 5}));
    EXPECT_EQ(std::vector<double>(generic.begin() + 60, generic.begin() + 70),
              (std::vector<double>{0, 1, 0, 0, 0, 0.001, 0, 3, 4, 20}));
    // The five digital inputs, parameters 7 to 11, share one row.
    for (int p = 7; p < 12; ++p)
        EXPECT_EQ(std::vector<double>(generic.begin() + 10 * p, generic.begin() + 10 * p + 10),
                  (std::vector<double>{0, 1, 0, 0, 0, 1, 0, 2, -10000, 10000}));

    // From 2.0, sixteen items: temperature, millivolt, and the tipping bucket's item 11 of
    // parameters 3 to 6 (positions 59, 75, 91, 107) at 1 where "Heart Rate" has 0.001.
    const std::vector<double> hr = DefaultFieldCal(5, 512, DT::HeartRate);
    const std::vector<double> tb = DefaultFieldCal(5, 512, DT::TippingBucket);
    ASSERT_EQ(hr.size(), 128u);
    ASSERT_EQ(tb.size(), 128u);
    EXPECT_EQ(std::vector<double>(hr.begin(), hr.begin() + 16),
              (std::vector<double>{0, 1, 0, 0, 0, 1, 0, 3, 0, 100000, 0, 1, 0, 0, 0, 0}));
    // Parameter 2 has 0.001 twice, at item 5 and again at item 11, which exists only in the
    // sixteen-item row.
    EXPECT_EQ(std::vector<double>(hr.begin() + 32, hr.begin() + 48),
              (std::vector<double>{0, 1, 0, 0, 0, 0.001, 0, 3, -150, 150, 0, 0.001, 0, 0, 0, 0}));
    // Compares the whole lists, so the two types must agree in everything but the four exceptions.
    // A change to a row they share has to be made for both.
    for (std::size_t i = 0; i < hr.size(); ++i) {
        // 16 * p + 11 for p = 3 to 6: 48 + 11 = 59, up to 96 + 11 = 107.
        const bool exception = i == 59 || i == 75 || i == 91 || i == 107;
        EXPECT_EQ(tb[i], exception ? 1.0 : hr[i]) << i;
        if (exception) {
            // Pins the other side too: if both types had 1 here, the comparison above would still
            // pass.
            EXPECT_EQ(hr[i], 0.001);
        }
    }
    const std::optional<Write> tbWrite = firstCaptioned(MakePlan(input(5, 512, DT::TippingBucket)), QStringLiteral("field cal"));
    ASSERT_TRUE(tbWrite);
    EXPECT_EQ(tbWrite->start, 0x815C);
    EXPECT_EQ(tbWrite->words.size(), 256u);
    // 37 is 2 * 16 + 5; the factor 2 turns an item's position into its first word.
    EXPECT_EQ(slice(tbWrite->words, 2 * 37, 2), golden::milli);  // parameter 2, item 5
    EXPECT_EQ(slice(tbWrite->words, 2 * 59, 2), golden::one);

    // The pH/ISE/Redox instrument: item 6 is 1 from firmware 1.1, 0 below.
    for (const int fw : {256, 257}) {
        const std::vector<double> list = DefaultFieldCal(3, fw, DT::None);
        // Six parameters below 1.1 and four from it on, eight items each.
        ASSERT_EQ(list.size(), fw == 256 ? 48u : 32u);
        for (std::size_t p = 0; p < list.size() / 8; ++p)
            EXPECT_EQ(list[8 * p + 6], fw == 256 ? 0 : 1);
        // Items 24 to 31 are parameter 3, which both firmwares have. The choice is written 0.0 and
        // 1.0 because an int that is not a constant may not be narrowed to double inside braces.
        EXPECT_EQ(std::vector<double>(list.begin() + 24, list.begin() + 32),
                  (std::vector<double>{0, -57, 55, 1, 0, 20, fw == 256 ? 0.0 : 1.0, 0}));
    }
}

TEST(InitialisationPlan, CalibrationBlocksOnlyWhenAsked)
{
    Input in = input(10, 0x0105);
    in.initCal = false;
    const Plan plan = MakePlan(in);
    const Figures g = plan.figures;
    for (const Write& w : plan.writes) {
        // A half-open range: to is the first register behind the write. wireWords() is used so
        // that text writes count by registers as well.
        const int from = w.start - 0x8000, to = from + int(w.wireWords().size());
        // The two calibration blocks together span P up to, but not including, D. The parameter
        // table ends exactly at P (60 + 12 = 0x48) and the descriptions start at D, so both
        // neighbours pass while an overlap of a single register fails.
        EXPECT_FALSE(from < g.D && to > g.P) << w.caption.toStdString();
    }
    // The map still names both blocks and their dates.
    const Words map = plan.writes.front().words;
    // Sizes for three parameters: 3 * 10 * 2 = 60 here and 3 * 8 * 2 = 48 for the field block.
    EXPECT_EQ(slice(map, 22, 2), (Words{60, std::uint16_t(g.P)}));
    EXPECT_EQ(slice(map, 26, 2), (Words{48, std::uint16_t(g.Q)}));
    EXPECT_NE(slice(map, 28, 2), (Words{0, 0}));
}

// ---- Descriptions, user units, registers after the signature ---------------------------------------

TEST(InitialisationPlan, DescriptionsAndUserUnits)
{
    EXPECT_EQ(DefaultDescriptions(5, 512, DT::GenericDigital).last(), QStringLiteral("Digital 5"));
    EXPECT_EQ(DefaultDescriptions(5, 512, DT::GenericDigital).at(2), QStringLiteral("mV"));
    EXPECT_EQ(DefaultDescriptions(5, 511, DT::DO).size(), 15);
    EXPECT_EQ(DefaultDescriptions(5, 511, DT::DO).last(), QStringLiteral("DO Temperature"));
    EXPECT_EQ(DefaultDescriptions(5, 512, DT::DO).at(13), QStringLiteral("DO 4"));
    EXPECT_EQ(DefaultDescriptions(7, 512, DT::TippingBucket).last(), QStringLiteral("Rain"));
    EXPECT_EQ(DefaultDescriptions(11, 0, DT::None).last(), QStringLiteral("Temperature 32"));

    const Plan generic = MakePlan(input(5, 512, DT::GenericDigital));
    const std::optional<Write> units = firstCaptioned(generic, QStringLiteral("User Units"));
    ASSERT_TRUE(units);
    QByteArray expected;
    // Eight characters per parameter, padded with blanks, so that a unit's position follows from
    // its parameter's number.
    for (const char* u : {"ohms", "ohms", "mV", "V", "V", "mA", "mA", "Units", "Units", "Units", "Units", "Units"})
        expected += QByteArray(u).leftJustified(8, ' ');
    EXPECT_EQ(units->text, expected);
    EXPECT_EQ(units->failureTitle, QStringLiteral("Init User Units"));
    const std::optional<Write> oldUnits = firstCaptioned(MakePlan(input(5, 511, DT::DO)), QStringLiteral("User Units"));
    ASSERT_TRUE(oldUnits);
    // Below 2.0 the two temperatures and the eight digital parameters stay blank: 16 + 5 * 8 + 64
    // = 120 characters, 8 for each of the 15.
    EXPECT_EQ(oldUnits->text, QByteArray(16, ' ') + "V       V       V       mA      mA      " + QByteArray(64, ' '));

    // Captions and failure titles by model.
    struct Case {
        // The captions are compared to the letter, including whether a blank stands before the
        // number, which differs between models and even between parameters of model 3.
        int model, firmware, k;  // k-th description, from 1
        const char* caption;
        const char* title;
    } cases[] = {
        {6, 0x105, 2, "Parameter Desciption 2", "Init param description 2"},
        {10, 0x105, 3, "Parameter Desciption 3", "Init param description 3"},
        {11, 0x105, 32, "Parameter Desciption32", "Init param description"},
        {5, 512, 12, "Parameter Desciption A12", "Init param description"},
        {3, 256, 1, "Parameter Desciption 1", "Init param description"},
        {3, 256, 3, "Parameter Desciption3", "Init param description"},
        {3, 256, 6, "Parameter Desciption 6", "Init param description"},
    };
    for (const Case& c : cases) {
        // The same digital type is passed for all rows; model 5 needs it to have a twelfth
        // description.
        const Plan plan = MakePlan(input(c.model, c.firmware, DT::GenericDigital));
        std::vector<Write> descs;
        for (const Write& w : plan.writes)
            if (w.caption.startsWith(QStringLiteral("Parameter Desciption")))
                descs.push_back(w);
        ASSERT_GE(int(descs.size()), c.k) << c.model;
        const Write& w = descs[std::size_t(c.k - 1)];
        EXPECT_EQ(w.caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(w.failureTitle, QString::fromLatin1(c.title));
        // k counts from 1 and a description takes 10 registers, so the twelfth is at D + 110.
        EXPECT_EQ(w.start, 0x8000 + plan.figures.D + 10 * (c.k - 1));
    }
    const Plan pelagix = MakePlan(input(3, 256));
    EXPECT_EQ(firstCaptioned(pelagix, QStringLiteral("Parameter Desciption 6"))->text,
              QByteArray("Temperature-6") + QByteArray(7, ' '));
}

TEST(InitialisationPlan, RegistersOfTheLoggersAndTheKP44)
{
    struct Case {
        int digital;
        int delay;
        // Goes into the second descriptor. Read as bits, 127 covers parameters 0 to 6 and 0x7F80
        // covers 7 to 14, together the DO mask 0x7FFF; 128 is parameter 7 alone. "Generic Digital"
        // has 0 here. All values stay below 0x8000 and so fit the signed type.
        qint16 second;
    } cases[] = {{DT::NoDigital, 750, 0}, {DT::HeartRate, 15000, 128}, {DT::DO, 5000, 0x7F80},
                 {DT::GenericDigital, 750, 0}, {DT::TippingBucket, 750, 128}};
    for (const Case& c : cases) {
        const Plan plan = MakePlan(input(7, 512, c.digital));
        ASSERT_TRUE(plan.measurementDelay) << c.digital;
        EXPECT_EQ(plan.measurementDelay->start, 0xFD00);
        EXPECT_EQ(plan.measurementDelay->words, Words{std::uint16_t(c.delay)});
        EXPECT_EQ(plan.measurementDelay->failureTitle, QStringLiteral("Measurement Delay"));
        EXPECT_EQ(*plan.sdiDescriptors, (std::array<qint16, 4>{127, c.second, 0, 0}));
        EXPECT_EQ(plan.intervalMs, 500);
        // The three gains before the signature, one request each.
        const auto gains = captioned(plan, QStringLiteral("KXR Gain"));
        // The gains are ordinary entries of the write list, unlike the delay and the descriptors,
        // which the plan keeps in members of their own. Three separate requests are expected, at
        // 0xFE00, 0xFE01 and 0xFE02, not one of three words.
        ASSERT_EQ(gains.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(gains[std::size_t(k)].start, 0xFE00 + k);
            EXPECT_EQ(gains[std::size_t(k)].kind, Write::Kind::Register);
            EXPECT_EQ(gains[std::size_t(k)].words, Words{0});
        }
    }
    const Plan kp44 = MakePlan(input(12, 0x0105));
    // The filter level is set for model 12 alone among the models tried here; the two checks at
    // the end show it absent on 6 and 10.
    ASSERT_TRUE(kp44.filterLevel);
    EXPECT_EQ(kp44.filterLevel->start, 0xFC10);
    EXPECT_EQ(kp44.filterLevel->words, Words{1});
    EXPECT_EQ(kp44.intervalMs, 125);
    EXPECT_FALSE(MakePlan(input(6, 0x0105)).filterLevel);
    EXPECT_FALSE(MakePlan(input(10, 0x0105)).filterLevel);
}

TEST(InitialisationPlan, Refusals)
{
    // The tipping bucket needs firmware 2.0; a top-bit word counts as below it.
    for (const int fw : {511, 0x8200}) {
        const Plan plan = MakePlan(input(5, fw, DT::TippingBucket));
        EXPECT_EQ(plan.refusal, QStringLiteral("Must have new KXR with firmware >= 2.0 to have Tipping Bucket type."));
        // A refused plan has to be empty: a caller that sent its writes regardless would otherwise
        // leave an instrument half configured.
        EXPECT_TRUE(plan.writes.empty());
    }
    // The unknown model and models the dialog does not serve write nothing.
    for (const int model : {0, 1, 2, 13, 14}) {
        const Plan plan = MakePlan(input(model, 0x0105));
        // The plan passes on the text of ModelRefusal, whose wording is pinned below, so the same
        // reason appears wherever it is asked for.
        EXPECT_EQ(plan.refusal, ModelRefusal(model)) << model;
        EXPECT_TRUE(plan.writes.empty()) << model;
    }
    // A model of the old layout is named; a code the program does not know is not.
    EXPECT_EQ(ModelRefusal(2), QStringLiteral("Cannot Initialize a KORO sensor: it keeps its configuration in the old "
                                              "register layout, which this program cannot initialize."));
    for (const int model : {0, 13, 14})
        EXPECT_EQ(ModelRefusal(model), QStringLiteral("Cannot Initialize a sensor of unknown type!")) << model;
    // Model 8 is accepted although it has no parameters: its plan still writes the map, session
    // map and signature.
    for (const int model : {3, 5, 8, 9, 12})
        EXPECT_TRUE(ModelRefusal(model).isEmpty()) << model;
}

TEST(InitialisationPlan, EraseStretches)
{
    const std::vector<Write> erase = EraseWrites();
    ASSERT_EQ(erase.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        // The stretches are 64 registers long and start 96 apart: 0x8000 to 0x803F, then 0x8060 to
        // 0x809F, the last from 0x8720. The first covers the whole map, so the signature at 0x8002
        // is overwritten at the very beginning.
        EXPECT_EQ(erase[std::size_t(k)].start, 0x8000 + 96 * k);
        EXPECT_EQ(erase[std::size_t(k)].words, Words(64, 0xFFFF));
        EXPECT_EQ(erase[std::size_t(k)].caption, QStringLiteral("Erase"));
    }
}

// ---- What the dialog shows and checks --------------------------------------------------------------

TEST(InitialisationPlan, DialogSetup)
{
    const DialogSetup kc = SetupDialog(10, QStringLiteral("KC40"), 3, 0, 1234, true, false);
    EXPECT_EQ(kc.caption, QStringLiteral("Initialize KC40 Sensor"));
    EXPECT_EQ(kc.name, QStringLiteral("New KC40"));
    EXPECT_EQ(kc.serialText, QStringLiteral("0000001234"));
    EXPECT_FALSE(kc.digitalVisible);
    // A negative serial is shown as zeros, which gives the field a text that CheckSerial accepts.
    EXPECT_EQ(SetupDialog(6, QStringLiteral("KC40"), 2, 0, -5, true, false).serialText, QStringLiteral("0000000000"));

    struct Case {
        // 10 and 18 are also the types that ParameterTable puts at parameter 7 for DO and the
        // tipping bucket, so the selection follows what the instrument holds. Seven channels mean
        // "No Digital"; an eighth channel with a code that is not known, here 7, leaves the type
        // at None.
        int channels, code7, index;
    } cases[] = {{7, 0, DT::NoDigital}, {15, 10, DT::DO}, {8, 9, DT::HeartRate}, {12, 14, DT::GenericDigital},
                 {8, 18, DT::TippingBucket}, {8, 7, DT::None}};
    for (const Case& c : cases) {
        const DialogSetup s = SetupDialog(7, QStringLiteral("ZKXR"), c.channels, c.code7, 0, true, false);
        // The choice stays visible for a logger even when its type was not recognised and the
        // index is None.
        EXPECT_TRUE(s.digitalVisible);
        EXPECT_EQ(s.digitalIndex, c.index) << c.code7;
    }
    // "Initialize Cal fields": shown only for an initialised instrument in factory mode; checked always.
    for (const bool initialised : {false, true})
        for (const bool factory : {false, true}) {
            const DialogSetup s = SetupDialog(4, QStringLiteral("MVQ"), 16, 0, 0, initialised, factory);
            EXPECT_EQ(s.initCalVisible, initialised && factory);
            // Checked even while hidden, so an instrument for which the box is not offered still
            // gets its calibration blocks.
            EXPECT_TRUE(s.initCalChecked);
        }
}

TEST(InitialisationPlan, SerialNumberCheck)
{
    struct Case {
        const char* text;
        bool ok;
        const char* result;  // the ten digits, or the message
    } cases[] = {
        {"12", true, "0000000012"},
        {" 1999999999 ", true, "1999999999"},
        {"0", true, "0000000000"},
        {"12.5", false, "Serial number must be an integer."},
        {"abc", false, "Must be numeric!"},
        {"", false, "Must be numeric!"},
        {"2000000000", false, "Enter a serial number between 0000000000 and 1999999999."},
        {"-1", false, "Enter a serial number between 0000000000 and 1999999999."},
    };
    for (const Case& c : cases) {
        const SerialCheck s = CheckSerial(QString::fromLatin1(c.text));
        EXPECT_EQ(s.ok, c.ok) << c.text;
        // A row has one expected text: the normalised digits if accepted, the message if not. The
        // accepted rows show that surrounding blanks are dropped and the number is filled up to
        // ten digits.
        EXPECT_EQ(c.ok ? s.text : s.message, QString::fromLatin1(c.result)) << c.text;
    }
    // The largest serial allowed; it still fits a signed 32-bit integer.
    EXPECT_EQ(CheckSerial(QStringLiteral("1999999999")).value, 1999999999);
    // A number with two readings is refused under the box's caption.
    testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CheckSerial(QStringLiteral("1.000")).message,
              QStringLiteral("New Serial Number: \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."));
}

TEST(InitialisationPlan, ConnectionRefusal)
{
    const QString reach = QStringLiteral("The sensor at address 5 is reached through the radio host at address 1: the "
                                         "host's route table lists it.");
    EXPECT_EQ(ConnectionRefusal(false, false, false, false, QString()), QString());
    // Repeater mode comes first: the reach text is given as well but does not appear in the
    // message.
    EXPECT_EQ(ConnectionRefusal(true, false, false, false, reach), QStringLiteral("Cannot Initialize while in repeater mode!"));
    // A dial-out connection, radio wake-up, a cellular link, an instrument behind the radio host:
    // the banner's line, then which.
    const QString why[] = {QStringLiteral("The sensor is reached through a dial-out connection (modem)."),
                           QStringLiteral("The radio network wake-up is switched on in the communication options."),
                           QStringLiteral("The link is set to run over a cellular network in the communication options."),
                           reach};
    // One reason at a time. The first three are flags; the fourth is the text itself, where an
    // empty string stands for no radio host.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ConnectionRefusal(false, k == 0, k == 1, k == 2, k == 3 ? reach : QString()),
                  QStringLiteral("Do not Initialize the sensor using Radio or Modem!\n\n") + why[k]);
    EXPECT_EQ(RadioHostReach(5, RadioReach::Routed), reach);
    EXPECT_EQ(RadioHostReach(5, RadioReach::Woken),
              QStringLiteral("The sensor at address 5 is reached through the radio host at address 1: it answered "
                             "only after the host had woken it by radio."));
    // Neither routed nor woken gives an empty text, which ConnectionRefusal reads as no objection,
    // so its result can be passed on unchecked.
    EXPECT_EQ(RadioHostReach(5, 0), QString());
}
