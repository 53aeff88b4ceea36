// The switch schedule: the store's editing, the ".sch" file, and the block's transfer to and from
// a switch controller.

#include "WritePermitForTests.h"
#include "radio/SwitchSchedule.h"

#include "link/Globals.h"

#include "Crc.h"
#include "Profiles.h"
#include "SwitchController.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

using Schedule::Action;

// Copies the entries out of the store's word array. Word 0 holds the header tag, so entry 1 sits
// in words[1] and the end tag in words[count + 1]. Neither tag is returned, and the result is
// right only while count matches the words.
std::vector<qint32> entries(const Schedule::Store& s)
{
    return std::vector<qint32>(s.words.begin() + 1, s.words.begin() + 1 + s.count);
}

// Gives the minute of the day, which is the low part of an entry: at(18, 0) is 1080. There is no
// range check.
constexpr qint32 at(int h, int m) { return h * 60 + m; }

// Builds the text of an expected request: the bytes given, then the checksum, as hex in the form
// the simulated bus logs. Callers leave the checksum out.
QString frame(std::initializer_list<int> bytes)
{
    QByteArray body;
    for (const int b : bytes)
        body.append(static_cast<char>(b));
    return testsupport::hex(sim::withCrc(body));
}

}  // namespace

TEST(SwitchSchedule, EntriesAndTheirTexts)
{
    const qint32 e = Schedule::MakeEntry(at(8, 0), Action::On, Action::NoChange);
    // Minute 480 plus 0x1000 (4096), the bit for switch 1 on, gives 4576. The file tests below use
    // the same number.
    EXPECT_EQ(e, 4576);
    EXPECT_EQ(Schedule::TimeText(Schedule::MakeEntry(at(7, 5), Action::NoChange, Action::Off)), "07:05");
    struct Case {
        qint32 bits;
        const char* s1;
        const char* s2;
    };
    // Each switch has an on bit and an off bit: 0x1000 and 0x2000 for switch 1, 0x4000 and 0x8000
    // for switch 2. The last case sets both bits of both switches, which must read as no change.
    // Minute 100 is added below to show that the time does not disturb the action bits.
    for (const Case& c : {Case{0x1000, "Turn ON", "Unchanged"}, Case{0x2000, "Turn OFF", "Unchanged"},
                          Case{0x4000, "Unchanged", "Turn ON"}, Case{0x8000, "Unchanged", "Turn OFF"},
                          Case{0x3000 | 0xC000, "Unchanged", "Unchanged"}}) {
        EXPECT_EQ(Schedule::SwitchText(100 + c.bits, 1), QLatin1String(c.s1)) << c.bits;
        EXPECT_EQ(Schedule::SwitchText(100 + c.bits, 2), QLatin1String(c.s2)) << c.bits;
    }
    EXPECT_EQ(Schedule::TimeText(1439), "23:59");
}

TEST(SwitchSchedule, AddReplacesTheMinuteKeepsOrderAndIgnoresAnIdenticalEntry)
{
    Schedule::Store s;
    const qint32 five = Schedule::MakeEntry(at(5, 0), Action::On, Action::NoChange);
    const qint32 seven = Schedule::MakeEntry(at(7, 0), Action::Off, Action::NoChange);
    const qint32 sixOff2 = Schedule::MakeEntry(at(6, 0), Action::NoChange, Action::Off);
    // The minutes go in as 7, 5, 6 o'clock, so the order checked below can only come from Add
    // itself.
    EXPECT_EQ(s.Add(seven), Schedule::Store::AddResult::Added);
    EXPECT_EQ(s.Add(five), Schedule::Store::AddResult::Added);
    EXPECT_EQ(s.Add(sixOff2), Schedule::Store::AddResult::Added);
    EXPECT_EQ(entries(s), (std::vector<qint32>{five, sixOff2, seven}));
    // Three entries fill words[1] to words[3], so the end tag has moved to words[4].
    EXPECT_EQ(s.words[4], Schedule::EndTag);

    EXPECT_EQ(s.Add(sixOff2), Schedule::Store::AddResult::Unchanged);
    // Switch 1 on at 06:00 replaces the whole entry for that minute.
    const qint32 sixOn1 = Schedule::MakeEntry(at(6, 0), Action::On, Action::NoChange);
    EXPECT_EQ(s.Add(sixOn1), Schedule::Store::AddResult::Replaced);
    EXPECT_EQ(entries(s), (std::vector<qint32>{five, sixOn1, seven}));

    // Delete a run; the end tag follows the remaining entries.
    s.Delete(1, 2);
    // Delete takes the first and last position, counted from 1 and both included. Positions 1 and
    // 2 were 05:00 and 06:00, so 07:00 moves down to words[1].
    EXPECT_EQ(entries(s), (std::vector<qint32>{seven}));
    EXPECT_EQ(s.words[2], Schedule::EndTag);
    s.Delete(2, 3);  // beyond the entries: nothing
    EXPECT_EQ(s.count, 1);

    // A full schedule takes a replacement but no new minute.
    Schedule::Store full;
    // The store is filled directly, minute m going to words[m + 1]. Because Add is bypassed, count
    // and the end tag have to be set by hand afterwards.
    for (int m = 0; m < Schedule::MaxEntries; ++m)
        full.words[static_cast<std::size_t>(m + 1)] = Schedule::MakeEntry(m, Action::On, Action::NoChange);
    full.count = Schedule::MaxEntries;
    full.words[Schedule::MaxEntries + 1] = Schedule::EndTag;
    EXPECT_EQ(full.Add(Schedule::MakeEntry(10, Action::Off, Action::NoChange)), Schedule::Store::AddResult::Replaced);
    // Position 10 holds minute 9, as positions start at 1 and minutes at 0. That frees exactly the
    // minute the next Add puts back, hence Added and not Replaced.
    full.Delete(10, 10);
    EXPECT_EQ(full.Add(Schedule::MakeEntry(9, Action::Off, Action::Off)), Schedule::Store::AddResult::Added);
    EXPECT_EQ(full.Add(Schedule::MakeEntry(9, Action::Off, Action::Off)), Schedule::Store::AddResult::Unchanged);
    EXPECT_EQ(full.count, Schedule::MaxEntries);
    EXPECT_EQ(full.words[Schedule::MaxEntries + 1], Schedule::EndTag);
}

