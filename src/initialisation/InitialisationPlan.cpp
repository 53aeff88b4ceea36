#include "initialisation/InitialisationPlan.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/TypedNumber.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <cmath>

namespace SensorInit {

namespace RM = RegisterMap;
namespace M = RegisterMap::MemoryMap;
using CT = ChannelType;

namespace {

constexpr int kHeaderReserve = 64;  // the map, the name and four spare words
constexpr int kTableAddr = 60;      // the parameter table follows the name
constexpr int kNameAddr = 48;
constexpr int kNameWords = 12;
constexpr int kNameChars = 24;
constexpr int kSessionGap = 32;
constexpr int kSessionGapMVQE = 256;  // the 1-Wire table lies between
constexpr int kDescChars = 20;
constexpr int kCommentChars = 32;
constexpr int kUnitChars = 8;
constexpr int kInitialInterval = 500;  // the map's interval until the model's own is set

// The captions and failure titles of the sequence.
const QString kMemoryMap = QStringLiteral("MemoryMap");

// Parameters, channel mask and measurement delay of a logger's digital type.
struct LoggerDigital {
    int n;
    std::uint32_t mask;
    int delayMs;
    qint16 sdiSecond;
};
LoggerDigital loggerDigital(int type)
{
    switch (type) {
    case DigitalType::NoDigital: return {7, 0x7F, 750, 0};
    case DigitalType::HeartRate: return {8, 0xFF, 15000, 128};
    case DigitalType::DO: return {15, 0x7FFF, 5000, 0x7F80};
    case DigitalType::GenericDigital: return {12, 0xFFF, 750, 0};
    case DigitalType::TippingBucket: return {8, 0xFF, 750, 128};
    default: return {0, 0, 0, 0};
    }
}

// One parameter-table entry.
struct Entry {
    ChannelType type;
    int element;
    int range;
    int slope;
    int offset;
};

void put(std::vector<std::uint16_t>& words, const Entry& e)
{
    words.push_back(static_cast<std::uint16_t>(ChannelTypes::Code(e.type) + 256 * e.element));
    words.push_back(static_cast<std::uint16_t>(e.range));
    words.push_back(static_cast<std::uint16_t>(e.slope));
    words.push_back(static_cast<std::uint16_t>(e.offset & 0xFFFF));
}

// The channel types of a logger's parameters, in table order.
std::vector<ChannelType> loggerTypes(int firmware, int digitalType)
{
    const bool wide = Firmware::LoggerWideRows(firmware);
    const ChannelType temp = wide ? CT::Thermistor2 : CT::Thermistor;
    std::vector<ChannelType> types{temp, temp, wide ? CT::MicroVolt : CT::MilliVolt, CT::MilliVolt, CT::MilliVolt,
                           CT::CurrentLoop, CT::CurrentLoop};
    switch (digitalType) {
    case DigitalType::NoDigital: break;
    case DigitalType::HeartRate: types.push_back(CT::Pulse); break;
    case DigitalType::DO:
        for (int k = 7; k < 15; ++k)
            types.push_back(k % 2 ? CT::DissolvedOxygen : CT::OxygenTemperature);
        break;
    case DigitalType::GenericDigital:
        for (int k = 7; k < 12; ++k)
            types.push_back(CT::Digital);
        break;
    case DigitalType::TippingBucket: types.push_back(CT::TippingBucket); break;
    default: return {};
    }
    return types;
}

// A logger parameter's table entry.
Entry loggerEntry(ChannelType type)
{
    switch (type) {
    case CT::Thermistor: return {type, 4, 2, 218, 0};
    case CT::Thermistor2: return {type, 4, 2, 100, 0};
    case CT::MicroVolt: return {type, 0, 0, 218, 0};
    case CT::MilliVolt: return {type, 0, 0, 5461, 0};
    case CT::CurrentLoop: return {type, 0, 1, 1365, 0};
    case CT::Pulse:
    case CT::TippingBucket: return {type, 0, 1, 1, 0};
    case CT::DissolvedOxygen:
    case CT::OxygenTemperature:
    case CT::Digital:
    // No logger parameter is of these types.
    case CT::None:
    case CT::Pressure:
    case CT::PH:
    case CT::ISE:
    case CT::Redox:
    case CT::Conductivity:
    case CT::Pressure2:
    case CT::OneWireTemperature:
    case CT::Nitrate:
        break;
    }
    return {type, 0, 1, 100, 0};
}

using Row = std::vector<double>;  // items 1 and up; missing items are 0

// Appends one parameter of `items` items: 0 (the date), then the row, then zeros.
void appendRow(std::vector<double>& list, const Row& row, int items)
{
    list.push_back(0);
    for (int i = 1; i < items; ++i)
        list.push_back(i - 1 < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(i - 1)] : 0.0);
}

// Advanced rows.
const Row kThermistorRow{1, 0, 4, 0.0009331754, 0.0002213978, 1.263817e-07, 30, -5, 100};
const Row kThermistorRowWide{1, 0, 4, 0.0009331754, 0.0002213978, 1.263817e-07, 30, -5, 100, 1};
const Row kLinearRow{1, 0, 1, 0, 1};
const Row kSlopeRow{1};
const Row kCellRow{0, 0.55};
const Row kM0Row{0, 0, 1};
const Row kZeroRow{};
const Row kPressureRow{0, 0, 1, 0, 0, 0, 0, 1};

// Field rows.
const Row kPlainRow{1};
const Row kPlain6Row{1, 0, 0, 0, 0, 1};
const Row kConductivityRow{25, 0, 2.1, 0.49, 0.55, 1, 0};
const Row kVoltageRow{1, 0, 0, 0, 0.001, 0, 3, -5, 5};
const Row kCurrentRow{1, 0, 0, 0, 0.001, 0, 3, 4, 20};
const Row kDigitalRow{1, 0, 0, 0, 1, 0, 2, -10000, 10000};
// Loggers from firmware 2.0: items 1 to 9, item 10 = 0, item 11.
Row wideRow(const Row& nine, double item11)
{
    Row r = nine;
    r.resize(9, 0.0);
    r.push_back(0);
    r.push_back(item11);
    return r;
}

// A logger parameter's field row from firmware 2.0; Small is item 11 of the voltage and current
// inputs.
Row wideFieldRow(ChannelType type, double small)
{
    switch (type) {
    case CT::Thermistor2: return wideRow({1, 0, 0, 0, 1, 0, 3, 0, 100000}, 1);
    case CT::MicroVolt: return wideRow({1, 0, 0, 0, 0.001, 0, 3, -150, 150}, 0.001);
    case CT::MilliVolt: return wideRow(kVoltageRow, small);
    case CT::CurrentLoop: return wideRow(kCurrentRow, small);
    case CT::Digital: return wideRow(kDigitalRow, 1);
    case CT::Thermistor:
    case CT::Pulse:
    case CT::DissolvedOxygen:
    case CT::OxygenTemperature:
    case CT::TippingBucket:
    // No logger parameter is of these types.
    case CT::None:
    case CT::Pressure:
    case CT::PH:
    case CT::ISE:
    case CT::Redox:
    case CT::Conductivity:
    case CT::Pressure2:
    case CT::OneWireTemperature:
    case CT::Nitrate:
        break;
    }
    return wideRow(kPlainRow, 1);
}

// The pH/ISE/Redox instrument's parameters: table entry, advanced row, field row, description.
struct PelagixParameter {
    Entry entry;
    Row advanced;
    Row field;  // item 6 is set by firmware
    const char* description;
};
const PelagixParameter kPelagix[] = {
    {{CT::Thermistor, 4, 2, 218, 0}, kThermistorRow, {1, 0, 0, 0, 0, 0, 0}, "Temperature-1"},
    {{CT::PH, 1, 0, 27307, 0}, {1, 0, 0, 1, 3, 0, -2.389, -0.29, 0}, {-57, 55, 4, 10, 20, 0, 0}, "pH-2"},
    {{CT::ISE, 1, 0, 27307, 0}, {1, 0, 0, 1, 4, 1, 3.25, 0.45, 0}, {-57, 55, 4, 10, 20, 0, 0}, "ISE-Chloride-3"},
    {{CT::Redox, 1, 0, 27307, 0}, {1, 0, 0, 1, 5, 0, 322, 0.54, 0}, {-57, 55, 1, 0, 20, 0, 0}, "Redox-4"},
    {{CT::ISE, 2, 0, 27307, 0}, {1, 0, 0, 1, 4, 2, 3.878, 0.89, 0}, {-57, 55, 4, 10, 20, 0, 0}, "ISE-Bromide-5"},
    {{CT::Thermistor, 4, 2, 218, 0}, kThermistorRow, {1, 0, 0, 0, 0, 0, 0}, "Temperature-6"},
};
int pelagixCount(int firmware) { return Firmware::PelagixShortLayout(firmware) ? 6 : 4; }

Write words(std::uint16_t start, std::vector<std::uint16_t> w, const QString& caption, const QString& title = {})
{
    Write x;
    x.kind = Write::Kind::Words;
    x.start = start;
    x.words = std::move(w);
    x.caption = caption;
    x.failureTitle = title;
    return x;
}

Write text(std::uint16_t start, QByteArray bytes, const QString& caption, const QString& title)
{
    Write x;
    x.kind = Write::Kind::Text;
    x.start = start;
    x.text = std::move(bytes);
    x.caption = caption;
    x.failureTitle = title;
    return x;
}

Write single(std::uint16_t reg, std::uint16_t value, const QString& caption, const QString& title)
{
    Write x;
    x.kind = Write::Kind::Register;
    x.start = reg;
    x.words = {value};
    x.caption = caption;
    x.failureTitle = title;
    return x;
}

std::uint16_t reg(int address) { return static_cast<std::uint16_t>(M::Base + address); }

// The captions of the k-th description (k from 1) of a model.
QString descriptionCaption(int model, int k)
{
    const QString base = QStringLiteral("Parameter Desciption");
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::MVQ:
        return base + QStringLiteral(" ") + (k % 2 ? QStringLiteral("A") : QStringLiteral("B")) +
               QString::number((k + 1) / 2);
    case Model::KC40:
    case Model::KC44:
    case Model::KP44: return base + QStringLiteral(" ") + QString::number(k);
    case Model::MVQE: return base + QString::number(k);
    case Model::Pelagix:
        return (k == 1 || k == 6) ? base + QStringLiteral(" ") + QString::number(k) : base + QString::number(k);
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::KXR:
    case Model::ZKXR:
    case Model::Halcyne:
    case Model::Orvalle:
        break;
    }
    return base + QStringLiteral(" A") + QString::number(k);
}

