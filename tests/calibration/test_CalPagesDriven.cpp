// Calibration pages driven through the dialogs as a user drives them (the list moved with the
// keyboard, readings taken with Measure, results copied with Apply, OK), checked on what the
// instrument receives: the register words in the request log and the register image.

#include "CalFixture.h"

#include "ModelCodes.h"
#include "calibration/CalMath.h"
#include "calibration/frmFactoryCal.h"
#include "calibration/frmFieldCal.h"
#include "diagnostics/frmDebugMath.h"
#include "link/PasswordHash.h"
#include "shell/frmPassword.h"
#include "LayoutChecks.h"
#include "ParamCodes.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <optional>

using namespace caltest;

namespace {

constexpr int kAddress = 7;

// The display unit of conductivity: microsiemens, 1000 to the base unit, one decimal.
void microSiemens()
{
    gsUnitsName[ParamCode::Conductivity] = QStringLiteral("µS/cm");
    gsngUnitsSlope[ParamCode::Conductivity] = 1000;
    gsngUnitsOffset[ParamCode::Conductivity] = 0;
    giUnitsDecPlaces[ParamCode::Conductivity] = 1;
}

// What Apply says when the first point of an electrode page has no reading.
QString noTemperatureMessage()
{
    return QStringLiteral(
        "No temperature was measured for the first point: its value was typed, not read with Measure. Cal Temp is "
        "left as it was; take the reading with Measure, or type the temperature of the calibration into Cal Temp.");
}

}  // namespace

class FieldCalPages : public CalTest {
protected:
    // Channel 0, the temperature, reads -17.15 degrees whatever its resistance: Steinhart-Hart
    // A = 2^-8, B = C = 0 give 1 / 2^-8 - 273.15.
    static void fixTemperature(sim::ModelInstrument& inst)
    {
        sim::setAdvancedItem(inst, 0, 4, 1.0 / 256);
        sim::setAdvancedItem(inst, 0, 5, 0);
        sim::setAdvancedItem(inst, 0, 6, 0);
    }

    // A pH/ISE/Redox instrument on firmware 0x0105 whose channel 1 is an electrode of type Code
    // reading its count in mV (slope 1000), its temperature fixed.
    sim::ModelInstrument& electrode(int address, int code)
    {
        sim::ProfileOptions options;
        options.firmware = 0x0105;
        auto& inst = instrument(address, ModelCode::Pelagix, options);
        sim::SimChannel channel = sim::typicalChannel(ModelCode::Pelagix, code, 1);
        channel.slope = 1000;
        sim::putChannel(inst, 1, channel);
        fixTemperature(inst);
        return inst;
    }
};

// The conductivity page on firmware 0x0105 (the two-point calculator on m and b, the CELL 2 row
// hidden) and 3 (the CELL 2 calculator), in every locale. The instrument's temperature channel
// has Steinhart-Hart terms A = 2^-8, B = C = 0, so T = 1 / 2^-8 - 273.15 = -17.15 degrees at any
// resistance; its conductivity channel reads 500000 counts at slope 1000: 500 ohms, G = 1000 / 500
// = 2. The page's items: reference 25 degrees, linear, 2 %/degree, TDS 0.65, CELL 2 0.5, m 1.25,
// b 0; the advanced cell constant is 1.5. The divisor of the compensation is
// (T - 25) x 2 / 100 + 1 = (-42.15) x 0.02 + 1 = 0.157.
TEST_F(FieldCalPages, ConductivityMeasuresAndAppliesOnBothFirmwares)
{
    int address = 10;
    for (const QLocale& locale : userLocales()) {
        for (const int firmware : {0x0105, 3}) {
            const LocaleScope scope(locale);
            SCOPED_TRACE(QStringLiteral("%1 firmware %2").arg(locale.name()).arg(firmware).toStdString());
            sim::ProfileOptions options;
            options.firmware = firmware;
            options.channels = sim::ChannelSet::Generic;  // the conductivity at slope 1000
            auto& inst = instrument(++address, ModelCode::KC40, options);
            fixTemperature(inst);
            sim::setAdvancedItem(inst, 1, 2, 1.5);
            const double items[] = {25, 0, 2, 0.65, 0.5, 1.25, 0};
            for (int i = 1; i <= 7; ++i)
                sim::setFieldItem(inst, 1, i, items[i - 1]);
            inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {0xA120, 0x0007}));
            microSiemens();
            open(address);
            const bool old = firmware < 4;

            QStringList shown;
            ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
                // The arrow key moves the list and the page with it.
                QTest::keyClick(d.lvChannels, Qt::Key_Down);
                ASSERT_EQ(d.CurrentItem(), 2);
                // CELL 2 stands in the calculator as the up-down holds it, on both firmwares.
                EXPECT_EQ(d.spinCELL->value(), 500);
                EXPECT_EQ(d.txtCalc[4]->text(), local("0.500"));
                if (old) {
                    EXPECT_TRUE(d.framCalcConductivity->isVisible());
                    EXPECT_FALSE(d.framCalc->isVisible());
                    EXPECT_EQ(d.lblCal[5]->text(), QStringLiteral("CELL2:"));
                    measure(d, 2, &shown);
                    // C = CELL 2 x G / 0.157 x 1000 = 0.5 x 2 / 0.157 x 1000 = 6369.42675...
                    EXPECT_EQ(d.txtCalc[5]->text(), local("6369.4268"));
                    EXPECT_EQ(shown, (QStringList{local("6369.4268"), local("-17.15") + QStringLiteral("|°C")}));
                    EXPECT_TRUE(d.cmdApplyCond->isEnabled());
                    // A new CELL 2 from the up-down recomputes the value shown:
                    // 0.75 x 2 / 0.157 x 1000 = 9554.14012...
                    d.spinCELL->setValue(750);
                    EXPECT_EQ(d.txtCalc[4]->text(), local("0.750"));
                    EXPECT_EQ(d.txtCalc[5]->text(), local("9554.1401"));
                    d.cmdApplyCond->click();
                    EXPECT_EQ(d.txtCalValue[5]->text(), local("0.750"));
                } else {
                    EXPECT_TRUE(d.framCalc->isVisible());
                    EXPECT_FALSE(d.framCalcConductivity->isVisible());
                    EXPECT_FALSE(d.txtCalValue[5]->isVisible());
                    EXPECT_EQ(d.lblCal[7]->text(), QStringLiteral("b:"));
                    QTest::keyClicks(d.txtCalc[0], local("1413.5"));
                    measure(d, 0, &shown);
                    // The measured box: cell constant x G / 0.157 in µS/cm
                    // = 1.5 x 2 / 0.157 x 1000 = 19108.28025...
                    EXPECT_EQ(d.txtCalc[1]->text(), local("19108.2803"));
                    EXPECT_EQ(shown, (QStringList{local("19108.2803"), local("-17.15") + QStringLiteral("|°C")}));
                    // One point: b = actual - the live value scaled by the slope item, as the
                    // compensation gives it (4 decimals): 19108.28025... x 1.25 = 23885.3503, and
                    // 1413.5 - 23885.3503 = -22471.8503, shown with one decimal more than b's 4.
                    EXPECT_TRUE(d.txtSlope->text().isEmpty());
                    EXPECT_EQ(d.txtOffset->text(), local("-22471.85030"));
                    d.cmdApply->click();
                    // Apply: box 7 with the advanced item 2's 3 decimals, never fewer than the
                    // page shows b with (2: the µS/cm display's 1 and one more).
                    EXPECT_EQ(d.txtCalValue[7]->text(), local("-22471.850"));
                }
                d.cmdOK->click();
                EXPECT_FALSE(d.isVisible());
            }));
            if (old) {
                // CELL 2 = 0.75: mantissa 0.75 x 2^23 = 0x600000, exponent 0.
                EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 5)), (std::vector<int>{0xC000, 0x0000}));
            } else {
                // b back in the instrument's unit: -22471.850 / 1000 = -22.47185; exponent 5,
                // mantissa -22.47185 / 32 x 2^23 = 5890860.65 -> 5890861 = 0x59E32D: words 0xB3C6
                // and 0x2D << 9 | sign 0x100 | 5 = 0x5B05.
                EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 7)), (std::vector<int>{0xB3C6, 0x5B05}));
                // The slope item went back as it was: 1.25 = 0xA00000 / 2^23 x 2^1.
                EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 6)), (std::vector<int>{0xA000, 0x0001}));
            }
        }
    }
}

// A stored CELL 2 above 2 (the advanced cell constant, which has no upper bound, is copied into it
// on model 6) is the instrument's own value: leaving its box, changing page and OK pass it, and
// an edit elsewhere on the page writes it back as it was. A CELL 2 the user types is held to 0
// to 2. 2.5 = 0x500000 / 2^23 x 2^2: words 0x500000 >> 7 = 0xA000 and exponent 2.
TEST_F(FieldCalPages, StoredCellTwoAboveTwoIsNeverRefused)
{
    int address = 30;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        SCOPED_TRACE(locale.name().toStdString());
        sim::ProfileOptions options;
        options.firmware = 3;
        auto& inst = instrument(++address, ModelCode::KC40, options);
        const double items[] = {25, 0, 2, 0.65, 2.5};
        for (int i = 1; i <= 5; ++i)
            sim::setFieldItem(inst, 1, i, items[i - 1]);
        open(address);
        ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.CurrentItem(), 2);
            ASSERT_EQ(d.txtCalValue[5]->text(), local("2.500"));
            d.txtCalValue[5]->setFocus();
            QTest::keyClick(d.txtCalValue[5], Qt::Key_Tab);
            d.lvChannels->setFocus();
            QTest::keyClick(d.lvChannels, Qt::Key_Up);
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.CurrentItem(), 2);
            EXPECT_TRUE(env.prompts.texts().isEmpty()) << env.prompts.texts().join(" | ").toStdString();

            // Typed, the same value is refused when the box is left.
            d.txtCalValue[5]->setFocus();
            d.txtCalValue[5]->selectAll();
            QTest::keyClicks(d.txtCalValue[5], local("2.6"));
            QTest::keyClick(d.txtCalValue[5], Qt::Key_Tab);
            EXPECT_EQ(env.prompts.texts(), QStringList{"CELL2 must between 0 and 2!"});
            QTest::keyClick(d.txtCalValue[5], Qt::Key_Z, Qt::ControlModifier);
            env.prompts.shown.clear();

            d.txtCalValue[3]->setFocus();
            d.txtCalValue[3]->selectAll();
            QTest::keyClicks(d.txtCalValue[3], local("2.5"));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_TRUE(env.prompts.texts().isEmpty()) << env.prompts.texts().join(" | ").toStdString();
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 5)), (std::vector<int>{0xA000, 0x0002}));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 3)), (std::vector<int>{0xA000, 0x0002}));
    }
}

