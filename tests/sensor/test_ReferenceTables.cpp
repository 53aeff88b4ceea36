// The sensor-element and sensor-range tables: the shipped files, broken files, and the lookups.

#include "TablesEnv.h"

#include "link/SensorComm.h"
#include "sensor/ChannelTypes.h"
#include "sensor/Elements.h"
#include "sensor/Range.h"
#include "sensor/Units.h"
#include "sensor/SensorUtils.h"

#include <QSet>

#include <gtest/gtest.h>

using testsupport::TablesEnv;

namespace {

class ReferenceTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        gcolSensorElements.clear();
        gcolSensorRange.clear();
    }
    TablesEnv env;
};

const QByteArray kElementsHeader = "ParamName,RangeCode,Text,KOhm,MinTemp,MaxTemp,A,B,C,ElementCode\r\n";
const QByteArray kRangeHeader = "ModelName,ParamName,RangeText,Scale,Offset,RangeCode\r\n";
const QByteArray kUnits = "header\r\n1,Pressure\r\n2,Temperature\r\n3,pH\r\n0\r\n1,psi,1,0,3\r\n";

TEST_F(ReferenceTables, ShippedTablesReadAtStartUpWithoutAMessage)
{
    env.useShippedTables();
    ASSERT_TRUE(Units::ReadUnits());
    ASSERT_TRUE(Range::LoadSensorRange());
    ASSERT_TRUE(Elements::LoadSensorElements());
    const auto ranges = Range::ReadSensorRangeTable();
    const auto elements = Elements::ReadSensorElementsTable();
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join(u'|').toStdString();
    ASSERT_TRUE(ranges && elements);
    EXPECT_EQ(gcolSensorRange.count(), ranges->size());
    EXPECT_EQ(gcolSensorElements.count(), elements->size());

    // Every model named in the range table is one the instruments report, and every type name is
    // one of units.inf (as the lookups build their keys from those).
    QSet<QString> models, params;
    for (qint32 code = 1; code <= 12; ++code)
        models << SensorComm::SensorModelName(code);
    for (qint32 code = 1; code <= 18; ++code)
        params << Utils::ParamName(code);
    for (const SensorRange& r : *ranges) {
        EXPECT_TRUE(models.contains(r.ModelName)) << r.ModelName.toStdString();
        EXPECT_TRUE(params.contains(r.ParamName)) << r.ParamName.toStdString();
    }
    for (const SensorElement& e : *elements)
        EXPECT_TRUE(params.contains(e.ParamName)) << e.ParamName.toStdString();

    // Lookups as the channel decoding makes them: a KC44's second pressure type reads the
    // "Pressure" rows of "KC44"; a thermistor of element 4 on range 2 is the 30K thermistor that
    // the initialisation writes; the pH/ISE/Redox instrument's fixed range.
    EXPECT_EQ(Range::RangeText(10, 12, 1), QStringLiteral("15 PSI"));
    EXPECT_EQ(Range::RangeText(6, 6, 1), QStringLiteral("0-100 mS/cm"));
    EXPECT_EQ(Range::RangeText(3, 3, 0), QStringLiteral("\u00B1600 mV"));
    EXPECT_EQ(Elements::ElementText(2, 4, 2, 0, 0, 0), QStringLiteral("30K ohm thermistor, -5 to 100 \u00B0C"));
    EXPECT_EQ(Elements::ElementText(13, 4, 0, 0, 0, 0), QStringLiteral("1-Wire digital temperature sensor"));
    const auto thermistor = std::find_if(elements->begin(), elements->end(), [](const SensorElement& e) {
        return e.ParamName == QLatin1String("Temperature") && e.RangeCode == 2 && e.ElementCode == 4;
    });
    ASSERT_NE(thermistor, elements->end());
    EXPECT_FLOAT_EQ(thermistor->A, 0.0009331754f);
    EXPECT_FLOAT_EQ(thermistor->C, 1.263817e-07f);
    EXPECT_FLOAT_EQ(thermistor->KOhm, 30);
    EXPECT_FLOAT_EQ(thermistor->MinTemp, -5);
}