QString descriptionTitle(int model, int k)
{
    const QString base = QStringLiteral("Init param description");
    if (Models::IsConductivity(model) || Models::Is(model, Model::KP44))
        return base + QStringLiteral(" ") + QString::number(k);
    return base;
}

}  // namespace

QString DigitalTypeText(int type)
{
    static const char* texts[] = {"No Digital", "Heart Rate", "DO", "Generic Digital", "Tipping Bucket"};
    return type >= 0 && type < DigitalType::Count ? QString::fromLatin1(texts[type]) : QString();
}

std::vector<std::uint16_t> Write::wireWords() const
{
    if (kind != Kind::Text)
        return words;
    std::vector<std::uint16_t> w;
    for (int i = 0; i + 1 < text.size(); i += 2)
        w.push_back(static_cast<std::uint16_t>((static_cast<std::uint8_t>(text.at(i)) << 8) |
                                               static_cast<std::uint8_t>(text.at(i + 1))));
    return w;
}

Figures ComputeFigures(int model, int firmware, int digitalType)
{
    Figures g;
    g.model = model;
    g.logger = Models::IsLogger(model);
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix:
        g.n = pelagixCount(firmware);
        g.a = 10, g.f = 8, g.intervalMs = 500, g.interfaceVersion = 104;
        g.mask = g.n == 4 ? 0x0F : 0x3F;
        break;
    case Model::MVQ: g.n = 16, g.a = 10, g.f = 4, g.intervalMs = 1250, g.mask = 0xFFFF, g.interfaceVersion = 103; break;
    case Model::KXR:
    case Model::ZKXR: {
        // A logger without a choice is taken as having no digital input.
        g.digitalType = digitalType >= 0 && digitalType < DigitalType::Count ? digitalType : DigitalType::NoDigital;
        const LoggerDigital d = loggerDigital(g.digitalType);
        g.n = d.n, g.mask = d.mask;
        g.a = g.f = !Firmware::LoggerWideRows(firmware) ? 10 : 16;
        g.intervalMs = 500;
        g.interfaceVersion = Models::Is(model, Model::KXR) ? 103 : 101;
        break;
    }
    case Model::KC40: g.n = 2, g.a = 10, g.f = 8, g.intervalMs = 250, g.mask = 0x3, g.interfaceVersion = 104; break;
    case Model::Halcyne:
    case Model::Orvalle: g.interfaceVersion = 105; break;
    case Model::KC44: g.n = 3, g.a = 10, g.f = 8, g.intervalMs = 250, g.mask = 0x7, g.interfaceVersion = 104; break;
    case Model::MVQE:
        g.n = 32, g.a = 10, g.f = 4, g.intervalMs = 1000, g.mask = 0xFFFFFFFFu, g.interfaceVersion = 101;
        break;
    case Model::KP44: g.n = 2, g.a = 10, g.f = 8, g.intervalMs = 125, g.mask = 0x3, g.interfaceVersion = 101; break;
    case Model::None:
    case Model::KP40:
    case Model::KORO:
        break;
    }
    // The code kept for any code above the last model.
    if (model == Models::UnknownCode)
        g.n = 2, g.a = 10, g.f = 4, g.intervalMs = 1250, g.mask = 0x3, g.interfaceVersion = 0;
    const int n = g.n;
    g.allocation = kHeaderReserve + 4 * n + 26 * n + 2 * n * (g.a + g.f) + (g.logger ? 4 * n : 0);
    g.totalConfigSize = (g.allocation + 63) / 64 * 64;
    g.P = kTableAddr + 4 * n;
    g.Q = g.P + 2 * g.a * n;
    g.D = g.Q + 2 * g.f * n;
    g.C = g.D + 10 * n;
    g.U = g.logger ? g.C + 16 * n : 0;
    g.S = g.totalConfigSize + (Models::Is(model, Model::MVQE) ? kSessionGapMVQE : kSessionGap);
    g.startOfData = g.S + RM::SessionMap::Words;
    return g;
}

