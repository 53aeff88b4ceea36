// Session profile files: the bytes written by both windows, reading them back, and damaged files.

#include "sessions/PhaseTable.h"
#include "sessions/SessionProfileFile.h"

#include "Locales.h"
#include "TimeBound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"

#include <unistd.h>

using namespace SessionProfileFile;

namespace {

// The bytes expected for an untouched profile: name, flags, start time, then ten phase lines
// whether used or not. Numbers carry a leading blank and are padded to 14 columns, except the last
// of a line, which has one trailing blank: 14 + 14 + 3 = 31 characters for the flags, 5 * 14 + 6 =
// 76 for the start time. That line runs second, minute, hour, day, month, year.
const QByteArray kNewProfile =
    "New Session\r\n"
    " 1            " " 0            " " 0 \r\n"
    " 0            " " 0            " " 0            " " 1            " " 1            " " 2000 \r\n"
    "00/00:01:00,100\r\n"
    "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n"
    "00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n00/00:01:00,0\r\n";

// Turns a table into profile data the way each window does. The flags and the start time are not
// set here, so the bytes written for them come from the defaults of SessionProfileData.
SessionProfileData fromTable(const PhaseTable& t, bool batch)
{
    SessionProfileData d;
    d.name = QStringLiteral("New Session");
    d.phaseCount = t.phaseCount;
    if (batch)
        PhasesFromBatchTable(t, d);
    else
        PhasesFromSessionTable(t, d);
    return d;
}

TEST(SessionProfileFile, ANewProfileFromEitherWindow)
{
    const QByteArray session = Compose(fromTable(PhaseTable(), false));
    EXPECT_EQ(session, kNewProfile);
    // Splitting at LF leaves the CR on each line, hence the extra character.
    EXPECT_EQ(session.split('\n').at(1).size(), 31 + 1);  // 31 characters and the CR
    EXPECT_EQ(session.split('\n').at(2).size(), 76 + 1);
    EXPECT_EQ(Compose(fromTable(PhaseTable(PhaseTable::Kind::Batch), true)), kNewProfile);
}

TEST(SessionProfileFile, ContinuousPhasesOfBothWindows)
{
    PhaseTable s;
    s.SelectPhase(1);
    s.rows[1].period = QStringLiteral("Continuous (2/s)");
    s.rows[1].records = QStringLiteral("120");
    EXPECT_EQ(Compose(fromTable(s, false)).split('\n').at(4), QByteArray("Continuous,120\r"));

    PhaseTable b(PhaseTable::Kind::Batch);
    b.rows[0].period = QStringLiteral("Continuous");
    // A batch phase is given by its duration, and the file wants records: 5 minutes are 300
    // seconds, at two records a second 600.
    b.rows[0].duration = QStringLiteral("00/00:05:00");
    b.UpdateDurations();
    b.rows[3].period = QStringLiteral("01/00:00:00");  // not in use: written as the default
    EXPECT_EQ(Compose(fromTable(b, true)).split('\n').at(3), QByteArray("Continuous,600\r"));
    EXPECT_EQ(Compose(fromTable(b, true)).split('\n').at(6), QByteArray("00/00:01:00,0\r"));
}

// The records a user typed in the notation of the desktop go into the file as decimal digits,
// the same on every desktop: a profile saved on a French desktop reads as 1500 records on a
// German one. A text that holds no number stays as it was typed.
TEST(SessionProfileFile, RecordsAreWrittenInDigitsWhateverTheNotationTyped)
{
    struct Case {
        QLocale locale;
        const char* typed;
        const char* written;
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale french(QLocale::French, QLocale::France);
    // The French "12,5" is a number but not a whole count, so it is written as typed, and quoted
    // because a bare comma would split the field in two. "viele" has no comma and needs no quotes.
    const Case cases[] = {
        {QLocale::c(), "1,500", "1500"}, {QLocale::c(), "1500", "1500"}, {german, "1.500,0", "1500"},
        {german, "1500", "1500"},        {french, "1 500", "1500"},      {french, "1\u202F500", "1500"},
        {french, "12,5", "\"12,5\""},    {german, "viele", "viele"},  // no count: kept for the box to refuse
    };
    for (const Case& c : cases) {
        // The pin lasts for one case, so both the conversion from the table and Compose run under
        // that case's locale.
        const testsupport::PinnedLocale pinned(c.locale);
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.locale.name().toStdString() + " " + typed.toStdString());
        // Each window has its own function for taking phases from the table, so each notation goes
        // through both.
        for (const bool batch : {false, true}) {
            PhaseTable t(batch ? PhaseTable::Kind::Batch : PhaseTable::Kind::Session);
            t.rows[0].records = typed;
            EXPECT_EQ(Compose(fromTable(t, batch)).split('\n').at(3), QByteArray("00/00:01:00,") + c.written + '\r')
                << (batch ? "batch" : "session");
        }
    }
}

TEST(SessionProfileFile, ReadsBackWhatWasWritten)
{
    SessionProfileData d;
    d.name = QStringLiteral("  Pier-7_b");
    d.phaseCount = 3;
    d.eventFlag = 1;
    d.delayedFlag = 1;
    // Six different values, so two fields swapped in writing or reading would show. 2028 is a leap
    // year, which makes the 29th of February a valid day.
    d.second = 5, d.minute = 4, d.hour = 23, d.day = 29, d.month = 2, d.year = 2028;
    for (int i = 0; i < 10; ++i)
        d.phases[static_cast<std::size_t>(i)] = {PhaseTable::FormatPeriod(60 * (i + 1)), QString::number(i * 1000)};
    // Stored without a rate, as the file has no place for one; the text can then come back
    // unchanged.
    d.phases[1].period = QStringLiteral("Continuous");

    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("pier"));  // no extension is added
    QString error;
    ASSERT_TRUE(Write(path, d, &error)) << error.toStdString();
    SessionProfileData back;
    const ReadResult r = Read(path, back);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(back.name, QStringLiteral("Pier-7_b"));  // leading blanks are not kept
    EXPECT_EQ(back.phaseCount, 3);
    EXPECT_EQ(back.eventFlag, 1);
    EXPECT_EQ(back.delayedFlag, 1);
    EXPECT_EQ(QDateTime(QDate(back.year, back.month, back.day), QTime(back.hour, back.minute, back.second)),
              QDateTime(QDate(2028, 2, 29), QTime(23, 4, 5)));
    // All ten rows are compared although only three are in use: the file keeps the texts of the
    // others too.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back.phases[static_cast<std::size_t>(i)].period, d.phases[static_cast<std::size_t>(i)].period) << i;
        EXPECT_EQ(back.phases[static_cast<std::size_t>(i)].records, d.phases[static_cast<std::size_t>(i)].records) << i;
    }

    // Numbers apart by single blanks or commas, LF line ends and a quoted name read the same.
    SessionProfileData loose;
    // Only the first three lines are replaced. The phase lines from Compose keep their CR, so this
    // text also mixes LF and CRLF line ends.
    const QByteArray looser = "\"Pier-7_b\"\n3,1,1\n5 4 23 29 2 2028\n" + Compose(d).split('\n').mid(3).join('\n');
    ASSERT_TRUE(Parse(looser, loose).ok);
    EXPECT_EQ(loose.name, back.name);
    EXPECT_EQ(loose.year, 2028);
    EXPECT_EQ(loose.phases[9].records, QStringLiteral("9000"));
}

