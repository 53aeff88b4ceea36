// The demo's instruments (quorvex-sim without arguments) as the Sensor window shows them: each
// model carries the channels of its kind, every range line has its text and below it the
// channel's thermistor or sensing element (a range that agrees with it), a Single reading shows
// a plausible value in every column, the pH electrode calibrates as the field calibration
// dialog calibrates it, and the Redox electrode shows the Eh its field calibration sets.

#include "WritePermitForTests.h"
#include "WindowFixture.h"

#include "calibration/CalMath.h"
#include "calibration/frmCalMeasure.h"
#include "calibration/frmFactoryCal.h"
#include "calibration/frmFieldCal.h"
#include "calibration/ui/CalibrationService.h"
#include "datafiles/RecordGrid.h"
#include "datafiles/frmData.h"
#include "link/Globals.h"
#include "sensor/RegisterMap.h"
#include "sensor/Solutions.h"
#include "sensor/frmUnits.h"

#include "ChannelProfiles.h"
#include "DataFiles.h"
#include "Demo.h"
#include "ModalDialogs.h"
#include "Profiles.h"
#include "WriteJournal.h"
#include "TestPaths.h"

#include <QComboBox>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

using namespace wintest;
namespace df = testsupport::datafiles;

namespace {

class DemoInstruments : public WindowTest {
protected:
    void SetUp() override
    {
        // As quorvex-sim serves them: the demo's line, every instrument reading around its
        // typical values on the PC's time.
        sim::addDemoInstruments(env.bus, env.clock.ms(), env.clock.now());
        for (sim::Instrument* i : env.bus.instruments())
            if (auto* inst = dynamic_cast<sim::ModelInstrument*>(i))
                sim::makeLively(*inst, env.clock.ms(), env.clock.now(), static_cast<std::uint32_t>(inst->address()));
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
    }

    QTableWidget* grid() { return control<QTableWidget>(QStringLiteral("gridData")); }

    void select(const QString& key)
    {
        window().Tree_NodeClick(key);
        window().Timer1_Timer();
    }

    // The Additional Details lines, from whichever of the two lists shows them.
    QStringList rangeLines()
    {
        auto* shortList = control<QLabel>(QStringLiteral("txtRanges"), 0);
        auto* longList = control<QPlainTextEdit>(QStringLiteral("txtRanges"), 1);
        QString text = shortList->isHidden() ? longList->toPlainText() : shortList->text();
        text.remove(QLatin1Char('\r'));
        return text.split(QLatin1Char('\n'));
    }