// Every page of a conductivity instrument on both firmware lines: no text lies under another
// control (the Non-Linear check box stands over its row, label included).
TEST_F(FieldCalPages, NoTextLiesUnderAnotherOnAnyPage)
{
    int address = 40;
    for (const int firmware : {0x0105, 3}) {
        SCOPED_TRACE(firmware);
        sim::ProfileOptions options;
        options.firmware = firmware;
        instrument(++address, ModelCode::KC40, options);
        open(address);
        ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            for (int row = 0; row < d.lvChannels->count(); ++row) {
                d.lvChannels->setCurrentRow(row);
                QApplication::processEvents();
                SCOPED_TRACE(d.lvChannels->item(row)->text().toStdString());
                EXPECT_EQ(testsupport::overlappingTexts(&d), QStringList());
            }
            EXPECT_TRUE(d.chkCondNonLinear->isVisible());
        }));
    }
}

// Which calculator a page shows and whether the notice that lies behind the calculators shows
// through, by page and firmware; the rows' labels agree with the calculator on every firmware
// word.
TEST_F(FieldCalPages, CalculatorAndNoticeByPageAndFirmware)
{
    enum Frame { TwoPoint, Cell2, NoCalculator };
    struct Case {
        int model;
        int firmware;  // -1: the model's usual one
        int row;
        bool ohms;
        Frame frame;
        const char* label5;
    };
    const Case cases[] = {
        // A temperature and pressure instrument: the calculator stands alone, no note under it.
        {ModelCode::KP44, -1, 0, false, TwoPoint, ""},
        {ModelCode::KP44, -1, 1, false, TwoPoint, ""},
        // Temperature shown as resistance: no calculator, and the notice says why.
        {ModelCode::KP44, -1, 0, true, NoCalculator, ""},
        {ModelCode::KC40, 3, 1, false, Cell2, "CELL2:"},
        {ModelCode::KC40, 0x0105, 1, false, TwoPoint, ""},
        // A word of 0x8000 or more counts as below 4: the CELL 2 calculator and the CELL 2 row.
        {ModelCode::KC40, 0x8001, 1, false, Cell2, "CELL2:"},
    };
    int address = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("model %1 firmware %2 row %3").arg(c.model).arg(c.firmware).arg(c.row).toStdString());
        sim::ProfileOptions options;
        options.firmware = c.firmware;
        instrument(++address, c.model, options);
        open(address);
        gbThermistorAsOhms = c.ohms;
        ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            d.lvChannels->setCurrentRow(c.row);
            ASSERT_EQ(d.CurrentItem(), c.row + 1);
            EXPECT_EQ(d.framCalc->isVisible(), c.frame == TwoPoint);
            EXPECT_EQ(d.framCalcConductivity->isVisible(), c.frame == Cell2);
            EXPECT_EQ(d.lblCalibrateNotify->isVisible(), c.frame == NoCalculator);
            if (c.frame == NoCalculator) {
                EXPECT_TRUE(d.lblCalibrateNotify->text().contains(QStringLiteral("Show thermistor values as resistance")));
            }
            EXPECT_EQ(d.lblCal[5]->text(), QString::fromLatin1(c.label5));
            EXPECT_EQ(d.txtCalValue[5]->isVisible(), *c.label5 != 0);
        }));
        gbThermistorAsOhms = false;
    }
}

// A KXR logger from firmware 512 copies items 5 and 6 into 11 and 12 on OK for the channels its
// item 10 chooses (the digital inputs 7 to 11 when item 10 of channel 7 is 0; 9 chooses none),
// and only where the user changed the item copied: a user scale of 2.5 typed on channel 9's page
// (every channel enabled, digital inputs in user units) goes to its item 11 as well (2.5 = 0.625 x 2^2: 0xA000, 0x0002);
// the other inputs keep their item 11 of 0 although their scale is 1, and every item 12 stays 0.
TEST_F(FieldCalPages, LoggerCopiesItems5And6On512)
{
    int address = 30;
    for (const double item10 : {0.0, 9.0}) {
        SCOPED_TRACE(item10);
        sim::ProfileOptions options;
        options.firmware = 512;
        auto& inst = instrument(++address, ModelCode::KXR, options);
        sim::setFieldItem(inst, 7, 10, item10);
        inst.setReg(0x800A, 0x0FFF);  // every channel enabled, so each has its page
        ASSERT_EQ(sim::fieldItem(inst, 9, 5), 1.0);
        ASSERT_EQ(sim::fieldItem(inst, 9, 11), 0.0);
        open(address);
        gsUnitsName[ParamCode::Digital] = QStringLiteral("User");
        ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            d.lvChannels->setCurrentRow(9);
            QLineEdit* scale = d.txtCalValue[5];
            ASSERT_TRUE(scale->isEnabled() && !scale->isReadOnly());
            scale->setFocus();
            scale->selectAll();
            QTest::keyClicks(scale, QStringLiteral("2.5"));
            QTest::keyClick(scale, Qt::Key_Tab);
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 9, 5)), (std::vector<int>{0xA000, 0x0002}));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 9, 11)),
                  (item10 == 0 ? std::vector<int>{0xA000, 0x0002} : std::vector<int>{0, 0}));
        for (int ch = 7; ch <= 11; ++ch) {
            EXPECT_EQ(sim::fieldItem(inst, ch, 11), ch == 9 && item10 == 0 ? 2.5 : 0) << ch;
            EXPECT_EQ(sim::fieldItem(inst, ch, 12), 0) << ch;
        }
    }
}

// pH two points: pH 7 at 0 mV and pH 4 at 177 mV give M = 177 / (4 - 7) = -59 and
// I = 0 - 7 x (-59) = 413; Apply writes I and M with the page's 3 decimals, the two references
// and the temperatures of the two readings. The pH channel reads its count in
// mV (slope 1000), the temperature channel -17.15 degrees (A = 2^-8).
TEST_F(FieldCalPages, PhApplyTakesBothPointsAndTheirTemperatures)
{
    int address = 40;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        SCOPED_TRACE(locale.name().toStdString());
        auto& inst = electrode(++address, ParamCode::PH);
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {0}));
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {177}));
        open(address);
        ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.CurrentItem(), 2);
            QTest::keyClicks(d.txtCalc[0], QStringLiteral("7"));
            measure(d, 0);
            QTest::keyClicks(d.txtCalc[2], QStringLiteral("4"));
            measure(d, 1);
            EXPECT_EQ(d.txtCalc[1]->text(), local("0.0000"));
            EXPECT_EQ(d.txtCalc[3]->text(), local("177.0000"));
            // One decimal more than the items' 3.
            EXPECT_EQ(d.txtSlope->text(), local("-59.0000"));
            EXPECT_EQ(d.txtOffset->text(), local("413.0000"));
            d.cmdApply->click();
            const QStringList boxes = {d.txtCalValue[1]->text(), d.txtCalValue[2]->text(), d.txtCalValue[3]->text(),
                                       d.txtCalValue[4]->text(), d.txtCalValue[5]->text(), d.txtCalValue[6]->text()};
            // The references as the page shows them: with Ref1's and Ref2's 4 decimals.
            EXPECT_EQ(boxes, (QStringList{local("-59.000"), local("413.000"), local("7.0000"), local("4.0000"),
                                          local("-17.15"), local("-17.15")}));
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 1, 1), -59);
        EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 1, 2), 413);
        EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 1, 3), 7);
        EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 1, 4), 4);
        EXPECT_NEAR(sim::fieldItem(inst, 1, 5), -17.15, 1e-5);
    }
}

// Two-point pH and ISE calibrations: Apply writes M and I with the 3 decimals the page shows them
// with, never fewer (the advanced slope item has 0). The first point is measured (the temperature
// channel reads -17.15 degrees), the second measured or typed with the service override.
// pH, the electrode reading its count in mV plus the advanced b of 0.6116: pH 7 at 14.6116 mV,
// pH 4 at 189.0 mV (typed): M = (189.0 - 14.6116) / (4 - 7) = -58.129467, shown -58.1295;
// I = 14.6116 - 7 M = 421.517867, shown 421.5179; Apply: -58.130 and 421.518.
// ISE, 10 ppm at 150 mV, 50 ppm at 110 mV: M = -40 / log10(5) = -57.227061, shown -57.2271;
// I = 150 - M = 207.227061, shown 207.2271; Apply: -57.227 and 207.227.
// The words by hand (v = f x 2^e, 0.5 <= f < 1, m = f x 2^23 rounded; words m >> 7 and
// (m & 0x7F) << 9 | sign 0x100 | e): -58.13 = 0.90828125 x 2^6, m = 7619215.36 -> 0x74428F:
// 0xE885, 0x1F06; 421.518 = 0.823277... x 2^9, m = 6906150.91 -> 0x696127: 0xD2C2, 0x4E09;
// -57.227 = 0.894171... x 2^6, m = 7500857.34 -> 0x727439: 0xE4E8, 0x7306; 207.227 = 0.809480...
// x 2^8, m = 6790414.34 -> 0x679D0E: 0xCF3A, 0x1C08; 7: 0xE000, 3; 4: 0x8000, 3; 10: 0xA000, 4;
// 50 = 0.78125 x 2^6: 0xC800, 6; -17.15: 0x8933, 0x3505.
TEST_F(FieldCalPages, ElectrodeApplyWritesTheSlopeWithThePagesDecimals)
{
    struct Case {
        const char* name;
        int code;
        double advancedB;
        const char *actual1, *actual2;
        std::uint16_t count1, count2;  // count2 0: the second mV typed
        const char* typed2;
        const char *slope, *offset, *m, *i;
        std::vector<int> mWords, iWords, ref1Words, ref2Words;
    };
    const Case cases[] = {
        {"pH", ParamCode::PH, 0.6116, "7", "4", 14, 0, "189.0", "-58.1295", "421.5179", "-58.130", "421.518",
         {0xE885, 0x1F06}, {0xD2C2, 0x4E09}, {0xE000, 0x0003}, {0x8000, 0x0003}},
        {"ISE", ParamCode::ISE, 0, "10", "50", 150, 110, nullptr, "-57.2271", "207.2271", "-57.227", "207.227",
         {0xE4E8, 0x7306}, {0xCF3A, 0x1C08}, {0xA000, 0x0004}, {0xC800, 0x0006}},
    };
    int address = 90;
    for (const QLocale& locale : userLocales()) {
        for (const Case& c : cases) {
            const LocaleScope scope(locale);
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(locale.name(), QString::fromLatin1(c.name)).toStdString());
            auto& inst = electrode(++address, c.code);
            sim::setAdvancedItem(inst, 1, 2, c.advancedB);
            inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {c.count1}));
            if (c.count2)
                inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {c.count2}));
            open(address);
            ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
                QTest::keyClick(d.lvChannels, Qt::Key_Down);
                ASSERT_EQ(d.CurrentItem(), 2);
                EXPECT_EQ(d.txtCalValue[1]->text().section(QLocale().decimalPoint(), 1).size(), 3);
                QTest::keyClicks(d.txtCalc[0], QString::fromLatin1(c.actual1));
                measure(d, 0);
                QTest::keyClicks(d.txtCalc[2], QString::fromLatin1(c.actual2));
                if (c.count2) {
                    measure(d, 1);
                } else {
                    // Ctrl+Alt and a click open the measured box for typing.
                    gAccess.gbAdvancedUnlocked = true;
                    env.desktop.ctrl = env.desktop.alt = true;
                    QTest::mouseClick(d.txtCalc[3], Qt::LeftButton);
                    env.desktop.ctrl = env.desktop.alt = false;
                    ASSERT_FALSE(d.txtCalc[3]->isReadOnly());
                    QTest::keyClicks(d.txtCalc[3], local(c.typed2));
                }
                EXPECT_EQ(d.txtSlope->text(), local(c.slope));
                EXPECT_EQ(d.txtOffset->text(), local(c.offset));
                d.cmdApply->click();
                EXPECT_EQ(d.txtCalValue[1]->text(), local(c.m));
                EXPECT_EQ(d.txtCalValue[2]->text(), local(c.i));
                d.cmdOK->click();
                EXPECT_FALSE(d.isVisible());
            }));
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 1)), c.mWords);
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 2)), c.iWords);
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 3)), c.ref1Words);
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 4)), c.ref2Words);
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 5)), (std::vector<int>{0x8933, 0x3505}));
        }
    }
}