TEST(SessionProfileFile, WhatTheProfileDoesNotHoldIsWrittenBackAsItStood)
{
    const QByteArray tenth = "00/00:01:00,0\r\n";
    // The tenth phase line is cut off so that a case can supply its own, with extra fields or
    // quoted texts.
    const QByteArray beforeTenth = kNewProfile.chopped(tenth.size());
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"lines after the phases", kNewProfile + "; pier 7, east side\r\nEvents 1 5 10\r\n\r\n"},
        {"an unfinished last line after them", kNewProfile + "x"},
        {"more fields on the last phase line", beforeTenth + "00/00:01:00,0,12, extra\r\nnext\n"},
        {"quoted texts holding commas", beforeTenth + "\"01/00,00\",\"1,0\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionProfileData d;
        ASSERT_TRUE(Parse(c.bytes, d).ok);
        // Compose gets nothing but d, so whatever follows the phases must travel in it. The
        // comparison is byte for byte: no line end may be added after the "x", and the quotes must
        // return around texts with commas.
        EXPECT_EQ(Compose(d), c.bytes);
    }
}

TEST(SessionProfileFile, DamagedFilesAreRefusedAfterWhatCouldBeRead)
{
    // The final LF gives a 14th, empty element, so joining the list again restores the whole file.
    const QList<QByteArray> lines = kNewProfile.split('\n');
    // The first 12 lines are three header lines and nine phases, one phase too few.
    const auto firstLines = [&](int n) { return lines.mid(0, n).join('\n') + '\n'; };
    const auto replaced = [&](int line, const QByteArray& text) {
        QList<QByteArray> l = lines;
        l[line] = text + '\r';
        return l.join('\n');
    };
    // The stage is the last part read completely: a bad flags line leaves it at Name, and nine
    // good phases still leave it at StartTime, with the nine counted in phasesRead.
    struct Case {
        const char* what;
        QByteArray bytes;
        Stage stage;
        int phases;
    } cases[] = {
        {"twelve lines", firstLines(12), Stage::StartTime, 9},
        {"empty", QByteArray(), Stage::Nothing, 0},
        {"no phases", replaced(1, " 0  0  0 "), Stage::Name, 0},
        {"eleven phases", replaced(1, " 11  0  0 "), Stage::Name, 0},
        {"a flag of 3", replaced(1, " 1  3  0 "), Stage::Name, 0},
        {"not a number", replaced(1, " one  0  0 "), Stage::Name, 0},
        {"no such day", replaced(2, " 0 0 0 30 2 2024 "), Stage::Flags, 0},
        {"a long name", replaced(0, "Twenty-one characters"), Stage::Nothing, 0},
    };
    for (const Case& c : cases) {
        SessionProfileData d;
        d.name = QStringLiteral("kept");
        const ReadResult r = Parse(c.bytes, d);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.stage, c.stage) << c.what;
        EXPECT_EQ(r.phasesRead, c.phases) << c.what;
        // A refused count of 0 or 11 must not reach the data, so phaseCount stays usable as a
        // number of rows even after a failed read.
        EXPECT_LE(d.phaseCount, 10) << c.what;
        EXPECT_GE(d.phaseCount, 1) << c.what;
    }
    // A missing file.
    SessionProfileData d;
    EXPECT_FALSE(Read(QStringLiteral("/nonexistent/folder/x.tvp"), d).ok);
}

