/*
 * Checks the Utils helpers against fixed expectations, mostly with tables of input and expected
 * result that print the failing input. Tests that touch program state either swap the global unit
 * tables through the UnitTables fixture or build a testsupport::SimEnv and inspect its clock, log,
 * prompts and folder. In the error log tests LogErrorLine opens the file when needed and adds a
 * stamped line, and CloseErrorLog ends the group with 75 dashes. A failure to write is told by a
 * prompt, so those tests process events before they count prompts.
 */
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/PasswordHash.h"
#include "link/STS.h"
#include "link/UtilsHelpers.h"
#include "link/UtilsLog.h"
#include "link/UtilsPositions.h"
#include "sensor/UnitsTables.h"
#include "sensor/SensorUtils.h"

#include "FileSizeLimit.h"
#include "TestEnv.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace {

// A file that cannot be opened and an empty file both give an empty array, so a missing log shows
// up as a failed comparison of contents.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The closing line of a group in the error log: 75 dashes and CR LF, 77 bytes in all, without a
// time stamp.
const QByteArray kDashLine = QByteArray(75, '-') + "\r\n";

TEST(UtilsConversions, Table)
{
    // Backslash and slash both separate, even mixed in one path. A path that ends in a separator
    // has an empty name.
    struct {
        QString path, name;
    } names[] = {
        {"C:\\Data\\site 4\\well.tvd", "well.tvd"}, {"/home/tech/well.tvd", "well.tvd"},
        {"C:\\Data/mixed\\last", "last"},          {"C:\\Data\\", ""},
        {"plain.tvd", "plain.tvd"},                {"", ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(Utils::FileNameOf(c.path), c.name) << c.path.toStdString();

    // Two upper-case digits of the low byte: 0x1AB loses its 1 and gives AB.
    const std::pair<int, const char*> hex[] = {{0, "00"}, {10, "0A"}, {255, "FF"}, {0x1AB, "AB"}};
    for (const auto& [value, text] : hex)
        EXPECT_EQ(Utils::Hex2(value), QString::fromLatin1(text)) << value;

    // Ticks wrap at 2,000,000,000: 1999999999 is the last value kept, 2000000005 leaves 5, and
    // 4000000001 passes the limit twice and leaves 1.
    const std::pair<qint64, qint64> ticks[] = {{2000000005, 5}, {1999999999, 1999999999}, {0, 0}, {4000000001LL, 1}};
    for (const auto& [value, wrapped] : ticks)
        EXPECT_EQ(Utils::WrapTick(value), wrapped) << value;

    // The low 16 bits are read as two's complement: 32768 is the first negative value, and 70000 -
    // 65536 = 4464 stays positive.
    const std::pair<qint64, int> signed16[] = {{65535, -1}, {32768, -32768}, {32767, 32767}, {70000, 4464}, {0, 0}};
    for (const auto& [word, value] : signed16)
        EXPECT_EQ(Utils::ToSigned16(word), value) << word;

    // Even channels are A and odd ones B, and the number is channel / 2 + 1: channel 5 gives 2 + 1
    // = B3, channel 32 gives A17.
    const std::pair<int, const char*> labels[] = {{0, "A1"}, {1, "B1"}, {2, "A2"}, {3, "B2"}, {5, "B3"}, {32, "A17"}};
    for (const auto& [channel, label] : labels)
        EXPECT_EQ(Utils::ChannelLabel(channel), QString::fromLatin1(label)) << channel;
}

TEST(UtilsConversions, ReadFileWordsReportsAShortRead)
{
    // Seven bytes make three big-endian words, 1234, ABCD and 00FF, and leave the odd byte 7F that
    // completes no word.
    QByteArray bytes = QByteArray::fromHex("1234ABCD00FF7F");
    QBuffer file(&bytes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(0);
    // The filler -7 cannot come from a file word, since words are read as unsigned (0xABCD stays
    // positive), so it marks the elements that were not written.
    std::vector<qint32> words(2, -7);
    EXPECT_EQ(Utils::ReadFileWords(words, 2, file), 2);
    EXPECT_EQ(words, (std::vector<qint32>{0x1234, 0xABCD}));
    // Four words asked, one and a half left: one is read, the rest keep what they held.
    words.assign(3, -7);
    EXPECT_EQ(Utils::ReadFileWords(words, 4, file), 1);
    // The vector of three has grown to the four words asked for: the new last element is 0, while
    // the two old ones the file could not fill still hold -7.
    EXPECT_EQ(words, (std::vector<qint32>{0x00FF, -7, -7, 0}));
    // At most half a word is left by now, which counts as no word read.
    EXPECT_EQ(Utils::ReadFileWords(words, 1, file), 0);
}

// Puts small known tables in place of the global unit tables for one test and restores the real
// ones afterwards, so the tests that follow in the same process see no change.
class UnitTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedNames = gcolParamNames;
        savedSlope = gsngUnitsSlope;
        savedOffset = gsngUnitsOffset;
        savedDec = giUnitsDecPlaces;
        gcolParamNames = QStringList{"", "Pressure", "Temperature", "pH"};
        // Codes 4 to 18 get empty names here, and 12 and 13 are then filled. The tables hold codes
        // 0 to 18, so 19 is the first code outside them.
        gcolParamNames.resize(19);
        gcolParamNames[12] = "Pressure2";
        gcolParamNames[13] = "OneWireTemperature";
        // Slope 1 and offset 0 leave a value unchanged, so only codes 1 and 2, set below, convert
        // anything.
        gsngUnitsSlope = QVector<float>(19, 1.0f);
        gsngUnitsOffset = QVector<float>(19, 0.0f);
        giUnitsDecPlaces = QVector<qint16>(19, 3);
        // Temperature in degrees Fahrenheit with one decimal; pressure in feet of water.
        gsngUnitsSlope[2] = 1.8f;
        gsngUnitsOffset[2] = 32.0f;
        giUnitsDecPlaces[2] = 1;
        gsngUnitsSlope[1] = 2.0f;
        giUnitsDecPlaces[1] = 2;
    }
    // Runs even when an assertion ends the test body early, so the globals are restored in that
    // case too.
    void TearDown() override
    {
        gcolParamNames = savedNames;
        gsngUnitsSlope = savedSlope;
        gsngUnitsOffset = savedOffset;
        giUnitsDecPlaces = savedDec;
    }
    QStringList savedNames;
    QVector<float> savedSlope, savedOffset;
    QVector<qint16> savedDec;
};

TEST_F(UnitTables, ConvertUnitsRoundsHalvesAwayFromZero)
{
    EXPECT_DOUBLE_EQ(Utils::ConvertUnits(25.0, 2, false), 77.0);
    // 10.25 * 1.8 + 32 = 50.45. The slope is stored as a float slightly below 1.8, and used as it
    // is in double arithmetic it would give about 50.4499995. The expected 50.45 therefore demands
    // that the float's error does not reach the result, and the rounding to 50.5 in the next check
    // depends on that as well.
    EXPECT_DOUBLE_EQ(Utils::ConvertUnits(10.25, 2, false), 50.45);
    EXPECT_DOUBLE_EQ(Utils::ConvertUnits(10.25, 2, true), 50.5);    // 50.45 -> 50.5
    EXPECT_DOUBLE_EQ(Utils::ConvertUnits(-1.125, 1, true), -2.25);  // -2.25 stays
    // -1.0025 * 2 = -2.005, which as a double lies just short of the half. Rounding the plain
    // binary value to two decimals would give -2.00, so this case guards the step that treats it
    // as a true half.
    EXPECT_DOUBLE_EQ(Utils::ConvertUnits(-1.0025, 1, true), -2.01); // -2.005 -> -2.01
    // A code the tables do not hold: the value as it is.
    EXPECT_DOUBLE_EQ(Utils::ConvertUnits(3.14159, 40, true), 3.14159);
    EXPECT_DOUBLE_EQ(Utils::ConvertUnits(3.14159, -1, true), 3.14159);
}

TEST_F(UnitTables, ParamNames)
{
    // The name returned is not always the table's text: "Pressure2" at 12 and "OneWireTemperature"
    // at 13 come back as the plain quantity. Code 7 is inside the table but blank, while 19 and -1
    // lie outside; all three give an empty name.
    const std::pair<int, const char*> cases[] = {{1, "Pressure"}, {2, "Temperature"}, {3, "pH"}, {12, "Pressure"},
                                                 {13, "Temperature"}, {0, ""}, {7, ""}, {19, ""}, {-1, ""}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(Utils::ParamName(code), QString::fromLatin1(name)) << code;
}

TEST(UtilsModels, PredicatesByModel)
{
    // code, sensor, radio, host/remote, interface, firmware by Modbus below 1.0 / at 1.0,
    // flash KB below 1.0 / at 1.0 (below 2.0)
    struct Row {
        int code;
        bool sensor, radio, hostOrRemote;
        // 1 or 2 for the codes 1 to 12, and 0 for a code that is no known model.
        int interfaceClass;
        bool loadBelow1, load1;
        int flashBelow1, flash1;
    };
    // Codes 1 to 12 are the models. The rows for 0, 13 and 255 fix the answer for an unknown code:
    // every predicate false, interface class 0, no loading by Modbus, and 8 KB of flash below
    // version 2.0.
    const Row rows[] = {
        {1, true, false, false, 2, false, true, 8, 16},   {2, false, true, false, 2, false, false, 8, 8},
        {3, true, false, false, 1, false, true, 8, 16},   {4, true, false, false, 1, false, false, 8, 8},
        {5, true, false, false, 1, false, true, 8, 8},    {6, true, false, false, 1, false, false, 8, 8},
        {7, true, false, false, 1, false, true, 8, 8},    {8, false, true, true, 2, true, true, 16, 16},
        {9, false, true, true, 2, true, true, 16, 16},    {10, true, false, false, 1, false, true, 8, 16},
        {11, true, false, false, 1, true, true, 16, 16},  {12, true, false, false, 1, true, true, 16, 16},
        {0, false, false, false, 0, false, false, 8, 8},  {13, false, false, false, 0, false, false, 8, 8},
        {255, false, false, false, 0, false, false, 8, 8},
    };
    for (const Row& r : rows) {
        // Adds the model code to the message of any failure in this pass, as the checks below do
        // not print it themselves.
        SCOPED_TRACE(r.code);
        EXPECT_EQ(Utils::IsSensorModel(r.code), r.sensor);
        EXPECT_EQ(Utils::IsRadioModel(r.code), r.radio);
        EXPECT_EQ(Utils::IsRadioHostOrRemote(r.code), r.hostOrRemote);
        EXPECT_EQ(Utils::InterfaceClass(r.code), r.interfaceClass);
        // The version word has the major number in its high byte: 0x0009 is below 1.0, 0x0100 is
        // exactly 1.0 and 0x0201 is past 2.0.
        EXPECT_EQ(Utils::CanLoadFirmwareByModbus(r.code, 0x0009), r.loadBelow1);
        EXPECT_EQ(Utils::CanLoadFirmwareByModbus(r.code, 0x0100), r.load1);
        EXPECT_EQ(Utils::FlashSizeKB(r.code, 0x0009), r.flashBelow1);
        EXPECT_EQ(Utils::FlashSizeKB(r.code, 0x0105), r.flash1);
        // From version 2.0 on every image is 32 KB.
        EXPECT_EQ(Utils::FlashSizeKB(r.code, 0x0201), 32);
    }
}

TEST(UtilsModels, SwitchControllerNeedsSwitchOutputs)
{
    testsupport::SimEnv env;
    for (int code : {8, 9, 2, 1})
        EXPECT_FALSE(Utils::IsSwitchController(code)) << code;
    // The flag alone is not enough: with it set, the host or remote models 8 and 9 qualify, while
    // radio model 2 and sensor model 12 still do not.
    gRadioState.gbHasSwitches = true;
    EXPECT_TRUE(Utils::IsSwitchController(8));
    EXPECT_TRUE(Utils::IsSwitchController(9));
    EXPECT_FALSE(Utils::IsSwitchController(2));
    EXPECT_FALSE(Utils::IsSwitchController(12));
}

TEST(UtilsValidate, NumericTextAndItsMessage)
{
    testsupport::SimEnv env;
    // Blanks around a number, a sign and an exponent are accepted. "inf" is refused although
    // QString's own conversion to double takes it, so that conversion succeeding is not a
    // sufficient test.
    const std::pair<const char*, bool> cases[] = {{"12", true},   {" -3.5 ", true}, {"1e3", true}, {"+7", true},
                                                  {"", false},    {"  ", false},    {"abc", false}, {"12abc", false},
                                                  {"1.2.3", false}, {"inf", false}};
    for (const auto& [text, numeric] : cases) {
        // Emptied for each case, so that the count below is that of this case's prompts alone.
        env.prompts.shown.clear();
        bool cancel = false;
        EXPECT_EQ(Utils::ValidateNumeric(QString::fromLatin1(text), cancel), numeric) << text;
        EXPECT_EQ(cancel, !numeric) << text;
        // Must stop the test on a mismatch, because the lines below index the first prompt.
        ASSERT_EQ(env.prompts.shown.size(), numeric ? 0u : 1u) << text;
        if (!numeric) {
            EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Must be a numeric value!"));
            EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        }
    }
    // A Cancel already set stays set.
    bool cancel = true;
    // The result follows the flag and not just the text: "5" is numeric, yet the call returns
    // false because cancel came in true. A caller that wants a verdict on the text must pass in
    // false.
    EXPECT_FALSE(Utils::ValidateNumeric(QStringLiteral("5"), cancel));
    EXPECT_TRUE(cancel);
}

TEST(UtilsPassword, HashIsSaltedAndVerifies)
{
    const QString a = Utils::PasswordHash(QStringLiteral("vrisk"), 1000);
    const QString b = Utils::PasswordHash(QStringLiteral("vrisk"), 1000);
    EXPECT_TRUE(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$"))) << a.toStdString();
    EXPECT_NE(a, b);  // a fresh salt each time
    // Both texts verify although they differ, because each stored text carries its own salt and
    // iteration count.
    EXPECT_TRUE(Utils::VerifyPassword(QStringLiteral("vrisk"), a));
    EXPECT_TRUE(Utils::VerifyPassword(QStringLiteral("vrisk"), b));
    EXPECT_FALSE(Utils::VerifyPassword(QStringLiteral("Vrisk"), a));
    EXPECT_FALSE(Utils::VerifyPassword(QStringLiteral("vrisk "), a));
    EXPECT_FALSE(Utils::VerifyPassword(QString(), a));
    // Long and non-ASCII passwords count every character.
    const QString longOne = QStringLiteral("a-much-longer-password-of-40-characters!");
    const QString stored = Utils::PasswordHash(longOne, 1000);
    EXPECT_TRUE(Utils::VerifyPassword(longOne, stored));
    // The text has 40 characters and left(39) drops only the last one, so a hash that cut long
    // input short would wrongly accept it.
    EXPECT_FALSE(Utils::VerifyPassword(longOne.left(39), stored));
    const QString accented = QStringLiteral(u"Brücke-\u00e9t\u00e9");
    EXPECT_TRUE(Utils::VerifyPassword(accented, Utils::PasswordHash(accented, 1000)));
    // The default strength is what a stored hash names.
    EXPECT_TRUE(Utils::PasswordHash(QStringLiteral("x")).startsWith(
        QStringLiteral("pbkdf2-sha256$%1$").arg(Utils::kPasswordIterations)));
}

TEST(UtilsPassword, KnownVectorAndMalformedStoredTexts)
{
    // PBKDF2-HMAC-SHA256("passwd", "salt", 1), the first 32 bytes of the RFC 7914 vector.
    const QString vector = QStringLiteral("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64()) +
                           QLatin1Char('$') +
                           QString::fromLatin1(QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc")
                                                   .toBase64());
    EXPECT_TRUE(Utils::VerifyPassword(QStringLiteral("passwd"), vector));
    EXPECT_FALSE(Utils::VerifyPassword(QStringLiteral("passwd2"), vector));

    const QString good = Utils::PasswordHash(QStringLiteral("secret"), 10);
    // Four parts, with the salt at index 2 and the digest at 3. Reusing them below keeps the rest
    // of a text valid, so that a refusal points to the part that was changed.
    const QStringList parts = good.split('$');
    // Covers an unknown scheme, counts that are zero, too large for 32 bits or not a number, a
    // salt that is not Base64, a digest of 3 bytes in place of 32, and a missing digest. Each must
    // give a plain false.
    const QString bad[] = {
        QString(),
        QStringLiteral("123456789"),  // a bare number is no stored hash
        QStringLiteral("md5$10$") + parts[2] + '$' + parts[3],
        QStringLiteral("pbkdf2-sha256$0$") + parts[2] + '$' + parts[3],
        QStringLiteral("pbkdf2-sha256$99999999999$") + parts[2] + '$' + parts[3],
        QStringLiteral("pbkdf2-sha256$ten$") + parts[2] + '$' + parts[3],
        QStringLiteral("pbkdf2-sha256$10$!!!$") + parts[3],
        QStringLiteral("pbkdf2-sha256$10$") + parts[2] + QStringLiteral("$AAAA"),
        QStringLiteral("pbkdf2-sha256$10$") + parts[2],
    };
    for (const QString& stored : bad)
        EXPECT_FALSE(Utils::VerifyPassword(QStringLiteral("secret"), stored)) << stored.toStdString();
    // The unaltered text verifies, so the refusals above are not due to the password.
    EXPECT_TRUE(Utils::VerifyPassword(QStringLiteral("secret"), good));
}

TEST(UtilsErrorLog, TwoFailedQueriesGiveTwoGroups)
{
    testsupport::SimEnv env;
    gLogging.gbLogErrors = true;
    const QString path = QDir(gPrefs.gsDefaultPath).filePath(QStringLiteral("Log-Quorvex errors.txt"));
    ASSERT_EQ(Utils::ErrorLogPath(), path);
    {
        // The block ends the QFile's life, which flushes and closes it before the logger opens the
        // same path. Its line must survive, as the log is appended to and not started anew.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("from an earlier run\r\n");
    }
    Utils::LogErrorLine(QStringLiteral("** Communications Failure **"));
    EXPECT_TRUE(Utils::ErrorLogOpen());
    // Moves the stamp from 09:26:53 to 09:26:54, the half second being cut off.
    env.clock.advanceMs(1500);
    Utils::LogErrorLine(QStringLiteral("Address 7 failed after 2 tries"));
    Utils::CloseErrorLog();
    EXPECT_FALSE(Utils::ErrorLogOpen());
    // The 1.5 s already elapsed count on top of the new start: 23:05:09 is stamped as 23:05:10.
    env.clock.setWallStart(QDateTime(QDate(2027, 12, 31), QTime(23, 5, 9)));
    Utils::LogErrorLine(QStringLiteral("** Modbus CRC Error **"));
    Utils::CloseErrorLog();

    EXPECT_EQ(readAll(path), QByteArray("from an earlier run\r\n"
                                        "03/14/26 09:26:53 ** Communications Failure **\r\n"
                                        "03/14/26 09:26:54 Address 7 failed after 2 tries\r\n") +
                                 kDashLine + "12/31/27 23:05:10 ** Modbus CRC Error **\r\n" + kDashLine);
    // The window's error entry saw the same lines, each group closed by the dashes.
    EXPECT_EQ(env.log.texts(Colors::LogRed),
              (QStringList{"** Communications Failure **", "Address 7 failed after 2 tries", QString(75, '-'),
                           "** Modbus CRC Error **", QString(75, '-')}));
    // In the window too the closing line has no time stamp. It is the third entry, after the two
    // lines of the first group.
    EXPECT_EQ(env.log.lines[2].text, QString(75, '-') + "\r\n");
    EXPECT_EQ(env.log.closes, 2);
}

TEST(UtilsErrorLog, TwoFailedQueriesOnTheLineGiveTwoGroups)
{
    testsupport::SimEnv env;
    gLogging.gbLogErrors = true;
    gComm.giRetries = 1;
    QByteArray reply;
    // Nobody answers at address 9.
    EXPECT_NE(Modbus::QueryR(9, 3, QByteArray::fromHex("00100002"), reply, 5, 100, gComm.giRetries, "Clock", false), stsOK);
    // The failed query has closed its own group by the time it returns; without that, the second
    // query's lines would join the first group.
    EXPECT_FALSE(Utils::ErrorLogOpen());
    EXPECT_NE(Modbus::QueryR(9, 3, QByteArray::fromHex("00200002"), reply, 5, 100, gComm.giRetries, "Name", false), stsOK);

    const QByteArray content = readAll(Utils::ErrorLogPath());
    const QList<QByteArray> groups = content.split('\n');
    // Starts with one empty group, and every line of dashes opens another, so two closed groups
    // give three entries with the last one empty.
    QList<QList<QByteArray>> byGroup{{}};
    for (const QByteArray& line : groups) {
        // Splitting at the line feed leaves an empty piece after the final line.
        if (line.isEmpty())
            continue;
        ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
        if (line == QByteArray(75, '-') + '\r')
            byGroup.append(QList<QByteArray>());
        else
            byGroup.last().append(line);
    }
    ASSERT_EQ(byGroup.size(), 3) << content.toStdString();  // two groups, then nothing after the last dashes
    EXPECT_TRUE(byGroup[2].isEmpty());
    for (int g = 0; g < 2; ++g) {
        ASSERT_FALSE(byGroup[g].isEmpty());
        for (const QByteArray& line : byGroup[g])
            EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d ").match(QString::fromUtf8(line)).hasMatch())
                << line.toStdString();
        EXPECT_TRUE(byGroup[g].last().contains("FAILED")) << byGroup[g].last().toStdString();
    }
    // The name handed to each query must turn up in its own group, which also proves that the
    // groups stand in the order of the queries.
    EXPECT_TRUE(byGroup[0].join().contains("Clock"));
    EXPECT_TRUE(byGroup[1].join().contains("Name"));
}

TEST(UtilsErrorLog, WithoutErrorLoggingOnlyTheWindowSeesTheLine)
{
    testsupport::SimEnv env;
    // Switches off ordinary window lines only: the error line and its closing dashes still reach
    // the window, as checked below.
    gLogging.gbLogToWindow = false;
    Utils::LogErrorLine(QStringLiteral("** Communications Failure **"));
    Utils::CloseErrorLog();
    EXPECT_FALSE(QFile::exists(Utils::ErrorLogPath()));
    EXPECT_EQ(env.log.texts(Colors::LogRed), (QStringList{"** Communications Failure **", QString(75, '-')}));
    EXPECT_EQ(env.log.lines[0].text, QStringLiteral("03/14/26 09:26:53 ** Communications Failure **\r\n"));

    // Lines for the window go there only while logging to the window is on.
    env.log.clear();
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("hidden"));
    gLogging.gbLogToWindow = true;
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("Query 7"));
    // One line, not two: the line logged while the window was off is dropped and not kept for
    // later.
    ASSERT_EQ(env.log.lines.size(), 1u);
    EXPECT_EQ(env.log.lines[0].color, Colors::LogBlue);
    EXPECT_EQ(env.log.lines[0].text, QStringLiteral("03/14/26 09:26:53 Query 7\r\n"));
}

TEST(UtilsErrorLog, ALogThatCannotBeOpenedIsToldOnceAndTriedAgain)
{
    testsupport::SimEnv env;
    gLogging.gbLogErrors = true;
    // Opening a file for writing does not create its folder, so each attempt to open the log fails
    // until the folder is made.
    const QString folder = env.dir.filePath(QStringLiteral("no such folder"));
    gPrefs.gsDefaultPath = folder;
    Utils::LogErrorLine(QStringLiteral("not written"));
    Utils::LogErrorLine(QStringLiteral("not written either"));
    // The failed open leaves the log closed, which is why the next error line tries to open it
    // again.
    EXPECT_FALSE(Utils::ErrorLogOpen());
    QCoreApplication::processEvents();
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    const QString text = env.prompts.shown[0].text;
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(Utils::ErrorLogPath()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No such file or directory"))) << text.toStdString();
    Utils::CloseErrorLog();
    // The window gets both lines and the closing dashes although nothing could be written to the
    // file.
    EXPECT_EQ(env.log.texts(Colors::LogRed), (QStringList{"not written", "not written either", QString(75, '-')}));

    // The folder appears: the next error line is written, without a word.
    ASSERT_TRUE(QDir().mkpath(folder));
    Utils::LogErrorLine(QStringLiteral("written"));
    Utils::CloseErrorLog();
    QCoreApplication::processEvents();
    // The count is still the one from the failures: a successful retry adds no prompt.
    EXPECT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(readAll(Utils::ErrorLogPath()).contains("written\r\n"));
}

TEST(UtilsErrorLog, AFullDiskIsToldOnceAndLoggingGoesOn)
{
    testsupport::SimEnv env;
    gLogging.gbLogErrors = true;
    Utils::LogErrorLine(QStringLiteral("first"));
    Utils::CloseErrorLog();
    const qint64 size = QFileInfo(Utils::ErrorLogPath()).size();
    ASSERT_GT(size, 0);

    // No file of this process may grow beyond its present size: every write of the log fails,
    // as on a full disk.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit fail with
    // an error that the logger can handle.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, since a process without
    // privileges could not raise it again afterwards.
    tight.rlim_cur = static_cast<rlim_t>(size);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // Nothing is asserted until the limit is lifted: it covers every file this process writes, and
    // an early return would leave it in force for later tests.
    Utils::LogErrorLine(QStringLiteral("second"));
    Utils::LogErrorLine(QStringLiteral("third"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].text.contains(QDir::toNativeSeparators(Utils::ErrorLogPath())));

    // Room again: logging goes on.
    Utils::LogErrorLine(QStringLiteral("fourth"));
    Utils::CloseErrorLog();
    const QByteArray content = readAll(Utils::ErrorLogPath());
    EXPECT_TRUE(content.contains("fourth\r\n")) << content.toStdString();
    // Lines that failed are gone from the file for good; they are not written later when there is
    // room.
    EXPECT_FALSE(content.contains("second")) << content.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(env.prompts.shown.size(), 1u);
}

// A full disk that takes part of a line: the part is taken back, so the file holds whole lines
// only, both for an error line and for the closing line of its group.
TEST(UtilsErrorLog, ALineCutShortByAFullDiskIsTakenBackWhole)
{
    testsupport::SimEnv env;
    gLogging.gbLogErrors = true;
    Utils::LogErrorLine(QStringLiteral("first"));
    Utils::CloseErrorLog();
    const QString path = Utils::ErrorLogPath();
    const QByteArray group = readAll(path);
    const QByteArray dashes = QByteArray(75, '-') + "\r\n";
    // Builds the expected line from the current time stamp, so it matches only as long as the
    // test's clock does not move between the logging and the comparison.
    const auto line = [](const char* text) { return (Utils::LogTimeStamp() + QLatin1String(text) + "\r\n").toUtf8(); };
    ASSERT_EQ(group, line("first") + dashes);

    {
        // Room for five bytes of the next line.
        testsupport::FileSizeLimit full(group.size() + 5);
        ASSERT_TRUE(full.active());
        Utils::LogErrorLine(QStringLiteral("second"));
        Utils::CloseErrorLog();
    }
    // Neither the five bytes nor a line of dashes remains: a group without a line in the file gets
    // no closing line.
    EXPECT_EQ(readAll(path), group);
    {
        // Room for the error line and part of the closing line.
        testsupport::FileSizeLimit full(group.size() + line("third").size() + 10);
        Utils::LogErrorLine(QStringLiteral("third"));
        Utils::CloseErrorLog();
    }
    EXPECT_EQ(readAll(path), group + line("third"));
    QCoreApplication::processEvents();
    // Told for each failure that follows a line written; the reason is the system's.
    ASSERT_EQ(env.prompts.shown.size(), 2u);
    EXPECT_EQ(env.prompts.shown[0].text, Utils::ErrorLogFailureText(path, testsupport::FileSizeLimit::reason()));

    // Room again: the next group is written whole after the whole lines.
    Utils::LogErrorLine(QStringLiteral("fourth"));
    Utils::CloseErrorLog();
    // The dashes lost after "third" are not made up for, so "fourth" follows it directly and one
    // closing line ends both.
    EXPECT_EQ(readAll(path), group + line("third") + line("fourth") + dashes);
}

TEST(UtilsPositions, AWindowOffEveryScreenIsPlacedOnThePrimaryOne)
{
    const QRect primary(0, 0, 1920, 1040);
    // Begins at x = 1920, where the primary screen ends, so a window at x = 2000 is visible only
    // while this screen is in the list.
    const QRect right(1920, 0, 1280, 1024);
    const QList<QRect> both{primary, right};
    struct Case {
        const char* name;
        QRect window;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"on the primary screen", {100, 100, 800, 600}, both, {100, 100, 800, 600}},
        {"on the second screen", {2000, 50, 800, 600}, both, {2000, 50, 800, 600}},
        {"a corner on a screen is enough", {1860, 980, 800, 600}, {primary}, {1860, 980, 800, 600}},
        {"a sliver is not", {1915, 100, 800, 600}, {primary}, {0, 0, 800, 600}},
        {"on a screen since unplugged", {2000, 50, 800, 600}, {primary}, {0, 0, 800, 600}},
        {"far off, and larger than the screen", {6666666, 6666666, 3000, 2000}, both, {0, 0, 1920, 1040}},
    };
    // At (1860, 980) a corner of 60 by 60 pixels is on the screen and the window stays; at x =
    // 1915 only 5 columns are, and it is moved. A moved window goes to the primary area's top left
    // corner and keeps its size unless it is larger than that area.
    for (const Case& c : cases)
        EXPECT_EQ(Utils::PlaceOnScreens(c.window, c.screens, primary), c.expected) << c.name;
    // The primary screen's area may start elsewhere (a task bar on the left).
    EXPECT_EQ(Utils::PlaceOnScreens({5000, 5000, 400, 300}, {QRect(60, 0, 1860, 1080)}, QRect(60, 0, 1860, 1080)),
              QRect(60, 0, 400, 300));
}

TEST(UtilsPositions, ReadRulesAndDefaults)
{
    testsupport::SimEnv env;
    const Utils::FormPosition defaults{100, 200, 4770, 1950};
    // With nothing stored under the name, the defaults come back unchanged.
    EXPECT_EQ(Utils::ReadFormPosition(QStringLiteral("ModbusStatistics"), defaults), defaults);

    {
        auto s = platform::places().settings();
        s->setValue(QStringLiteral("Log/Left"), QStringLiteral("-200"));
        s->setValue(QStringLiteral("Log/Top"), QStringLiteral("-10"));
        s->setValue(QStringLiteral("Log/Width"), QStringLiteral("8655.5"));
        s->setValue(QStringLiteral("Log/Height"), QStringLiteral("tall"));
    }
    // Defaults stand in for missing values, not for bad ones: the unreadable height becomes 0 and
    // not 1950. Negative Left and Top become 0, and 8655.5 is rounded to a whole number.
    EXPECT_EQ(Utils::ReadFormPosition(QStringLiteral("Log"), defaults), (Utils::FormPosition{0, 0, 8656, 0}));
    // Test mode lets a negative Left through, but Top is still held at 0.
    gMode.gbTestMode = true;
    EXPECT_EQ(Utils::ReadFormPosition(QStringLiteral("Log"), defaults), (Utils::FormPosition{-200, 0, 8656, 0}));

    Utils::WriteFormPosition(QStringLiteral("Main"), {15, 30, 9000, 6000});
    auto s = platform::places().settings();
    EXPECT_EQ(s->value(QStringLiteral("Main/Left")).toString(), QStringLiteral("15"));
    EXPECT_EQ(s->value(QStringLiteral("Main/Height")).toString(), QStringLiteral("6000"));
    EXPECT_EQ(Utils::ReadFormPosition(QStringLiteral("Main"), defaults), (Utils::FormPosition{15, 30, 9000, 6000}));

    // An inch has 1440 twips, so a pixel is 15 twips at 96 dpi and 10 at 144: 3060 / 15 = 204,
    // -200 / 15 = -13.3 gives -13, and 100 * 10 = 1000.
    EXPECT_EQ(Utils::TwipsToPixels(3060, 96), 204);
    EXPECT_EQ(Utils::TwipsToPixels(-200, 96), -13);
    EXPECT_EQ(Utils::PixelsToTwips(204, 96), 3060);
    EXPECT_EQ(Utils::PixelsToTwips(100, 144), 1000);
}

}  // namespace
