// The channels of the field profiles (fieldChannels, ChannelProfiles.h): what an instrument of
// each model carries when its maker has set it up and a technician has calibrated it on site.
//
// The channel tables, descriptions and factory calibration are those the initialisation writes
// for the model; the field calibration is that of an instrument in service; the live words are
// chosen so that the channel math turns them into a plausible reading:
// - thermistors (30 kilo-ohm element, slope 218): 9506 counts = 43.6 kilo-ohm, about 16.5 degrees;
//   the KP44's direct temperature (slope 256) 4224 counts = 16.5 degrees; the KP40's (slope
//   100) 1650 counts;
// - pH, ISE and Redox electrodes (slope 27307 counts a volt): pH about 7.2, chloride about
//   24 ppm, bromide about 0.4 ppm, at the 16.5 degrees of the first channel. The electrodes'
//   intercepts put their readings a few millivolts from zero, as a good electrode reads near its
//   working point, so that the demo's wander of a few tenths of a percent of the raw word moves
//   a concentration (a power of ten of the millivolts) by well under a percent. The Redox
//   electrode reads 98 mV; with the maker's reference offset of 322 mV, its 0.54 mV a degree
//   (8.5 degrees below 25: -4.6 mV) and the field offset of 4.5 mV that is an Eh of about
//   420 mV, the potential of oxygenated surface water;
// - conductivity (slope 100, cell constant 0.55): 148784 counts = 1488 ohms, about 450 uS/cm
//   compensated to 25 degrees;
// - pressure (slope 1971, the 15 psi range): 8278 counts = 4.2 psi, about 3 m of water.

#include "ChannelProfiles.h"

#include "sensor/ChannelTypes.h"
#include "sensor/DomainCodes.h"