bool mcolUnitChoicesEmpty(int code) { return Units::mcolUnitChoices.at(code).isEmpty(); }

TEST_F(ReferenceTables, ShippedUnitsCoverEveryChannelType)
{
    env.useShippedTables();
    ASSERT_TRUE(Units::ReadUnits());
    ASSERT_EQ(Units::ParamCount(), 18);
    for (int code = 1; code <= 18; ++code)
        EXPECT_FALSE(mcolUnitChoicesEmpty(code)) << code;

    auto line = [](int code, const char* unit) -> std::optional<Units::UnitChoice> {
        for (const QString& l : Units::mcolUnitChoices.at(code)) {
            const auto u = Units::ParseUnitLine(l);
            if (u && u->Unit == QString::fromUtf8(unit))
                return u;
        }
        return std::nullopt;
    };
    // Pressure (base psi) in kPa, and in feet and metres of water (conventional water column,
    // 1000 kg/m3 under standard gravity).
    const double kPaPerPsi = 6.894757293168;
    const double mPerPsi = kPaPerPsi / 9.80665;
    for (int code : {1, 12}) {
        EXPECT_FLOAT_EQ(line(code, "psi")->Slope, 1.0f);
        EXPECT_NEAR(line(code, "kPa")->Slope, kPaPerPsi, 1e-6);
        EXPECT_NEAR(line(code, "ft H2O")->Slope, mPerPsi / 0.3048, 1e-6);
        EXPECT_NEAR(line(code, "m H2O")->Slope, mPerPsi, 1e-6);
        EXPECT_EQ(Units::UnitNames(code), Units::UnitNames(1));
    }
    // Temperatures (base degrees Celsius): every temperature code offers the same three units,
    // so a hidden row restores the unit its visible row chose; Ohms is not one of them (the
    // direct-read dialog adds it after the three).
    for (int code : {2, 11, 13, 16}) {
        EXPECT_EQ(Units::UnitNames(code),
                  (QStringList{QStringLiteral("\u00B0C"), QStringLiteral("\u00B0F"), QStringLiteral("K")}))
            << code;
        EXPECT_FLOAT_EQ(line(code, "°F")->Slope, 1.8f);
        EXPECT_FLOAT_EQ(line(code, "°F")->Offset, 32.0f);
        EXPECT_FLOAT_EQ(line(code, "K")->Offset, 273.15f);
        for (const QString& l : Units::mcolUnitChoices.at(code))
            EXPECT_EQ(Units::ParseUnitLine(l)->DecPlaces, 2) << l.toStdString();
    }
    // Conductivity (base mS/cm); the micro sign is U+00B5 whatever the file's encoding.
    EXPECT_FLOAT_EQ(line(6, "µS/cm")->Slope, 1000.0f);
    EXPECT_FLOAT_EQ(line(6, "mS/cm")->Slope, 1.0f);
    ASSERT_TRUE(line(6, "MG/L"));
    // pH shows pH or its millivolts.
    EXPECT_TRUE(line(3, "pH") && line(3, "mV"));
    // The loggers' inputs offer user units.
    for (int code : {7, 8, 14, 17})
        EXPECT_TRUE(Units::UnitNames(code).contains(QStringLiteral("User Defined"))) << code;
}

// The type table names each type's parameter as the shipped units.inf does (the range and
// element tables key their rows by that name), and units.inf defines no code past the table.
TEST_F(ReferenceTables, ShippedUnitsNameEachTypeAsTheTypeTable)
{
    env.useShippedTables();
    ASSERT_TRUE(Units::ReadUnits());
    ASSERT_EQ(Units::ParamCount(), ChannelTypes::Code(ChannelTypes::Last));
    for (const ChannelTypes::TypeInfo& info : ChannelTypes::Types) {
        const int code = ChannelTypes::Code(info.type);
        if (info.type != ChannelType::None) {
            EXPECT_EQ(gcolParamNames.value(code), QString::fromLatin1(info.name)) << code;
        }
    }
}