// A Ctrl+Alt press on a locked measured box while the lock is closed asks for the password first.
// The user lets go of the keys to type it; once it is given the pressed box opens all the same,
// and the password box belongs to the calibration dialog (so the window system keeps that dialog
// above the main window and its Sensor window meanwhile).
TEST_F(FieldCalPages, AnOverrideThatAsksForThePasswordOpensThePressedBoxOnceItIsGiven)
{
    electrode(kAddress, ParamCode::PH);
    open(kAddress);
    gAccess.gbAdvancedUnlocked = false;
    const QString hashBefore = gPrefs.gsPasswordHash;
    gPrefs.gsPasswordHash = Utils::PasswordHash(QStringLiteral("site-7"), 1);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        QTest::keyClick(d.lvChannels, Qt::Key_Down);
        ASSERT_EQ(d.CurrentItem(), 2);
        ASSERT_TRUE(d.txtCalc[3]->isReadOnly());
        QWidget* owner = nullptr;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &d, [&] {
            auto* password = qobject_cast<frmPassword*>(QApplication::activeModalWidget());
            if (!password)
                return;
            poll.stop();
            owner = password->parentWidget();
            env.desktop.ctrl = env.desktop.alt = false;
            auto* box = password->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
            QTest::keyClicks(box, QStringLiteral("site-7"));
            QTest::keyClick(box, Qt::Key_Return);
            if (password->isVisible())
                password->reject();  // a refused password: the test fails below, it does not hang
        });
        poll.start(5);
        env.desktop.ctrl = env.desktop.alt = true;
        QTest::mouseClick(d.txtCalc[3], Qt::LeftButton);
        poll.stop();
        env.desktop.ctrl = env.desktop.alt = false;
        EXPECT_TRUE(gAccess.gbAdvancedUnlocked);
        EXPECT_EQ(owner, &d);
        EXPECT_FALSE(d.txtCalc[3]->isReadOnly());
    }));
    gPrefs.gsPasswordHash = hashBefore;
}

// The two-point calculator of a page whose items have no advanced counterpart with as many
// decimals (dissolved oxygen: the page shows m with 6, b with 3; the advanced items 2 each): both
// measured values typed with the service override, 0 at 0.5 and 8 at 8.9: m = 8 / 8.4 =
// 0.95238095, shown 0.9523810, b = -0.5 m, shown -0.4762; Apply: 0.952381 and -0.476.
// 0.952381 x 2^23 = 7989150.88 -> 0x79E79F: words 0xF3CF, 0x1F << 9 | 0 = 0x3E00;
// -0.476 = 0.952 x 2^-1, 0.952 x 2^23 = 7985954.82 -> 0x79DB23: 0xF3B6, 0x23 << 9 | sign 0x100 |
// negative exponent 0x80 | 1 = 0x4781.
TEST_F(FieldCalPages, TwoPointApplyKeepsThePagesDecimals)
{
    auto& inst = electrode(kAddress, ParamCode::DissolvedOxygen);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        ASSERT_EQ(d.CurrentItem(), 2);
        ASSERT_TRUE(d.framCalc->isVisible());
        typePoints(d, "0", "0.5", "8", "8.9");
        EXPECT_EQ(d.txtSlope->text(), QStringLiteral("0.9523810"));
        EXPECT_EQ(d.txtOffset->text(), QStringLiteral("-0.4762"));
        d.cmdApply->click();
        EXPECT_EQ(d.txtCalValue[1]->text(), QStringLiteral("0.952381"));
        EXPECT_EQ(d.txtCalValue[2]->text(), QStringLiteral("-0.476"));
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(wordsWritten(kAddress, fieldItemRegister(inst, 1, 1)), (std::vector<int>{0xF3CF, 0x3E00}));
    EXPECT_EQ(wordsWritten(kAddress, fieldItemRegister(inst, 1, 2)), (std::vector<int>{0xF3B6, 0x4781}));
}

// A point whose mV is typed (service override) has no reading and so no temperature: Apply
// writes M, I and the references but leaves Cal Temp (and the second point's temperature) as they
// were, and says so when Cal Temp is concerned; never 0 degrees. The page holds Cal Temp 21.5 and
// the second point's temperature 19.25; a measured point brings the reading's -17.15.
// pH 7 at 30 mV and pH 4 at 207 mV: M = 177 / -3 = -59, I = 30 + 7 x 59 = 443. The nitrate page's
// Cal Temp follows its first point the same way.
// 21.5 = 0.671875 x 2^5: 0xAC00, 5; 19.25 = 0.6015625 x 2^5: 0x9A00, 5; -59 = 0.921875 x 2^6:
// 0xEC00, sign 0x100 | 6; 443 = 0.865234375 x 2^9: 0xDD80, 9; -17.15: 0x8933, 0x3505.
TEST_F(FieldCalPages, TypedPointKeepsTheCalibrationTemperature)
{
    const QString message = noTemperatureMessage();
    struct Case {
        const char* name;
        bool measureFirst;
        const char* calTemp;
        std::vector<int> calTempWords;
        QStringList shown;
    };
    const Case cases[] = {
        {"both typed", false, "21.50", {0xAC00, 0x0005}, {message}},
        {"first measured", true, "-17.15", {0x8933, 0x3505}, {}},
    };
    int address = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& inst = electrode(++address, ParamCode::PH);
        sim::setFieldItem(inst, 1, 5, 21.5);
        sim::setFieldItem(inst, 1, 6, 19.25);
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {30}));
        open(address);
        ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            d.lvChannels->setCurrentRow(1);
            ASSERT_EQ(d.CurrentItem(), 2);
            ASSERT_EQ(d.txtCalValue[5]->text(), QStringLiteral("21.50"));
            QTest::keyClicks(d.txtCalc[0], QStringLiteral("7"));
            QTest::keyClicks(d.txtCalc[2], QStringLiteral("4"));
            gAccess.gbAdvancedUnlocked = true;
            if (c.measureFirst)
                measure(d, 0);
            for (const auto& [index, text] : {std::pair{1, "30"}, std::pair{3, "207"}}) {
                QLineEdit* box = d.txtCalc[static_cast<std::size_t>(index)];
                if (index == 1 && c.measureFirst)
                    continue;
                typeWithOverride(box, QString::fromLatin1(text));
            }
            ASSERT_EQ(d.txtCalc[1]->text().toDouble(), 30);
            d.cmdApply->click();
            EXPECT_EQ(env.prompts.texts(), c.shown);
            EXPECT_EQ(d.txtCalValue[5]->text(), QString::fromLatin1(c.calTemp));
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 1)), (std::vector<int>{0xEC00, 0x0106}));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 2)), (std::vector<int>{0xDD80, 0x0009}));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 5)), c.calTempWords);
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 6)), (std::vector<int>{0x9A00, 0x0005}));
    }

    // The nitrate calculator's Cal Temp (item 7) comes from its first point the same way.
    auto& nitrate = electrode(++address, ParamCode::Nitrate);
    sim::setFieldItem(nitrate, 1, 7, 21.5);
    open(address);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        ASSERT_TRUE(d.framCalcNitrate->isVisible());
        const char* points[][2] = {{"1", "100"}, {"10", "50"}, {"100", "10"}};
        for (int p = 0; p < 3; ++p) {
            QTest::keyClicks(d.txtCalc[static_cast<std::size_t>(6 + 2 * p)], QString::fromLatin1(points[p][0]));
            QLineEdit* box = d.txtCalc[static_cast<std::size_t>(7 + 2 * p)];
            typeWithOverride(box, QString::fromLatin1(points[p][1]));
        }
        ASSERT_TRUE(d.cmdApplyNitrate->isEnabled());
        d.cmdApplyNitrate->click();
        EXPECT_EQ(env.prompts.texts(), QStringList{message});
        EXPECT_EQ(d.txtCalValue[7]->text(), QStringLiteral("21.50"));
        d.cmdOK->click();
    }));
    EXPECT_EQ(wordsWritten(address, fieldItemRegister(nitrate, 1, 7)), (std::vector<int>{0xAC00, 0x0005}));
}

