// The channel math of a record (DecodeData): a golden table per channel type, with raw words and
// the channel's configuration in and the count, the five stages and the record's row out; then
// the failure rules, where a step that cannot be carried out leaves its target as it was.
//
// Every expected value is worked out by hand from the conversion rules; the comment beside it
// shows the arithmetic. Calibration items are chosen so that the instruments' number format
// holds them exactly (0.5, 0.0078125 = 2^-7, ...), which keeps the hand arithmetic exact.

#include "MathFixture.h"

#include <functional>
#include <limits>

using namespace sensortest;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first used channel as a 1-Wire temperature of 16 counts a degree with neutral items:
// it gives the compensation temperature T (S4) and the second pressure type's P (S3).
const Chan kTemperature = {13, 16, 0, 0, {1, 0}, {1, 0}};

struct MathCase {
    const char* name;
    int model;
    std::vector<Chan> channels;
    std::vector<RegisterWords> records;  // converted in turn as record 1
    std::vector<Stages> stages;          // entries 0, 1, ... after the last record
    std::vector<double> row;             // Data(1, 0 .. 2n - 1) after the last record
    std::function<void()> setup = {};    // units and options, before the instrument is read
    int firmware = -1;
};

void PrintTo(const MathCase& c, std::ostream* os) { *os << c.name; }