struct BrokenCase {
    const char* name;
    QByteArray body;  // the file after its header line
    bool missing;     // no file at all
    const char* description;  // expected in the message after the title line
};

TEST_F(ReferenceTables, BrokenRangeFilesEndTheStartUpWithTheCriticalMessage)
{
    const BrokenCase cases[] = {
        {"missing file", "", true, "could not be opened"},
        {"short last record", "KP40,Pressure,15 PSI,1971,0\r\n", false, "Line 2 has 5 fields; a record has 6."},
        {"record too long", "KP40,Pressure,15 PSI,1971,0,1,7\r\n", false, "Line 2 has 7 fields"},
        {"scale not a number", "KP40,Pressure,15 PSI,abc,0,1\r\n", false, "Line 2, field 4 (Scale): \"abc\" is not a number."},
        {"range code beyond 16 bits", "KP40,Pressure,15 PSI,1971,0,70000\r\n", false, "Line 2, field 6 (RangeCode): 70000 does not fit a 16-bit number."},
        {"same key in another letter case", "KP40,Pressure,15 PSI,1971,0,1\r\n\r\nkp40,PRESSURE,again,1,0,1\r\n", false,
         "Line 4: the key \"kp40-PRESSURE-1\" is already in the table."},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        gcolSensorRange.clear();
        gcolSensorRange.add(QStringLiteral("KP40-Pressure-9"), QStringLiteral("kept"));
        QFile::remove(QDir(env.programDir()).filePath(QStringLiteral("sensorrange.inf")));
        if (!c.missing)
            env.write(QStringLiteral("sensorrange.inf"), kRangeHeader + c.body);
        env.prompts.shown.clear();
        EXPECT_FALSE(Range::LoadSensorRange());
        EXPECT_FALSE(Range::ReadSensorRangeTable().has_value());
        ASSERT_EQ(env.prompts.shown.size(), 2u);
        const auto& box = env.prompts.shown.front();
        EXPECT_EQ(box.icon, platform::Icon::Critical);
        EXPECT_EQ(box.title, QStringLiteral("Quorvex"));
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Error processing SensorRange.inf\n"))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QLatin1String(c.description))) << box.text.toStdString();
        // A failed reading leaves the table that was there.
        EXPECT_EQ(gcolSensorRange.value(QStringLiteral("KP40-Pressure-9")), QStringLiteral("kept"));
    }
}

TEST_F(ReferenceTables, DuplicateElementEndsTheStartUp)
{
    env.write(QStringLiteral("sensorelements.inf"),
              kElementsHeader + "Temperature,3,A,10,0,50,1,2,3,2\r\nTemperature,3,B,10,0,50,1,2,3,2\r\n");
    EXPECT_FALSE(Elements::LoadSensorElements());
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Error processing SensorElements.inf\n"
                                                        "Line 3: the key \"Temperature-3-2\" is already in the table."));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);

    env.write(QStringLiteral("sensorelements.inf"), QByteArray());
    env.prompts.shown.clear();
    EXPECT_FALSE(Elements::ReadSensorElementsTable());
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].text, QStringLiteral("Error processing SensorElements.inf\nThe file is empty."));
}

TEST_F(ReferenceTables, HeaderOnlyRangeFileGivesEmptyTables)
{
    env.write(QStringLiteral("units.inf"), kUnits);
    ASSERT_TRUE(Units::ReadUnits());
    env.write(QStringLiteral("sensorrange.inf"), kRangeHeader);
    ASSERT_TRUE(Range::LoadSensorRange());
    const auto rows = Range::ReadSensorRangeTable();
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->isEmpty());
    EXPECT_EQ(gcolSensorRange.count(), 0);
    EXPECT_EQ(Range::RangeText(1, 1, 0), QString());
    EXPECT_TRUE(env.prompts.shown.empty());
}