// A point measured on one page does not count on another: the demo's Pelagix, a reading taken
// for the pH electrode's first point, then the chloride electrode's two points typed (the
// millivolts with the service override): Apply says that no temperature was measured and leaves
// Cal Temp as it was, and OK writes it back unchanged. When the user has typed a Cal Temp of
// their own, Apply says nothing and OK writes what was typed.
// 10 ppm at 150 mV and 100 ppm at 95 mV: M = (95 - 150) / (2 - 1) = -55, I = 150 - 1 x (-55) =
// 205. The words by hand (v = f x 2^e, 0.5 <= f < 1, m = f x 2^23; words m >> 7 and
// (m & 0x7F) << 9 | sign 0x100 | e): -55 = 0.859375 x 2^6: 0xDC00, 0x0106; 205 = 0.80078125 x 2^8:
// 0xCD00, 0x0008; 21.5 = 0.671875 x 2^5: 0xAC00, 0x0005.
TEST_F(FieldCalPages, PointMeasuredOnAnotherPageHasNoTemperature)
{
    struct Case {
        const char* name;
        const char* calTemp;  // typed into Cal Temp before Apply; nullptr: left as it was
        QStringList shown;
    };
    const Case cases[] = {
        {"Cal Temp left", nullptr, {noTemperatureMessage()}},
        {"Cal Temp typed", "21.5", {}},
    };
    int address = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& inst = instrument(++address, ModelCode::Pelagix);
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {30}));
        const int calTemp = fieldItemRegister(inst, 2, 5);
        const std::vector<int> before{inst.reg(calTemp), inst.reg(calTemp + 1)};
        open(address);
        ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            auto pick = [&d](int row) {
                QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                                  d.lvChannels->visualItemRect(d.lvChannels->item(row)).center());
            };
            pick(1);
            ASSERT_EQ(d.lvChannels->currentItem()->text(), QStringLiteral("2: pH"));
            QTest::keyClicks(d.txtCalc[0], QStringLiteral("7"));
            measure(d, 0);
            ASSERT_FALSE(d.txtCalc[1]->text().isEmpty());

            pick(2);
            ASSERT_EQ(d.lvChannels->currentItem()->text(), QStringLiteral("3: ISE - Chloride"));
            const QString setUp = d.txtCalValue[5]->text();
            typePoints(d, "10", "150", "100", "95");
            if (c.calTemp) {
                QTest::mouseClick(d.txtCalValue[5], Qt::LeftButton);
                d.txtCalValue[5]->selectAll();
                QTest::keyClicks(d.txtCalValue[5], QString::fromLatin1(c.calTemp));
            }
            const QString typed = d.txtCalValue[5]->text();
            ASSERT_TRUE(d.cmdApply->isEnabled());
            QTest::mouseClick(d.cmdApply, Qt::LeftButton);
            EXPECT_EQ(env.prompts.texts(), c.shown);
            EXPECT_EQ(d.txtCalValue[5]->text(), c.calTemp ? typed : setUp);
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 2, 1)), (std::vector<int>{0xDC00, 0x0106}));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 2, 2)), (std::vector<int>{0xCD00, 0x0008}));
        const std::vector<int> typedWords{0xAC00, 0x0005};
        EXPECT_EQ(wordsWritten(address, calTemp), c.calTemp ? typedWords : before);
    }
    gAccess.gbAdvancedUnlocked = false;
}

// The first point remembered from an earlier opening comes back with the temperature it was
// read at: Apply writes that temperature, not 0 (no reading in this opening) nor the temperature
// of a reading taken since on another page. Channel 1 is a pH electrode with the slope item
// M = -59, channel 2 a chloride ISE with M = -55, both reading their count in mV; the temperature
// channel reads -17.15 degrees (A = 2^-8) in the first opening and -145.15 (A = 2^-7) after it.
// pH: 7 at 30 mV gives I = 30 - (-59) x 7 = 443; ISE: 10 ppm at 150 mV, I = 150 - (-55) x 1 = 205.
// The words by hand (SensorFloat: v = f x 2^e, 0.5 <= f < 1, m = f x 2^23; words m >> 7 and
// (m & 0x7F) << 9 | sign 0x100 | e):
// -17.15 = 0.5359375 x 2^5, m = 4495769.6 -> 4495770 = 0x449A9A: 0x8933 and 0x1A << 9 | 0x100 | 5;
// -145.15 = 0.56699... x 2^8, m = 4756275 = 0x489233: 0x9126 and 0x33 << 9 | 0x100 | 8;
// 443 = 0.865234375 x 2^9: 0xDD80, 9; 7 = 0.875 x 2^3: 0xE000, 3; 205 = 0.80078125 x 2^8:
// 0xCD00, 8; 10 = 0.625 x 2^4: 0xA000, 4.
TEST_F(FieldCalPages, RememberedFirstPointKeepsItsTemperature)
{
    const std::vector<int> minus17_15{0x8933, 0x3505};
    const std::vector<int> minus145_15{0x9126, 0x6708};
    struct Point {
        int row;
        const char* actual;
        std::uint16_t millivolts;
        const char* measured;
    };
    const Point ph{1, "7", 30, "30.0000"};
    const Point ise{2, "10", 150, "150.0000"};
    struct Case {
        const char* name;
        Point remembered;
        std::vector<int> offset, reference;
        // A reading taken on another page of the second opening before the remembered page.
        std::optional<Point> fresh;
    };
    const Case cases[] = {
        {"pH, nothing read since", ph, {0xDD80, 0x0009}, {0xE000, 0x0003}, std::nullopt},
        {"ISE after a pH reading", ise, {0xCD00, 0x0008}, {0xA000, 0x0004}, ph},
    };
    int address = 60;
    for (const QLocale& locale : userLocales()) {
        for (const Case& c : cases) {
            const LocaleScope scope(locale);
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(locale.name(), QString::fromLatin1(c.name)).toStdString());
            auto& inst = electrode(++address, ParamCode::PH);
            sim::SimChannel chloride = sim::typicalChannel(ModelCode::Pelagix, ParamCode::ISE, 2);
            chloride.slope = 1000;
            sim::putChannel(inst, 2, chloride);
            sim::setFieldItem(inst, 1, 1, -59);
            sim::setFieldItem(inst, 2, 1, -55);
            open(address);
            auto take = [&](frmFieldCal& d, const Point& p) {
                inst.scriptedReadings.push_back(sim::readingWithChannel(inst, p.row, {p.millivolts}));
                d.lvChannels->setCurrentRow(p.row);
                ASSERT_EQ(d.CurrentItem(), p.row + 1);
                QTest::keyClicks(d.txtCalc[0], QString::fromLatin1(p.actual));
                measure(d, 0);
                ASSERT_EQ(d.txtCalc[1]->text(), local(p.measured));
            };

            // First opening: the reading is taken and kept with OK, the dialog cancelled.
            ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
                take(d, c.remembered);
                d.cmdCancel->click();
            }));
            EXPECT_TRUE(sim::registerWrites(env.bus, address).empty());
            sim::setAdvancedItem(inst, 0, 4, 1.0 / 128);

            ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
                if (c.fresh) {
                    take(d, *c.fresh);
                    d.cmdApply->click();
                    EXPECT_EQ(d.txtCalValue[5]->text(), local("-145.15"));
                }
                d.lvChannels->setCurrentRow(c.remembered.row);
                ASSERT_EQ(d.CurrentItem(), c.remembered.row + 1);
                EXPECT_EQ(d.txtCalc[1]->text(), local(c.remembered.measured));
                QTest::keyClicks(d.txtCalc[0], QString::fromLatin1(c.remembered.actual));
                ASSERT_TRUE(d.cmdApply->isEnabled());
                d.cmdApply->click();
                EXPECT_EQ(d.txtCalValue[5]->text(), local("-17.15"));
                d.cmdOK->click();
                EXPECT_FALSE(d.isVisible());
            }));
            const int ch = c.remembered.row;
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, ch, 5)), minus17_15);
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, ch, 2)), c.offset);
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, ch, 3)), c.reference);
            if (c.fresh)
                EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, c.fresh->row, 5)), minus145_15);
        }
    }
}

// An item box left for another box is checked; left for Cancel or the calculator's Apply it is
// not (they drop or copy values and take none), nor for the channel list, whose page change
// checks the page once.
TEST_F(FieldCalPages, CancelAndApplyDoNotCheckTheBoxLeft)
{
    instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.txtCalc[0]->setText(QStringLiteral("10"));
        d.txtCalc[1]->setText(QStringLiteral("5"));
        ASSERT_TRUE(d.cmdApply->isEnabled());
        QLineEdit* slope = d.txtCalValue[1];
        slope->setFocus();
        slope->setText(QStringLiteral("abc"));
        QTest::mouseClick(d.cmdApply, Qt::LeftButton);
        EXPECT_TRUE(env.prompts.shown.empty());
        // Another box takes values: the box left is checked, once.
        slope->setFocus();
        d.txtCalValue[2]->setFocus();
        EXPECT_EQ(env.prompts.texts(), QStringList{"Cal value must be numeric!"});
        // A click on another entry: the page's own check, once, and the page stays.
        slope->setText(QStringLiteral("xyz"));
        slope->setFocus();
        QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                          d.lvChannels->visualItemRect(d.lvChannels->item(1)).center());
        EXPECT_EQ(env.prompts.shown.size(), 2u);
        EXPECT_EQ(d.CurrentItem(), 1);
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(env.prompts.shown.size(), 2u);
    }));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
}

// A failed read of the field calibration shows its box and the dialog does not open.
TEST_F(FieldCalPages, FailedReadDoesNotOpen)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    const int block = 0x8000 + inst.reg(0x8000 + 27);
    failNext(kAddress, block, block + 1);
    EXPECT_FALSE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [](frmFieldCal&) {}));
    bool titled = false;
    for (const auto& box : env.prompts.shown)
        titled = titled || box.title.contains(QStringLiteral("Reading Calibration Data from Sensor"));
    EXPECT_TRUE(titled);
    EXPECT_TRUE(env.main.enabled);
}

// User units typed on a logger page go into the instrument model when the page is left (the
// Sensor window shows them); Cancel puts the units it had back.
TEST_F(FieldCalPages, CancelPutsBackTheUserUnits)
{
    instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    gsUnitsName[ParamCode::MilliVolt] = QStringLiteral("User");
    const QString before = sensor.ChannelUnitsText(2);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(2);
        ASSERT_TRUE(d.txtKXRUserUnits->isEnabled());
        d.txtKXRUserUnits->selectAll();
        QTest::keyClicks(d.txtKXRUserUnits, QStringLiteral("gal"));
        d.lvChannels->setCurrentRow(1);
        EXPECT_EQ(sensor.ChannelUnitsText(2), QStringLiteral("gal"));
        d.cmdCancel->click();
    }));
    EXPECT_EQ(sensor.ChannelUnitsText(2), before);
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());
}

// ---- Advanced calibration ---------------------------------------------------------------------

