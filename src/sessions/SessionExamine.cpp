/*
 * Reads a stored session's name and phases from the sensor's flash and turns them into display
 * texts. The session index is resolved to an address first, then the name is read, then the phase
 * table is walked up to the first record count of 0. A failing step returns at once, so the name
 * may already be set when the table is not.
 */
#include "sessions/SessionExamine.h"

#include "sessions/PhaseTable.h"
#include "sessions/SessionLayout.h"

#include "sensor/CSensor.h"
#include "sensor/DomainCodes.h"
#include "sensor/SensorTexts.h"

namespace SessionExamine {

namespace {
constexpr int kBlockWords = 20;
constexpr int kPhasesPerBlock = 5;
}  // namespace

StatusCode Read(CSensor& sensor, int sessionIndex, int continuousMs, QString& name, PhaseTable& table)
{
    const qint64 a = sensor.SessionAddress(sessionIndex);
    if (a <= 0)
        return stsUnrecognizedParameter;
    QByteArray bytes;
    StatusCode rc = sensor.ReadFlashString(a + SessionLayout::HeaderOffset, SessionLayout::NameChars, bytes, QStringLiteral("SessionName"));
    if (rc != stsOK)
        return rc;
    name = SensorTexts::TrimBlanks(QString::fromLatin1(bytes));

    // Assumes a full table; the count is lowered only when a zero record count turns up, so ten
    // used phases keep this value.
    table.phaseCount = PhaseTable::MaxPhases;
    RegisterWords block;
    for (int i = 0; i < PhaseTable::MaxPhases; ++i) {
        if (i % kPhasesPerBlock == 0) {
            block.assign(kBlockWords, 0);
            rc = sensor.ReadFlash(a + SessionLayout::HeaderOffset + 10 + 4 * i, kBlockWords, block, QStringLiteral("SessionHeader"));
            if (rc != stsOK)
                return rc;
        }
        // A phase takes four words: interval low, interval high, records low, records high. For i
        // = 7, j is 8 in the second block, which is header words 38 to 41.
        const int j = 4 * (i % kPhasesPerBlock);
        const auto word = [&](int k) { return static_cast<quint16>(block[static_cast<std::size_t>(j + k)] & 0xFFFF); };
        const quint32 records = quint32(word(2)) | quint32(word(3)) << 16;
        // Rows from i on keep whatever the caller passed in.
        if (records == 0) {
            table.phaseCount = i;
            break;
        }
        const SessionLayout::IntervalWords interval{word(0), word(1)};
        QString period;
        if (!interval.continuous())
            period = SessionLayout::IntervalText(interval);
        else if (Models::Is(sensor.SensorCode(), Model::MVQE))
            period = QStringLiteral("00/00:00:01");
        else if (Models::Is(sensor.SensorCode(), Model::MVQ) || continuousMs <= 0)
            period = QStringLiteral("00/00:00:02");
        else
            period = PhaseTable::ContinuousText(continuousMs);
        PhaseTable::Row& row = table.rows[static_cast<std::size_t>(i)];
        row.period = period;
        row.records = QString::number(records);
    }
    return stsOK;
}

}  // namespace SessionExamine