TEST(SwitchSchedule, SortingLooksAtTheMinuteOnly)
{
    Schedule::Store s;
    // The action bits are chosen so that sorting whole words would give another order: 01:00
    // carries 0x8000 and is the largest number, yet must come first.
    const std::vector<qint32> in{at(9, 0) | 0x1000, at(1, 0) | 0x8000, at(9, 0) | 0x2000, at(3, 0) | 0x4000};
    for (std::size_t i = 0; i < in.size(); ++i)
        s.words[i + 1] = in[i];
    s.count = static_cast<int>(in.size());
    s.SortSched();
    // The two 09:00 entries come out in the reverse of their input order. Sorting does not merge
    // them; only Add keeps a minute unique.
    EXPECT_EQ(entries(s), (std::vector<qint32>{at(1, 0) | 0x8000, at(3, 0) | 0x4000, at(9, 0) | 0x2000,
                                               at(9, 0) | 0x1000}));
}

TEST(SwitchScheduleFile, WritesOneWordALineBetweenBlanks)
{
    Schedule::Store s;
    // A new store is already a valid empty schedule: the header tag 63634 (0xF892) followed
    // directly by the end tag 63488 (0xF800).
    EXPECT_EQ(Schedule::ComposeFile(s), QByteArray(" 63634 \r\n 63488 \r\n"));
    s.Add(4576);
    const QByteArray bytes = Schedule::ComposeFile(s);
    EXPECT_EQ(bytes, QByteArray(" 63634 \r\n 4576 \r\n 63488 \r\n"));
    Schedule::Store back;
    ASSERT_EQ(Schedule::ParseFile(bytes, back), Schedule::FileVerdict::Accepted);
    EXPECT_EQ(entries(back), (std::vector<qint32>{4576}));
}