class FactoryCalPages : public CalTest {
protected:
    // A pH/ISE/Redox instrument below firmware 1.1 with the six parameters an initialisation
    // gives it: temperature, pH, chloride ISE, Redox, bromide ISE, temperature; all enabled.
    sim::ModelInstrument& pelagix(int address)
    {
        sim::ProfileOptions options;
        options.firmware = 0x0100;
        auto& inst = instrument(address, ModelCode::Pelagix, options);
        sim::setChannelType(inst, 1, ParamCode::PH);
        sim::setChannelType(inst, 2, ParamCode::ISE);
        sim::setChannelType(inst, 3, ParamCode::Redox);
        sim::SimChannel bromide = sim::typicalChannel(ModelCode::Pelagix, ParamCode::ISE, 4);
        bromide.element = 2;
        bromide.advanced[5] = 2;  // item 6, the element
        sim::putChannel(inst, 4, bromide);
        inst.setReg(0x800A, 0x3F);
        inst.setReg(0x800B, 0);
        return inst;
    }

    static QStringList entries(const frmFactoryCal& d)
    {
        QStringList out;
        for (int i = 0; i < d.lvChannels->count(); ++i)
            out << d.lvChannels->item(i)->text();
        return out;
    }

    int descriptionRegister(const sim::Instrument& inst, int channel) const
    {
        return 0x8000 + inst.reg(0x8000 + 31) + channel * 10;
    }
    static int tableRegister(const sim::Instrument& inst, int channel)
    {
        return 0x8000 + inst.reg(0x8000 + 16) + channel * 4;
    }
};

// The electrodes listed by the kind they hold; the point headings' access keys; a P too small
// keeps its page; a Redox electrode made a bromide ISE is renamed in the list and, on OK,
// written as its channel code and then its description; below firmware 1.1 channel 5 follows
// channel 0's m and b.
TEST_F(FactoryCalPages, PelagixElectrodesByKind)
{
    int address = 50;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        SCOPED_TRACE(locale.name().toStdString());
        auto& inst = pelagix(++address);
        open(address);
        ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
            EXPECT_EQ(entries(d), (QStringList{"1: Temperature", "2: pH", "3: ISE - Chloride", "4: Redox",
                                               "5: ISE - Bromide", "6: Temperature"}));
            EXPECT_EQ(d.lblCalc[0]->buddy(), d.txtCalc[0]);
            EXPECT_EQ(d.lblCalc[3]->buddy(), d.txtCalc[2]);

            d.txtCalValue[1]->setText(local("1.25"));
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.CurrentItem(), 2);
            EXPECT_EQ(d.cboPelagixType->currentText(), QStringLiteral("pH"));
            d.txtCalValue[7]->setText(local("0.005"));
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            EXPECT_EQ(d.CurrentItem(), 2);
            EXPECT_EQ(d.lvChannels->currentRow(), 1);
            ASSERT_EQ(env.prompts.texts(), QStringList{"P must be > .01!"});
            EXPECT_EQ(env.prompts.shown.front().icon, platform::Icon::Critical);
            d.txtCalValue[7]->setText(local("-2.5"));
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.CurrentItem(), 4);
            EXPECT_EQ(d.lblCal[7]->text(), QStringLiteral("Offset:"));

            d.cboPelagixType->setCurrentIndex(1);
            d.cboPelagixType_Click();
            d.cboPelagixElement->setCurrentIndex(2);
            d.cboPelagixElement_Click();
            EXPECT_EQ(d.txtParamDesc->text(), QStringLiteral("ISE-Bromide-4"));
            EXPECT_EQ(d.lvChannels->item(3)->text(), QStringLiteral("4: ISE - Bromide"));
            // An ISE needs its P (the Redox offset was 0).
            d.txtCalValue[7]->setText(local("3.25"));
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_DOUBLE_EQ(sim::advancedItem(inst, 0, 1), 1.25);
        EXPECT_DOUBLE_EQ(sim::advancedItem(inst, 5, 1), 1.25);
        EXPECT_DOUBLE_EQ(sim::advancedItem(inst, 1, 7), -2.5);
        EXPECT_DOUBLE_EQ(sim::advancedItem(inst, 3, 7), 3.25);
        // Kind 4, element 2.
        EXPECT_EQ(inst.reg(tableRegister(inst, 3)), 0x0204);
        EXPECT_EQ(sim::channelText(inst, 3, sim::ChannelText::Description), QStringLiteral("ISE-Bromide-4"));
        const std::vector<int> starts = writeStarts(address);
        const auto at = [&starts](int reg) { return std::find(starts.begin(), starts.end(), reg) - starts.begin(); };
        EXPECT_LT(at(tableRegister(inst, 3)), at(descriptionRegister(inst, 3)));
        EXPECT_LT(at(descriptionRegister(inst, 3)), static_cast<long>(starts.size()));
        // Electrodes whose kind and element stay are not written.
        for (const int ch : {1, 2, 4})
            EXPECT_EQ(at(tableRegister(inst, ch)), static_cast<long>(starts.size())) << ch;
    }
}

// A description write that fails (the instrument answers with an exception and, here, keeps
// its old description) is reported (the link's box, then what was written and what was not),
// and the dialog stays open with its working copy: its next OK writes the electrode and its
// description again (the instrument model took both before their writes) and closes.
TEST_F(FactoryCalPages, FailedDescriptionWriteKeepsTheDialogUntilItIsWritten)
{
    auto& inst = pelagix(kAddress);
    open(kAddress);
    const int desc = descriptionRegister(inst, 3);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        d.lvChannels->setCurrentRow(3);
        d.cboPelagixType->setCurrentIndex(0);
        d.cboPelagixType_Click();
        d.txtCalValue[7]->setText(QStringLiteral("2"));
        const std::vector<std::uint16_t> before = inst.regs(desc, 10);
        failNext(kAddress, desc, desc + 9, sim::Fault::Exception);
        d.cmdOK->click();
        for (int k = 0; k < 10; ++k)
            inst.setReg(desc + k, before[static_cast<std::size_t>(k)]);
        EXPECT_TRUE(d.isVisible());
        const QStringList shown = env.prompts.texts();
        ASSERT_FALSE(shown.isEmpty());
        // The instrument refused the description (an exception reply only that write can have
        // sent): the message says so, and what went in before it.
        EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Writing the description of channel 4 to the sensor failed: "
                                                           "the sensor refused it.\r\n")))
            << shown.back().toStdString();
        EXPECT_TRUE(shown.back().contains(QStringLiteral("\r\nWritten before it: the calibration block, the calibration "
                                                         "date and the electrode of channel 4.\r\n")))
            << shown.back().toStdString();
        // The code went in before the description's write failed; the description did not.
        EXPECT_EQ(inst.reg(tableRegister(inst, 3)) & 0xFF, ParamCode::PH);
        EXPECT_NE(sim::channelText(inst, 3, sim::ChannelText::Description), QStringLiteral("pH - 4"));

        env.prompts.shown.clear();
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(env.prompts.texts(), QStringList());
    }));
    EXPECT_EQ(sim::channelText(inst, 3, sim::ChannelText::Description), QStringLiteral("pH - 4"));
    EXPECT_FALSE(frmFactoryCal::Loaded());
}

// The reply to a channel's code word is lost on every try after the instrument took it (the
// Redox electrode of channel 4 made a pH one), and the user then chooses the electrode it held
// before: the next OK writes that electrode and its description back, since the instrument may
// hold either (before, the program still took it for holding the Redox electrode, wrote neither
// and closed, and the instrument kept the pH electrode and its name "pH - 4"). Both times with the
// code word's reply lost (the first OK's failure), and with the description's reply lost.
TEST_F(FactoryCalPages, AnElectrodeChosenBackAfterALostReplyIsWrittenBack)
{
    int address = 70;
    for (const bool descriptionLost : {false, true}) {
        SCOPED_TRACE(descriptionLost ? "description's reply lost" : "code word's reply lost");
        auto& inst = pelagix(++address);
        open(address);
        const int table = tableRegister(inst, 3);
        const int desc = descriptionRegister(inst, 3);
        const std::uint16_t codeRead = inst.reg(table);
        QString nameShown;  // the name the page gives the electrode chosen back
        ASSERT_EQ(codeRead & 0xFF, ParamCode::Redox);
        ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
            d.lvChannels->setCurrentRow(3);
            const int redox = d.cboPelagixType->currentIndex();
            const QString p = d.txtCalValue[7]->text();
            d.cboPelagixType->setCurrentIndex(0);
            d.cboPelagixType_Click();
            d.txtCalValue[7]->setText(QStringLiteral("2"));
            if (descriptionLost)
                failNext(address, desc, desc + 9);
            else
                failNext(address, table, table);
            d.cmdOK->click();
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(inst.reg(table) & 0xFF, ParamCode::PH);
            EXPECT_TRUE(env.prompts.texts().constLast().contains(QStringLiteral("may or may not hold it")));

            d.cboPelagixType->setCurrentIndex(redox);
            d.cboPelagixType_Click();
            nameShown = d.txtParamDesc->text();
            d.txtCalValue[7]->setText(p);
            env.bus.clearRequests();
            env.prompts.shown.clear();
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList());
        }));
        EXPECT_EQ(wordsWritten(address, table, 1), std::vector<int>{codeRead});
        EXPECT_EQ(inst.reg(table), codeRead);
        EXPECT_EQ(nameShown, QStringLiteral("Redox - 4"));
        EXPECT_EQ(sim::channelText(inst, 3, sim::ChannelText::Description), nameShown);
    }
}

// MVQ: m and b edited on A1 reach every A channel, those of B1 every B channel; A2 shows them
// read-only with its note.
TEST_F(FactoryCalPages, MvqCalibratesAllChannelsFromA1AndB1)
{
    auto& inst = instrument(kAddress, ModelCode::MVQ);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        EXPECT_TRUE(d.lblMVQ[0]->isVisible());
        d.txtCalValue[1]->setText(QStringLiteral("1.5"));
        QTest::keyClick(d.lvChannels, Qt::Key_Down);
        d.txtCalValue[1]->setText(QStringLiteral("0.75"));
        QTest::keyClick(d.lvChannels, Qt::Key_Down);
        ASSERT_EQ(d.CurrentItem(), 3);
        EXPECT_EQ(d.lblDefaultUnits->text(), QStringLiteral(" *** Calibrate m & b on channel 1 *** "));
        EXPECT_TRUE(d.txtCalValue[1]->isReadOnly());
        EXPECT_DOUBLE_EQ(Calibration::Val(d.txtCalValue[1]->text()), 1.5);
        d.cmdOK->click();
    }));
    for (int ch = 0; ch < 16; ++ch)
        EXPECT_DOUBLE_EQ(sim::advancedItem(inst, ch, 1), ch % 2 ? 0.75 : 1.5) << ch;
}

