#pragma once

// A CSensor read in full from a simulated instrument, the Sensor window's reading hook wired to
// it, and a way to act on a modal dialog while it is shown.

#include "SensorFixture.h"

#include "calibration/frmCalMeasure.h"
#include "calibration/ui/CalibrationService.h"
#include "diagnostics/frmDump.h"
#include "link/Globals.h"
#include "sensor/Units.h"

#include "ChannelProfiles.h"
#include "Flash.h"
#include "ModalDialogs.h"
#include "ReadingScript.h"
#include "TestPaths.h"
#include "WriteJournal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace caltest {

using sensortest::read;
using sensortest::write;

class CalTest : public sensortest::SensorTest {
protected:
    CalTest()
    {
        env.useShippedTables();
        Units::ReadUnits();
        CalibrationService::Install();
        // Debug Channel Math (F9), which shows the dialogs' working copy.
        frmDump::Install();
        // The Sensor window takes a live reading of the same instrument when asked.
        env.sensor.onTakeReadings = [this] { sensor.QueryReadings(); };
    }
    ~CalTest() override
    {
        CalibrationService::Remove();
        services::setDiagnostics(nullptr);
    }

    sim::LoggingInstrument& instrument(int address, int model, const sim::ProfileOptions& options = {})
    {
        return static_cast<sim::LoggingInstrument&>(add(address, model, options));
    }

    void open(int address)
    {
        ASSERT_EQ(sensor.QueryInitialize(address), stsOK);
        env.bus.clearRequests();
        env.prompts.shown.clear();
    }

    // The shipped help texts beside the program.
    void placeHelpFiles()
    {
        const QDir data(testpaths::DataDir());
        for (const QString& name : data.entryList({QStringLiteral("FieldCal_*.html")})) {
            QFile file(data.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
            env.write(name, file.readAll());
        }
    }

    // Runs Display while Act works on the dialog of type D it shows (see testsupport::whileShown).
    template <typename D>
    static bool whileShown(const std::function<void()>& display, const std::function<void(D&)>& act)
    {
        return testsupport::whileShown<D>(display, act);
    }

    // The same with the dialog made the active window first, so the focus moves as the user's
    // clicks move it.
    template <typename D>
    static bool whileActive(const std::function<void()>& display, const std::function<void(D&)>& act)
    {
        return testsupport::whileShown<D>(display, [&act](D& d) {
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            act(d);
        });
    }

    // The function-16 requests since the last clear, as their first registers.
    std::vector<int> writeStarts(int address) const
    {
        std::vector<int> out;
        for (const auto& w : sim::registerWrites(env.bus, address))
            out.push_back(w.start);
        return out;
    }

    // The words the last function-16 request reaching Register gave it and the Count - 1
    // registers after it, from the request log; empty when none did.
    std::vector<int> wordsWritten(int address, int reg, int count = 2) const
    {
        return sim::wordsWrittenAt(env.bus, address, reg, count);
    }

    // The register of item Item of channel Channel in the field or advanced block, laid out as
    // the instrument's memory map says: channel after channel, two words an item.
    static int fieldItemRegister(const sim::Instrument& inst, int channel, int item)
    {
        return sim::fieldItemRegister(inst, channel, item);
    }
    static int advancedItemRegister(const sim::Instrument& inst, int channel, int item)
    {
        return sim::advancedItemRegister(inst, channel, item);
    }

    // Presses Measure button Index of the dialog as the user does: the reading window takes one
    // reading (its timer ticks once) and its OK keeps it. Shown: the texts of its measured line
    // and of its second line with that line's units ("value|units"; empty while hidden).
    template <typename D>
    static void measure(D& d, int index, QStringList* shown = nullptr)
    {
        QTimer::singleShot(0, &d, [shown] {
            frmCalMeasure* m = frmCalMeasure::Instance();
            ASSERT_NE(m, nullptr);
            m->Timer1_Timer();
            if (shown) {
                *shown = QStringList{m->txtCalc[0]->text()};
                if (m->txtCalc[1]->isVisibleTo(m))
                    *shown << m->txtCalc[1]->text() + QLatin1Char('|') + m->lblCalcUnits[1]->text();
            }
            m->cmdOK->click();
        });
        d.cmdCalc[static_cast<std::size_t>(index)]->click();
    }

    // Types Text into a read-only calculator box as the service override lets the user: a click
    // with Ctrl and Alt held opens the box (the password given before), then the keys.
    void typeWithOverride(QLineEdit* box, const QString& text)
    {
        env.desktop.ctrl = env.desktop.alt = true;
        QTest::mouseClick(box, Qt::LeftButton);
        env.desktop.ctrl = env.desktop.alt = false;
        QTest::keyClicks(box, text);
    }

    // Both points of the two-point calculator typed: the actual values as the user types them,
    // the measured values with the service override (the password given).
    template <typename D>
    void typePoints(D& d, const char* actual1, const char* measured1, const char* actual2, const char* measured2)
    {
        QTest::keyClicks(d.txtCalc[0], QString::fromLatin1(actual1));
        QTest::keyClicks(d.txtCalc[2], QString::fromLatin1(actual2));
        gAccess.gbAdvancedUnlocked = true;
        typeWithOverride(d.txtCalc[1], QString::fromLatin1(measured1));
        typeWithOverride(d.txtCalc[3], QString::fromLatin1(measured2));
    }

    // A fault on every try of the next request touching the registers.
    void failNext(int address, int first, int last, sim::Fault::Kind kind = sim::Fault::NoReply)
    {
        sim::Fault fault;
        fault.kind = kind;
        fault.param = 4;
        fault.times = gComm.giRetries + 1;
        env.bus.pushFault(address, fault.onRegisters(first, last));
    }
};

// The default locale for one scope; the one before comes back at its end.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale saved_;
};

// The locales every number a user sees or types is checked in.
inline const QList<QLocale>& userLocales()
{
    static const QList<QLocale> locales = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                           QLocale(QLocale::French, QLocale::France)};
    return locales;
}

// A number written with a point, as the default locale shows it: its decimal separator and its
// minus sign.
inline QString local(const char* text)
{
    QString out = QString::fromLatin1(text);
    out.replace(QLatin1Char('.'), QLocale().decimalPoint());
    out.replace(QLatin1Char('-'), QLocale().negativeSign());
    return out;
}

}  // namespace caltest
