/*
 * Turns the text of a presets file into range-checked communication options, and puts a chosen set
 * of options in force and into the settings. File bytes are decoded, split into lines and then
 * fields, and each field is checked before its record is kept; a problem is returned as text
 * beside the presets already read. Changed options travel as a bit mask: one function builds it by
 * comparing two sets, and another uses it to pick which settings to write. The small text and
 * scaling helpers keep no state.
 */
#include "sensorwindow/ModbusOptions.h"

#include "link/Globals.h"
#include "link/Numeric.h"
#include "link/TypedNumber.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "sensor/ReferenceFile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace ModbusOptions {

namespace {
const QString kFileName = QStringLiteral("mboptions.inf");

// Leaves *out untouched when it returns false. Upper-casing first lets "#true#" pass, and an empty
// field is refused rather than read as false.
bool flagField(const QString& field, bool* out)
{
    const QString f = field.trimmed().toUpper();
    if (f == QLatin1String("#TRUE#")) {
        *out = true;
        return true;
    }
    if (f == QLatin1String("#FALSE#")) {
        *out = false;
        return true;
    }
    double value = 0;
    if (f.isEmpty() || !ReferenceFile::FieldNumber(f, &value))
        return false;
    *out = value != 0;
    return true;
}

// Index counts from 0 while the message counts from 1, so index 2 is reported as field 3. *out
// already holds the number when the range check fails, so a caller must drop the record on false.
bool numberField(const QStringList& fields, int index, const char* name, int line, int low, int high, qint16* out,
                 QString* error)
{
    if (!ReferenceFile::Int16Field(fields, index, name, line, out, error))
        return false;
    if (*out < low || *out > high) {
        *error = QStringLiteral("Line %1, field %2 (%3): %4 is outside %5 to %6.")
                     .arg(line)
                     .arg(index + 1)
                     .arg(QLatin1String(name))
                     .arg(*out)
                     .arg(low)
                     .arg(high);
        return false;
    }
    return true;
}
}  // namespace

Presets ParsePresets(const QByteArray& content)
{
    Presets presets;
    const QStringList lines = ReferenceFile::SplitLines(ReferenceFile::Decode(content));
    // Starts at 1 to pass over the heading. The limit counts presets kept, not lines, so blank
    // lines do not use it up.
    for (int i = 1; i < lines.size() && static_cast<int>(presets.options.size()) < MaxPresets; ++i) {
        const int lineNumber = i + 1;
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList fields = ReferenceFile::SplitRecord(lines[i]);
        FactoryOption option;
        QString error;
        bool ok = fields.size() == 7;
        if (!ok)
            error = QStringLiteral("Line %1: %2 fields instead of 7.").arg(lineNumber).arg(fields.size());
        if (ok) {
            option.Name = fields[0];
            // The && chain stops at the first field that fails, so error describes that one alone.
            ok = numberField(fields, 1, "Retries", lineNumber, MinRetries, MaxRetries, &option.Retries, &error) &&
                 numberField(fields, 2, "Timeout", lineNumber, MinTimeout, MaxTimeoutX10, &option.Timeout, &error) &&
                 numberField(fields, 3, "MaxSensor", lineNumber, 1, 255, &option.MaxSensor, &error);
        }
        const char* flagNames[3] = {"SnFWake", "CellNet", "MappedScan"};
        bool* flags[3] = {&option.SnFWake, &option.CellNet, &option.MappedScan};
        // Testing ok first keeps fields[4 + f] from being read in a record without seven fields.
        for (int f = 0; ok && f < 3; ++f) {
            ok = flagField(fields[4 + f], flags[f]);
            if (!ok)
                error = QStringLiteral("Line %1, field %2 (%3): not #TRUE#, #FALSE# or a number.")
                            .arg(lineNumber)
                            .arg(5 + f)
                            .arg(QLatin1String(flagNames[f]));
        }
        if (!ok) {
            presets.problems << error;
            // Ends the whole reading, so problems holds at most one text from here.
            break;
        }
        presets.options.push_back(option);
    }
    return presets;
}