// The thermistor of a temperature channel: its range's records; the one whose element code the
// channel holds is chosen, none here, so the first is (the boxes keep their values); choosing
// another fills A, B, C, KOhm and the span and locks them; OK writes them and puts the element
// into the channel information.
TEST_F(FactoryCalPages, ThermistorChoiceFillsTheItemsAndWritesTheElement)
{
    env.write(QStringLiteral("sensorelements.inf"),
              "\"ParamName\",\"RangeCode\",\"Text\",\"KOhm\",\"MinTemp\",\"MaxTemp\",\"A\",\"B\",\"C\",\"ElementCode\"\r\n"
              "\"Temperature\",2,\"User defined thermistor\",10,0,50,0.001,0.0002,1e-07,1\r\n"
              "\"Temperature\",2,\"Test 20K\",20,-20,80,0.0015,0.00025,2e-07,7\r\n"
              "\"Temperature\",1,\"Other range\",5,0,40,0.002,0.0003,3e-07,9\r\n");
    // The generic channels: a Thermistor2 temperature.
    auto& inst = instrument(kAddress, ModelCode::KC40, {.channels = sim::ChannelSet::Generic});
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        ASSERT_TRUE(d.cboThermistor->isVisible());
        EXPECT_EQ(d.cboThermistor->count(), 2);
        EXPECT_EQ(d.cboThermistor->currentText(), QStringLiteral("User defined thermistor"));
        EXPECT_EQ(d.txtCalValue[3]->text(), QStringLiteral("2"));
        EXPECT_FALSE(d.txtCalValue[4]->isReadOnly());
        d.cboThermistor->setCurrentIndex(1);
        d.cboThermistor_Click();
        const QStringList boxes = {d.txtCalValue[4]->text(), d.txtCalValue[5]->text(), d.txtCalValue[6]->text(),
                                   d.txtCalValue[7]->text(), d.txtCalValue[8]->text(), d.txtCalValue[9]->text()};
        // The table's numbers are single precision: 0.0015 is 0.00150000001304 and 0.00025 is
        // 0.000250000011874 as the table holds them.
        EXPECT_EQ(boxes, (QStringList{local("0.001500000013"), local("0.000250000012"), local("0.000000200000"),
                                      local("20.0000"), local("-20"), QStringLiteral("80")}));
        EXPECT_TRUE(d.txtCalValue[4]->isReadOnly());
        d.cmdOK->click();
    }));
    EXPECT_EQ(sim::advancedItem(inst, 0, 3), 7);
    EXPECT_NEAR(sim::advancedItem(inst, 0, 4), 0.0015, 1e-9);
    EXPECT_NEAR(sim::advancedItem(inst, 0, 6), 2e-7, 1e-13);
    EXPECT_EQ(sim::advancedItem(inst, 0, 7), 20);
    EXPECT_EQ(sim::advancedItem(inst, 0, 8), -20);
    // Thermistor2 (16) with element 7.
    EXPECT_EQ(inst.reg(tableRegister(inst, 0)), 16 + 256 * 7);
}

// A channel switched off in the list is not checked while its boxes are typed in, but what OK
// writes of it is. Typed as a user types: text that is no number stays as typed when the box is
// left (never "0.0000000") and keeps the page at OK with nothing written, even when nothing
// numeric was typed on the page; a number with digit grouping is the number it spells (a German
// desktop groups with a period, which marks the decimals in these boxes, so it has none).
TEST_F(FactoryCalPages, SwitchedOffChannelIsCheckedBeforeItIsWritten)
{
    const char* grouped[] = {"1,234.5", "1234,5", "1\u202F234,5"};
    int address = 60;
    int k = 0;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        SCOPED_TRACE(locale.name().toStdString());
        auto& inst = instrument(++address, ModelCode::KXR);
        const double before = sim::advancedItem(inst, 3, 1);
        const int mask = inst.reg(0x800A);
        open(address);
        ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
            ASSERT_EQ(d.lvChannels->item(3)->text(), QStringLiteral("ch 4 - Voltage"));
            ASSERT_EQ(d.lvChannels->item(3)->checkState(), Qt::Unchecked);
            QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                              d.lvChannels->visualItemRect(d.lvChannels->item(3)).center());
            ASSERT_EQ(d.CurrentItem(), 4);
            for (const char* text : {"abc", "xyz"}) {
                env.prompts.shown.clear();
                d.txtCalValue[1]->setFocus();
                d.txtCalValue[1]->selectAll();
                QTest::keyClicks(d.txtCalValue[1], QString::fromLatin1(text));
                QTest::keyClick(d.txtCalValue[1], Qt::Key_Tab);
                EXPECT_EQ(d.txtCalValue[1]->text(), QString::fromLatin1(text));
                QTest::mouseClick(d.cmdOK, Qt::LeftButton);
                EXPECT_TRUE(d.isVisible()) << text;
                EXPECT_EQ(env.prompts.texts(), QStringList{"Value must be numeric."}) << text;
                EXPECT_TRUE(sim::registerWrites(env.bus, address).empty()) << text;
            }
            d.txtCalValue[1]->selectAll();
            // Typed (the key simulation takes ASCII only; the narrow no-break space is not).
            d.txtCalValue[1]->insert(QString::fromUtf8(grouped[k]));
            d.txtCalValue[2]->setText(QStringLiteral("5"));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_NE(before, 1234.5);
        EXPECT_DOUBLE_EQ(sim::advancedItem(inst, 3, 1), 1234.5);
        EXPECT_DOUBLE_EQ(sim::advancedItem(inst, 3, 2), 5);
        EXPECT_EQ(inst.reg(0x800A), mask);
        ++k;
    }
}

// Cancel does not check the calculator entry the user leaves.
TEST_F(FactoryCalPages, CancelDoesNotCheckTheEntryLeft)
{
    instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        ASSERT_TRUE(d.framCalc->isVisible());
        d.txtCalc[0]->setFocus();
        QTest::keyClicks(d.txtCalc[0], QStringLiteral("x"));
        d.txtCalc[2]->setFocus();
        EXPECT_EQ(env.prompts.texts(), QStringList{"Entry must be numeric!"});
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(env.prompts.shown.size(), 1u);
    }));
}

// A mouse click on another entry while the page refuses to be left: one message, and the entry
// of the page stays the current and selected one. A click on the current entry leaves the page
// and sets it up again: a box holding text that is no number refuses that too (the text is not
// dropped without a word), one put back as it was set up does not.
TEST_F(FactoryCalPages, ClickedEntryRefusedOnceAndTheCurrentOneSetUpAgain)
{
    pelagix(kAddress);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        d.lvChannels->setCurrentRow(1);
        auto click = [&d](int row) {
            QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                              d.lvChannels->visualItemRect(d.lvChannels->item(row)).center());
            QApplication::processEvents();
        };
        d.txtCalValue[8]->setText(QStringLiteral("abc"));
        click(1);
        EXPECT_EQ(env.prompts.texts(), QStringList{"Value must be numeric."});
        EXPECT_EQ(d.txtCalValue[8]->text(), QStringLiteral("abc"));
        d.txtCalValue[8]->setText(Calibration::Fixed(sensor.AdvancedCal(1, 8), 3));
        env.prompts.shown.clear();
        click(1);
        EXPECT_TRUE(env.prompts.texts().isEmpty());
        d.txtCalValue[7]->setText(QStringLiteral("0.005"));
        click(2);
        EXPECT_EQ(env.prompts.texts(), QStringList{"P must be > .01!"});
        EXPECT_EQ(d.CurrentItem(), 2);
        EXPECT_EQ(d.lvChannels->currentRow(), 1);
        ASSERT_EQ(d.lvChannels->selectedItems().size(), 1);
        EXPECT_EQ(d.lvChannels->selectedItems().front(), d.lvChannels->item(1));
    }));
}

// A page refused while the mouse presses another entry: the refusal's message box is modal and
// runs the event loop while the press is still being handled (as the prompts here do through
// onShow); once it is answered, the list's current and highlighted entry is the page's channel,
// and stays so after a click on the first entry's check box (which only checks or unchecks).
TEST_F(FactoryCalPages, RefusedClickKeepsListAndPageOnOneChannel)
{
    pelagix(kAddress);
    open(kAddress);
    env.prompts.onShow = [](const testsupport::ScriptedPrompts::Shown&) { QApplication::processEvents(); };
    ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        ASSERT_TRUE(d.HasCheckBoxes());
        QListWidget* list = d.lvChannels;
        auto click = [list](int row, QPoint at = {}) {
            const QRect rect = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.isNull() ? rect.center() : at);
            QApplication::processEvents();
        };
        // The list and the page: the current entry, the highlighted ones, the page's channel.
        auto shows = [this, &d, list](int row) {
            EXPECT_EQ(list->currentRow(), row);
            QStringList selected;
            for (const QListWidgetItem* item : list->selectedItems())
                selected << item->text();
            EXPECT_EQ(selected, QStringList{list->item(row)->text()});
            EXPECT_EQ(d.CurrentItem(), row + 1);
            EXPECT_EQ(d.txtParamDesc->text(), sensor.ChannelDescription(row));
        };
        click(1);
        shows(1);
        d.txtCalValue[7]->setFocus();
        d.txtCalValue[7]->selectAll();
        QTest::keyClicks(d.txtCalValue[7], local("0.005"));

        click(3);
        EXPECT_EQ(env.prompts.texts(), QStringList{"P must be > .01!"});
        shows(1);

        // The first entry's check box: unchecking the first temperature channel is undone.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.widget = list;
        option.rect = list->visualItemRect(list->item(0));
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = list->item(0)->text();
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        env.prompts.shown.clear();
        click(0, box.center());
        EXPECT_EQ(env.prompts.texts(), QStringList{"First Temperature channel MUST be enabled!"});
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        shows(1);

        // With a P that passes, the same click moves list and page together.
        d.txtCalValue[7]->setFocus();
        d.txtCalValue[7]->selectAll();
        QTest::keyClicks(d.txtCalValue[7], local("2.5"));
        env.prompts.shown.clear();
        click(3);
        EXPECT_TRUE(env.prompts.texts().isEmpty());
        shows(3);
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }));
    env.prompts.onShow = nullptr;
}