TEST(SwitchScheduleFile, ReadingChecksTheTagsAndTheEntries)
{
    using V = Schedule::FileVerdict;
    struct Case {
        const char* text;
        V verdict;
        std::vector<qint32> entries;
    };
    // Blanks, commas and line ends all separate numbers. A number out of range, such as 70000 or
    // -1, ends the reading, and what came before it is judged: a complete list is accepted, one
    // without its end tag is corrupt, and nothing at all is empty. The 2528 case is 480 + 2048, a
    // valid minute with bit 11 set.
    const std::vector<Case> cases{
        {"63634 63488", V::Accepted, {}},
        {"63634,4576,\r\n  100 , 63488\r\n", V::Accepted, {100, 4576}},    // sorted on reading
        {"63634 480 480 63488", V::Accepted, {480, 480}},                    // duplicates stay
        {"63634 63488 70000", V::Accepted, {}},                              // stops at 70000
        {"63634 63488 5", V::Corrupt, {}},
        {"63634 4576 70000", V::Corrupt, {}},
        {"63634 4576", V::Corrupt, {}},
        {"63634", V::Corrupt, {}},
        {"63488 63488", V::Corrupt, {}},
        {"63634 1440 63488", V::Corrupt, {}},             // minute beyond the day
        {"63634 2528 63488", V::Corrupt, {}},             // bit 11 set
        {"63634 63488 4576 63488", V::Corrupt, {}},       // an end tag inside the list
        {"63634 63634 63488", V::Corrupt, {}},            // a header tag inside the list
        {"63634 12:00 63488", V::Corrupt, {}},            // not a decimal number
        {"63634 0x1000 63488", V::Corrupt, {}},
        {"", V::Empty, {}},
        {" \r\n , ", V::Empty, {}},
        {"70000 63634 63488", V::Empty, {}},
        {"-1 63634 63488", V::Empty, {}},
    };
    for (const Case& c : cases) {
        Schedule::Store s;
        // The store starts with an entry of its own, so the checks can tell that an accepted file
        // replaces the contents and a refused one leaves words and count untouched.
        s.Add(at(12, 0) | 0x1000);
        const Schedule::Store before = s;
        const V v = Schedule::ParseFile(QByteArray(c.text), s);
        EXPECT_EQ(v, c.verdict) << c.text;
        if (v == V::Accepted) {
            s.SortSched();
            EXPECT_EQ(entries(s), c.entries) << c.text;
        } else {
            EXPECT_EQ(s.words, before.words) << c.text;
            EXPECT_EQ(s.count, before.count) << c.text;
        }
    }

    // 1442 numbers at most: a full schedule reads, one number more is corrupt.
    QByteArray full = "63634";
    // The header and 1440 entries make 1441 numbers, and the end tag appended below makes 1442.
    for (int m = 0; m < Schedule::MaxEntries; ++m)
        full += ' ' + QByteArray::number(m | 0x1000);
    Schedule::Store s;
    ASSERT_EQ(Schedule::ParseFile(full + " 63488", s), V::Accepted);
    EXPECT_EQ(s.count, Schedule::MaxEntries);
    // Duplicate minutes are allowed in a file, as the table above shows, so it is the 1443rd
    // number that makes this one corrupt, not the second entry for minute 100.
    EXPECT_EQ(Schedule::ParseFile(full + " 100 63488", s), V::Corrupt);
}

TEST(SwitchScheduleLink, TheBlockGoesBothWaysInSixteenChunks)
{
    testsupport::SimEnv env;
    auto& unit = env.bus.add(sim::makeInstrument(4, 9));
    sim::SwitchController::setSchedule(unit, {at(6, 30) | 0x1000, at(18, 0) | 0x2000});

    Schedule::Store s;
    // Upload means from the controller into the store; DownloadSched goes the other way.
    ASSERT_TRUE(Schedule::UploadSched(4, s));
    EXPECT_EQ(entries(s), (std::vector<qint32>{at(6, 30) | 0x1000, at(18, 0) | 0x2000}));
    QStringList expected;
    // Word i of the store lives in register 0x0400 + i. Fifteen reads of 96 registers cover 1440
    // words, and the last read, at 0x09A0, fetches the remaining 2. Each frame is a Modbus read
    // (function 3) with start and count sent high byte first.
    for (int k = 0; k < 16; ++k) {
        const int start = 0x0400 + 96 * k;
        const int count = k < 15 ? 96 : 2;
        expected << frame({4, 3, start >> 8, start & 0xFF, 0, count});
    }
    QStringList reads = env.takeRequests();
    reads.removeIf([](const QString& f) { return f.startsWith(QLatin1String("00 ")); });  // the wake-up broadcast
    EXPECT_EQ(reads, expected);

    // An empty schedule goes out as the tags and the 1440 words the store holds after them.
    s.ClearSched();
    // Empties the log so that the count of 16 below covers the download alone.
    env.bus.clearRequests();
    ASSERT_TRUE(Schedule::DownloadSched(WritePermitForTests::At(4), s));
    std::vector<sim::LoggedRequest> writes = env.bus.requests();
    std::erase_if(writes, [](const sim::LoggedRequest& r) { return r.address() == 0; });
    ASSERT_EQ(writes.size(), 16u);
    for (std::size_t k = 0; k < writes.size(); ++k) {
        const QByteArray& f = writes[k].frame;
        EXPECT_EQ(writes[k].function(), 16);
        // The casts matter because QByteArray holds char, which may be signed. The third chunk
        // starts at 0x04C0, and its low byte 0xC0 would otherwise turn negative and spoil the
        // combined address.
        EXPECT_EQ((std::uint8_t(f[2]) << 8 | std::uint8_t(f[3])), 0x0400 + 96 * int(k));
    }
    EXPECT_EQ(unit.reg(0x0400), 0xF892);
    EXPECT_EQ(unit.reg(0x0401), 0xF800);
    // ClearSched puts the end tag in words[1] but leaves the later words alone, so the old second
    // entry still travels with the block. Readers stop at the first end tag, which is why both
    // checks below find an empty schedule.
    EXPECT_EQ(unit.reg(0x0402), at(18, 0) | 0x2000);  // left over from the schedule read before
    EXPECT_TRUE(sim::SwitchController::schedule(unit).empty());
    Schedule::Store back;
    ASSERT_TRUE(Schedule::UploadSched(4, back));
    EXPECT_EQ(back.count, 0);
    EXPECT_TRUE(env.prompts.shown.empty());

    // A block whose first end tag is its last word holds 1440 entries.
    std::vector<std::uint16_t> all;
    for (int m = 0; m < Schedule::MaxEntries; ++m)
        all.push_back(static_cast<std::uint16_t>(m | 0x4000));
    sim::SwitchController::setSchedule(unit, all);
    ASSERT_TRUE(Schedule::UploadSched(4, back));
    EXPECT_EQ(back.count, Schedule::MaxEntries);
}

