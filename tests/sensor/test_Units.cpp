// The display units: reading "units.inf" with the remembered choice, and the dialog's OK rules.

#include "TablesEnv.h"

#include "sensor/Units.h"

#include <gtest/gtest.h>

#include <map>

using testsupport::TablesEnv;

namespace {

// The tests write a units.inf and the remembered choices, call Units::ReadUnits and check the
// global tables it fills, which are indexed by channel code. The file is a header line, parameter
// lines up to a line of 0, then unit lines of code, name, slope, offset and decimals.
// Units::ApplyChoices goes the other way: it takes the dialog's selections, updates the same
// tables and stores the unit names, which the next ReadUnits picks up. The tables outlive a test,
// so each test reads before it checks.
class UnitsTest : public ::testing::Test {
protected:
    // Writes units.inf and the remembered choices, then reads them as the start-up does.
    bool read(const QByteArray& file, const std::map<QString, QString>& remembered = {})
    {
        env.write(QStringLiteral("units.inf"), file);
        {
            const auto s = env.settings();
            // Several cases share one env, so the whole group is cleared first; otherwise a choice
            // remembered by one case would decide the next.
            s->remove(QStringLiteral("Units"));
            for (const auto& [key, value] : remembered)
                s->setValue(QStringLiteral("Units/") + key, value);
        }
        return Units::ReadUnits();
    }
    TablesEnv env;
};

// The blank before "ft H2O" is part of the unit's name and matters to the cases below.
const QByteArray kPressure = "header\r\n1,Pressure\r\n2,Temperature\r\n0,end\r\n"
                             "1,psi,1,0,3\r\n1,kPa,6.894757,0,2\r\n1, ft H2O,2.306659,0,3\r\n2,C,1,0,2\r\n";

// One file with its settings, and what the tables must hold for one code afterwards. The keys of
// remembered are parameter names as the file gives them, not codes.
struct UnitCase {
    const char* name;
    QByteArray file;
    std::map<QString, QString> remembered;
    int code;
    const char* unit;  // UTF-8
    float slope, offset;
    int decPlaces;
};

TEST_F(UnitsTest, ChosenUnitOfEachCase)
{
    // The remembered name is looked for among the code's lines, and if it is not there the first
    // line's name is taken. The values then come from the last line with that name: with F listed
    // as 1,0,1 and again as 1.8,32,4, slope 1.8 wins. In the cases where a line ends the units,
    // the remembered "n" has no valid line before the stop, so falling back to "m" shows that
    // nothing later was used.
    const UnitCase cases[] = {
        {"no setting: the first unit line", kPressure, {}, 1, "psi", 1, 0, 3},
        {"remembered kPa", kPressure, {{"Pressure", "kPa"}}, 1, "kPa", 6.894757f, 0, 2},
        {"remembered name with its leading blank", kPressure, {{"Pressure", " ft H2O"}}, 1, " ft H2O", 2.306659f, 0, 3},
        {"a name without the line's leading blank does not match: first unit", kPressure, {{"Pressure", "ft H2O"}}, 1,
         "psi", 1, 0, 3},
        {"remembered unit no longer listed: first unit", kPressure, {{"Pressure", "bar"}}, 1, "psi", 1, 0, 3},
        {"letter case counts", kPressure, {{"Pressure", "KPA"}}, 1, "psi", 1, 0, 3},
        {"a unit listed twice: its last line", "h\n5,T\n0\n1,F,1,0,1\n1,F,1.8,32,4\n", {}, 1, "F", 1.8f, 32, 4},
        {"lines of one code anywhere in the part", "h\n1,A\n1,B\n0\n2,x,2,0,0\n1,y,3,0,0\n", {}, 1, "y", 3, 0, 0},
        {"numbers at the start of a field", "h\n1,A\n0\n1, m ,  2.5e1abc ,-4x,2.5\n", {}, 1, " m ", 25, -4, 2},
        {"decimals round half to even", "h\n1,A\n0\n1,m,1,0,3.5\n", {}, 1, "m", 1, 0, 4},
        {"no number gives 0", "h\n1,A\n0\n1,m,,abc,\n", {}, 1, "m", 0, 0, 0},
        {"BC 03 becomes the micro sign", "h\n1,A\n0\n1,\xBC\x03S/cm,1000,0,1\n", {}, 1, "µS/cm", 1000, 0, 1},
        {"Windows-1252 degree sign", "h\n1,A\n0\n1,\xB0" "F,1.8,32,1\n", {}, 1, "°F", 1.8f, 32, 1},
        {"UTF-8 degree sign", "h\n1,A\n0\n1,\xC2\xB0" "F,1.8,32,1\n", {}, 1, "°F", 1.8f, 32, 1},
        {"remembered micro sign matches", "h\n1,A\n0\n1,mS,1,0,3\n1,\xBC\x03S,1000,0,1\n", {{"A", "µS"}}, 1, "µS", 1000, 0, 1},
        {"an empty line ends the parameters", "h\n1,A\n\n1,m,2,0,1\n", {}, 1, "m", 2, 0, 1},
        {"an empty line ends the units", "h\n1,A\n0\n1,m,2,0,1\n  \n1,n,3,0,1\n", {{"A", "n"}}, 1, "m", 2, 0, 1},
        {"a bad line ends the units quietly", "h\n1,A\n0\n1,m,2,0,1\n9,x,1,0,0\n1,n,3,0,1\n", {{"A", "n"}}, 1, "m", 2, 0, 1},
        {"a short line ends the units quietly", "h\n1,A\n0\n1,m,2,0,1\n1,n,3\n1,n,3,0,1\n", {{"A", "n"}}, 1, "m", 2, 0, 1},
        {"decimals beyond 16 bits end the units", "h\n1,A\n0\n1,m,2,0,1\n1,n,3,0,40000\n", {{"A", "n"}}, 1, "m", 2, 0, 1},
        {"a code without unit lines shows its base unit", "h\n1,A\n2,B\n0\n1,m,2,0,1\n", {{"B", "x"}}, 2, "", 1, 0, 2},
        {"codes the file does not name exist as base units", "h\n1,A\n0\n", {}, 18, "", 1, 0, 2},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(read(c.file, c.remembered));
        EXPECT_EQ(gsUnitsName.at(c.code), QString::fromUtf8(c.unit));
        EXPECT_FLOAT_EQ(gsngUnitsSlope.at(c.code), c.slope);
        EXPECT_FLOAT_EQ(gsngUnitsOffset.at(c.code), c.offset);
        EXPECT_EQ(giUnitsDecPlaces.at(c.code), c.decPlaces);
        // Even where reading stopped at a bad unit line, ReadUnits returned true and nothing was
        // shown; only trouble in the parameter part is reported.
        EXPECT_TRUE(env.prompts.shown.empty());
    }
}

TEST_F(UnitsTest, ParameterLinesDefineTheCodesInFileOrder)
{
    // A parameter's code is its position, not the number on its line: "5, Pressure" becomes code
    // 1, "9,Temperature" code 2 and "2,pH" code 3, which is why the unit line for pH starts with
    // 3. Blanks around a parameter name are dropped, unlike those of a unit name.
    ASSERT_TRUE(read("header\r\n5, Pressure \r\n9,Temperature\r\n2,pH\r\n0\r\n3,pH,1,0,2\r\n"));
    EXPECT_EQ(gcolParamNames, (QStringList{QString(), QStringLiteral("Pressure"), QStringLiteral("Temperature"),
                                           QStringLiteral("pH")}));
    // The empty entry at index 0 only lets codes serve as indexes; it is not counted.
    EXPECT_EQ(Units::ParamCount(), 3);
    EXPECT_EQ(Units::mcolUnitChoices.at(3), QStringList{QStringLiteral("3,pH,1,0,2")});
    // The tables cover every channel type even when the file names fewer.
    EXPECT_EQ(gsUnitsName.size(), 19);
    // Nineteen entries are the unused index 0 and the codes 1 to 18.
    EXPECT_EQ(Units::mcolUnitChoices.size(), 19);
}

TEST_F(UnitsTest, UnreadableFileLeavesBaseUnitsAfterAWarning)
{
    // The description is only a part of the expected warning. The garbage is given with its
    // length, 22, because a QByteArray made from a plain literal would stop at the first zero
    // byte.
    struct Case {
        const char* name;
        QByteArray file;
        bool missing;
        const char* description;
    } cases[] = {
        {"missing", "", true, "could not be opened"},
        {"empty", "", false, "The file is empty."},
        {"no end of the parameters", "h\n1,A\n2,B\n", false, "has no end"},
        {"a parameter without a name", "h\n1,A\n2\n0\n", false, "Line 3: a parameter line holds a number and a name."},
        // Garbage, or a list that ends before its first parameter: no parameter to show.
        {"binary garbage", QByteArray("\x7f""ELF\x02\x01\x01\0\0\0\n\x03\0>\0\x01\0,\0\n\xff\xfe", 22), false,
         "No parameter could be read from the file."},
        {"the parameter list ends at once", "Units table\n0\n1,psi,1,0,3\n", false, "No parameter could be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.prompts.shown.clear();
        env.settings()->setValue(QStringLiteral("Units/ThermistorAsOhms"), QStringLiteral("True"));
        // The read() helper would write the file again, so the missing case removes it and calls
        // ReadUnits directly.
        if (c.missing) {
            QFile::remove(QDir(env.programDir()).filePath(QStringLiteral("units.inf")));
            EXPECT_FALSE(Units::ReadUnits());
        } else {
            EXPECT_FALSE(read(c.file));
        }
        // A failed read shows exactly one prompt, however much of the file is bad.
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Warning);
        EXPECT_TRUE(env.prompts.shown[0].text.startsWith(QStringLiteral("Error processing Units.inf\n")));
        EXPECT_TRUE(env.prompts.shown[0].text.contains(QLatin1String(c.description)))
            << env.prompts.shown[0].text.toStdString();
        // A failure also drops parameters read before it: in the case without an end, A and B are
        // gone too.
        EXPECT_EQ(gcolParamNames, QStringList{QString()});
        EXPECT_EQ(Units::ParamCount(), 0);
        ASSERT_EQ(gsUnitsName.size(), 19);
        // Slope 1 and offset 0 leave values unchanged, so the program can go on in base units
        // without any file.
        for (int code = 0; code <= 18; ++code) {
            EXPECT_EQ(gsUnitsName.at(code), QString());
            EXPECT_FLOAT_EQ(gsngUnitsSlope.at(code), 1);
            EXPECT_FLOAT_EQ(gsngUnitsOffset.at(code), 0);
            EXPECT_TRUE(Units::mcolUnitChoices.at(code).isEmpty());
        }
    }
}

TEST_F(UnitsTest, ThermistorAsOhmsSetting)
{
    // A null pointer stands for no stored setting, which counts as false, as does text that is not
    // recognised. Letter case is ignored and -1 counts as true.
    const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"True", true}, {"False", false},
                                                  {"true", true},   {"-1", true},   {"rubbish", false}};
    for (const auto& [stored, expected] : cases) {
        std::map<QString, QString> remembered;
        if (stored)
            remembered[QStringLiteral("ThermistorAsOhms")] = QLatin1String(stored);
        // Starts from the opposite value, so the check fails if ReadUnits leaves the flag alone.
        gbThermistorAsOhms = !expected;
        ASSERT_TRUE(read(kPressure, remembered));
        EXPECT_EQ(gbThermistorAsOhms, expected) << (stored ? stored : "(none)");
    }
}