// Nitrate, three readings: 1, 10 and 100 ppm (x = 0, 1, 2) at 100, 50 and 10 mV give the
// parabola d0 = 100, d1 = -55, d2 = 5 (shown with one decimal more than the items' 6); Apply puts
// the curve (6 decimals), the three references (their 4 decimals) and the first reading's
// temperature in the boxes.
TEST_F(FieldCalPages, NitrateApplyTakesTheCurveAndItsReferences)
{
    auto& inst = electrode(kAddress, ParamCode::Nitrate);
    for (const std::uint16_t mv : {100, 50, 10})
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {mv}));
    open(kAddress);
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        ASSERT_TRUE(d.framCalcNitrate->isVisible());
        EXPECT_FALSE(d.cmdApplyNitrate->isEnabled());
        const char* ppm[] = {"1", "10", "100"};
        for (int p = 0; p < 3; ++p) {
            QTest::keyClicks(d.txtCalc[static_cast<std::size_t>(6 + 2 * p)], QString::fromLatin1(ppm[p]));
            measure(d, 3 + p);
        }
        EXPECT_EQ((QStringList{d.txtd0->text(), d.txtd1->text(), d.txtd2->text()}),
                  (QStringList{local("100.0000000"), local("-55.0000000"), local("5.0000000")}));
        ASSERT_TRUE(d.cmdApplyNitrate->isEnabled());
        d.cmdApplyNitrate->click();
        QStringList boxes;
        for (int i = 1; i <= 7; ++i)
            boxes << d.txtCalValue[static_cast<std::size_t>(i)]->text();
        EXPECT_EQ(boxes, (QStringList{local("100.000000"), local("-55.000000"), local("5.000000"), local("1.0000"),
                                      local("10.0000"), local("100.0000"), local("-17.15")}));
        d.cmdOK->click();
    }));
    const double expected[] = {100, -55, 5, 1, 10, 100};
    for (int i = 1; i <= 6; ++i)
        EXPECT_DOUBLE_EQ(sim::fieldItem(inst, 1, i), expected[i - 1]) << i;
}

// F9 hides the dialog, opens the channel-math window on the same instrument and shows the dialog
// again on the same page with its working copy.
TEST_F(FieldCalPages, F9OpensChannelMathAndComesBackWithThePage)
{
    instrument(kAddress, ModelCode::KP44);
    open(kAddress);
    bool cameBack = false;
    ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        d.txtCalValue[1]->setText(QStringLiteral("1.5"));
        QTest::keyClick(&d, Qt::Key_F9);
        EXPECT_FALSE(d.isVisible());
        // Once the dialog is shown again (or after many turns of the event loop, so a dialog
        // that never comes back does not hang the test).
        auto* poll = new QTimer(&d);
        QObject::connect(poll, &QTimer::timeout, &d, [&d, &cameBack, this, poll, turns = 0]() mutable {
            if (!d.isVisible() && ++turns < 500)
                return;
            poll->stop();
            cameBack = d.isVisible();
            EXPECT_EQ(frmDebugMath::CurrentSensor(), &sensor);
            EXPECT_EQ(d.CurrentItem(), 2);
            EXPECT_EQ(d.txtCalValue[1]->text(), QStringLiteral("1.5"));
            d.cmdCancel->click();
        });
        poll->start(0);
    }));
    EXPECT_TRUE(cameBack);
    if (frmDebugMath* window = frmDebugMath::Instance())
        window->close();
}

// The conductivity page's note shows its three lines whole as the page opens: no line wraps, none
// is cut at the side and nothing lies behind a scroll bar, on both firmware lines (the CELL 2 row
// and calculator below firmware 4), on every screen size users have.
TEST_F(FieldCalPages, ConductivityNoteShowsInFull)
{
    int address = 80;
    for (const int firmware : {0x0105, 3}) {
        SCOPED_TRACE(firmware);
        sim::ProfileOptions options;
        options.firmware = firmware;
        instrument(++address, ModelCode::KC40, options);
        open(address);
        ASSERT_TRUE(whileShown<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            d.lvChannels->setCurrentRow(1);
            QApplication::processEvents();
            QPlainTextEdit* note = d.txtCondWarning;
            ASSERT_TRUE(note->isVisible());
            const QTextDocument* doc = note->document();
            ASSERT_EQ(doc->blockCount(), 3);
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                EXPECT_EQ(b.layout()->lineCount(), 1) << b.text().toStdString();
            EXPECT_EQ(note->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(note->horizontalScrollBar()->maximum(), 0);
            EXPECT_FALSE(note->verticalScrollBar()->isVisible());
            EXPECT_FALSE(note->horizontalScrollBar()->isVisible());
            // The last line lies within the box's view.
            QTextCursor end(note->document());
            end.movePosition(QTextCursor::End);
            EXPECT_LE(note->cursorRect(end).bottom(), note->viewport()->height());
            EXPECT_EQ(testsupport::clippedTexts(&d), QStringList());
        }));
    }
}

// ---- Numbers typed into the item boxes of both dialogs ----------------------------------------

class CalNumbers : public CalTest {
protected:
    // Types Text over the box's text and leaves it with Tab, as the user does; the messages shown
    // meanwhile.
    QStringList typeAndTab(QLineEdit* box, const QString& text)
    {
        env.prompts.shown.clear();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        return env.prompts.texts();
    }

    struct Typed {
        const char* text;
        const char* shown;  // nullptr: refused, the text kept and the focus in the box
        const char* refusal = nullptr;  // what the refusal says, when not the box's own text
    };

    // Each text typed into Box, then Last typed and OK pressed.
    template <typename D>
    void typeAll(D& d, QLineEdit* box, std::initializer_list<Typed> typed, const QString& refusal, const char* last)
    {
        for (const Typed& t : typed) {
            SCOPED_TRACE(t.text);
            const QStringList shown = typeAndTab(box, QString::fromUtf8(t.text));
            if (t.shown) {
                EXPECT_EQ(shown, QStringList());
                EXPECT_EQ(box->text(), QString::fromUtf8(t.shown));
                EXPECT_FALSE(box->hasFocus());
            } else {
                EXPECT_EQ(shown, QStringList{t.refusal ? QString::fromUtf8(t.refusal) : refusal});
                EXPECT_EQ(box->text(), QString::fromUtf8(t.text));
                EXPECT_TRUE(box->hasFocus());
            }
        }
        typeAndTab(box, QString::fromLatin1(last));
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    }
};

// On a German desktop a period before three digits groups them or marks the decimals: the item
// boxes of both dialogs refuse such a text with both readings under the box's caption and never
// guess; a decimal comma or a period before other than three digits leaves one reading. The
// advanced KP40 pressure page, m0 (6 decimals), and the field conductivity page's TDS FCTR (2
// decimals). Written: 1.234 = 0.617 x 2^1, 0.617 x 2^23 = 5175771.14 -> 0x4EF9DB: words 0x9DF3,
// 0x5B << 9 | 1 = 0xB601; 1.25 = 0.625 x 2^1: 0xA000, 1.
TEST_F(CalNumbers, PeriodBeforeThreeDigitsIsRefusedInBothDialogsOnAGermanDesktop)
{
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    instrument(kAddress, ModelCode::KP40);
    open(kAddress);
    ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        ASSERT_EQ(d.lvChannels->currentItem()->text(), QStringLiteral("1: Pressure"));
        ASSERT_EQ(d.lblCal[3]->text(), QStringLiteral("m0:"));
        typeAll(d, d.txtCalValue[3],
                {{"1.234", nullptr, "m0: \"1.234\" can mean 1234 or 1,234: type 1234 or 1,234."},
                 {"12.500", nullptr, "m0: \"12.500\" can mean 12500 or 12,500: type 12500 or 12,500."},
                 {"0,125", "0,125000"},
                 {"1.5", "1,500000"},
                 {"1.234,5", "1234,500000"},
                 {"1.2.3", nullptr}},
                QStringLiteral("Value must be numeric."), "1,234");
    }));
    // The KP40 keeps its advanced block at 0xF020, item k of the pressure at word 2k.
    EXPECT_EQ(wordsWritten(kAddress, 0xF020 + 2 * 3), (std::vector<int>{0x9DF3, 0xB601}));

    auto& kc40 = instrument(kAddress + 1, ModelCode::KC40);
    open(kAddress + 1);
    ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        ASSERT_EQ(d.lblCal[4]->text(), QStringLiteral("TDS FCTR:"));
        typeAll(d, d.txtCalValue[4],
                {{"1.234", nullptr, "TDS FCTR: \"1.234\" can mean 1234 or 1,234: type 1234 or 1,234."},
                 {"0,75", "0,75"},
                 {"1.234,5", "1234,50"},
                 {"abc", nullptr}},
                QStringLiteral("Cal value must be numeric!"), "1,25");
    }));
    EXPECT_EQ(wordsWritten(kAddress + 1, fieldItemRegister(kc40, 1, 4)), (std::vector<int>{0xA000, 0x0001}));
}

// The calculators refuse a reference with two readings when it is left, naming the entry by its
// row and its point, and meanwhile take no result from it, so Apply has nothing to copy; the same keys typed with one reading are taken.
// Typed through the dialogs on a German desktop; the words written worked by hand.
class CalculatorNumbers : public CalNumbers {
protected:
    const LocaleScope german{QLocale(QLocale::German, QLocale::Germany)};

    // Types Text over the box's text and leaves it with Tab; true when it was taken (no message,
    // the focus gone on), false when refused with Refusal (the focus kept in the box).
    bool typeReference(QLineEdit* box, const char* text, const char* refusal)
    {
        // The dialog active again after a reading window, as the user's click makes it.
        box->window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box->window()));
        const QStringList shown = typeAndTab(box, QString::fromUtf8(text));
        if (shown.isEmpty() && !box->hasFocus())
            return true;
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(refusal)});
        EXPECT_TRUE(box->hasFocus());
        return false;
    }
};