namespace sim {

namespace {

using CT = ChannelType;

constexpr int kElectrodeSlope = 27307;  // counts a volt: the "±600 mV" range
constexpr int kThermistorSlope = 218;   // the "150K ohm" full scale
constexpr int kPressureSlope = 1971;    // the "15 PSI" range
constexpr int kConductivitySlope = 100;  // the "0-100 mS/cm" range

// The sensing elements of the element table ("sensorelements.inf").
constexpr int kUserThermistor = 1;  // its rating and span in advanced items 7 to 9
constexpr int kThermistor30K = 4;   // the 30 kilo-ohm thermistor, -5 to 100 degrees
constexpr int kElectrode = 1;       // glass pH, chloride ISE, platinum Redox; a transducer or cell
constexpr int kBromide = 2;

// The maker's thermistor: m, b, element, Steinhart-Hart A, B, C, rating and span.
const std::vector<double> kThermistorRow = {1, 0, kThermistor30K, 0.0009331754, 0.0002213978, 1.263817e-07, 30, -5, 100};
// The plain field calibration: m 1, b 0; the level and conductivity instruments from 1.0 keep a
// 1 in item 6.
const std::vector<double> kPlainField = {1, 0, 0, 0, 0, 0, 0};
const std::vector<double> kPlainField6 = {1, 0, 0, 0, 0, 1, 0};

constexpr std::uint16_t kThermistorWords = 9506;
constexpr std::uint16_t kPressureWords = 8278;

SimChannel channel(int model, ChannelType type, int number)
{
    return typicalChannel(model, ChannelTypes::Code(type), number);
}

// The temperature channel of the maker's thermistor, with a rating and span of its own in items
// 7 to 9 when the element is the user's. Advanced item 3 names the element the channel table
// holds, as an advanced calibration leaves the two: the element chosen there goes into both.
SimChannel thermistor(int model, int number, int element, const QString& description,
                      const std::vector<double>& field)
{
    SimChannel ch = channel(model, CT::Thermistor, number);
    ch.element = element;
    ch.range = 2;
    ch.slope = kThermistorSlope;
    ch.offset = 0;
    ch.description = description;
    ch.advanced = kThermistorRow;
    ch.advanced[2] = element;
    ch.field = field;
    ch.reading = {kThermistorWords};
    return ch;
}

// A Pelagix electrode: advanced m, b, -, fill solution (the first of "solutions.inf"), kind,
// element (as its channel table gives it, as an advanced calibration leaves it), P (Redox: its
// offset), H; field M, I (Redox: the offset), the references, the
// temperatures of the two calibration points. Millivolts is the electrode's reading.
SimChannel electrode(ChannelType type, int number, int element, const QString& description,
                     std::vector<double> advanced, std::vector<double> field, double millivolts)
{
    SimChannel ch = channel(Models::Code(Model::Pelagix), type, number);
    ch.element = element;
    ch.range = 0;
    ch.slope = kElectrodeSlope;
    ch.offset = 0;
    ch.description = description;
    ch.advanced = std::move(advanced);
    ch.field = std::move(field);
    ch.reading = {static_cast<std::uint16_t>(millivolts * kElectrodeSlope / 1000.0 + 0.5)};
    return ch;
}

std::vector<SimChannel> pelagix(int firmware)
{
    const int model = Models::Code(Model::Pelagix);
    const int ph = ChannelTypes::Code(CT::PH);
    const int ise = ChannelTypes::Code(CT::ISE);
    const int redox = ChannelTypes::Code(CT::Redox);
    // Item 6 of the temperatures is 1 from 1.1 on, 0 before.
    const bool six = Firmware::PelagixShortLayout(firmware);
    const std::vector<double>& temperatureField = six ? kPlainField : kPlainField6;
    std::vector<SimChannel> out = {
        thermistor(model, 0, kThermistor30K, QStringLiteral("Temperature-1"), temperatureField),
        electrode(CT::PH, 1, kElectrode, QStringLiteral("pH-2"), {1, 0, 0, 1, double(ph), kElectrode, -2.389, -0.29},
                  {-58.1, 430, 7, 4, 18, 18.2, 0}, 14.6),
        electrode(CT::ISE, 2, kElectrode, QStringLiteral("ISE-Chloride-3"), {1, 0, 0, 1, double(ise), 1, 3.25, 0.45},
                  {-56.2, 88, 10, 100, 18, 18.2, 0}, 10.1),
        electrode(CT::Redox, 3, kElectrode, QStringLiteral("Redox-4"), {1, 0, 0, 1, double(redox), kElectrode, 322, 0.54},
                  {-57, 4.5, 1, 0, 18, 1, 0}, 98),
    };
    // Before 1.1 a bromide electrode and a second thermistor follow.
    if (six) {
        out.push_back(electrode(CT::ISE, 4, kBromide, QStringLiteral("ISE-Bromide-5"),
                                {1, 0, 0, 1, double(ise), 2, 3.878, 0.89}, {-57.5, -8, 0.1, 1, 18, 18.2, 0}, 13.4));
        out.push_back(thermistor(model, 5, kThermistor30K, QStringLiteral("Temperature-6"), temperatureField));
    }
    return out;
}

// Conductivity: cell constant 0.55 in advanced item 2; field reference temperature 25, linear
// compensation of 2.1 %/degree, TDS factor 0.49, CELL2 0.55, m 1, b 0.
SimChannel conductivity(int model)
{
    SimChannel ch = channel(model, CT::Conductivity, 1);
    ch.element = kElectrode;
    ch.range = 1;
    ch.slope = kConductivitySlope;
    ch.offset = 0;
    ch.description = QStringLiteral("Conductivity");
    ch.advanced = {0, 0.55, 0, 0, 0, 0, 0, 0, 0};
    ch.field = {25, 0, 2.1, 0.49, 0.55, 1, 0};
    constexpr std::uint32_t counts = 148784;
    ch.reading = {static_cast<std::uint16_t>(counts & 0xFFFF), static_cast<std::uint16_t>(counts >> 16)};
    return ch;
}

// The second pressure type: advanced m2, m1, m0, b2, b1, b0 and (KP44) linear a and b.
SimChannel pressure2(int model, int number, std::vector<double> advanced)
{
    SimChannel ch = channel(model, CT::Pressure2, number);
    ch.element = kElectrode;
    ch.range = 1;
    ch.slope = kPressureSlope;
    ch.offset = 0;
    ch.description = QStringLiteral("Pressure");
    ch.advanced = std::move(advanced);
    ch.field = kPlainField6;
    ch.reading = {kPressureWords};
    return ch;
}

}  // namespace

std::vector<SimChannel> fieldChannels(int model, int firmware)
{
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::KP40: {
        // The old layout: pressure on the 15 psi range, then the thermistor on "-5 to 50" with
        // its items "Tm", "Tzs", "Tb" and the continuous interval (0: 100 ms) in item 7.
        SimChannel level = channel(model, CT::Pressure, 0);
        level.slope = kPressureSlope;
        level.reading = {kPressureWords};
        SimChannel temperature = channel(model, CT::Thermistor, 1);
        temperature.range = 2;
        temperature.slope = 100;
        temperature.reading = {1650};
        return {level, temperature};
    }
    case Model::Pelagix:
        return pelagix(firmware);
    case Model::KC40:
        return {thermistor(model, 0, kUserThermistor, QStringLiteral("Temperature"), kPlainField), conductivity(model)};
    case Model::KC44:
        return {thermistor(model, 0, kUserThermistor, QStringLiteral("Temperature"), kPlainField6), conductivity(model),
                pressure2(model, 2, {0, 0, 1, 0, 0, 0, 0, 0, 0})};
    case Model::KP44: {
        // The temperature is measured directly: counts over the slope are degrees.
        SimChannel temperature = channel(model, CT::Thermistor, 0);
        temperature.element = kUserThermistor;
        temperature.range = 2;
        temperature.slope = 256;
        temperature.description = QStringLiteral("Temperature");
        temperature.advanced = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        temperature.field = kPlainField6;
        temperature.reading = {4224};
        return {temperature, pressure2(model, 1, {0, 0, 1, 0, 0, 0, 0, 1, 0})};
    }
    case Model::None:
    case Model::KORO:
    case Model::MVQ:
    case Model::KXR:
    case Model::ZKXR:
    case Model::Halcyne:
    case Model::Orvalle:
    case Model::MVQE:
        break;
    }
    return {};
}

}  // namespace sim