    // Single, clicked, and the ticks that take its reading; the grid's last row.
    QStringList single()
    {
        QTest::mouseClick(control<QPushButton>(QStringLiteral("cmdSingle")), Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            window().timerRealTime_Timer();
        QStringList row;
        const int last = grid()->rowCount() - 1;
        for (int c = 1; c < grid()->columnCount(); ++c)
            row << (grid()->item(last, c) ? grid()->item(last, c)->text() : QString());
        return row;
    }

    QStringList headers()
    {
        QStringList out;
        for (int c = 1; c < grid()->columnCount(); ++c)
            out << grid()->horizontalHeaderItem(c)->text();
        return out;
    }
};

struct Plausible {
    const char* header;
    double low;
    double high;
};

struct Shown {
    const char* key;
    QStringList ranges;
    std::vector<Plausible> columns;
};

}  // namespace

TEST_F(DemoInstruments, EachInstrumentShowsTheChannelsOfItsKindWithARangeTextAndAPlausibleReading)
{
    const QString indent(9, QLatin1Char(' '));
    const Shown shown[] = {
        {"P001",
         {QStringLiteral("Temperature-1 Range: 150K ohm full scale"),
          indent + QStringLiteral("Thermistor: 30K ohm thermistor, -5 to 100 \u00B0C"),
          QStringLiteral("pH-2 Range: \u00B1600 mV"), indent + QStringLiteral("Element: pH glass electrode"),
          QStringLiteral("ISE-Chloride-3 Range: \u00B1600 mV"),
          indent + QStringLiteral("Element: Chloride ion-selective electrode"),
          QStringLiteral("Redox-4 Range: \u00B1600 mV"), indent + QStringLiteral("Element: Platinum redox electrode")},
         {{"Temperature-1(\u00B0C)", 15, 18}, {"pH-2(pH)", 6.5, 7.5}, {"ISE-Chloride-3(ppm)", 10, 50},
          {"Redox-4(mV Eh)", 400, 440}}},
        {"P003",
         {QStringLiteral("Temperature Range: 150K ohm full scale"),
          indent + QStringLiteral("Thermistor: 30K ohm thermistor, -5 to 100 \u00B0C"),
          QStringLiteral("Conductivity Range: 0-100 mS/cm"),
          indent + QStringLiteral("Element: 4-electrode conductivity cell")},
         {{"Temperature(\u00B0C)", 15, 18}, {"Conductivity(\u00B5S/cm)", 300, 600}}},
        {"P005", {QStringLiteral("Temperature Range: -5 to 60 \u00B0C"), QStringLiteral("Pressure Range: 15 PSI")},
         {{"Temperature(\u00B0C)", 15, 18}, {"Pressure(psi)", 3, 6}}},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.key);
        select(QString::fromLatin1(s.key));
        EXPECT_EQ(rangeLines(), s.ranges);
        // Every channel's range, logged or not, through the program's own range lookup.
        const CSensor& sensor = *frmSensor::CurrentSensor();
        for (int c = 0; c < sensor.ChannelCount(); ++c)
            EXPECT_FALSE(sensor.ChannelRangeText(c).isEmpty()) << "channel " << c;

        const QStringList row = single();
        QStringList expected;
        for (const Plausible& p : s.columns)
            expected << QString::fromUtf8(p.header);
        ASSERT_EQ(headers(), expected);
        for (std::size_t c = 0; c < s.columns.size(); ++c) {
            bool ok = false;
            const double value = row.value(static_cast<int>(c)).toDouble(&ok);
            EXPECT_TRUE(ok && value >= s.columns[c].low && value <= s.columns[c].high)
                << s.columns[c].header << " shows " << row.value(static_cast<int>(c)).toStdString();
        }
        window().cmdClear_Click();
    }
}

TEST_F(DemoInstruments, APhBufferReadAtOnePointCalibratesThePhElectrode)
{
    select(QStringLiteral("P001"));
    single();
    CSensor& sensor = *frmSensor::CurrentSensor();
    constexpr int ph = 1;  // the second used channel, channel 1
    ASSERT_EQ(sensor.ChannelMap(ph), ph);

    // The electrode in a pH 7.00 buffer: its millivolts and the temperature, as the pH page's
    // Measure takes them; Apply puts the intercept in item 2 and the temperature in item 5.
    const double millivolts = sensor.Results(ph, 2);
    const double temperature = sensor.Results(0, 4);
    const Calibration::LineFit fit =
        Calibration::ElectrodeFit(7.0, millivolts, std::nullopt, std::nullopt, sensor.FieldCal(ph, 1), false);
    ASSERT_EQ(fit.outcome, Calibration::LineFit::OnePoint);
    sensor.SetFieldCal(ph, 2, fit.b);
    sensor.SetFieldCal(ph, 5, temperature);
    ASSERT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), fit.b, ph, 2), stsOK);
    ASSERT_EQ(sensor.QueryFieldCalWriteItem(WritePermitForTests::For(sensor), temperature, ph, 5), stsOK);

    window().cmdRefresh_Click();
    window().Timer1_Timer();
    const double shown = single().value(ph).toDouble();
    EXPECT_NEAR(shown, 7.0, 0.02);
}