const MathCase kMathCases[] = {
    // ---- 1 pressure -----------------------------------------------------------------------------
    // S1 = (1000 + 0) / 100 = 10; S2 = S3 = 10; S4 = 10 x 1 + 0; S5 = 10 x 1 + 0.
    {"Pressure_1000CountsSlope100Reads10", 5, {{1, 100}}, {rec({1000})}, {{1000, 10, 10, 10, 10, 10}}, {10, 1000}},
    // Word 0xFF38 is -200; S1 = (-200 - 100) / 200 = -1.5; S4 = -1.5 x 1.5 + 0.25 = -2;
    // S5 = -2 x 2.5 + 1 = -4 (unit factor 2.5, offset 1).
    {"Pressure_SignedCountOffsetFieldAndUnit", 5, {{1, 200, -100, 0, {1, 0}, {1.5, 0.25}}}, {rec({0xFF38})},
     {{-200, -1.5, -1.5, -1.5, -2, -4}}, {-4, -200}, [] { sensortest::chooseUnit(1, "ft H2O", 2.5f, 1.0f, 3); }},
    // Slope 0: 5 / 0 = +infinity and 0 / 0 = NaN are stored and carried on; the other channel
    // converts as usual (1000 / 100 = 10).
    {"Pressure_SlopeZeroStoresInfinityAndNaN", 5, {{1, 0}, {1, 100}, {1, 0}}, {rec({5, 1000, 0})},
     {{5, kInf, kInf, kInf, kInf, kInf}, {1000, 10, 10, 10, 10, 10}, {0, kNaN, kNaN, kNaN, kNaN, kNaN}},
     {kInf, 10, kNaN, 5, 1000, 0}},

    // ---- 2 and 16 thermistors -------------------------------------------------------------------
    // S1 = 2180 / 218 x 1000 = 10000 ohm; S2 = 10000 x 1 + 0; L = ln 10000 = 9.210340371976184;
    // S3 = 1 / (2^-10 + 2^-12 L + 2^-23 L^3) - 273.15 = 28.207227134144205.
    {"Thermistor_NewLayoutSteinhartHart", 5, {{2, 218, 0, 0, kExactThermistor}}, {rec({2180})},
     {{2180, 10000, 10000, 28.207227134144205, 28.207227134144205, 28.207227134144205}}, {28.207227134144205, 2180}},
    // A resistance of 0, then of -5 / 218 x 1000 = -22.93577981651376: no logarithm, S3 keeps
    // the first record's temperature and S4, S5 follow from it.
    {"Thermistor_NonPositiveResistanceKeepsTemperature", 5, {{2, 218, 0, 0, kExactThermistor}},
     {rec({2180}), rec({0}), rec({0xFFFB})},
     {{-5, -22.93577981651376, -22.93577981651376, 28.207227134144205, 28.207227134144205, 28.207227134144205}},
     {28.207227134144205, -5}},
    // Thermistors shown as ohms: S5 = S2 = 10000.
    {"Thermistor_AsOhmsShowsResistance", 5, {{2, 218, 0, 0, kExactThermistor}}, {rec({2180})},
     {{2180, 10000, 10000, 28.207227134144205, 28.207227134144205, 10000}}, {10000, 2180},
     [] { gbThermistorAsOhms = true; }},
    // Model 12 with thermistors as ohms: code 2 reads its count as a temperature (2250 / 100 =
    // 22.5) and shows it; code 16 forms 218 x 1437 x 1000 / (32767 - 1437) = 9998.91477816789 ohm,
    // S3 = 28.20993244207409, and shows the resistance.
    {"Thermistor_Model12AsOhms", 12, {{2, 100}, {16, 218, 0, 0, kExactThermistor}}, {rec({2250, 1437})},
     {{2250, 22.5, 22.5, 22.5, 22.5, 22.5},
      {1437, 9998.91477816789, 9998.91477816789, 28.20993244207409, 28.20993244207409, 9998.91477816789}},
     {22.5, 9998.91477816789, 2250, 1437}, [] { gbThermistorAsOhms = true; }},
    // 218 x 10000 x 1000 overflows 32 bits: S1 keeps the common start 10000 / 218 x 1000 =
    // 45871.55963302752, S3 = -6.090724608835217. A count of 32767 has no share either:
    // 32767 / 218 x 1000 = 150307.33944954126, S3 = -28.57641227744182.
    {"Thermistor16_OverflowAndFullScaleKeepCommonStart", 5,
     {{16, 218, 0, 0, kExactThermistor}, {16, 218, 0, 0, kExactThermistor}}, {rec({10000, 32767})},
     {{10000, 45871.55963302752, 45871.55963302752, -6.090724608835217, -6.090724608835217, -6.090724608835217},
      {32767, 150307.33944954126, 150307.33944954126, -28.57641227744182, -28.57641227744182, -28.57641227744182}},
     {-6.090724608835217, -28.57641227744182, 10000, 32767}},

    // ---- Old layout: model 1's thermistor and its compensated pressure ---------------------------
    // Channel 1: S1 = 22500 / 1000 = 22.5; S2 = 22.5 - (2^-10 x (22.5 - 25)^2 + 0.5) =
    // 21.993896484375 = S3 = S4 = S5. Channel 0: S1 = 16385 / 3277 = 5 = S2; with P = 21.993896484375:
    // S3 = (0 P^2 + 2^-7 P + 1) x 5 = 5.859136581420898, + (0 P^2 + 0 P + 0.25) = 6.109136581420898.
    {"OldLayout_Model1CompensatedPressure", 1,
     {{1, 3277, 0, 1, {0, 0.0078125, 1, 0, 0, 0, 0.25}, {1, 0}}, {2, 1000, 0, 0, {0.0009765625, 25, 0.5}, {1, 0}}},
     {rec({16385, 22500})},
     {{16385, 5, 5, 6.109136581420898, 6.109136581420898, 6.109136581420898},
      {22500, 22.5, 21.993896484375, 21.993896484375, 21.993896484375, 21.993896484375}},
     {6.109136581420898, 21.993896484375, 16385, 22500}},

    // ---- 13 digital temperature -----------------------------------------------------------------
    // S1 = 360 / 16 = 22.5; S2 = 22.5 x 2 - 1 = 44 = S3; S4 = 44 x 0.5 + 1 = 23 = S5.
    {"DigitalTemperature", 5, {{13, 16, 0, 0, {2, -1}, {0.5, 1}}}, {rec({360})}, {{360, 22.5, 44, 44, 23, 23}},
     {23, 360}},

    // ---- 3, 4, 15 electrodes and 5 Redox, at T = 480 / 16 = 30 from the first channel -----------
    // pH: S1 = S2 = 100 mV; X = (30 - 25) x -0.25 + 10 = 8.75;
    // S3 = (100 - 8.75) / ((-59 x 0.5 + 10 - 8.75) / -59) = 91.25 / 0.47881355932203 = 190.57522123893804.
    {"pH_TemperatureFromTheFirstChannel", 5, {kTemperature, {3, 1000, 0, 0, {1, 0, 0, 0, 0, 0, -59, -0.25}, {0.5, 10, 0, 0, 25}}},
     {rec({480, 100})},
     {{480, 30, 30, 30, 30, 30}, {100, 100, 100, 190.57522123893804, 190.57522123893804, 190.57522123893804}},
     {30, 190.57522123893804, 480, 100}},
    // The same channel shown in millivolts ("mv" in any letter case): S5 = S2 = 100.
    {"pH_ShownInMillivolts", 5, {kTemperature, {3, 1000, 0, 0, {1, 0, 0, 0, 0, 0, -59, -0.25}, {0.5, 10, 0, 0, 25}}},
     {rec({480, 100})}, {{480, 30, 30, 30, 30, 30}, {100, 100, 100, 190.57522123893804, 190.57522123893804, 100}},
     {30, 100, 480, 100}, [] { sensortest::chooseUnit(3, "mv", 1, 0, 1); }},
    // ISE at T = 400 / 16 = 25: X = 0; S3 = (10 - 0) / ((-59 x 1 + 0 - 0) / -59) = 10, S4 = 10^10;
    // a stage 3 of 30 (22 or more) gives 999999999.
    {"ISE_PowerOfTenAndItsCap", 5,
     {kTemperature, {4, 1000, 0, 0, {1, 0, 0, 0, 0, 0, -59, -0.25}, {1, 0, 0, 0, 25}},
      {4, 1000, 0, 0, {1, 0, 0, 0, 0, 0, -59, -0.25}, {1, 0, 0, 0, 25}}},
     {rec({400, 10, 30})}, {{400, 25, 25, 25, 25, 25}, {10, 10, 10, 10, 1e10, 1e10}, {30, 30, 30, 30, 999999999, 999999999}},
     {25, 1e10, 999999999, 400, 10, 30}},
    // Nitrate at T = 25 = F7: Y = S2 = 1; x = (4 - sqrt(16 - 4 x 1 x (3 - 1))) / 2 =
    // 0.5857864376269049; S3 = 10^x = 3.8528884700322017.
    {"Nitrate_QuadraticRoot", 5,
     {kTemperature, {15, 1000, 0, 0, {1, 0, 0, 0, 0, 0, 0, -0.25}, {3, -4, 1, 0, 0, 0, 25}}}, {rec({400, 1})},
     {{400, 25, 25, 25, 25, 25}, {1, 1, 1, 3.8528884700322017, 3.8528884700322017, 3.8528884700322017}},
     {25, 3.8528884700322017, 400, 1}},
    // Redox at T = 30: S3 = (30 - 25) x 0.5 + 250 + 10 = 262.5; S4 = 262.5 - 2.5 = 260 = S5, the
    // calibrated Eh its first unit shows.
    {"Redox", 5, {kTemperature, {5, 1000, 0, 0, {1, 0, 0, 0, 0, 0, 10, 0.5}, {0, -2.5}}}, {rec({480, 250})},
     {{480, 30, 30, 30, 30, 30}, {250, 250, 250, 262.5, 260, 260}}, {30, 260, 480, 250}},
    // The same shown in "mV": S5 becomes the electrode's potential S2 = 250.
    {"Redox_Millivolts", 5, {kTemperature, {5, 1000, 0, 0, {1, 0, 0, 0, 0, 0, 10, 0.5}, {0, -2.5}}}, {rec({480, 250})},
     {{480, 30, 30, 30, 30, 30}, {250, 250, 250, 262.5, 260, 250}}, {30, 250, 480, 250},
     [] { sensortest::chooseUnit(5, "mV", 1, 0, 1); }},

    // ---- 6 conductivity ---------------------------------------------------------------------------
    // Words 0x4240, 0x000F: C = 1000000; S1 = 1000000 / 1000 = 1000 ohm; S2 = 1000 / 1000 = 1;
    // S3 = 1 x 1.25 (firmware 2.6: the cell constant A2); linear (F2 = 0) at T = 30:
    // S4 = 1.25 / ((2 / 100) x (30 - 25) + 1) = 1.1363636363636362, x 2 + 0.5 = 2.7727272727272725;
    // S5 = x 1000 (uS/cm) = 2772.7272727272725. The pressure after it reads word 5: 1000 / 100 = 10.
    {"Conductivity_LinearFirmware4AndTheWordAfterIt", 5,
     {kTemperature, {6, 1000, 0, 0, {0, 1.25}, {25, 0, 2, 0.5, 3, 2, 0.5}}, {1, 100}},
     {rec({480, 0x4240, 0x000F, 1000})},
     {{480, 30, 30, 30, 30, 30}, {1000000, 1000, 1, 1.25, 2.7727272727272725, 2772.7272727272725},
      {1000, 10, 10, 10, 10, 10}},
     {30, 2772.7272727272725, 10, 480, 1000000, 1000}},
    // Firmware 0.3: S3 = 1 x F5 = 3; non-linear (F2 = 1) at T = 25:
    // f = ((e^(231.17628 / 111.39123 - 1.992186) - 0.198058)^0.965078 x 0.962144 + 0.037856) x 1.116
    // = 1.0003969923549068; S4 = 3.00119097706472 (no F6, F7); "mg/l": S5 = S4 x 1000 x F4 (0.5).
    {"Conductivity_NonLinearFirmwareBefore4InMgPerLitre", 5,
     {kTemperature, {6, 1000, 0, 0, {0, 1.25}, {25, 1, 2, 0.5, 3, 2, 0.5}}}, {rec({400, 0x4240, 0x000F})},
     {{400, 25, 25, 25, 25, 25}, {1000000, 1000, 1, 3, 3.00119097706472, 1500.59548853236}},
     {25, 1500.59548853236, 400, 1000000}, [] { sensortest::chooseUnit(6, "mg/l", 1000, 0, 0); }, 3},
    // A firmware word of 0x8001 is a negative number, below 4: the same as firmware 0.3.
    {"Conductivity_Word0x8001CountsAsBefore4", 5,
     {kTemperature, {6, 1000, 0, 0, {0, 1.25}, {25, 1, 2, 0.5, 3, 2, 0.5}}}, {rec({400, 0x4240, 0x000F})},
     {{400, 25, 25, 25, 25, 25}, {1000000, 1000, 1, 3, 3.00119097706472, 1500.59548853236}},
     {25, 1500.59548853236, 400, 1000000}, [] { sensortest::chooseUnit(6, "mg/l", 1000, 0, 0); }, 0x8001},
    // A resistance of 0: S2 = 0 and S3 = 0; S4 = 0 / 1.1 x 2 + 0.5 = 0.5; S5 = 500.
    {"Conductivity_ZeroResistance", 5, {kTemperature, {6, 1000, 0, 0, {0, 1.25}, {25, 0, 2, 0.5, 3, 2, 0.5}}},
     {rec({480, 0, 0})}, {{480, 30, 30, 30, 30, 30}, {0, 0, 0, 0, 0.5, 500}}, {30, 500, 480, 0}},

    // ---- 7, 17 voltage, 8 current -------------------------------------------------------------
    // S1 = 1000 / 1000 x 1000 = 1000 mV = S2; range 2: S3 = 1000 / 2^2 = 250; S4 = 250 x 2 + 1 = 501.
    // Microvolts with range 1: S3 = 500 / 2 = 250 = S4 = S5.
    {"Voltage_RangeFieldAndUnit", 5, {{7, 1000, 0, 2, {1, 0}, {2, 1}}, {17, 1000, 0, 1, {1, 0}, {1, 0}}},
     {rec({1000, 500})}, {{1000, 1000, 1000, 250, 501, 501}, {500, 500, 500, 250, 250, 250}}, {501, 250, 1000, 500}},
    // A user unit: S5 = 501 x F5 + F6 = 501 x 0.5 + 3 = 253.5.
    {"Voltage_UserUnit", 5, {{7, 1000, 0, 2, {1, 0}, {2, 1, 0, 0, 0.5, 3}}}, {rec({1000})},
     {{1000, 1000, 1000, 250, 501, 253.5}}, {253.5, 1000}, [] { sensortest::chooseUnit(7, "User Defined"); }},
    // S1 = 12000 / 1000 x 1000 = 12000 uA = S2 = S3; S4 = 12000 x 0.5 - 2000 = 4000.
    {"Current", 5, {{8, 1000, 0, 0, {1, 0}, {0.5, -2000}}}, {rec({12000})}, {{12000, 12000, 12000, 12000, 4000, 4000}},
     {4000, 12000}},

    // ---- 9 pulse, 18 tipping bucket ---------------------------------------------------------------
    // 0x0000 -> -99, 0xFF00 -> -90, 0x0105 (bits 0x0300) -> -1, with C the signed word (0, -256,
    // 261); 0x0042 -> C = 66, S1 = 66 / 1, S2 = 66 x 2 + 1 = 133.
    {"Pulse_ErrorWordsAndCount", 5,
     {{9, 1, 0, 0, {2, 1}, {}}, {9, 1, 0, 0, {2, 1}, {}}, {9, 1, 0, 0, {2, 1}, {}}, {9, 1, 0, 0, {2, 1}, {}}},
     {rec({0x0000, 0xFF00, 0x0105, 0x0042})},
     {{0, -99, -99, -99, -99, -99}, {-256, -90, -90, -90, -90, -90}, {261, -1, -1, -1, -1, -1}, {66, 66, 133, 133, 133, 133}},
     {-99, -90, -1, 133, 0, -256, 261, 66}},
    // C = 125: S1 = 1.25, S2 = 1.25 x 2 + 0.5 = 3; the unsigned word 0xFFFF: 655.35 x 2 + 0.5 = 1311.2.
    {"TippingBucket", 5, {{18, 1, 0, 0, {2, 0.5}, {}}, {18, 1, 0, 0, {2, 0.5}, {}}}, {rec({125, 0xFFFF})},
     {{125, 1.25, 3, 3, 3, 3}, {65535, 655.35, 1311.2, 1311.2, 1311.2, 1311.2}}, {3, 1311.2, 125, 65535}},

    // ---- 10 dissolved oxygen, 11 its temperature -------------------------------------------------
    // 825: S1 = 8.25 = S2 = S3, S4 = 8.25 x 2 + 0.5 = 17 = S5 (no display unit); 2250: 22.5.
    {"DissolvedOxygen_ValueAndTemperature", 5, {{10, 100, 0, 0, {}, {2, 0.5}}, {11, 100, 0, 0, {}, {1, 0}}},
     {rec({825, 2250})}, {{825, 8.25, 8.25, 8.25, 17, 17}, {2250, 22.5, 22.5, 22.5, 22.5, 22.5}}, {17, 22.5, 825, 2250}},
    // 0xFF00: -90 in every stage (C the signed word -256); the temperature after it: C = 0,
    // S5 = 0; S1 and S2 are the common start's (2300 / 100 x 1000 = 23000; x A1 + A2 = 0 x 23000
    // + 0), S3 and S4 keep the first record's 22.5.
    {"DissolvedOxygen_ErrorSilencesTheTemperature", 5, {{10, 100, 0, 0, {}, {2, 0.5}}, {11, 100, 0, 0, {}, {1, 0}}},
     {rec({825, 2250}), rec({0xFF00, 2300})},
     {{-256, -90, -90, -90, -90, -90}, {0, 23000, 0, 22.5, 22.5, 0}}, {-90, 0, -256, 0}},
    // 0xFF05: S1 = -100 - 5 = -105 in every stage (C = -251); the temperature gets C = 0, S5 = 0.
    {"DissolvedOxygen_ErrorBand", 5, {{10, 100, 0, 0, {}, {2, 0.5}}, {11, 100, 0, 0, {}, {1, 0}}},
     {rec({0xFF05, 2300})}, {{-251, -105, -105, -105, -105, -105}, {0, 23000, 0, 0, 0, 0}}, {-105, 0, -251, 0}},
    // 0xFFFF is -1 hundredth: S1 = -0.01, S4 = -0.02 + 0.5 = 0.48; 0x8000 stays 32768: 327.68,
    // S4 = 655.86.
    {"DissolvedOxygen_NegativeHundredthsAnd0x8000", 5, {{10, 100, 0, 0, {}, {2, 0.5}}, {10, 100, 0, 0, {}, {2, 0.5}}},
     {rec({0xFFFF, 0x8000})}, {{-1, -0.01, -0.01, -0.01, 0.48, 0.48}, {32768, 327.68, 327.68, 327.68, 655.86, 655.86}},
     {0.48, 655.86, -1, 32768}},
    // After a conductivity channel the oxygen channel still reads word i + 2 = 3, the
    // conductivity's high word: 15 hundredths.
    {"DissolvedOxygen_ReadsItsPositionNotTheWordPointer", 5,
     {{6, 1000, 0, 0, {0, 1}, {25, 0, 0, 1, 1, 1, 0}}, {10, 100, 0, 0, {}, {1, 0}}}, {rec({0x4240, 0x000F, 825})},
     {{1000000, 1000, 1, 1, 1, 1000}, {15, 0.15, 0.15, 0.15, 0.15, 0.15}}, {1000, 0.15, 1000000, 15}},
    // As the first used channel the temperature has no oxygen channel before it: C = 0, S5 = 0
    // (S1 = 2250 / 100 x 1000 from the common start).
    {"DissolvedOxygenTemperature_FirstChannel", 5, {{11, 100, 0, 0, {}, {1, 0}}}, {rec({2250})},
     {{0, 22500, 0, 0, 0, 0}}, {0, 0}},

    // ---- 14 digital input ---------------------------------------------------------------------------
    // 1234: S1 = 12.34 = S2 = S3, S4 = 12.34 x 2 + 1 = 25.68. Then 0x8000: S5 = 55555, C = -32768,
    // S1 = -32768 / 100 x 1000 = -327680 = S2 from the common start, S3 and S4 keep 12.34, 25.68.
    {"Digital_NoValueWord", 5, {{14, 100, 0, 0, {1, 0}, {2, 1}}}, {rec({1234}), rec({0x8000})},
     {{-32768, -327680, -327680, 12.34, 25.68, 55555}}, {55555, -32768}},

    // ---- 12 second pressure type, with P = S3 of the first channel = 30 --------------------------
    // S1 = 1000 / 100 = 10 = S2; S3 = (0 x 900 + 0.5 x 30 - 2) + (0 x 900 + 2^-7 x 30 + 1) x 10 =
    // 13 + 12.34375 = 25.34375.
    {"SecondPressure_TemperatureTerms", 5, {kTemperature, {12, 100, 0, 0, {0, 0.0078125, 1, 0, 0.5, -2}, {1, 0}}},
     {rec({480, 1000})}, {{480, 30, 30, 30, 30, 30}, {1000, 10, 10, 25.34375, 25.34375, 25.34375}},
     {30, 25.34375, 480, 1000}},
    // Model 12 linearises: S3 = 0.5 x 25.34375^2 + 2 x 25.34375 = 321.15283203125 + 50.6875.
    {"SecondPressure_Model12Linearisation", 12,
     {kTemperature, {12, 100, 0, 0, {0, 0.0078125, 1, 0, 0.5, -2, 0.5, 2}, {1, 0}}}, {rec({480, 1000})},
     {{480, 30, 30, 30, 30, 30}, {1000, 10, 10, 371.84033203125, 371.84033203125, 371.84033203125}},
     {30, 371.84033203125, 480, 1000}},

    // ---- A type without math ----------------------------------------------------------------------
    // The common start only: S1 = 1000 / 100 x 1000 = 10000, S2 = 10000 x 2 + 1; S3 to S5 stay 0.
    {"UnknownType_CommonStartOnly", 5, {{19, 100, 0, 0, {2, 1}, {1, 0}}}, {rec({1000})}, {{1000, 10000, 20001, 0, 0, 0}},
     {0, 1000}},
};