std::vector<std::uint16_t> MemoryMapWords(const Figures& g, const Input& in)
{
    RegisterWords w(M::HeaderWords, 0);
    w[M::TotalConfigSize] = g.totalConfigSize;
    Modbus::LongToRegisters(w, M::SerialNumber, in.serial);
    w[M::SensorCode] = g.model;
    w[M::ChannelCount] = g.n;
    Modbus::LongToRegisters(w, M::ChannelsUsedMask, static_cast<qint32>(g.mask));
    Modbus::LongToRegisters(w, M::SessionMapAddr, g.S);
    Modbus::LongToRegisters(w, M::StartOfData, g.startOfData);
    Modbus::LongToRegisters(w, M::ChannelInfoAddr, kTableAddr);
    w[M::ContinuousInterval] = kInitialInterval;
    w[M::InterfaceVersion] = g.interfaceVersion;
    w[M::DescriptionSize] = kNameWords;
    w[M::DescriptionAddr] = kNameAddr;
    w[M::AdvancedCalSize] = 2 * g.a * g.n;
    w[M::AdvancedCalAddr] = g.P;
    Modbus::DateToRegisters(w, M::AdvancedCalDate, in.now);
    w[M::FieldCalSize] = 2 * g.f * g.n;
    w[M::FieldCalAddr] = g.Q;
    Modbus::DateToRegisters(w, M::FieldCalDate, in.now);
    w[M::ChDescSize] = 10 * g.n;
    w[M::ChDescAddr] = g.D;
    w[M::ChCommentSize] = 16 * g.n;
    w[M::ChCommentAddr] = g.C;
    w[M::ChUUnitsSize] = g.logger ? 4 * g.n : 0;
    w[M::ChUUnitsAddr] = g.U;
    w[M::InitVersion] = in.initVersion;
    w[M::InitRevision] = in.initRevision;
    Modbus::DateToRegisters(w, M::InitDate, in.now);
    std::vector<std::uint16_t> out;
    for (int i = 0; i < M::HeaderWords; ++i)
        out.push_back(static_cast<std::uint16_t>(w[static_cast<std::size_t>(i)] & 0xFFFF));
    return out;
}