// The Redox electrode shows the Eh its field calibration sets: the Redox page's Ref Eh, measured
// and applied, is what the Sensor window shows after OK, and what the File Display and the export
// of a session logged since show; the display unit "mV" shows the electrode's own potential
// instead, in all three.
TEST_F(DemoInstruments, ARedoxFieldCalibrationSetsTheEhShownAndMvShowsTheElectrode)
{
    constexpr int redox = 3;  // the fourth used channel, channel 3
    auto* pelagix = dynamic_cast<sim::LoggingInstrument*>(env.bus.find(1));
    ASSERT_NE(pelagix, nullptr);
    // A calibration is written only to an instrument that holds no sessions: the demo's are
    // erased first.
    namespace RM = RegisterMap;
    ASSERT_EQ(pelagix->write(RM::Command::Register, {RM::Command::EraseAll, RM::Command::EraseGuard}), 0);
    select(QStringLiteral("P001"));
    window().cmdRefresh_Click();
    window().Timer1_Timer();
    EXPECT_NEAR(single().value(redox).toDouble(), 420, 3);
    window().cmdClear_Click();

    // Configure > Field Calibration..., the Redox page: Ref Eh 440, Measure, Apply, OK.
    CalibrationService::Install();
    const bool shown = testsupport::whileShown<frmFieldCal>(
        [&] { main->RunCommand(QStringLiteral("mnuConfigFieldCal")); },
        [&](frmFieldCal& d) {
            for (int i = 0; i < redox; ++i)
                QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.CurrentItem(), redox + 1);
            EXPECT_EQ(d.lblCalc[1]->text(), QStringLiteral("Ref Eh"));
            QTest::keyClicks(d.txtCalc[0], QStringLiteral("440"));
            QTimer::singleShot(0, &d, [] {
                frmCalMeasure* m = frmCalMeasure::Instance();
                ASSERT_NE(m, nullptr);
                m->Timer1_Timer();
                m->cmdOK->click();
            });
            d.cmdCalc[0]->click();
            ASSERT_TRUE(d.cmdApply->isEnabled());
            d.cmdApply->click();
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
        });
    CalibrationService::Remove();
    ASSERT_TRUE(shown);
    // The offset (4.5 before) moves the Eh from about 420 to 440.
    EXPECT_NEAR(sim::fieldItem(*pelagix, redox, 2), 24.5, 1);
    window().Timer1_Timer();
    EXPECT_EQ(headers().value(redox), QStringLiteral("Redox-4(mV Eh)"));
    EXPECT_NEAR(single().value(redox).toDouble(), 440, 1);
    window().cmdClear_Click();

    // A session logged since, uploaded: its first record in the File Display and in the export
    // (which names the pH electrode's fill solution from the shipped table).
    gcSolutions = Solutions::ReadFile(QDir(testpaths::DataDir()).filePath(QStringLiteral("solutions.inf")));
    pelagix->addSessions(1, 5);
    const QDir dir(env.dir.path());
    const QString file =
        df::writeFile(dir.filePath(QStringLiteral("pelagix.tvd")), df::fromLogger(*pelagix, 1).bytes());
    const auto fileShows = [&](const QString& heading, double value, double within) {
        ASSERT_TRUE(frmData::Display(file));
        frmData* data = frmData::Instance();
        ASSERT_NE(data, nullptr);
        auto* cells = data->findChild<QTableWidget*>(QStringLiteral("gridData"));
        ASSERT_NE(cells, nullptr);
        const int column = 2 + redox;
        const int first = datafiles::RecordGrid::TitleRow + 1;
        ASSERT_NE(cells->item(0, column), nullptr);
        ASSERT_NE(cells->item(first, column), nullptr);
        EXPECT_EQ(cells->item(0, column)->text().trimmed(), heading);
        EXPECT_NEAR(cells->item(first, column)->text().toDouble(), value, within);

        data->Export(dir.filePath(QStringLiteral("pelagix")), 1);
        QFile exported(dir.filePath(QStringLiteral("pelagix.csv")));
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(exported.readAll()).split(QStringLiteral("\r\n"));
        exported.close();
        QFile::remove(exported.fileName());
        const auto head = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& l) { return l.startsWith(QLatin1String("Rec #,")); });
        ASSERT_NE(head, lines.end());
        ASSERT_NE(head + 1, lines.end());
        const auto at = head->split(QLatin1Char(',')).indexOf(heading);
        ASSERT_GT(at, 0) << head->toStdString();
        EXPECT_NEAR((head + 1)->split(QLatin1Char(',')).value(at).toDouble(), value, within)
            << (head + 1)->toStdString();
        data->Unload();
        settle();
    };
    fileShows(QStringLiteral("Redox-4(mV Eh)"), 440, 3);

    // Options > Display Units..., Redox in "mV": the electrode's potential, about 98 mV.
    const bool units = testsupport::whileShown<frmUnits>(
        [&] { main->RunCommand(QStringLiteral("mnuOptionsUnits")); },
        [&](frmUnits& d) {
            auto* combo = d.findChild<QComboBox*>(QStringLiteral("cboUnits_5"));
            ASSERT_NE(combo, nullptr);
            EXPECT_EQ(combo->currentText(), QStringLiteral("mV Eh"));
            combo->setCurrentText(QStringLiteral("mV"));
            d.cmdOK->click();
        });
    ASSERT_TRUE(units);
    window().Timer1_Timer();
    EXPECT_EQ(headers().value(redox), QStringLiteral("Redox-4(mV)"));
    EXPECT_NEAR(single().value(redox).toDouble(), 98, 1);
    window().cmdClear_Click();
    fileShows(QStringLiteral("Redox-4(mV)"), 98, 2);
    gcSolutions = {};
}