// Field Calibration, KC40 on firmware 0x0105, the conductivity page, the Ref µS/cm of the
// one-point calculator (the instrument as in ConductivityMeasuresAndAppliesOnBothFirmwares: the
// live value at the slope item 1.25 is 19108.28025 x 1.25 = 23885.3503 µS/cm). "1.413" is refused
// and OK leaves b (item 7) at 0. Otherwise b = Ref - 23885.3503, shown and written with three
// decimals, stored in mS/cm (/ 1000):
// - "1413": b = -22472.350 -> -22.47235 = -(22.47235 / 32) x 2^5; 22.47235 x 2^18 = 5890991.72
//   -> 5890992 = 0x59E3B0: words 0x59E3B0 >> 7 = 0xB3C7 and 0x30 << 9 | sign 0x100 | 5 = 0x6105;
// - "1,413" (1.413): b = -23883.937 -> -23.883937; x 2^18 = 6261030.78 -> 6261031 = 0x5F8927:
//   words 0xBF12 and 0x27 << 9 | 0x100 | 5 = 0x4F05.
TEST_F(CalculatorNumbers, ConductivityReferenceWithTwoReadingsIsRefused)
{
    struct Case {
        const char* typed;
        const char* offset;  // b as the calculator shows it; nullptr: refused
        std::vector<int> bWords;
    } const cases[] = {
        {"1.413", nullptr, {0, 0}},
        {"1413", "-22472,35030", {0xB3C7, 0x6105}},
        {"1,413", "-23883,93730", {0xBF12, 0x4F05}},
    };
    int address = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sim::ProfileOptions options;
        options.firmware = 0x0105;
        options.channels = sim::ChannelSet::Generic;
        auto& inst = instrument(++address, ModelCode::KC40, options);
        sim::setAdvancedItem(inst, 0, 4, 1.0 / 256);
        sim::setAdvancedItem(inst, 0, 5, 0);
        sim::setAdvancedItem(inst, 0, 6, 0);
        sim::setAdvancedItem(inst, 1, 2, 1.5);
        const double items[] = {25, 0, 2, 0.65, 0.5, 1.25, 0};
        for (int i = 1; i <= 7; ++i)
            sim::setFieldItem(inst, 1, i, items[i - 1]);
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {0xA120, 0x0007}));
        microSiemens();
        open(address);
        ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.lblCalc[1]->text(), QStringLiteral("Ref µS/cm:"));
            measure(d, 0);
            const bool taken = typeReference(d.txtCalc[0], c.typed,
                                             "Ref µS/cm (First Point): \"1.413\" can mean 1413 or 1,413: type 1413 or 1,413.");
            EXPECT_EQ(taken, c.offset != nullptr);
            EXPECT_EQ(d.txtOffset->text(), c.offset ? QString::fromUtf8(c.offset) : QString());
            EXPECT_EQ(d.cmdApply->isEnabled(), taken);
            d.cmdApply->click();
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible());
        }));
        EXPECT_EQ(std::vector<int>({inst.reg(fieldItemRegister(inst, 1, 7)), inst.reg(fieldItemRegister(inst, 1, 7) + 1)}),
                  c.bWords);
    }
}

// Advanced Calibration, the KXR's thermistor (m and b calculated in ohms): the first Ref "30.000"
// is refused; "30000" at 25000 ohms and 10000 at 5000 give m = (10000 - 30000) / (5000 - 25000) =
// 1 and b = 30000 - 25000 = 5000. Written: 1 = 0.5 x 2^1: 0x8000, 0x0001; 5000 = 0.6103515625 x
// 2^13, x 2^23 = 5120000 = 0x4E2000: 0x9C40, 13 = 0x000D.
TEST_F(CalculatorNumbers, ThermistorReferenceWithTwoReadingsIsRefused)
{
    auto& inst = instrument(kAddress, ModelCode::KXR);
    open(kAddress);
    ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        ASSERT_EQ(d.lblCalc[1]->text(), QStringLiteral("Ref ohms:"));
        gAccess.gbAdvancedUnlocked = true;
        typeWithOverride(d.txtCalc[1], QStringLiteral("25000"));
        typeWithOverride(d.txtCalc[3], QStringLiteral("5000"));
        QTest::keyClicks(d.txtCalc[2], QStringLiteral("10000"));
        EXPECT_FALSE(typeReference(d.txtCalc[0], "30.000",
                                    "Ref ohms (First Point): \"30.000\" can mean 30000 or 30,000: type 30000 or 30,000."));
        EXPECT_FALSE(d.cmdApply->isEnabled());
        EXPECT_TRUE(typeReference(d.txtCalc[0], "30000", nullptr));
        EXPECT_EQ(d.txtSlope->text(), Calibration::Fixed(1, sensor.AdvancedCalDecPlaces(0, 1) + 1));
        EXPECT_EQ(d.txtOffset->text(), Calibration::Fixed(5000, sensor.AdvancedCalDecPlaces(0, 2) + 1));
        d.cmdApply->click();
        d.cmdOK->click();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(wordsWritten(kAddress, advancedItemRegister(inst, 0, 1)), (std::vector<int>{0x8000, 0x0001}));
    EXPECT_EQ(wordsWritten(kAddress, advancedItemRegister(inst, 0, 2)), (std::vector<int>{0x9C40, 0x000D}));
}

// Field Calibration, an ISE electrode (the instrument of ElectrodeApplyWritesTheSlopeWithThe-
// PagesDecimals: 10 ppm read at 150 mV, the second point at 110 mV): Ref2 "1.000" is refused.
// - "1000": M = (110 - 150) / (log 1000 - log 10) = -20, I = 150 - 1 x M = 170; written
//   -20 = -0.625 x 2^5: 0xA000, 0x0105; 170 = 0.6640625 x 2^8: 0xAA00, 8; Ref2 1000 = 0.9765625 x
//   2^10: 0xFA00, 10 = 0x000A;
// - "1,000" (1 ppm): M = -40 / (0 - 1) = 40, I = 150 - 40 = 110; 40 = 0.625 x 2^6: 0xA000, 6;
//   110 = 0.859375 x 2^7: 0xDC00, 7; Ref2 1 = 0.5 x 2^1: 0x8000, 1.
TEST_F(CalculatorNumbers, IseSecondReferenceWithTwoReadingsIsRefused)
{
    struct Case {
        const char* typed;
        std::vector<int> mWords, iWords, ref2Words;
    } const cases[] = {
        {"1000", {0xA000, 0x0105}, {0xAA00, 0x0008}, {0xFA00, 0x000A}},
        {"1,000", {0xA000, 0x0006}, {0xDC00, 0x0007}, {0x8000, 0x0001}},
    };
    int address = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sim::ProfileOptions options;
        options.firmware = 0x0105;
        auto& inst = instrument(++address, ModelCode::Pelagix, options);
        sim::SimChannel channel = sim::typicalChannel(ModelCode::Pelagix, ParamCode::ISE, 1);
        channel.slope = 1000;
        sim::putChannel(inst, 1, channel);
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {150}));
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {110}));
        open(address);
        ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.lblCalc[1]->text(), QStringLiteral("Ref ppm"));
            QTest::keyClicks(d.txtCalc[0], QStringLiteral("10"));
            measure(d, 0);
            measure(d, 1);
            EXPECT_FALSE(typeReference(d.txtCalc[2], "1.000",
                                    "Ref ppm (Second Point): \"1.000\" can mean 1000 or 1,000: type 1000 or 1,000."));
            EXPECT_TRUE(d.txtSlope->text().isEmpty());  // one point only meanwhile
            EXPECT_TRUE(typeReference(d.txtCalc[2], c.typed, nullptr));
            d.cmdApply->click();
            env.prompts.shown.clear();
            d.cmdOK->click();
            EXPECT_FALSE(d.isVisible()) << env.prompts.texts().join("|").toStdString();
        }));
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 1)), c.mWords);
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 2)), c.iWords);
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, 4)), c.ref2Words);
    }
}

// A number the instrument's float cannot hold (above (2^23 - 1) x 2^104, about 1.7e+38), or whose
// text with the item's decimals is longer than the box, is refused as text is: a message, the
// focus kept in the box, nothing written; never another number put in its place. The advanced
// KP40 pressure page's m0 (6 decimals, 18 characters), the field conductivity page's TDS FCTR (2
// decimals, 16 characters), and a calculator result that Apply copies into a field box.
TEST_F(CalNumbers, NumberTheInstrumentCannotHoldIsRefused)
{
    instrument(kAddress, ModelCode::KP40);
    open(kAddress);
    ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        QLineEdit* m0 = d.txtCalValue[3];
        EXPECT_EQ(typeAndTab(m0, QStringLiteral("1e39")),
                  QStringList{"Value is too large: the instrument holds numbers up to 1.7e+38."});
        EXPECT_TRUE(m0->hasFocus());
        EXPECT_EQ(m0->text(), QStringLiteral("1e39"));
        EXPECT_EQ(typeAndTab(m0, QStringLiteral("-1e12")),
                  QStringList{"Value is too large: with 6 decimals it does not fit into the box's 18 characters."});
        EXPECT_TRUE(m0->hasFocus());
        EXPECT_EQ(typeAndTab(m0, QStringLiteral("-1e9")), QStringList());
        EXPECT_EQ(m0->text(), QStringLiteral("-1000000000.000000"));
        // Typed and OK pressed with Enter, the box never left.
        env.prompts.shown.clear();
        m0->selectAll();
        QTest::keyClicks(m0, QStringLiteral("1e39"));
        QTest::keyClick(m0, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(env.prompts.texts(), QStringList{"Value is too large: the instrument holds numbers up to 1.7e+38."});
        EXPECT_TRUE(m0->hasFocus());
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress).empty());

    instrument(kAddress + 1, ModelCode::KC40);
    open(kAddress + 1);
    ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        QLineEdit* tds = d.txtCalValue[4];
        EXPECT_EQ(typeAndTab(tds, QStringLiteral("1e39")),
                  QStringList{"Cal value is too large: the instrument holds numbers up to 1.7e+38!"});
        EXPECT_TRUE(tds->hasFocus());
        EXPECT_EQ(typeAndTab(tds, QStringLiteral("1e15")),
                  QStringList{"Cal value is too large: with 2 decimals it does not fit into the box's 16 characters!"});
        EXPECT_EQ(typeAndTab(tds, QStringLiteral("1e9")), QStringList());
        EXPECT_EQ(tds->text(), QStringLiteral("1000000000.00"));
        env.prompts.shown.clear();
        tds->selectAll();
        QTest::keyClicks(tds, QStringLiteral("1e39"));
        QTest::keyClick(tds, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(env.prompts.texts(), QStringList{"Cal value is too large: the instrument holds numbers up to 1.7e+38!"});
        EXPECT_TRUE(tds->hasFocus());
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress + 1).empty());

    // Dissolved oxygen, 0 at 0.5 and 1e30 at 8.9 (measured values typed with the service
    // override): m = 1e30 / 8.4, a number of 30 digits; Apply copies it whole and OK refuses it.
    sim::ProfileOptions options;
    options.firmware = 0x0105;
    auto& inst = instrument(kAddress + 2, ModelCode::Pelagix, options);
    sim::putChannel(inst, 1, sim::typicalChannel(ModelCode::Pelagix, ParamCode::DissolvedOxygen, 1));
    open(kAddress + 2);
    ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        d.lvChannels->setCurrentRow(1);
        typePoints(d, "0", "0.5", "1e30", "8.9");
        ASSERT_TRUE(d.cmdApply->isEnabled());
        QTest::mouseClick(d.cmdApply, Qt::LeftButton);
        EXPECT_TRUE(d.txtCalValue[1]->text().startsWith(QStringLiteral("119047619")));
        EXPECT_GT(d.txtCalValue[1]->text().size(), 16);
        env.prompts.shown.clear();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(env.prompts.texts(),
                  QStringList{"Cal value is too large: with 6 decimals it does not fit into the box's 16 characters!"});
        EXPECT_TRUE(d.txtCalValue[1]->hasFocus());
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }));
    EXPECT_TRUE(sim::registerWrites(env.bus, kAddress + 2).empty());
}