TEST(SwitchScheduleLink, FailuresAreReported)
{
    testsupport::SimEnv env;
    // Without retries, a single fault is enough to make a transfer fail.
    gComm.giRetries = 0;
    auto& unit = env.bus.add(sim::makeInstrument(4, 8));
    Schedule::Store s;

    // No end tag: "Schedule Data Invalid"; a wrong header: silent.
    unit.setReg(0x09A1, 0);
    // Every word is a plain minute 100, so no end tag can be found anywhere in the block. The
    // header is made valid so that the end tag is the only thing wrong.
    std::vector<std::uint16_t> noEnd(1442, 100);
    noEnd[0] = 0xF892;
    unit.setRegs(0x0400, noEnd);
    EXPECT_FALSE(Schedule::UploadSched(4, s));
    // The end tag is still missing here, but the wrong header decides and no second box appears.
    // The single text expected below covers both uploads.
    unit.setReg(0x0400, 0x1234);
    EXPECT_FALSE(Schedule::UploadSched(4, s));
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Schedule Data Invalid"}));
    EXPECT_EQ(env.prompts.shown[0].title, "Reading Schedule");
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    env.prompts.shown.clear();

    // A read that fails halfway.
    env.bus.pushFault(4, sim::Fault{sim::Fault::NoReply, 0, 1, {}}.onRegisters(0x0800, 0x0800));
    // Register 0x0800 lies in the eleventh chunk, 0x07C0 to 0x081F, so ten reads succeed first.
    // The header in the unit is still wrong, yet the box shows that a failed transfer is reported
    // as such.
    EXPECT_FALSE(Schedule::UploadSched(4, s));
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Reading schedule failed"}));
    env.prompts.shown.clear();

    // A write that fails: the link's box, then the schedule's own.
    s.ClearSched();
    // 0x0700 is 0x0400 + 96 * 8, the first register of the ninth chunk, so the unit refuses the
    // download partway through.
    env.bus.pushFault(4, sim::Fault{sim::Fault::Exception, 4, 1, {}}.onRegisters(0x0700, 0x0700));
    EXPECT_FALSE(Schedule::DownloadSched(WritePermitForTests::At(4), s));
    // Stops the test if a box is missing, since the lines below index the second one.
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.prompts.shown[1].text, "Writing schedule failed");
    EXPECT_EQ(env.prompts.shown[1].title, "Writing Schedule");
}

TEST(SwitchScheduleEditor, TheAddRule)
{
    struct Case {
        const char* hour;
        const char* minute;
        Action s1, s2;
        int count;
        bool allowed;
    };
    const Action N = Action::NoChange, On = Action::On, Off = Action::Off;
    // An entry needs a valid time, at least one switch that changes, and room in the schedule. The
    // 12:00 case is refused by the count of 1440 alone, although Store::Add would still accept a
    // replacement in a full store. Single digits such as "7" and "3" are fine.
    for (const Case& c : {Case{"00", "00", N, N, 0, false}, Case{"00", "00", On, N, 0, true},
                          Case{"23", "59", N, Off, 1439, true}, Case{"24", "00", On, N, 0, false},
                          Case{"23", "60", On, N, 0, false}, Case{"12", "00", On, On, 1440, false},
                          Case{"-1", "00", On, N, 0, false}, Case{"7", "3", On, N, 0, true},
                          // No whole number is no time: never 00, never the number a text starts with.
                          Case{"7.5", "3", On, N, 0, false}, Case{"x", "y", On, N, 0, false},
                          Case{"7h", "3", On, N, 0, false}}) {
        EXPECT_EQ(Schedule::AddAllowed(c.hour, c.minute, c.s1, c.s2, c.count), c.allowed) << c.hour << ':' << c.minute;
    }
    // 7 * 60 + 3 is 423. Text that is no time gives -1, which cannot be confused with midnight,
    // minute 0.
    EXPECT_EQ(Schedule::MinuteOfDay("7", "3"), 423);
    EXPECT_EQ(Schedule::MinuteOfDay("x", "y"), -1);
}