// The demo's instruments hold what their calibration dialogs show, as an instrument that was
// calibrated with this program does: OK in Field and Advanced Calibration without an edit writes
// nothing, no calibration block, no calibration date (0x801C, 0x8018) and no channel code word
// (before, the advanced dialog wrote the thermistor's on every OK, and changed the KC40's
// element 1 to the 4 its advanced item 3 named, and the KP44's element 1 to 0).
TEST_F(DemoInstruments, CalibrationOkWithoutAnEditWritesNothing)
{
    namespace RM = RegisterMap;
    auto* pelagix = dynamic_cast<sim::LoggingInstrument*>(env.bus.find(1));
    ASSERT_NE(pelagix, nullptr);
    // The dialogs write only to an instrument that holds no sessions.
    ASSERT_EQ(pelagix->write(RM::Command::Register, {RM::Command::EraseAll, RM::Command::EraseGuard}), 0);
    for (const int address : {1, 3, 5}) {
        SCOPED_TRACE(address);
        select(QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0')));
        window().cmdRefresh_Click();
        window().Timer1_Timer();
        CSensor& sensor = *frmSensor::CurrentSensor();
        ASSERT_EQ(sensor.ModbusAddress(), address);
        env.bus.clearRequests();
        const bool field = testsupport::whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); },
                                                                [&](frmFieldCal& d) { d.cmdOK->click(); });
        ASSERT_TRUE(field);
        const bool advanced = testsupport::whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); },
                                                                     [&](frmFactoryCal& d) { d.cmdOK->click(); });
        ASSERT_TRUE(advanced);
        QStringList writes;
        for (const sim::JournalWrite& w : sim::writeJournal(env.bus, address))
            writes << QStringLiteral("0x%1+%2").arg(w.start, 0, 16).arg(w.words.size());
        EXPECT_EQ(writes, QStringList());
    }
}

