#include "link/Connections.h"

#include "FileSizeLimit.h"
#include "TestEnv.h"
#include "TimeBound.h"
#include "UnwritableFile.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every name in a folder, hidden ones too.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(Connections, NumberColumns)
{
    const std::pair<const char*, int> cases[] = {
        {"1200", 1200}, {"1200abc", 1200}, {"  32", 32}, {"abc", 0},     {"", 0},      {"70000", 0},
        {"32767", 32767}, {"32768", 0},     {"-5", -5},   {"-32768", -32768}, {"2.5", 2}, {"3.5", 4},
        {"008", 8},     {"1e3", 1000},     {"12e", 12},  {".5x", 0},     {"x12", 0},   {"-", 0},
        {"1.5e1s", 15},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(Connections::LeadingNumber16(QString::fromLatin1(text)), value) << '"' << text << '"';
}

TEST(Connections, ParseLines)
{
    const ConnectionTable table = Connections::ParseConnections(
        "Site A\t555-1234\t32\t1200\r\n"
        "three\tfields\tonly\r\n"
        "\r\n"
        " Site B \tW,,9\t5\t3000abc\t3\tATX3\textra\tmore\r\n"
        "big\t1\t70000\tletters\t-2\r\n"
        "last line without end\t(555) 01\t1\t2");
    ASSERT_EQ(table.Count(), 4);
    EXPECT_FALSE(table.Has(0));
    EXPECT_FALSE(table.Has(5));
    EXPECT_EQ(table[1], (ConnectionEntry{"Site A", "555-1234", 1200, 0, 32, QString()}));
    EXPECT_EQ(table[2], (ConnectionEntry{" Site B ", "W,,9", 3000, 3, 5, "ATX3"}));
    EXPECT_EQ(table[3], (ConnectionEntry{"big", "1", 0, -2, 0, QString()}));
    EXPECT_EQ(table[4], (ConnectionEntry{"last line without end", "(555) 01", 2, 0, 1, QString()}));

    EXPECT_TRUE(Connections::ParseConnections("").IsEmpty());
    EXPECT_TRUE(Connections::ParseConnections("a\tb\tc\r\n\r\nonly one\r\n").IsEmpty());
    // A line end of a carriage return or a line feed alone ends the line too.
    const ConnectionTable bare = Connections::ParseConnections("A\t1\t32\t1200\rB\t2\t16\t900\t3\nC\t3\t8\t500");
    ASSERT_EQ(bare.Count(), 3);
    EXPECT_EQ(bare[1], (ConnectionEntry{"A", "1", 1200, 0, 32, QString()}));
    EXPECT_EQ(bare[2], (ConnectionEntry{"B", "2", 900, 3, 16, QString()}));
    EXPECT_EQ(bare[3], (ConnectionEntry{"C", "3", 500, 0, 8, QString()}));
    // The table is 8-bit text: every byte is one character, the way the editor writes it back.
    EXPECT_EQ(Connections::ParseConnections("Z\xfcrich\t1\t2\t3\r\n")[1].Name, QStringLiteral(u"Zürich"));
    EXPECT_EQ(Connections::ParseConnections("Z\xc3\xbcrich\t1\t2\t3\r\n")[1].Name, QStringLiteral(u"ZÃ¼rich"));
    EXPECT_EQ(Connections::FileEncoding(QStringLiteral(u"ZÃ¼rich")), QByteArray("Z\xc3\xbcrich"));
    EXPECT_TRUE(Connections::FitsFileEncoding(QStringLiteral(u"Zürich ÿ")));
    EXPECT_FALSE(Connections::FitsFileEncoding(QStringLiteral(u"Zürich €")));
}

TEST(Connections, ReadFromTheProgramFolder)
{
    testsupport::SimEnv env;
    const QString file = QDir(env.places->programDir()).filePath(QStringLiteral("connections.inf"));
    EXPECT_EQ(Connections::ReadPath(), file);
    EXPECT_FALSE(Connections::Exists());
    gtConnections.Append(ConnectionEntry{"stale", "", 0, 0, 0, ""});
    Connections::ReadConnections();  // a missing file is an empty table
    EXPECT_TRUE(gtConnections.IsEmpty());

    writeFile(file, "One\t1\t32\t1200\r\nTwo\t2\t16\t900\t2\r\n");
    EXPECT_TRUE(Connections::Exists());
    Connections::ReadConnections();
    Connections::ReadConnections();  // reading twice gives the same table
    ASSERT_EQ(gtConnections.Count(), 2);
    EXPECT_EQ(gtConnections[2].Name, QStringLiteral("Two"));
    EXPECT_EQ(gtConnections[2].Retries, 2);

    writeFile(file, "Two\t2\t16\t900\t2\r\n");
    Connections::ReadConnections();
    ASSERT_EQ(gtConnections.Count(), 1);
    EXPECT_EQ(gtConnections[1].Name, QStringLiteral("Two"));
}

// The table file in each state a user may leave it in: what a read makes of it, and what a write
// does to it and to the backup beside it.
TEST(Connections, AFileThatCannotBeReadIsReportedAndNeverReplaced)
{
    testsupport::SimEnv env;
    const QString file = QDir(env.places->programDir()).filePath(QStringLiteral("connections.inf"));
    const QString backup = QDir(env.places->programDir()).filePath(QStringLiteral("connections.bak"));
    QDir().mkpath(env.places->programDir());
    const QByteArray good = "Kept\t1\t8\t1200\t5\t\r\n";
    QByteArray huge;
    for (int i = 0; huge.size() <= Connections::MaxTableBytes; ++i)
        huge += "Site\t" + QByteArray::number(i) + "\t32\t1200\r\n";
    const QString hugeSize = QLocale().toString(huge.size());
    const QString limit = QLocale().toString(Connections::MaxTableBytes);
    using State = Connections::ReadResult::State;
    struct Case {
        const char* what;
        std::function<bool()> make;
        State state;
        QString reason;  // the start of the reason given
    };
    const Case cases[] = {
        {"missing", [] { return true; }, State::Missing, QString()},
        {"empty", [&] { writeFile(file, QByteArray()); return true; }, State::Read, QString()},
        {"only short lines", [&] { writeFile(file, "a\tb\tc\r\n\r\n"); return true; }, State::Read, QString()},
        {"over the limit", [&] { writeFile(file, huge); return true; }, State::Unreadable,
         QStringLiteral("It holds %1 bytes, more than the %2 bytes a connection table may hold.").arg(hugeSize, limit)},
        {"a folder", [&] { return QDir().mkpath(file); }, State::Unreadable, QStringLiteral("It is a folder, not a file.")},
        {"a pipe without a writer", [&] { return testsupport::MakeFifo(file); }, State::Unreadable,
         QStringLiteral("It is a pipe, not a file.")},
        {"/dev/zero", [&] { return testsupport::LinkToDevZero(file); }, State::Unreadable,
         QStringLiteral("It is a device, not a file.")},
        // A file whose every read fails, for the superuser too (permissions do not stop it).
        {"a read error", [&] { return QFile::link(QStringLiteral("/proc/self/mem"), file); }, State::Unreadable,
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        QDir(file).removeRecursively();
        writeFile(backup, "older\r\n");
        ASSERT_TRUE(c.make());
        gtConnections.Clear();
        gtConnections.Append(ConnectionEntry{"earlier", "", 0, 0, 0, ""});
        testsupport::TimeBound bound(std::chrono::seconds(60), std::string("Reading ") + c.what);
        const Connections::ReadResult read = Connections::ReadConnections();
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.path, file);
        EXPECT_TRUE(env.prompts.shown.empty());  // the callers tell the user
        if (c.state != State::Unreadable) {
            EXPECT_TRUE(gtConnections.IsEmpty());
            EXPECT_EQ(read.reason, QString());
            // Written over: the backup is the file that was there (none: the older one stays).
            const QByteArray previous = c.state == State::Missing ? QByteArray("older\r\n") : readFile(file);
            QString reason;
            EXPECT_TRUE(Connections::WriteConnectionsFile(good, &reason)) << reason.toStdString();
            EXPECT_EQ(readFile(file), good);
            EXPECT_EQ(readFile(backup), previous);
            continue;
        }
        // Unreadable: the table in memory stays as it was, and the reason is a sentence.
        ASSERT_EQ(gtConnections.Count(), 1);
        EXPECT_EQ(gtConnections[1].Name, QStringLiteral("earlier"));
        EXPECT_TRUE(read.reason.startsWith(c.reason)) << read.reason.toStdString();
        EXPECT_TRUE(read.reason.endsWith(QLatin1Char('.'))) << read.reason.toStdString();
        EXPECT_GT(read.reason.size(), 2);
        EXPECT_EQ(Connections::UnreadableText(read),
                  QStringLiteral("The dial-out connection table \"%1\" could not be read. %2").arg(file, read.reason));
        // Nothing replaces it, nor the backup beside it.
        const QFileInfo before(file);
        QString reason;
        EXPECT_FALSE(Connections::WriteConnectionsFile(good, &reason));
        EXPECT_EQ(reason, QStringLiteral("The table \"%1\" could not be read. %2").arg(file, read.reason));
        EXPECT_EQ(readFile(backup), QByteArray("older\r\n"));
        EXPECT_EQ(QFileInfo(file).isDir(), before.isDir());
        EXPECT_EQ(QFileInfo(file).isSymLink(), before.isSymLink());
        if (c.state == State::Unreadable && QByteArray(c.what) == "over the limit")
            EXPECT_EQ(readFile(file), huge);
    }
    QFile::remove(file);

    // Nothing is written that the reader would refuse: a table one byte over the limit is
    // refused before anything is touched; one at the limit is written and read back.
    writeFile(file, good);
    writeFile(backup, "older\r\n");
    QByteArray atLimit = huge.left(Connections::MaxTableBytes);
    atLimit.truncate(atLimit.lastIndexOf("\r\n") + 2);
    atLimit += QByteArray(Connections::MaxTableBytes - atLimit.size() - 2, 'x') + "\r\n";
    ASSERT_EQ(atLimit.size(), Connections::MaxTableBytes);
    QString reason;
    EXPECT_FALSE(Connections::WriteConnectionsFile(atLimit + "x", &reason));
    EXPECT_EQ(reason, QStringLiteral("The table would take %1 bytes, more than the %2 bytes a connection table may hold, "
                                     "and could not be read back.")
                          .arg(QLocale().toString(Connections::MaxTableBytes + 1), limit));
    EXPECT_EQ(Connections::ContentRefusal(atLimit + "x"), reason);
    EXPECT_EQ(readFile(file), good);
    EXPECT_EQ(readFile(backup), QByteArray("older\r\n"));
    ASSERT_TRUE(Connections::WriteConnectionsFile(atLimit, &reason)) << reason.toStdString();
    EXPECT_EQ(Connections::ContentRefusal(atLimit), QString());
    EXPECT_EQ(Connections::ReadConnections().state, State::Read);
    EXPECT_EQ(readFile(backup), good);
}

TEST(Connections, AByteOrderMarkIsNoPartOfTheFirstNameAndComesBackOnWriting)
{
    // Tables another editor saved: UTF-8 behind the byte-order mark, 8-bit names behind it (no
    // UTF-8), a second mark that belongs to the first name, the mark alone; and a table without it.
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList names;
        Connections::FileCoding coding;
    };
    const Case cases[] = {
        {"UTF-8 behind the mark", "\xEF\xBB\xBFSite A\t1\t8\t1200\r\nZ\xC3\xBCrich \xE2\x82\xAC\t2\t8\t1200\r\n",
         {QStringLiteral("Site A"), QStringLiteral(u"Zürich €")}, {true, true}},
        {"8-bit text behind the mark", "\xEF\xBB\xBFSite A\t1\t8\t1200\r\nZ\xFCrich\t2\t8\t1200",
         {QStringLiteral("Site A"), QStringLiteral(u"Zürich")}, {true, false}},
        {"the mark twice", "\xEF\xBB\xBF\xEF\xBB\xBFSite A\t1\t8\t1200\r\n", {QStringLiteral(u"\uFEFFSite A")},
         {true, true}},
        {"the mark alone", "\xEF\xBB\xBF", {}, {true, true}},
        {"no mark", "Site A\t1\t8\t1200\r\nZ\xFCrich\t2\t8\t1200\r\n", {QStringLiteral("Site A"), QStringLiteral(u"Zürich")},
         {false, false}},
    };
    testsupport::SimEnv env;
    const QString file = QDir(env.places->programDir()).filePath(QStringLiteral("connections.inf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, c.bytes);
        ASSERT_EQ(Connections::ReadConnections().state, Connections::ReadResult::State::Read);
        QStringList names;
        for (const ConnectionEntry& entry : gtConnections.Entries())
            names << entry.Name;
        EXPECT_EQ(names, c.names);
        // The lines and their ends, encoded as the file is, give the file back.
        const Connections::FileCoding coding = Connections::CodingOf(c.bytes);
        EXPECT_EQ(coding, c.coding);
        QString text;
        for (const Connections::FileLine& line : Connections::SplitLines(c.bytes))
            text += line.text + line.end;
        EXPECT_EQ(Connections::FileEncoding(text, coding), c.bytes);
        EXPECT_EQ(Connections::FitsFileEncoding(QStringLiteral(u"Łódź"), coding), coding.utf8);
    }
}

// A save that cannot be completed changes neither the table nor its backup, and leaves nothing
// beside them; the reason is told in whole sentences.
TEST(Connections, AFailedWriteLeavesTheTableAndItsBackupAsTheyWere)
{
    testsupport::SimEnv env;
    const QString folder = env.places->programDir();
    const QString file = QDir(folder).filePath(QStringLiteral("connections.inf"));
    const QString backup = QDir(folder).filePath(QStringLiteral("connections.bak"));
    const QByteArray table = "Now\t1\t8\t1200\t5\t\r\n";
    const QByteArray older = "Before\t1\t8\t1200\t5\t\r\n";
    // Larger than the room the full disk leaves, which the table in place (the backup to be)
    // still fits into.
    const QByteArray next = "Next\t" + QByteArray(300, '5') + "\t8\t1200\t5\t\r\n";
    enum class Fault { UnwritableTable, FullDisk, UnwritableBackup };
    struct Case {
        const char* what;
        Fault fault;
        bool hasBackup;
        QString reason;  // the start of the reason; it ends in a full stop
    };
    const QString tableNotWritten = QStringLiteral("\"%1\" could not be written: ").arg(file);
    const Case cases[] = {
        {"unwritable table, older backup", Fault::UnwritableTable, true,
         tableNotWritten + QStringLiteral("Existing file %1 is not writable.").arg(file)},
        {"unwritable table, no backup", Fault::UnwritableTable, false,
         tableNotWritten + QStringLiteral("Existing file %1 is not writable.").arg(file)},
        {"full disk, older backup", Fault::FullDisk, true,
         tableNotWritten + testsupport::FileSizeLimit::reason() + QLatin1Char('.')},
        {"full disk, no backup", Fault::FullDisk, false,
         tableNotWritten + testsupport::FileSizeLimit::reason() + QLatin1Char('.')},
        {"unwritable backup", Fault::UnwritableBackup, true, QStringLiteral("The backup \"%1\" could not be ").arg(backup)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        writeFile(file, table);
        if (c.hasBackup)
            writeFile(backup, older);
        const QStringList before = namesIn(folder);
        bool written = true;
        QString reason;
        switch (c.fault) {
        case Fault::UnwritableTable:
        case Fault::UnwritableBackup: {
            testsupport::UnwritableFile unwritable(c.fault == Fault::UnwritableTable ? file : backup);
            ASSERT_TRUE(unwritable.active());
            written = Connections::WriteConnectionsFile(next, &reason);
            break;
        }
        case Fault::FullDisk: {
            testsupport::FileSizeLimit full(table.size() + older.size() + 16);
            ASSERT_TRUE(full.active());
            written = Connections::WriteConnectionsFile(next, &reason);
            break;
        }
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
        EXPECT_TRUE(reason.endsWith(QLatin1Char('.'))) << reason.toStdString();
        EXPECT_FALSE(reason.contains(QStringLiteral("writable The"))) << reason.toStdString();
        EXPECT_EQ(readFile(file), table);
        EXPECT_EQ(readFile(backup), c.hasBackup ? older : QByteArray());
        EXPECT_EQ(namesIn(folder), before);
    }
    // Nothing in the way: the table is written and the one it replaced is the backup.
    QString reason;
    ASSERT_TRUE(Connections::WriteConnectionsFile(next, &reason)) << reason.toStdString();
    EXPECT_EQ(readFile(file), next);
    EXPECT_EQ(readFile(backup), table);
    EXPECT_EQ(namesIn(folder), (QStringList{QStringLiteral("connections.bak"), QStringLiteral("connections.inf")}));
}

TEST(Connections, EveryLineIsKeptAndItsDialStringCheckedOnlyForDialling)
{
    // A dial string is taken as it stands, whatever it holds, so the editor writes every line back.
    // Only dialling asks whether the modem's dial command can carry it; a refusal names the
    // connection and the first character the modem could read as a command.
    struct Case {
        const char* dial;
        const char* refused;  // how the refusal names the character; nullptr: it can be dialled
    };
    const Case cases[] = {
        {"9,5551234", nullptr},
        {"+441234", nullptr},
        {"123A", nullptr},
        {"*70,W 555#1234!", nullptr},
        {"t555p1@bBcCdD", nullptr},
        {"(555) 123-4567", nullptr},
        {"", nullptr},
        {"555;ATS0=1", "holds \";\","},
        {"555 ATZ", "holds \"Z\","},
        {"555.1234", "holds \".\","},
        {"555\x1b", "holds the control character of code 27 (hex 1B),"},
        {"555\x7f", "holds the control character of code 127 (hex 7F),"},
        {"555\xa0" "1", "holds the character of code 160 (hex A0),"},
        {"555\xfc", "holds \"\xc3\xbc\","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dial);
        const ConnectionTable table = Connections::ParseConnections(QByteArray("Site\t") + c.dial +
                                                                    "\t8\t1200\t5\t\r\nNext\t1\t8\t1200\r\n");
        ASSERT_EQ(table.Count(), 2);
        EXPECT_EQ(table[1].Dial, QString::fromLatin1(c.dial));
        const QString refusal = Connections::DialRefusal(table[1]);
        if (!c.refused) {
            EXPECT_EQ(refusal, QString());
            continue;
        }
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("The dial-out connection \"Site\" was not dialled: its dial string ")))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refused))) << refusal.toStdString();
    }
    EXPECT_EQ(Connections::DialRefusal({QStringLiteral("Hand made"), QStringLiteral("555;ATH"), 0, 0, 0, QString()}),
              QStringLiteral("The dial-out connection \"Hand made\" was not dialled: its dial string holds \";\", "
                             "which the modem could take as a command. A dial string may hold only digits, blanks, "
                             "* # + A B C D, the dialling characters , W P T ! @ and - ( ). Correct it in "
                             "Options > Connections."));
    // The initialisation string goes to the modem as a command of its own: it may hold what can
    // be typed, but no control character (C0, delete or C1).
    EXPECT_EQ(Connections::DialRefusal({QStringLiteral("Hand made"), QStringLiteral("5551234"), 0, 0, 0,
                                        QString::fromLatin1(QByteArray("ATZ\x1b\x00\x03;ATH", 9))}),
              QStringLiteral("The dial-out connection \"Hand made\" was not dialled: its modem initialisation "
                             "string holds the control character of code 27 (hex 1B), which can be neither typed "
                             "nor seen in the connection editor. Correct it in Options > Connections."));
    EXPECT_EQ(Connections::DialRefusal({QStringLiteral("Init"), QStringLiteral("5551234"), 0, 0, 0,
                                        QStringLiteral("AT&F&C1 S7=60;+++ \u00e9")}),
              QString());
    // Both refused: both are named.
    const QString both = Connections::DialRefusal(
        {QStringLiteral("Both"), QStringLiteral("555;H"), 0, 0, 0, QString::fromLatin1("AT\x85")});
    EXPECT_TRUE(both.contains(QStringLiteral("its dial string holds \";\"")));
    EXPECT_TRUE(both.contains(QStringLiteral("its modem initialisation string holds the control character of code 133 (hex 85)")));

    // Read from the file: every line of four fields or more, control characters and all, and no
    // message.
    testsupport::SimEnv env;
    writeFile(QDir(env.places->programDir()).filePath(QStringLiteral("connections.inf")),
              "Plus\t+441234\t5\t100\r\nDTMF\t123A\t5\t100\r\nHand made\t555;ATS0=1\t8\t1200\t5\t\r\n"
              "Escape\t555\x1b\t8\t1200\r\nInit\t3\t8\t1200\t5\tATZ\x1b\r\n");
    Connections::ReadConnections();
    ASSERT_EQ(gtConnections.Count(), 5);
    EXPECT_EQ(gtConnections[1], (ConnectionEntry{"Plus", "+441234", 100, 0, 5, QString()}));
    EXPECT_EQ(gtConnections[2].Dial, QStringLiteral("123A"));
    EXPECT_EQ(gtConnections[3].Dial, QStringLiteral("555;ATS0=1"));
    EXPECT_EQ(gtConnections[4].Dial, QStringLiteral("555\x1b"));
    EXPECT_EQ(gtConnections[5].ModemInit, QStringLiteral("ATZ\x1b"));
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST(Connections, WriteKeepsABackupAndFallsBackToTheUserFolder)
{
    testsupport::SimEnv env;
    const QString programDir = env.places->programDir();
    const QString program = QDir(programDir).filePath(QStringLiteral("connections.inf"));
    writeFile(program, "Old\t1\t32\t1200\r\n");
    writeFile(QDir(programDir).filePath(QStringLiteral("connections.bak")), "older\r\n");

    ASSERT_TRUE(Connections::WriteConnectionsFile("New\t2\t16\t900\r\n"));
    EXPECT_EQ(readFile(program), QByteArray("New\t2\t16\t900\r\n"));
    EXPECT_EQ(readFile(QDir(programDir).filePath(QStringLiteral("connections.bak"))), QByteArray("Old\t1\t32\t1200\r\n"));

    // A program folder that cannot be written: the table goes to the user's folder, is read from
    // there, and the table it replaces is kept as the backup there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into any folder (the next test covers it)";
    QFile::setPermissions(programDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString user = QDir(env.places->userDataDir()).filePath(QStringLiteral("connections.inf"));
    EXPECT_EQ(Connections::WritePath(), user);
    EXPECT_EQ(Connections::ReadPath(), program);  // nothing in the user's folder yet
    ASSERT_TRUE(Connections::WriteConnectionsFile("Mine\t3\t8\t500\r\n"));
    EXPECT_EQ(Connections::ReadPath(), user);
    EXPECT_EQ(readFile(QDir(env.places->userDataDir()).filePath(QStringLiteral("connections.bak"))),
              QByteArray("New\t2\t16\t900\r\n"));
    Connections::ReadConnections();
    ASSERT_EQ(gtConnections.Count(), 1);
    EXPECT_EQ(gtConnections[1].Name, QStringLiteral("Mine"));
    EXPECT_EQ(readFile(program), QByteArray("New\t2\t16\t900\r\n"));
    QFile::setPermissions(programDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Connections, AProgramFolderOnAReadOnlyFileSystemSendsTheTableToTheUsersFolder)
{
    // A folder no one can write into, the superuser included.
    testsupport::SimEnv env;
    platform::FixedPlaces places(QStringLiteral("/proc"), env.places->documentsDir(), env.places->settingsFile(),
                                 env.places->userDataDir());
    platform::setPlaces(&places);
    const QString user = QDir(env.places->userDataDir()).filePath(QStringLiteral("connections.inf"));
    EXPECT_EQ(Connections::ReadPath(), QStringLiteral("/proc/connections.inf"));
    EXPECT_FALSE(Connections::Exists());
    EXPECT_EQ(Connections::WritePath(), user);
    ASSERT_TRUE(Connections::WriteConnectionsFile("Mine\t3\t8\t500\r\n"));
    EXPECT_FALSE(QFile::exists(Connections::BackupPath()));  // nothing was replaced
    EXPECT_TRUE(Connections::Exists());
    EXPECT_EQ(Connections::ReadPath(), user);
    ASSERT_TRUE(Connections::WriteConnectionsFile("Again\t3\t8\t500\r\n"));
    EXPECT_EQ(readFile(Connections::BackupPath()), QByteArray("Mine\t3\t8\t500\r\n"));
    Connections::ReadConnections();
    ASSERT_EQ(gtConnections.Count(), 1);
    EXPECT_EQ(gtConnections[1].Name, QStringLiteral("Again"));
    platform::setPlaces(env.places.get());
}

}  // namespace