std::vector<std::uint16_t> ParameterTable(int model, int firmware, int digitalType)
{
    std::vector<std::uint16_t> t;
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix:
        for (int p = 0; p < pelagixCount(firmware); ++p)
            put(t, kPelagix[p].entry);
        break;
    case Model::MVQ:
        for (int p = 0; p < 16; ++p)
            put(t, {CT::Thermistor, 4, 2, 218, 0});
        break;
    case Model::KC40:
        put(t, {CT::Thermistor, 1, 2, 218, 0});
        put(t, {CT::Conductivity, 1, 1, 100, 0});
        break;
    case Model::KC44:
        put(t, {CT::Thermistor, 1, 2, 218, 0});
        put(t, {CT::Conductivity, 1, 1, 100, 0});
        put(t, {CT::Pressure2, 1, 1, 1971, 0});
        break;
    case Model::MVQE:
        for (int p = 0; p < 32; ++p)
            put(t, {CT::OneWireTemperature, 4, 0, 256, 0});
        break;
    case Model::KP44:
        put(t, {CT::Thermistor, 1, 2, 256, 0});
        put(t, {CT::Pressure2, 1, 1, 1971, 0});
        break;
    case Model::KXR:
    case Model::ZKXR: {
        for (const ChannelType type : loggerTypes(firmware, digitalType))
            put(t, loggerEntry(type));
        break;
    }
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle: break;
    }
    return t;
}