// A file of the eighteen channel types with two units for pressure and three for temperature.
QByteArray EighteenTypes()
{
    QByteArray f = "header\r\n";
    // The numbers run from 1 in file order, so here the code k and the name "Type" k belong
    // together.
    for (int k = 1; k <= 18; ++k)
        f += QByteArray::number(k) + ",Type" + QByteArray::number(k) + "\r\n";
    f += "0\r\n";
    for (int k : {1, 12})
        f += QByteArray::number(k) + ",psi,1,0,3\r\n" + QByteArray::number(k) + ",kPa,6.894757,0,1\r\n";
    // F has 4 decimals here so that the file's value can be told from the 2 that ApplyChoices
    // gives the codes that follow temperature.
    for (int k : {2, 11, 13, 16})
        f += QByteArray::number(k) + ",C,1,0,1\r\n" + QByteArray::number(k) + ",F,1.8,32,4\r\n" + QByteArray::number(k)
             + ",K,1,273.15,3\r\n";
    for (int k : {3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 17, 18})
        f += QByteArray::number(k) + ",u" + QByteArray::number(k) + ",1,0,1\r\n" + QByteArray::number(k) + ",v"
             + QByteArray::number(k) + ",10,5,2\r\n";
    return f;
}

TEST_F(UnitsTest, OkRulesFollowTemperatureAndPressure)
{
    ASSERT_TRUE(read(EighteenTypes()));
    // Indexed by code, with 0 unused. An entry is a position, counted from 0, in that code's list
    // of units, and -1 means nothing selected.
    QVector<int> selected(19, -1);
    selected[1] = 1;   // kPa
    selected[2] = 1;   // F
    selected[6] = 1;   // v6
    // Position 2 would be K for code 11 and position 0 psi for code 12. Both are overruled: 11
    // follows code 2 to F and 12 follows code 1 to kPa.
    selected[11] = 2;  // hidden rows: their own choice does not count
    selected[12] = 0;
    Units::ApplyChoices(selected, true);

    EXPECT_EQ(gsUnitsName.at(1), QStringLiteral("kPa"));
    EXPECT_EQ(giUnitsDecPlaces.at(1), 1);
    EXPECT_EQ(gsUnitsName.at(12), QStringLiteral("kPa"));
    EXPECT_FLOAT_EQ(gsngUnitsSlope.at(12), 6.894757f);
    EXPECT_EQ(giUnitsDecPlaces.at(12), 1);  // pressure's decimals
    for (int k : {2, 11, 13, 16}) {
        EXPECT_EQ(gsUnitsName.at(k), QStringLiteral("F")) << k;
        EXPECT_FLOAT_EQ(gsngUnitsSlope.at(k), 1.8f);
        EXPECT_FLOAT_EQ(gsngUnitsOffset.at(k), 32);
    }
    EXPECT_EQ(giUnitsDecPlaces.at(2), 4);
    // Only code 2 itself keeps the decimals of its line; the codes that follow it get 2.
    for (int k : {11, 13, 16})
        EXPECT_EQ(giUnitsDecPlaces.at(k), 2) << k;
    EXPECT_EQ(gsUnitsName.at(6), QStringLiteral("v6"));
    EXPECT_FLOAT_EQ(gsngUnitsOffset.at(6), 5);
    EXPECT_EQ(gsUnitsName.at(3), QStringLiteral("u3"));  // no selection: the first entry
    EXPECT_TRUE(gbThermistorAsOhms);

    {
        // Choices are stored as unit names under the parameter's name, so they survive a
        // reordering of the unit lines. Followers are stored with the unit they were given, and
        // Type3 with its first entry although nothing was selected.
        const auto s = env.settings();
        EXPECT_EQ(s->value(QStringLiteral("Units/Type1")).toString(), QStringLiteral("kPa"));
        EXPECT_EQ(s->value(QStringLiteral("Units/Type12")).toString(), QStringLiteral("kPa"));
        EXPECT_EQ(s->value(QStringLiteral("Units/Type13")).toString(), QStringLiteral("F"));
        EXPECT_EQ(s->value(QStringLiteral("Units/Type3")).toString(), QStringLiteral("u3"));
        EXPECT_EQ(s->value(QStringLiteral("Units/ThermistorAsOhms")).toString(), QStringLiteral("True"));
    }

    // After a restart the hidden codes take the remembered name with their own lines' values.
    ASSERT_TRUE(Units::ReadUnits());
    EXPECT_EQ(gsUnitsName.at(13), QStringLiteral("F"));
    // The line's own 4 decimals return here, where ApplyChoices had set 2: the settings hold only
    // the name, so that 2 does not outlast a restart.
    EXPECT_EQ(giUnitsDecPlaces.at(13), 4);
    EXPECT_EQ(gsUnitsName.at(12), QStringLiteral("kPa"));
    EXPECT_EQ(gsUnitsName.at(6), QStringLiteral("v6"));
    EXPECT_TRUE(gbThermistorAsOhms);
    // The list is C, F, K, so F is at position 1, the same value that was passed in.
    EXPECT_EQ(Units::SelectedIndex(2), 1);

    // The second argument alone decides this setting; the unit selections are the same as before.
    Units::ApplyChoices(selected, false);
    EXPECT_EQ(env.settings()->value(QStringLiteral("Units/ThermistorAsOhms")).toString(), QStringLiteral("False"));
}

TEST_F(UnitsTest, SelectedIndexIsTheLastEqualEntry)
{
    ASSERT_TRUE(read("h\n1,A\n2,B\n0\n1,m,1,0,1\n1,n,2,0,1\n1,m,3,0,1\n2,x,1,0,0\n", {{"B", "gone"}}));
    EXPECT_EQ(Units::UnitNames(1), (QStringList{QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("m")}));
    // The names are m, n, m. The last m is reported because the values in force come from that
    // line too, here slope 3.
    EXPECT_EQ(Units::SelectedIndex(1), 2);
    EXPECT_EQ(Units::SelectedIndex(2), 0);  // the forgotten unit fell back to the first
    // Changing the table directly shows that the index is found by comparing the current name at
    // each call; a name that is not in the list gives -1.
    gsUnitsName[1] = QStringLiteral("zz");
    EXPECT_EQ(Units::SelectedIndex(1), -1);
}

}  // namespace
