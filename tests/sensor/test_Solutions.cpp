// The solutions table read from "solutions.inf".

#include "TestPaths.h"
#include "ShellEnv.h"

#include "shell/ShellGlobals.h"
#include "sensor/Solutions.h"

#include "TimeBound.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <functional>

#include <gtest/gtest.h>

using shelltest::ShellEnv;

// Most of these tests put a solutions.inf into the program folder of a ShellEnv, let
// Main::ReadSolutions read it and compare the global table gcSolutions that it fills. The table
// outlives a test, so each test that looks at it reads first. Lookups go by kind and then by a
// number counted from 1. The check of the shipped file calls Solutions::ReadFile instead, which
// returns a table of its own. Prompts are collected in env.prompts, which tells a quiet empty
// table from one the user hears about.
TEST(Solutions, GroupsByKindIgnoringCase)
{
    ShellEnv env;
    env.writeProgramFile(QStringLiteral("solutions.inf"),
                         "Kind,Name\r\nPH,Buffer 4,4.0\r\nph,Buffer 7\r\nKCL\r\n\r\nPh,Buffer 10\r\nkcl\r\n");
    Main w;
    w.ReadSolutions();
    // A kind is listed once, in order of first appearance and in the spelling of its first line:
    // "ph" and "Ph" join "PH". The empty line before "Ph,Buffer 10" is skipped and does not end
    // the table.
    EXPECT_EQ(gcSolutions.kinds(), (QStringList{"PH", "KCL"}));
    ASSERT_NE(gcSolutions.group(QStringLiteral("pH")), nullptr);
    // A group keeps whole lines as written, kind included; splitting off the name is left to
    // name().
    EXPECT_EQ(*gcSolutions.group(QStringLiteral("pH")), (QStringList{"PH,Buffer 4,4.0", "ph,Buffer 7", "Ph,Buffer 10"}));
    EXPECT_EQ(gcSolutions.count(QStringLiteral("PH")), 3);
    // Entry 2 is the line "ph,Buffer 7", so its second field comes back. Number 0 stands for
    // "Custom" and a number past the three entries gives an empty string.
    EXPECT_EQ(gcSolutions.name(QStringLiteral("PH"), 2), QStringLiteral("Buffer 7"));
    EXPECT_EQ(gcSolutions.name(QStringLiteral("PH"), 0), QStringLiteral("Custom"));
    EXPECT_EQ(gcSolutions.name(QStringLiteral("PH"), 9), QString());
    EXPECT_EQ(*gcSolutions.group(QStringLiteral("kcl")), (QStringList{"KCL", "kcl"}));
    // A kind without lines gives a null pointer, not an empty list, so callers check before they
    // dereference.
    EXPECT_EQ(gcSolutions.group(QStringLiteral("ORP")), nullptr);

    // Reading twice gives the same table.
    const SolutionTable first = gcSolutions;
    // The second read has to replace the table: if it appended, PH would hold six lines instead of
    // three.
    w.ReadSolutions();
    EXPECT_EQ(gcSolutions, first);
}

TEST(Solutions, HeaderOnlyOrMissingGivesAnEmptyTable)
{
    ShellEnv env;
    Main w;
    // No solutions.inf has been written yet, so this read covers the missing file.
    w.ReadSolutions();
    EXPECT_TRUE(gcSolutions.isEmpty());
    env.writeProgramFile(QStringLiteral("solutions.inf"), "Kind,Name\r\n");
    w.ReadSolutions();
    EXPECT_TRUE(gcSolutions.isEmpty());
    // Covers both reads above: neither a missing file nor a bare header line is worth a prompt.
    EXPECT_TRUE(env.prompts.shown.empty());
}

// The "PH" group holds the electrodes' fill solutions (electrolytes), not calibration buffers.
TEST(Solutions, TheShippedTableOffersElectrodeFillSolutions)
{
    const SolutionTable table = Solutions::ReadFile(testpaths::DataDir() + QStringLiteral("/solutions.inf"));
    EXPECT_EQ(table.kinds(), QStringList{"PH"});
    EXPECT_GE(table.count(QStringLiteral("PH")), 3);
    EXPECT_EQ(table.name(QStringLiteral("PH"), 1), QStringLiteral("3 M KCl"));
    // Starts at 1 because 0 would give "Custom" and not a line of the file.
    for (int n = 1; n <= table.count(QStringLiteral("PH")); ++n) {
        const QString name = table.name(QStringLiteral("PH"), n);
        EXPECT_FALSE(name.trimmed().isEmpty()) << n;
        EXPECT_FALSE(name.contains(QStringLiteral("Buffer"), Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_GE(table.line(QStringLiteral("PH"), n).count(QLatin1Char(',')), 1) << n;
    }
}

TEST(Solutions, APipeADeviceOrAFileLargerThanATableGivesAnEmptyTableAtOnceAndIsTold)
{
    ShellEnv env;
    const QString path = QDir(env.places->programDir()).filePath(QStringLiteral("solutions.inf"));
    const QByteArray table("Kind,Name\r\nPH,Buffer 4\r\n");
    // The table followed by empty lines, up to 1 MiB and one byte more.
    const auto padded = [&table](qint64 size) { return table + QByteArray(size - table.size(), '\n'); };
    // Both sizes go through QLocale, so the expected text has the digit grouping of the machine's
    // locale: 1048577 bytes found against 1048576 allowed.
    const QString tooLarge = QStringLiteral("could not be read: it holds %1 bytes, more than the %2 bytes a table may hold.")
                                 .arg(QLocale().toString(1024 * 1024 + 1), QLocale().toString(1024 * 1024));
    struct Case {
        const char* name;
        std::function<bool()> make;
        bool read;
        QString told;  // after "The file <path> ", empty: nothing is told
    } cases[] = {
        {"pipe without a writer", [&] { return testsupport::MakeFifo(path); }, false,
         QStringLiteral("could not be opened: it is a pipe, not a regular file.")},
        {"/dev/zero", [&] { return testsupport::LinkToDevZero(path); }, false,
         QStringLiteral("could not be opened: it is a device, not a regular file.")},
        {"1 MiB and a byte", [&] { env.writeProgramFile(QStringLiteral("solutions.inf"), padded(1024 * 1024 + 1)); return true; }, false,
         tooLarge},
        {"1 MiB", [&] { env.writeProgramFile(QStringLiteral("solutions.inf"), padded(1024 * 1024)); return true; }, true, {}},
    };
    Main w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves a pipe, a link or a file at the same path. It has to go before the next
        // is made, or a write could go through the old link to the device.
        QFile::remove(path);
        ASSERT_TRUE(c.make());
        env.prompts.shown.clear();
        // Opening a pipe without a writer can wait forever and /dev/zero never ends, so a reader
        // that does not look at the kind of file first would hang here.
        testsupport::TimeBound bound(std::chrono::seconds(30), std::string("Reading ") + c.name);
        w.ReadSolutions();
        // At exactly 1 MiB the file is still read, and its thousands of padding lines add no
        // entries: the count stays 1.
        EXPECT_EQ(gcSolutions.count(QStringLiteral("PH")), c.read ? 1 : 0);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(env.prompts.shown.empty());
        } else {
            EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("The file %1 %2\r\n\r\nQuorvex goes on without its "
                                                                      "table of solutions.")
                                                           .arg(path, c.told)});
        }
    }
}