std::vector<double> DefaultAdvancedCal(int model, int firmware, int digitalType)
{
    std::vector<double> list;
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix:
        for (int p = 0; p < pelagixCount(firmware); ++p)
            appendRow(list, kPelagix[p].advanced, 10);
        break;
    case Model::MVQ:
        for (int p = 0; p < 16; ++p)
            appendRow(list, kThermistorRow, 10);
        break;
    case Model::KC40:
        appendRow(list, kThermistorRow, 10);
        appendRow(list, kCellRow, 10);
        break;
    case Model::KC44:
        appendRow(list, kThermistorRow, 10);
        appendRow(list, kCellRow, 10);
        appendRow(list, kM0Row, 10);
        break;
    case Model::MVQE:
        for (int p = 0; p < 32; ++p)
            appendRow(list, kSlopeRow, 10);
        break;
    case Model::KP44:
        appendRow(list, kZeroRow, 10);
        appendRow(list, kPressureRow, 10);
        break;
    case Model::KXR:
    case Model::ZKXR: {
        const bool wide = Firmware::LoggerWideRows(firmware);
        const int items = wide ? 16 : 10;
        const std::size_t n = loggerTypes(firmware, digitalType).size();
        for (std::size_t p = 0; p < n; ++p)
            appendRow(list, p < 2 ? (wide ? kThermistorRowWide : kThermistorRow) : kLinearRow, items);
        break;
    }
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle: break;
    }
    return list;
}

std::vector<double> DefaultFieldCal(int model, int firmware, int digitalType)
{
    std::vector<double> list;
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix: {
        const double item6 = Firmware::PelagixShortLayout(firmware) ? 0 : 1;
        for (int p = 0; p < pelagixCount(firmware); ++p) {
            Row r = kPelagix[p].field;
            r[5] = item6;
            appendRow(list, r, 8);
        }
        break;
    }
    case Model::MVQ:
        for (int p = 0; p < 16; ++p)
            appendRow(list, kPlainRow, 4);
        break;
    case Model::KC40:
        appendRow(list, kPlainRow, 8);
        appendRow(list, kConductivityRow, 8);
        break;
    case Model::KC44:
        appendRow(list, kPlain6Row, 8);
        appendRow(list, kConductivityRow, 8);
        appendRow(list, kPlain6Row, 8);
        break;
    case Model::MVQE:
        for (int p = 0; p < 32; ++p)
            appendRow(list, kPlainRow, 4);
        break;
    case Model::KP44:
        appendRow(list, kPlain6Row, 8);
        appendRow(list, kPlain6Row, 8);
        break;
    case Model::KXR:
    case Model::ZKXR: {
        const bool wide = Firmware::LoggerWideRows(firmware);
        const std::vector<ChannelType> types = loggerTypes(firmware, digitalType);
        for (std::size_t p = 0; p < types.size(); ++p) {
            const ChannelType type = types[p];
            if (!wide) {
                const Row& r = type == CT::MilliVolt     ? kVoltageRow
                               : type == CT::CurrentLoop ? kCurrentRow
                               : type == CT::Digital     ? kDigitalRow
                                                         : kPlainRow;
                appendRow(list, r, 10);
                continue;
            }
            // The tipping bucket's voltage and current inputs carry 1 in item 11.
            const double small = digitalType == DigitalType::TippingBucket ? 1 : 0.001;
            appendRow(list, wideFieldRow(type, small), 16);
        }
        break;
    }
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle: break;
    }
    return list;
}