TEST_F(ReferenceTables, RecordsReadFieldByField)
{
    env.write(QStringLiteral("units.inf"), kUnits);
    ASSERT_TRUE(Units::ReadUnits());
    // Quoted texts keep their commas and blanks; unquoted ones lose their outer blanks; a blank
    // line between records is passed over; a file without a final line end reads its last record.
    env.write(QStringLiteral("sensorrange.inf"),
              kRangeHeader + "\"KP44\",\"Pressure\",\"  0-15 PSI, absolute \",1971,-12,1\r\n\r\n"
                             " KP44 , Temperature ,  -5 to 60 , 256 , 0 , 2.5");
    const auto rows = Range::ReadSensorRangeTable();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ((*rows)[0].RangeText, QStringLiteral("  0-15 PSI, absolute "));
    EXPECT_EQ((*rows)[0].Scale, 1971);
    EXPECT_EQ((*rows)[0].Offset, -12);
    EXPECT_EQ((*rows)[1].ModelName, QStringLiteral("KP44"));
    EXPECT_EQ((*rows)[1].RangeText, QStringLiteral("-5 to 60"));
    EXPECT_EQ((*rows)[1].RangeCode, 2);  // 2.5 rounds half to even
    // The lookup uses the model name of code 12, ignores letter case and trims the text.
    EXPECT_EQ(Range::RangeText(12, 1, 1), QStringLiteral("0-15 PSI, absolute"));
    EXPECT_EQ(Range::RangeText(12, 2, 2), QStringLiteral("-5 to 60"));
    EXPECT_EQ(Range::RangeText(1, 1, 1), QString());  // another model
    EXPECT_EQ(Range::RangeText(12, 1, 3), QString());  // another range
}

TEST_F(ReferenceTables, ElementTexts)
{
    env.write(QStringLiteral("units.inf"),
              "h\r\n1,Pressure\r\n2,Temperature\r\n3,pH\r\n4,ISE\r\n5,Redox\r\n6,Conductivity\r\n7,V\r\n8,I\r\n9,P\r\n"
              "10,DO\r\n11,DOT\r\n12,Pressure2\r\n13,OneWireTemperature\r\n14,D\r\n15,N\r\n16,Thermistor2\r\n0\r\n");
    ASSERT_TRUE(Units::ReadUnits());
    env.write(QStringLiteral("sensorelements.inf"),
              kElementsHeader + "Temperature,3,\"  Thermistor B  \",10,0,50,1,2,3,2\r\n"
                                "temperature,3,generic,10,0,50,1,2,3,1\r\n"
                                "Pressure,1,Strain gauge,0,0,0,0,0,0,-2\r\n");
    ASSERT_TRUE(Elements::LoadSensorElements());
    struct Case {
        qint32 param, element, range;
        double kohm, min, max;
        const char* expected;
    } cases[] = {
        // Element 1 of a thermistor: built from the items, worded as the table's thermistors.
        {2, 1, 3, 10, 0, 50, "10K ohm thermistor, 0 to 50 \u00B0C"},
        {16, 1, 9, 2.252, -40, 70.5, "2.252K ohm thermistor, -40 to 70.5 \u00B0C"},
        {2, 2, 3, 10, 0, 50, "Thermistor B"},  // from the table, trimmed
        {13, 2, 3, 0, 0, 0, "Thermistor B"},   // the 1-Wire type reads "Temperature"
        {16, 2, 3, 0, 0, 0, ""},               // "Thermistor2" has no rows
        {12, -2, 1, 0, 0, 0, "Strain gauge"},  // "Pressure2" reads "Pressure"; negative codes
        {3, 1, 3, 10, 0, 50, ""},              // element 1 of another type: the table (empty)
        {2, 2, 4, 0, 0, 0, ""},                // another range
        {99, 2, 3, 0, 0, 0, ""},               // a code without a name
    };
    for (const Case& c : cases)
        EXPECT_EQ(Elements::ElementText(c.param, c.element, c.range, c.kohm, c.min, c.max), QString::fromUtf8(c.expected))
            << c.param << '/' << c.element << '/' << c.range;
}

}  // namespace