TEST(SessionProfileFile, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    SessionProfileData d;
    QString error;
    EXPECT_FALSE(Write(QDir(dir.path()).filePath(QStringLiteral("missing/p.tvp")), d, &error));
    EXPECT_FALSE(error.isEmpty());

    // A folder in the path that is a file.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("p.tvp"));
    // The error argument may be left out. This file, written before a name is set, is the old
    // content that the full disk must not harm.
    ASSERT_TRUE(Write(path, d));
    error.clear();
    EXPECT_FALSE(Write(QDir(dir.path()).filePath(QStringLiteral("p.tvp/q.tvp")), d, &error));
    EXPECT_FALSE(error.isEmpty());

    // A full disk while the old file is replaced: it stays as it was, and nothing else is left.
    d.name = QStringLiteral("Changed");
    error.clear();
    // Starts as true, so the check below passes only if Write ran and reported the failure.
    bool written = true;
    {
        // The limit ends with this block, before the old file is read back.
        testsupport::FileSizeLimit full(0);
        ASSERT_TRUE(full.active());
        written = Write(path, d, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.isEmpty());
    SessionProfileData back;
    ASSERT_TRUE(Read(path, back).ok);
    EXPECT_EQ(back.name, QString());
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p.tvp")});

    // Saved as a link to a device (one of the test's own): refused, the device left as it is.
    if (::geteuid() == 0) {
        // Making a device node takes root rights, so this part runs only for effective user 0.
        const QString device = QDir(dir.path()).filePath(QStringLiteral("device"));
        const QString link = QDir(dir.path()).filePath(QStringLiteral("x.tvp"));
        ASSERT_TRUE(testsupport::MakeZeroDevice(device));
        ASSERT_TRUE(QFile::link(device, link));
        error.clear();
        EXPECT_FALSE(Write(link, d, &error));
        EXPECT_EQ(error, QStringLiteral("\"%1\" leads to a device (%2), not to a regular file: nothing was written to it.")
                             .arg(link, device));
        // Replacing the target by renaming a new file over it would turn the device or the link
        // into a regular file; both must still be what they were.
        EXPECT_TRUE(testsupport::IsCharacterDevice(device));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

}  // namespace

TEST(SessionProfileFile, OnlyARegularFileOfAProfilesSizeIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.tvp"));
    const QString zero = dir.filePath(QStringLiteral("zero.tvp"));
    // Opening a pipe for reading can wait forever for a writer, and /dev/zero never reaches an
    // end, so neither may be read like a plain file.
    ASSERT_TRUE(testsupport::MakeFifo(fifo));
    ASSERT_TRUE(testsupport::LinkToDevZero(zero));
    // A good profile followed by blanks: read up to the size a profile can have, one byte more is
    // refused.
    const auto padded = [&dir](const char* name, qint64 size) {
        const QString path = dir.filePath(QLatin1String(name));
        // The file is closed when f goes out of scope, which puts the buffered bytes on disk
        // before the path is read. The size must not be below that of kNewProfile, or the padding
        // length would be negative.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kNewProfile + QByteArray(size - kNewProfile.size(), ' '));
        return path;
    };
    const QString largest = padded("largest.tvp", 64 * 1024);
    const QString tooLarge = padded("tooLarge.tvp", 64 * 1024 + 1);

    struct Case {
        const char* name;
        QString path;
        bool read;
    } cases[] = {{"pipe without a writer", fifo, false},
                 {"/dev/zero", zero, false},
                 {"a folder", dir.path(), false},
                 {"64 KiB", largest, true},
                 {"64 KiB and a byte", tooLarge, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before Read, so a read that blocks or never ends is caught after 30 seconds
        // instead of holding up the test run.
        testsupport::TimeBound bound(std::chrono::seconds(30), std::string("Reading ") + c.name);
        SessionProfileData data;
        const ReadResult r = Read(c.path, data);
        EXPECT_EQ(r.ok, c.read);
        // The file that is one byte too long begins with a good profile, yet the stage is Nothing:
        // the size is refused before even the name is taken.
        EXPECT_EQ(r.stage, c.read ? Stage::Phases : Stage::Nothing);
    }
}