QStringList DefaultDescriptions(int model, int firmware, int digitalType)
{
    QStringList d;
    switch (Models::Of(model).value_or(Model::None)) {
    case Model::Pelagix:
        for (int p = 0; p < pelagixCount(firmware); ++p)
            d << QString::fromLatin1(kPelagix[p].description);
        break;
    case Model::MVQ:
        for (int j = 1; j <= 8; ++j)
            d << QStringLiteral("A%1").arg(j) << QStringLiteral("B%1").arg(j);
        break;
    case Model::KC40: d << QStringLiteral("Temperature") << QStringLiteral("Conductivity"); break;
    case Model::KC44:
        d << QStringLiteral("Temperature") << QStringLiteral("Conductivity") << QStringLiteral("Pressure");
        break;
    case Model::MVQE:
        for (int k = 1; k <= 32; ++k)
            d << QStringLiteral("Temperature %1").arg(k);
        break;
    case Model::KP44: d << QStringLiteral("Temperature") << QStringLiteral("Pressure"); break;
    case Model::KXR:
    case Model::ZKXR: {
        if (loggerTypes(firmware, digitalType).empty())
            break;
        const bool wide = Firmware::LoggerWideRows(firmware);
        d << QStringLiteral("Temperature 1") << QStringLiteral("Temperature 2");
        if (wide)
            d << QStringLiteral("mV") << QStringLiteral("Voltage 1") << QStringLiteral("Voltage 2");
        else
            d << QStringLiteral("Voltage 1") << QStringLiteral("Voltage 2") << QStringLiteral("Voltage 3");
        d << QStringLiteral("4-20 mA 1") << QStringLiteral("4-20 mA 2");
        switch (digitalType) {
        case DigitalType::HeartRate: d << QStringLiteral("Pulse"); break;
        case DigitalType::DO:
            for (int k = 1; k <= 4; ++k) {
                const QString suffix = wide ? QStringLiteral(" %1").arg(k) : QString();
                d << QStringLiteral("DO") + suffix << QStringLiteral("DO Temperature") + suffix;
            }
            break;
        case DigitalType::GenericDigital:
            for (int k = 1; k <= 5; ++k)
                d << (wide ? QStringLiteral("Digital %1").arg(k) : QStringLiteral("Digital"));
            break;
        case DigitalType::TippingBucket: d << QStringLiteral("Rain"); break;
        default: break;
        }
        break;
    }
    case Model::None:
    case Model::KP40:
    case Model::KORO:
    case Model::Halcyne:
    case Model::Orvalle: break;
    }
    return d;
}

QStringList DefaultUserUnits(int model, int firmware, int digitalType)
{
    QStringList u;
    if (!Models::IsLogger(model))
        return u;
    const std::vector<ChannelType> types = loggerTypes(firmware, digitalType);
    const bool wide = Firmware::LoggerWideRows(firmware);
    for (std::size_t p = 0; p < types.size(); ++p) {
        QString unit;
        if (p < 2)
            unit = wide ? QStringLiteral("ohms") : QString();
        else if (p == 2)
            unit = wide ? QStringLiteral("mV") : QStringLiteral("V");
        else if (p < 5)
            unit = QStringLiteral("V");
        else if (p < 7)
            unit = QStringLiteral("mA");
        else if (p < 12 && digitalType == DigitalType::GenericDigital)
            unit = QStringLiteral("Units");
        u << unit;
    }
    return u;
}