Presets ReadPresets()
{
    // Checked first so that a missing file stays silent, while one that exists but cannot be read
    // is reported below.
    if (!QFileInfo::exists(QDir(platform::places().programDir()).filePath(kFileName)))
        return {};
    QByteArray bytes;
    QString error;
    if (!ReferenceFile::ReadBytes(kFileName, &bytes, &error)) {
        Presets presets;
        presets.problems << error;
        return presets;
    }
    return ParsePresets(bytes);
}

int ScaleTimeout(int value, bool x10)
{
    // Halves go to the even number, so switching off and on again can change the value: 125
    // becomes 12 (from 12.5), then 120; 135 becomes 14, then 140.
    return x10 ? value * 10 : static_cast<int>(Numeric::RoundEven(value / 10.0));
}

QString SliderTip(int value) { return QStringLiteral("  ") + QString::number(value) + QStringLiteral("  "); }

QString TimeoutText(int milliseconds) { return QString::number(milliseconds) + QStringLiteral(" ms"); }

QString PacketSizeText(int size) { return QString::number(size); }

bool PacketSizeValid(const QString& text, int* value)
{
    // *value is written only for an accepted size, and a null pointer asks for the check alone.
    const std::optional<qint64> size = TypedNumber::Whole(text, MinPacket, MaxPacket);
    if (size && value)
        *value = static_cast<int>(*size);
    return size.has_value();
}

QString PacketSizeRefusal(const QString& text)
{
    const QString range = QLatin1String(PacketSizeRange);
    return TypedNumber::WholeRefusalText(QLatin1String(PacketSizeBox), text, MinPacket, MaxPacket, range, range);
}

// Changing only the retries and the packet size gives 1 | 256 = 257.
unsigned ChangedKeys(const Values& now, const Values& before)
{
    unsigned keys = 0;
    const auto differ = [&](bool changed, Stored::Key key) {
        if (changed)
            keys |= key;
    };
    differ(now.retries != before.retries, Stored::Retries2);
    differ(now.timeout != before.timeout, Stored::Timeout2);
    differ(now.maxAddress != before.maxAddress, Stored::MaxAddress);
    differ(now.minAddress != before.minAddress, Stored::MinAddress);
    differ(now.maxCom != before.maxCom, Stored::MaxCOM);
    differ(now.rfWake != before.rfWake, Stored::RFWakeEnable);
    differ(now.cellNet != before.cellNet, Stored::CellNet);
    differ(now.mappedScan != before.mappedScan, Stored::MappedScan);
    differ(now.maxPacket != before.maxPacket, Stored::MaxPacket);
    return keys;
}

void Apply(const Values& v, unsigned keys)
{
    // The shared variables are set whatever keys says; the mask limits only what is stored. maxCom
    // has no shared variable here and is only stored.
    gComm.giRetries = v.retries;
    gComm.giTimeout = v.timeout;
    gComm.giMaxAddress = v.maxAddress;
    gComm.giMinAddress = v.minAddress;
    gComm.gbRFWakeEnable = v.rfWake;
    gComm.gbCellNet = v.cellNet;
    gComm.gbMappedScan = v.mappedScan;
    gComm.giMaxPacket = v.maxPacket;
    QList<std::pair<QString, QString>> stored;
    const auto store = [&](Stored::Key key, const char* name, const QString& text) {
        if (keys & key)
            stored.append({QLatin1String(name), text});
    };
    store(Stored::Retries2, "Retries2", QString::number(v.retries));
    store(Stored::Timeout2, "Timeout2", QString::number(v.timeout));
    store(Stored::MaxAddress, "MaxAddress", QString::number(v.maxAddress));
    store(Stored::MinAddress, "MinAddress", QString::number(v.minAddress));
    store(Stored::MaxCOM, "MaxCOM", QString::number(v.maxCom));
    store(Stored::RFWakeEnable, "RFWakeEnable", AppSettings::BoolText(v.rfWake));
    store(Stored::CellNet, "CellNet", AppSettings::BoolText(v.cellNet));
    store(Stored::MappedScan, "MappedScan", AppSettings::BoolText(v.mappedScan));
    store(Stored::MaxPacket, "MaxPacket", QString::number(v.maxPacket));
    // With no key chosen the settings are not written at all.
    if (!stored.isEmpty())
        AppSettings::SaveTexts(QStringLiteral("Modbus"), stored);
}

}  // namespace ModbusOptions