class ChannelMath : public MathTest, public ::testing::WithParamInterface<MathCase> {};

TEST_P(ChannelMath, Golden)
{
    const MathCase& c = GetParam();
    if (c.setup)
        c.setup();
    configure(c.model, c.channels, c.firmware);
    ASSERT_EQ(sensor.ChannelsUsedCount(), static_cast<int>(c.channels.size()));
    for (RegisterWords raw : c.records)
        sensor.DecodeData(1, raw);
    for (std::size_t i = 0; i < c.stages.size(); ++i)
        expectStages(static_cast<int>(i), c.stages[i]);
    expectRow(1, c.row);
}

INSTANTIATE_TEST_SUITE_P(ByType, ChannelMath, ::testing::ValuesIn(kMathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Worked values ----------------------------------------------------------------------------------

using WorkedValues = MathTest;

TEST_F(WorkedValues, TenKilohmThermistorReads25Degrees)
{
    // 1 / (0.001129241 + 0.0002341077 ln 10000 + 8.775468e-08 ln^3 10000) - 273.15 = 24.99997.
    configure(5, {{2, 218, 0, 0, kTenKilohm}});
    RegisterWords raw = rec({2180});
    sensor.DecodeData(0, raw);
    EXPECT_DOUBLE_EQ(sensor.Results(0, 1), 10000);
    EXPECT_EQ(sensor.ResultsFormatted(0, 5), "25.00");
    EXPECT_NEAR(sensor.Results(0, 3), 25.0, 0.0005);
}

TEST_F(WorkedValues, DecodingTwiceGivesTheSameRow)
{
    // The stages a record leaves do not feed the next conversion of the same words (apart from
    // the compensation temperature, which is the same record's).
    configure(5, {kTemperature, {6, 1000, 0, 0, {0, 1.25}, {25, 1, 2, 0.5, 3, 2, 0.5}}, {10, 100, 0, 0, {}, {2, 0.5}}});
    RegisterWords raw = rec({400, 0x4240, 0x000F, 0xFFFF});
    sensor.DecodeData(1, raw);
    std::vector<double> first;
    for (int k = 0; k < 6; ++k)
        first.push_back(CSensorTestAccess::data(sensor, 1, k));
    sensor.DecodeData(1, raw);
    expectRow(1, first);
}

// ---- Failure rules ----------------------------------------------------------------------------------

using FailureRules = MathTest;

TEST_F(FailureRules, IsePowerOfNaNKeepsTheConcentration)
{
    configure(5, {kTemperature, {4, 1000, 0, 0, {1, 0, 0, 0, 0, 0, -59, -0.25}, {1, 0, 0, 0, 25}}});
    RegisterWords raw = rec({400, 10});
    sensor.DecodeData(1, raw);
    ASSERT_EQ(sensor.Results(1, 4), 1e10);
    // A7 = 0: S3 = 10 / (0 / 0) is NaN, which counts as below 22, and 10^NaN is no number.
    sensor.SetAdvancedCal(1, 7, 0);
    sensor.DecodeData(1, raw);
    EXPECT_TRUE(std::isnan(sensor.Results(1, 3)));
    EXPECT_EQ(sensor.Results(1, 4), 1e10);
    EXPECT_EQ(sensor.Results(1, 5), 1e10);
}

TEST_F(FailureRules, NitrateWithoutARealRootKeepsTheLastValue)
{
    configure(5, {kTemperature, {15, 1000, 0, 0, {1, 0, 0, 0, 0, 0, 0, -0.25}, {3, -4, 1, 0, 0, 0, 25}}});
    RegisterWords good = rec({400, 1});
    sensor.DecodeData(1, good);
    // Y = -10: 16 - 4 x 1 x (3 + 10) = -36 has no square root.
    RegisterWords bad = rec({400, 0xFFF6});
    sensor.DecodeData(1, bad);
    expectStages(1, {-10, -10, -10, 3.8528884700322017, 3.8528884700322017, 3.8528884700322017});
    // A division by zero is no failure: F3 = 0, F2 = 4 give x = (-4 - sqrt(16)) / 0 = -infinity,
    // and 10^-infinity = 0 is stored.
    sensor.SetFieldCal(1, 3, 0);
    sensor.SetFieldCal(1, 2, 4);
    sensor.DecodeData(1, good);
    expectStages(1, {1, 1, 1, 0, 0, 0});
}

TEST_F(FailureRules, ConductivityFactorOfANegativeBaseKeepsStage4)
{
    configure(5, {kTemperature, {6, 1000, 0, 0, {0, 1}, {25, 1, 2, 1, 1, 1, 0}}});
    RegisterWords good = rec({400, 0x4240, 0x000F});
    sensor.DecodeData(1, good);
    const double s4 = sensor.Results(1, 4);
    ASSERT_TRUE(Same(s4, 1.0003969923549068));  // f(25) x 1 x 1 + 0
    // T = -1600 / 16 = -100: e^(231.17628 / -13.60877 - 1.992186) - 0.198058 < 0, and its power
    // 0.965078 is no real number. S4 keeps its value; the field line and the display go on.
    RegisterWords cold = rec({0xF9C0, 0x4240, 0x000F});
    sensor.DecodeData(1, cold);
    EXPECT_EQ(sensor.Results(0, 4), -100);
    EXPECT_TRUE(Same(sensor.Results(1, 4), s4 * 1 + 0));
    EXPECT_TRUE(Same(sensor.Results(1, 5), s4 * 1000));
}

TEST_F(FailureRules, ConductivityCountPlusOffsetOverflowKeepsStage1)
{
    configure(5, {{6, 1000, 2, 0, {0, 1}, {25, 0, 0, 1, 1, 1, 0}}});
    RegisterWords good = rec({0x4240, 0x000F});
    sensor.DecodeData(1, good);
    ASSERT_TRUE(Same(sensor.Results(0, 1), 1000.002));  // (1000000 + 2) / 1000
    // 0x7FFFFFFF + 2 overflows 32 bits: S1 keeps what the common start gave it from the low word
    // alone, (-1 + 2) / 1000 x 1000 = 1; S2 = 1000 / 1 follows from it.
    RegisterWords big = rec({0xFFFF, 0x7FFF});
    sensor.DecodeData(1, big);
    EXPECT_EQ(sensor.Results(0, 0), 2147483647);
    EXPECT_TRUE(Same(sensor.Results(0, 1), 1));
    EXPECT_TRUE(Same(sensor.Results(0, 2), 1000));
}

TEST_F(FailureRules, VoltageRangeTooLargeForADoubleSkipsOnlyStage3)
{
    // 2^2000 is beyond a double: S3 stays 0, and S4 = 0 x 1 + 7 goes on.
    configure(5, {{7, 1000, 0, 2000, {1, 0}, {1, 7}}});
    RegisterWords raw = rec({1000});
    sensor.DecodeData(1, raw);
    expectStages(0, {1000, 1000, 1000, 0, 7, 7});
}

TEST_F(FailureRules, RecordWithoutTheChannelsWordKeepsTheCount)
{
    configure(5, {{1, 100}, {1, 100}});
    RegisterWords full = rec({1000, 2000});
    sensor.DecodeData(1, full);
    // Only the first channel's word: the second keeps its count; its stages are worked out again.
    RegisterWords shortRecord = rec({500});
    sensor.DecodeData(1, shortRecord);
    expectStages(0, {500, 5, 5, 5, 5, 5});
    expectStages(1, {2000, 20, 20, 20, 20, 20});
    expectRow(1, {5, 20, 500, 2000});
}

TEST_F(FailureRules, RowOutsideTheTableFillsOnlyTheStages)
{
    // An instrument's table has rows 0 and 1.
    configure(5, {{1, 100}});
    RegisterWords raw = rec({1000});
    sensor.DecodeData(1, raw);
    RegisterWords other = rec({3000});
    sensor.DecodeData(2, other);
    sensor.DecodeData(-1, other);
    expectStages(0, {3000, 30, 30, 30, 30, 30});
    expectRow(1, {10, 1000});
    EXPECT_EQ(CSensorTestAccess::rows(sensor), 2);
}

TEST_F(FailureRules, OnlyAnOxygenWordAbove0x8000IsChanged)
{
    configure(5, {{10, 100, 0, 0, {}, {1, 0}}, {10, 100, 0, 0, {}, {1, 0}}, {1, 100}});
    RegisterWords raw = rec({0xFFFF, 0x8000, 0xFFFF});
    sensor.DecodeData(1, raw);
    EXPECT_EQ(raw, (RegisterWords{0, 0, -1, 0x8000, 0xFFFF}));
}

}  // namespace