std::vector<std::uint16_t> EncodeList(const std::vector<double>& values)
{
    RegisterWords w(values.size() * 2, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        Utils::EncodeSensorFloat(w, static_cast<int>(2 * i), values[i]);
    std::vector<std::uint16_t> out;
    out.reserve(w.size());
    for (const qint32 v : w)
        out.push_back(static_cast<std::uint16_t>(v & 0xFFFF));
    return out;
}

QByteArray FixedText(const QString& text, int length)
{
    QByteArray b = text.left(length).toLatin1();
    if (b.size() < length)
        b.append(QByteArray(length - b.size(), ' '));
    return b;
}

QString ModelRefusal(int model)
{
    // The models whose configuration the program lays out: the new layout and the radio units.
    if (Models::IsNewLayout(model) || Models::IsRadioUnit(model))
        return {};
    if (!Models::IsKnown(model))
        return QStringLiteral("Cannot Initialize a sensor of unknown type!");
    return QStringLiteral("Cannot Initialize a %1 sensor: it keeps its configuration in the old register layout, "
                          "which this program cannot initialize.")
        .arg(QLatin1String(Models::ShownName(model)));
}

Plan MakePlan(const Input& in)
{
    Plan plan;
    const int model = in.model;
    plan.refusal = ModelRefusal(model);
    if (!plan.refusal.isEmpty())
        return plan;
    if (Models::IsLogger(model) && in.digitalType == DigitalType::TippingBucket &&
        !Firmware::LoggerWideRows(in.firmware)) {
        plan.refusal = QStringLiteral("Must have new KXR with firmware >= 2.0 to have Tipping Bucket type.");
        return plan;
    }
    const Figures g = ComputeFigures(model, in.firmware, in.digitalType);
    plan.figures = g;
    const int fw = in.firmware;
    const int dt = g.digitalType;
    auto& w = plan.writes;

    w.push_back(words(M::Base, MemoryMapWords(g, in), kMemoryMap));
    w.push_back(text(reg(kNameAddr), FixedText(in.name, kNameChars), QStringLiteral("SensorDescription"),
                     QStringLiteral("Init description")));

    // An instrument without parameters sends no empty table.
    if (g.n > 0)
        w.push_back(words(reg(kTableAddr), ParameterTable(model, fw, dt), QStringLiteral("Parameter table")));

    if (in.initCal && g.n > 0) {
        const std::vector<std::uint16_t> adv = EncodeList(DefaultAdvancedCal(model, fw, dt));
        if (Models::IsMulti(model)) {
            // One parameter at a time: the same 20 words every 20 registers.
            const int per = 2 * g.a;
            for (int p = 0; p < g.n; ++p)
                w.push_back(words(reg(g.P + per * p),
                                  std::vector<std::uint16_t>(adv.begin() + per * p, adv.begin() + per * (p + 1)),
                                  QStringLiteral("advanced cal temp1")));
        } else {
            w.push_back(words(reg(g.P), adv, QStringLiteral("advanced cal temp")));
        }
        w.push_back(words(reg(g.Q), EncodeList(DefaultFieldCal(model, fw, dt)), QStringLiteral("field cal")));
    }

    w.push_back(words(reg(g.S), std::vector<std::uint16_t>(RM::SessionMap::Words, 0), QStringLiteral("SessionMap")));

    const QStringList descriptions = DefaultDescriptions(model, fw, dt);
    for (int k = 1; k <= descriptions.size(); ++k)
        w.push_back(text(reg(g.D + 10 * (k - 1)), FixedText(descriptions.at(k - 1), kDescChars),
                         descriptionCaption(model, k), descriptionTitle(model, k)));

    if (g.n > 0)
        w.push_back(text(reg(g.C), QByteArray(kCommentChars * g.n, ' '), QStringLiteral("Comments"),
                         QStringLiteral("Init param Comments")));

    if (g.logger) {
        QByteArray units;
        for (const QString& u : DefaultUserUnits(model, fw, dt))
            units += FixedText(u, kUnitChars);
        w.push_back(text(reg(g.U), units, QStringLiteral("User Units"), QStringLiteral("Init User Units")));
        for (int k = 0; k < 3; ++k)
            w.push_back(single(static_cast<std::uint16_t>(RM::Gain::Start + k), 0, QStringLiteral("KXR Gain"),
                               QStringLiteral("Init voltage range")));
    }

    w.push_back(words(static_cast<std::uint16_t>(M::Base + M::Magic), {M::MagicLow, M::MagicHigh}, kMemoryMap));

    plan.intervalMs = g.intervalMs;
    if (g.logger) {
        const LoggerDigital d = loggerDigital(dt);
        plan.measurementDelay = single(RM::MeasurementDelay::Register, static_cast<std::uint16_t>(d.delayMs),
                                       QStringLiteral("measurement delay"), QStringLiteral("Measurement Delay"));
        plan.sdiDescriptors = std::array<qint16, 4>{127, d.sdiSecond, 0, 0};
    }
    if (Models::Is(model, Model::KP44))
        plan.filterLevel = single(RM::FilterLevel::Register, 1, QStringLiteral("Filtering Level"),
                                  QStringLiteral("Filtering Level"));
    return plan;
}

std::vector<Write> EraseWrites()
{
    std::vector<Write> out;
    for (int k = 0; k < EraseStretches; ++k)
        out.push_back(words(reg(EraseStride * k), std::vector<std::uint16_t>(EraseWords, 0xFFFF), QStringLiteral("Erase")));
    return out;
}

QString SerialText(qint64 value) { return QStringLiteral("%1").arg(value, 10, 10, QLatin1Char('0')); }

namespace {

// The digital input a logger's eighth channel tells of; None for a type no digital input has.
int digitalTypeOf(int channel7Code)
{
    switch (ChannelTypes::Of(channel7Code).value_or(CT::None)) {
    case CT::Pulse: return DigitalType::HeartRate;
    case CT::DissolvedOxygen: return DigitalType::DO;
    case CT::Digital: return DigitalType::GenericDigital;
    case CT::TippingBucket: return DigitalType::TippingBucket;
    case CT::None:  // and a code outside the table
    case CT::Pressure:
    case CT::Thermistor:
    case CT::PH:
    case CT::ISE:
    case CT::Redox:
    case CT::Conductivity:
    case CT::MilliVolt:
    case CT::CurrentLoop:
    case CT::OxygenTemperature:
    case CT::Pressure2:
    case CT::OneWireTemperature:
    case CT::Nitrate:
    case CT::Thermistor2:
    case CT::MicroVolt:
        break;
    }
    return DigitalType::None;
}

}  // namespace

DialogSetup SetupDialog(int model, const QString& typeText, int channelCount, int channel7Code, qint32 serial,
                        bool initialized, bool factoryMode)
{
    DialogSetup s;
    s.caption = QStringLiteral("Initialize ") + typeText + QStringLiteral(" Sensor");
    s.name = QStringLiteral("New ") + typeText;
    s.serialText = SerialText(serial > 0 ? serial : 0);
    s.digitalVisible = Models::IsLogger(model);
    if (s.digitalVisible) {
        if (channelCount < 8) {
            s.digitalIndex = DigitalType::NoDigital;
        } else {
            s.digitalIndex = digitalTypeOf(channel7Code);
        }
    }
    s.initCalVisible = initialized && factoryMode;
    s.initCalChecked = true;
    return s;
}

QString RadioHostReach(int address, int reach)
{
    if (address == Radio::HostAddress)
        return {};
    const QString host = QStringLiteral("the radio host at address %1").arg(Radio::HostAddress);
    if (reach & RadioReach::Routed)
        return QStringLiteral("The sensor at address %1 is reached through %2: the host's route table lists it.")
            .arg(address)
            .arg(host);
    if (reach & RadioReach::Woken)
        return QStringLiteral("The sensor at address %1 is reached through %2: it answered only after the host had "
                              "woken it by radio.")
            .arg(address)
            .arg(host);
    return {};
}

QString ConnectionRefusal(bool repeater, bool dialOut, bool radioWake, bool cellNetwork, const QString& hostReach)
{
    if (repeater)
        return QStringLiteral("Cannot Initialize while in repeater mode!");
    QString why;
    if (dialOut)
        why = QStringLiteral("The sensor is reached through a dial-out connection (modem).");
    else if (!hostReach.isEmpty())
        why = hostReach;
    else if (radioWake)
        why = QStringLiteral("The radio network wake-up is switched on in the communication options.");
    else if (cellNetwork)
        why = QStringLiteral("The link is set to run over a cellular network in the communication options.");
    if (why.isEmpty())
        return {};
    return QStringLiteral("Do not Initialize the sensor using Radio or Modem!\n\n") + why;
}

SerialCheck CheckSerial(const QString& text)
{
    SerialCheck c;
    const QString trimmed = text.trimmed();
    const std::optional<double> typed = TypedNumber::Parse(trimmed);
    if (!typed) {
        c.message = TypedNumber::TwoReadings(trimmed).isEmpty()
                        ? QStringLiteral("Must be numeric!")
                        : TypedNumber::WholeRefusalText(QStringLiteral("New Serial Number"), trimmed);
        return c;
    }
    const double value = *typed;
    if (value != std::floor(value)) {
        c.message = QStringLiteral("Serial number must be an integer.");
        return c;
    }
    if (value < 0 || value > static_cast<double>(MaxSerialNumber)) {
        c.message = QStringLiteral("Enter a serial number between 0000000000 and 1999999999.");
        return c;
    }
    c.ok = true;
    c.value = static_cast<qint32>(value);
    c.text = SerialText(c.value);
    return c;
}

}  // namespace SensorInit