// The KC40's thermistor is the user's (element 1, rating and span in its advanced items), and
// its advanced calibration names that element too: the Sensor window's details and the File
// Display of a session it logged show one text, with its unit, the text the Pelagix's table
// thermistor shows; the calibration page chooses the user's thermistor, whose rating and span
// boxes hold the numbers of that text.
TEST_F(DemoInstruments, TheKc40ThermistorReadsAlikeInDetailsFileDisplayAndCalibration)
{
    const QString text = QStringLiteral("30K ohm thermistor, -5 to 100 \u00B0C");
    select(QStringLiteral("P003"));
    EXPECT_TRUE(rangeLines().contains(QString(9, QLatin1Char(' ')) + QStringLiteral("Thermistor: ") + text))
        << rangeLines().join(QLatin1Char('|')).toStdString();
    CSensor& sensor = *frmSensor::CurrentSensor();

    const bool shown = testsupport::whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); },
                                                              [&](frmFactoryCal& d) {
                                                                  EXPECT_EQ(d.CurrentItem(), 1);
                                                                  EXPECT_TRUE(d.cboThermistor->isVisible());
                                                                  EXPECT_EQ(d.cboThermistor->currentText(),
                                                                            QStringLiteral("User defined thermistor"));
                                                                  EXPECT_EQ(d.txtCalValue[7]->text(),
                                                                            QStringLiteral("30.0000"));
                                                                  EXPECT_EQ(d.txtCalValue[8]->text(), QStringLiteral("-5"));
                                                                  EXPECT_EQ(d.txtCalValue[9]->text(), QStringLiteral("100"));
                                                                  d.cmdCancel->click();
                                                              });
    EXPECT_TRUE(shown);

    // A session of the instrument as an upload writes it, in the File Display: the temperature
    // column's element row.
    auto* kc40 = dynamic_cast<sim::LoggingInstrument*>(env.bus.find(3));
    ASSERT_NE(kc40, nullptr);
    kc40->addSessions(1, 5);
    const QString file = df::writeFile(QDir(env.dir.path()).filePath(QStringLiteral("kc40.tvd")),
                                       df::fromLogger(*kc40, 1).bytes());
    ASSERT_TRUE(frmData::Display(file));
    frmData* data = frmData::Instance();
    ASSERT_NE(data, nullptr);
    auto* cells = data->findChild<QTableWidget*>(QStringLiteral("gridData"));
    ASSERT_NE(cells, nullptr);
    ASSERT_NE(cells->item(7, 2), nullptr);
    EXPECT_EQ(cells->item(7, 1)->text(), QStringLiteral("Element/Ref Temp"));
    EXPECT_EQ(cells->item(7, 2)->text(), text);
    data->Unload();
    settle();
}

// A logger's pressure channel ("Level"): the range table holds no pressure range for a KXR, so
// its line names the channel and no range, and the lines of the other channels stay as they are.
TEST_F(DemoInstruments, AChannelWhoseRangeTheTableDoesNotKnowShowsNoEmptyRange)
{
    env.bus.add(sim::makeInstrument(7, 5));
    frmSensor::Display(7, 7);
    window().Timer1_Timer();
    select(QStringLiteral("P007"));
    const QStringList lines = rangeLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Level"))) << lines.join(QLatin1Char('|')).toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.trimmed().endsWith(QLatin1String("Range:"))) << line.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Temperature Range: Thermistor")))
        << lines.join(QLatin1Char('|')).toStdString();
}

// What the tour says Configure > Advanced offers on each demo instrument: the Pelagix and the KP40
// have their own items beside firmware download and advanced calibration; firmware download is
// greyed on the Pelagix, which holds sessions, and Radio... everywhere, as no radio box is here.
TEST_F(DemoInstruments, ConfigureAdvancedOffersWhatTheTourLists)
{
    const auto shownItems = [&](const char* name) {
        QStringList items;
        for (QMenu* m : main->findChildren<QMenu*>())
            if (m->objectName() == QLatin1String(name))
                for (QAction* a : m->actions())
                    if (a->isVisible() && !a->isSeparator())
                        items << QString(a->text()).remove(QLatin1Char('&')) + (a->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
        return items;
    };
    const struct {
        const char* key;
        QStringList advanced;
    } instruments[] = {
        {"P001",
         {"Download Firmware... (greyed)", "Advanced Calibration...", "Sensor Baud Rate...", "Direct Read Units...",
          "Radio... (greyed)"}},
        {"P003", {"Download Firmware...", "Advanced Calibration...", "Radio... (greyed)"}},
        {"P005",
         {"Download Firmware...", "Advanced Calibration...", "Filtering Level...", "Sensor Baud Rate...",
          "Radio... (greyed)"}},
    };
    for (const auto& i : instruments) {
        SCOPED_TRACE(i.key);
        select(QString::fromLatin1(i.key));
        EXPECT_EQ(shownItems("mnuConfigAdvanced"), i.advanced);
    }
}
