// What the program holds as the instrument's calibration, and what OK therefore writes: after a
// step of OK that failed (a reply lost after the instrument took the block, a line that died),
// after a continuous-rate write into the advanced block, and for items the user left as the
// page showed them; and the demo's two-point pH calibration as the README tries it. The dialogs
// are driven as the user drives them; the words on the wire are worked out by hand (SensorFloat:
// a mantissa of 23 bits over 2^23, its top 16 bits in the first word; its low 7 bits in bits
// 9-15 of the second, the sign in bit 8, the exponent's sign in bit 7 and its magnitude in bits
// 0-6).

#include "CalFixture.h"

#include "Demo.h"
#include "LineFaults.h"
#include "ModelCodes.h"
#include "ParamCodes.h"
#include "WriteJournal.h"
#include "calibration/CalMath.h"
#include "calibration/CalibrationRegisters.h"
#include "calibration/frmFactoryCal.h"
#include "calibration/frmFieldCal.h"
#include "link/Modbus.h"
#include "settings/frmContinuous.h"

#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <random>

using namespace caltest;

namespace {

constexpr int kAddress = 7;

using Words = std::vector<int>;

// What the dialogs say after OK's writes stopped at a step whose reply was lost (the instrument
// may hold it), after those written (none when empty); After: steps were to follow it.
QString lostReplyText(const QString& failed, const QString& written, bool after)
{
    return QStringLiteral("Writing %1 to the sensor failed after it was sent: the sensor may or may not hold it now.")
               .arg(failed)
           + (written.isEmpty() ? QString() : QStringLiteral("\r\nWritten before it: %1.").arg(written))
           + (after ? QStringLiteral("\r\nNot written: everything after it.") : QString())
           + QStringLiteral("\r\n\r\nThe values are still in this dialog: OK writes them again, %1 included; Cancel "
                            "leaves the sensor as it is now.")
                 .arg(failed);
}

// What they say when the line was lost under the first write (the block may have gone out
// before the port died), in the one box that tells the loss, and at an OK after it, with no
// Sensor window to open the port again.
QString lineLostText()
{
    return QStringLiteral("Writing the calibration block to the sensor failed after it was sent: the sensor may or "
                          "may not hold it now.\r\nNot written: everything after it.\r\n\r\n")
           + Modbus::LineLostSentence(QStringLiteral("sim"))
           + QStringLiteral(" Nothing more can be written now: Cancel closes this dialog without its values, and "
                            "Rescan Sensors (F5) opens the port again.");
}
QString lineClosedText()
{
    return QStringLiteral("Nothing was written to the sensor.\r\n\r\nThe communications port has been closed, so "
                          "nothing more can be written now: Cancel closes this dialog without its values, and Rescan "
                          "Sensors (F5) opens the port again.");
}

}  // namespace

class CalHeld : public CalTest {
protected:
    // Types Text over the box's text and leaves it with Tab.
    static void typeAndTab(QLineEdit* box, const QString& text)
    {
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }

    // The wall clock on 14 March 2026 at Time.
    void clockAt(const QTime& time)
    {
        env.clock.setWallStart(QDateTime(QDate(2026, 3, 14), time).addMSecs(-env.clock.ms()));
    }

    template <typename D>
    static void choosePage(D& d, int row)
    {
        QTest::mouseClick(d.lvChannels->viewport(), Qt::LeftButton, {},
                          d.lvChannels->visualItemRect(d.lvChannels->item(row)).center());
        ASSERT_EQ(d.CurrentItem(), row + 1);
    }
};

// A step after the block fails with its reply lost, the instrument having taken the block: the
// dialog stays open and says what was written, and that the failed step may or may not be in the
// sensor (before, it said "Not written" of it). The user types the item back as it was and
// presses OK again: the block goes out again with the item as it was, and the instrument holds
// it (before, the program took the block for held and sent nothing, and the instrument kept the
// first try). Field KP44 (the date at 0x801C fails), advanced KP44 (the date at 0x8018), advanced
// KC40 (the cell constant's copy into field item 5 of channel 1, which goes out again too).
// Item 1 of the KP44 pressure is 1 = 0.5 x 2^1 in the field block (0x8000, 0x0001) and 0 in the
// advanced one; the KC40 cell constant 0.5 = 0.5 x 2^0 (0x8000, 0x0000).
TEST_F(CalHeld, AFailedStepLeavesTheBlockToBeSentAgain)
{
    struct Case {
        const char* name;
        int model;
        bool advanced;
        int box;             // item box on the page of channel 1
        const char* failed;  // the step made to fail
        bool last;           // no step follows it (the date)
        Words itemAsRead;
    };
    const Case cases[] = {
        {"field KP44, date", ModelCode::KP44, false, 1, "the calibration date", true, {0x8000, 0x0001}},
        {"advanced KP44, date", ModelCode::KP44, true, 1, "the calibration date", true, {0x0000, 0x0000}},
        {"advanced KC40, cell constant", ModelCode::KC40, true, 2, "the cell constant", false, {0x8000, 0x0000}},
    };
    int address = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& inst = instrument(++address, c.model);
        if (c.model == ModelCode::KC40) {
            sim::setAdvancedItem(inst, 1, 2, 0.5);
            sim::setFieldItem(inst, 1, 5, 0.5);
        }
        const int item = c.advanced ? advancedItemRegister(inst, 1, c.box) : fieldItemRegister(inst, 1, c.box);
        const int failing = c.model == ModelCode::KC40 ? fieldItemRegister(inst, 1, 5) : c.advanced ? 0x8018 : 0x801C;
        ASSERT_EQ(inst.regs(item, 2), std::vector<std::uint16_t>(c.itemAsRead.begin(), c.itemAsRead.end()));
        open(address);
        auto act = [&](auto& d) {
            choosePage(d, 1);
            QLineEdit* box = d.txtCalValue[static_cast<std::size_t>(c.box)];
            const QString asShown = box->text();
            typeAndTab(box, QStringLiteral("2.5"));
            failNext(address, failing, failing + 1);
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            ASSERT_TRUE(d.isVisible());
            // One box for the one failed step (before, the link's "Error writing" came first).
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{lostReplyText(QString::fromLatin1(c.failed), QStringLiteral("the calibration block"),
                                                !c.last)});
            // The block went in: 2.5 = 0.625 x 2^2.
            EXPECT_EQ(inst.regs(item, 2), (std::vector<std::uint16_t>{0xA000, 0x0002}));

            typeAndTab(box, asShown);
            env.bus.clearRequests();
            env.prompts.shown.clear();
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList());
        };
        if (c.advanced)
            ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, act));
        else
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, act));
        EXPECT_EQ(wordsWritten(address, item), c.itemAsRead);
        EXPECT_EQ(wordsWritten(address, failing).size(), 2u) << "the failed step again";
        EXPECT_EQ(inst.regs(item, 2), std::vector<std::uint16_t>(c.itemAsRead.begin(), c.itemAsRead.end()));
    }
}

// The line dies under OK's first write, once it went out (after the question of who answers):
// one box tells the lost line, that the block may or may not have gone in and what to do
// (before, the link's box of the loss came first); a second OK (the line closed, and no Sensor
// window here to open it again) writes nothing, closes nothing and says that nothing was written.
TEST_F(CalHeld, ALostLineKeepsTheDialogOpenAndSaysWhatWasWritten)
{
    for (const bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced" : "field");
        const int address = advanced ? 21 : 20;
        instrument(address, ModelCode::KP44);
        // The line as a rescan (F5) opens it again.
        env.line.failWrites({});
        env.line.failReads({});
        if (!env.line.isOpen())
            ASSERT_TRUE(env.line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None));
        open(address);
        auto act = [&](auto& d) {
            choosePage(d, 1);
            typeAndTab(d.txtCalValue[1], QStringLiteral("2.5"));
            bool written = false;
            env.portDiesUnderTheFirstWrite(written);
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            env.bus.setReplyFilter({});
            ASSERT_TRUE(written);
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList{lineLostText()});

            env.prompts.shown.clear();
            const QByteArray sent = env.line.written();
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList{lineClosedText()});
            EXPECT_EQ(env.line.written(), sent);
            QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        };
        if (advanced)
            ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, act));
        else
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, act));
    }
}

// The KP40 keeps its continuous interval as item 7 of channel 1 of its advanced block (0xF03E):
// a rate of 4 a second writes 250 ms there (250 = 0.9765625 x 2^8: 0xFA00, 0x0008), and the
// advanced dialog then counts it as held: OK without an edit writes no block and no date.
TEST_F(CalHeld, AContinuousRateIsHeldInTheAdvancedBlock)
{
    instrument(kAddress, ModelCode::KP40);
    open(kAddress);
    ASSERT_TRUE(whileShown<frmContinuous>([&] { frmContinuous::Display(sensor); }, [&](frmContinuous& d) {
        const int four = d.cboRate->findText(QStringLiteral("4"));
        ASSERT_GE(four, 0);
        d.cboRate->setFocus();
        while (d.cboRate->currentIndex() != four)
            QTest::keyClick(d.cboRate, d.cboRate->currentIndex() < four ? Qt::Key_Down : Qt::Key_Up);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(wordsWritten(kAddress, 0xF03E), (Words{0xFA00, 0x0008}));

    env.bus.clearRequests();
    ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
        for (int row = 0; row < d.lvChannels->count(); ++row)
            choosePage(d, row);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    }));
    for (const auto& w : sim::writeJournal(env.bus, kAddress))
        EXPECT_FALSE(w.start < 0xF020 + 32 && w.end() > 0xF020) << std::hex << w.start;
    EXPECT_EQ(env.prompts.texts(), QStringList());
}

// An offset box left as the page showed it keeps the offset the instrument holds, also when
// another box of the page changed: the KC40's conductivity b of 0xF64D, 0xA000 (0.96212196 mS/cm,
// shown as 962.12 µS/cm) when only Temp Coef changes to 2.5; the KP44's pressure b of 2^-14 =
// 0.5 x 2^-13 (0x8000, 0x008D; shown as 0.0001 psi) when only m changes to 2.5. Before, the untouched box's
// rounded text went back as the offset (0xF64D, 0x8000; 0.0001). Every locale.
TEST_F(CalHeld, AnUntouchedOffsetKeepsItsStoredWords)
{
    struct Case {
        const char* name;
        int model;
        int firmware;
        int offsetItem, offsetBox, typedBox;
        Words offset;
        const char* shown;
    };
    const Case cases[] = {
        {"KC40 b", ModelCode::KC40, 0x0105, 7, 7, 3, {0xF64D, 0xA000}, "962.12"},
        {"KP44 b", ModelCode::KP44, -1, 2, 2, 1, {0x8000, 0x008D}, "0.0001"},
    };
    gsUnitsName[ParamCode::Conductivity] = QStringLiteral("µS/cm");
    gsngUnitsSlope[ParamCode::Conductivity] = 1000;
    gsngUnitsOffset[ParamCode::Conductivity] = 0;
    giUnitsDecPlaces[ParamCode::Conductivity] = 1;
    int address = 40;
    for (const QLocale& locale : userLocales()) {
        const LocaleScope scope(locale);
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(locale.name(), QString::fromLatin1(c.name)).toStdString());
            sim::ProfileOptions options;
            options.firmware = c.firmware;
            auto& inst = instrument(++address, c.model, options);
            const int reg = fieldItemRegister(inst, 1, c.offsetItem);
            inst.setReg(reg, static_cast<std::uint16_t>(c.offset[0]));
            inst.setReg(reg + 1, static_cast<std::uint16_t>(c.offset[1]));
            open(address);
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
                choosePage(d, 1);
                EXPECT_EQ(d.txtCalValue[static_cast<std::size_t>(c.offsetBox)]->text(), local(c.shown));
                typeAndTab(d.txtCalValue[static_cast<std::size_t>(c.typedBox)], local("2.5"));
                QTest::mouseClick(d.cmdOK, Qt::LeftButton);
                EXPECT_FALSE(d.isVisible());
            }));
            // The changed item went out (2.5: 0xA000, 0x0002), the offset as it was read.
            EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 1, c.typedBox)), (Words{0xA000, 0x0002}));
            EXPECT_EQ(wordsWritten(address, reg), c.offset);
        }
    }
}

// The two-point pH calibration as the README's tour tries it on the demo's Pelagix (quorvex-sim
// without arguments, readings wandering as it serves them): pH 7 measured (the electrode's 14.6
// mV give or take its wander), pH 4 with the 187 mV a buffer gives typed into the second point's
// Measured box through the service override; M = (187 - 14.6) / (4 - 7) = -57.5 mV/pH and
// I = 14.6 + 7 x 57.5 = 417, which Apply puts into the page's boxes.
TEST_F(CalHeld, TheToursTwoPointPhCalibrationGivesAGoodElectrodesSlope)
{
    sim::addDemoInstruments(env.bus, env.clock.ms(), env.clock.now());
    auto* demo = dynamic_cast<sim::ModelInstrument*>(env.bus.find(1));
    ASSERT_NE(demo, nullptr);
    sim::makeLively(*demo, env.clock.ms(), env.clock.now(), 1);
    open(1);
    ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        const QList<QListWidgetItem*> page = d.lvChannels->findItems(QStringLiteral("2: pH"), Qt::MatchExactly);
        ASSERT_EQ(page.size(), 1);
        choosePage(d, d.lvChannels->row(page.front()));
        QTest::keyClicks(d.txtCalc[0], QStringLiteral("7"));
        measure(d, 0);
        EXPECT_NEAR(Calibration::Val(d.txtCalc[1]->text()), 14.6, 0.2);
        QTest::keyClicks(d.txtCalc[2], QStringLiteral("4"));
        gAccess.gbAdvancedUnlocked = true;  // the password given
        typeWithOverride(d.txtCalc[3], QStringLiteral("187"));
        EXPECT_NEAR(Calibration::Val(d.txtSlope->text()), -57.5, 0.1);
        EXPECT_NEAR(Calibration::Val(d.txtOffset->text()), 417, 1);
        ASSERT_TRUE(d.cmdApply->isEnabled());
        QTest::mouseClick(d.cmdApply, Qt::LeftButton);
        EXPECT_NEAR(Calibration::Val(d.txtCalValue[1]->text()), -57.5, 0.1);
        EXPECT_EQ(d.txtCalValue[3]->text(), Calibration::Fixed(7, 4));
        EXPECT_EQ(d.txtCalValue[4]->text(), Calibration::Fixed(4, 4));
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }));
}

// The KC40's cell constant (advanced item 2 of channel 1, 0x8060) and its copy in field item 5
// of channel 1 (0x808A), as a relay that loses chosen replies met them: CELL 1 0.55 -> 0.6 with
// the replies to the advanced calibration date (0x8018) lost on every try, or (the relay of the
// report, one retry) held back 2.5 s on both tries; then CELL 1 back to 0.55. The first OK
// writes the block and the copy, says the date may or may not be in, and leaves the dialog open;
// the second writes the block, the copy and the date again and closes: the copy follows the
// constant the instrument's block held (0.6), not the one the dialog read (before, the second OK
// sent nothing to 0x808A, and the field block kept 0.6 while the advanced block held 0.55). The
// hidden item 1 of channel 1 (0x805E) goes back as the instrument holds it, 0 (before, every
// change of CELL 1 put the old CELL 1 there). Every word of both blocks is checked: the first is
// the block as read with the constant and the page's date changed, the second the block as read
// but for the page's date, which is the second OK's as at 0x8018: the instrument held 0.6 dated
// by the first OK, so the constant typed back is a calibration of its own (before, the block
// carried the date read, 2 June 2025 14:30, packed 64 x 30 + 4096 x 14 = 0xE780, 2 x 2 + 64 x 6
// + 1024 x 25 = 0x6584, while 0x8018 took 18:05). By hand: 0.6 = 0.6 x 2^0, a mantissa of 0.6 x
// 2^23 = 5033164.8, rounded 5033165 = 0x4CCCCD: 0x9999 and 0x9A00 (its low 7 bits 0x4D in bits
// 9-15, exponent 0); 0.55: 4613734.4 -> 0x466666: 0x8CCC and 0xCC00; 14 March
// 2026 18:00:00 packed as 0 + 64 x 0 + 4096 x (18 AND 15) = 0x2000, 18 / 16 + 2 x 14 + 64 x 3 +
// 1024 x 26 = 0x68DD, and 18:05:00 as 0x2000 + 64 x 5 = 0x2140, 0x68DD. Every locale (the box
// reads "0,6" under de_DE and fr_FR).
TEST_F(CalHeld, TheCellConstantsCopyFollowsEveryWriteAndItem1StaysAsHeld)
{
    const Words zero{0, 0}, six{0x9999, 0x9A00}, fiftyFive{0x8CCC, 0xCC00};
    const int retries = gComm.giRetries;
    int address = 60;
    std::vector<std::pair<QLocale, bool>> runs;  // the locale, and whether the replies come late
    for (const QLocale& locale : userLocales())
        for (const bool late : {false, true})
            runs.emplace_back(locale, late);
    for (const auto& [locale, late] : runs) {
        const LocaleScope scope(locale);
        SCOPED_TRACE(QStringLiteral("%1, replies %2").arg(locale.name(), late ? "late" : "lost").toStdString());
        auto& inst = instrument(++address, ModelCode::KC40);
        ASSERT_EQ(advancedItemRegister(inst, 1, 1), 0x805E);
        ASSERT_EQ(advancedItemRegister(inst, 1, 2), 0x8060);
        ASSERT_EQ(fieldItemRegister(inst, 1, 5), 0x808A);
        ASSERT_EQ(inst.regs(0x805E, 2), (std::vector<std::uint16_t>{0, 0}));
        ASSERT_EQ(inst.regs(0x8060, 2), (std::vector<std::uint16_t>{0x8CCC, 0xCC00}));
        ASSERT_EQ(inst.regs(0x808A, 2), (std::vector<std::uint16_t>{0x8CCC, 0xCC00}));
        // The block as read (2 channels of 10 items from 0x8048), and as the first OK writes it.
        const std::vector<std::uint16_t> read = inst.regs(0x8048, 40);
        std::vector<std::uint16_t> first = read;
        first[0x805C - 0x8048] = 0x2000;  // channel 1's date
        first[0x805D - 0x8048] = 0x68DD;
        first[0x8060 - 0x8048] = 0x9999;  // CELL 1
        first[0x8061 - 0x8048] = 0x9A00;
        const auto blockWritten = [&] {
            for (const auto& w : sim::writeJournal(env.bus, address))
                if (w.start == 0x8048)
                    return w.words;
            return std::vector<std::uint16_t>{};
        };
        open(address);
        ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, [&](frmFactoryCal& d) {
            choosePage(d, 1);
            EXPECT_EQ(d.txtCalValue[2]->text(), local("0.550"));
            typeAndTab(d.txtCalValue[2], local("0.6"));
            if (late) {
                // The reply of the date's first try comes late and holds back the replies of the
                // question who answers that comes before a retry: the retry is not sent.
                gComm.giRetries = 1;
                sim::delayOneReply(env.bus, {2500, 0, 0x8018, 0});
            } else {
                failNext(address, 0x8018, 0x8019);
            }
            clockAt(QTime(18, 0));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            gComm.giRetries = retries;
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{lostReplyText(QStringLiteral("the calibration date"),
                                                QStringLiteral("the calibration block and the cell constant"), false)});
            EXPECT_EQ(blockWritten(), first);
            EXPECT_EQ(wordsWritten(address, 0x805E), zero);
            EXPECT_EQ(wordsWritten(address, 0x808A), six);
            EXPECT_EQ(wordsWritten(address, 0x8018), (Words{0x2000, 0x68DD}));

            env.bus.clearRequests();
            env.prompts.shown.clear();
            // The user reads the box and types again: the late replies, which hold back every
            // reply behind them, have come meanwhile.
            if (late)
                env.clock.advanceMs(6000);
            typeAndTab(d.txtCalValue[2], local("0.550"));
            clockAt(QTime(18, 5));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList());
        }));
        std::vector<std::uint16_t> second = read;
        ASSERT_EQ(read[0x805C - 0x8048], 0xE780);
        ASSERT_EQ(read[0x805D - 0x8048], 0x6584);
        second[0x805C - 0x8048] = 0x2140;
        second[0x805D - 0x8048] = 0x68DD;
        EXPECT_EQ(blockWritten(), second);
        EXPECT_EQ(wordsWritten(address, 0x808A), fiftyFive);
        EXPECT_EQ(wordsWritten(address, 0x8018), (Words{0x2140, 0x68DD}));
        EXPECT_EQ(inst.regs(0x8048, 40), second);
        EXPECT_EQ(inst.regs(0x808A, 2), (std::vector<std::uint16_t>{0x8CCC, 0xCC00}));
        // The late replies, which have not come yet, come now and go: the next run starts on a
        // quiet line.
        env.clock.advanceMs(15000);
        env.line.clearInput();
    }
}

// The calibration date of an edited page inside the block and the date of the calibration
// (0x801C, 0x8018) are one reading of the clock, also when OK runs across the half second at
// which the packed date (whole seconds, rounded) turns: the virtual clock stands at 14 March 2026
// 18:00:59.480 when OK is clicked, and the block takes about 20 ms on the wire (73 bytes or more
// at 38400 baud). Both are 18:00:59, packed by hand as 59 + 64 x 0 + 4096 x (18 AND 15) = 0x203B,
// then 18 / 16 + 2 x 14 + 64 x 3 + 1024 x 26 = 0x68DD (before, the second reading gave 18:01:00,
// 0x2040). Both dialogs, on the KP44's pressure page, in every locale (2.5 typed as "2,5" under
// de_DE and fr_FR: 0.625 x 2^2, 0xA000, 0x0002). The same for an OK pressed again, nothing
// changed, after one at 18:00 (0x2000, 0x68DD) whose date lost its reply on every try: the block
// goes out again (the date's failure leaves it unknown) with the second OK's time, as the date
// register takes it (before, the block kept the first OK's 18:00). The page left as read keeps
// the date read.
TEST_F(CalHeld, TheCalibrationDateIsReadOncePerOk)
{
    const Words stamp{0x203B, 0x68DD};
    int address = 100;
    struct Run {
        QLocale locale;
        bool advanced;
        bool again;  // a second OK after a first whose date's reply was lost
    };
    std::vector<Run> runs;
    for (const QLocale& locale : userLocales())
        for (const bool advanced : {false, true})
            runs.push_back({locale, advanced, false});
    for (const bool advanced : {false, true})
        runs.push_back({QLocale::c(), advanced, true});
    for (const Run& run : runs) {
        const LocaleScope scope(run.locale);
        SCOPED_TRACE(QStringLiteral("%1 %2%3")
                         .arg(run.locale.name(), run.advanced ? "advanced" : "field", run.again ? ", again" : "")
                         .toStdString());
        auto& inst = instrument(++address, ModelCode::KP44);
        const int dateRegister = run.advanced ? 0x8018 : 0x801C;
        const int pageDate = run.advanced ? advancedItemRegister(inst, 1, 0) : fieldItemRegister(inst, 1, 0);
        const int untouchedDate = run.advanced ? advancedItemRegister(inst, 0, 0) : fieldItemRegister(inst, 0, 0);
        const std::vector<std::uint16_t> untouched = inst.regs(untouchedDate, 2);
        open(address);
        auto act = [&](auto& d) {
            choosePage(d, 1);
            typeAndTab(d.txtCalValue[1], local("2.5"));
            if (run.again) {
                failNext(address, dateRegister, dateRegister + 1);
                clockAt(QTime(18, 0));
                QTest::mouseClick(d.cmdOK, Qt::LeftButton);
                ASSERT_TRUE(d.isVisible());
                EXPECT_EQ(wordsWritten(address, pageDate), (Words{0x2000, 0x68DD}));
                env.bus.clearRequests();
                env.prompts.shown.clear();
            }
            clockAt(QTime(18, 0, 59, 480));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
        };
        if (run.advanced)
            ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, act));
        else
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, act));
        EXPECT_EQ(env.prompts.texts(), QStringList());
        EXPECT_EQ(wordsWritten(address, pageDate), stamp);
        EXPECT_EQ(wordsWritten(address, dateRegister), stamp);
        EXPECT_EQ(wordsWritten(address, pageDate + 2), (Words{0xA000, 0x0002}));
        EXPECT_EQ(inst.regs(untouchedDate, 2), untouched);
    }
}

// Field Calibration: the reply to channel 2's description write is lost on every try, after the
// instrument took it. The dialog says that the block and the date went in and that the
// description may or may not be in the sensor (before: "Not written: the description of channel
// 2 and everything after it", while the sensor held the new text); the next OK writes the
// description again, and only it (the block and the date are held), and closes.
TEST_F(CalHeld, ADescriptionWhoseReplyWasLostMayBeHeldAndGoesAgain)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    const int share = inst.reg(0x8000 + 30) / inst.reg(0x8000 + 9);
    const int description = 0x8000 + inst.reg(0x8000 + 31) + share;  // channel 2's
    open(kAddress);
    ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        choosePage(d, 1);
        typeAndTab(d.txtCalValue[1], local("2.5"));
        QTest::mouseClick(d.txtChannelDesc, Qt::LeftButton);
        d.txtChannelDesc->selectAll();
        QTest::keyClicks(d.txtChannelDesc, QStringLiteral("Level 2"));
        failNext(kAddress, description, description);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        ASSERT_TRUE(d.isVisible());
        EXPECT_EQ(env.prompts.texts().constLast(),
                  lostReplyText(QStringLiteral("the description of channel 2"),
                                QStringLiteral("the calibration block and the calibration date"), false));
        EXPECT_EQ(sim::channelText(inst, 1, sim::ChannelText::Description), QStringLiteral("Level 2"));

        env.bus.clearRequests();
        env.prompts.shown.clear();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(env.prompts.texts(), QStringList());
    }));
    EXPECT_EQ(writeStarts(kAddress), std::vector<int>{description});
    EXPECT_EQ(sim::channelText(inst, 1, sim::ChannelText::Description), QStringLiteral("Level 2"));
}

// A step whose reply was lost is followed by "Not written: everything after it" only when a step
// was to come after it: the field block of a KP40, whose layout has no calibration date, and the
// date of a KP44 are the last steps of OK; the KP44's block is followed by its date, and its date
// by a changed description.
TEST_F(CalHeld, NotWrittenOnlyWhenStepsCameAfterTheFailedOne)
{
    struct Case {
        const char* name;
        int model;
        const char* failed;
        const char* written;
        bool describe;  // channel 2's description changed too
        bool after;
    };
    const Case cases[] = {
        {"KP40, block", ModelCode::KP40, "the calibration block", "", false, false},
        {"KP44, block", ModelCode::KP44, "the calibration block", "", false, true},
        {"KP44, date", ModelCode::KP44, "the calibration date", "the calibration block", false, false},
        {"KP44, date, description", ModelCode::KP44, "the calibration date", "the calibration block", true, true},
    };
    int address = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& inst = instrument(++address, c.model);
        const bool block = QLatin1String(c.failed) == QLatin1String("the calibration block");
        // The KP40's field block starts at 0xF06C; the KP44's date is at 0x801C.
        const int failing = !block ? 0x801C : c.model == ModelCode::KP40 ? 0xF06C : fieldItemRegister(inst, 0, 1);
        open(address);
        ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            choosePage(d, 1);
            typeAndTab(d.txtCalValue[1], local("2.5"));
            if (c.describe) {
                QTest::mouseClick(d.txtChannelDesc, Qt::LeftButton);
                d.txtChannelDesc->selectAll();
                QTest::keyClicks(d.txtChannelDesc, QStringLiteral("Level 2"));
            }
            failNext(address, failing, failing + 1);
            env.prompts.shown.clear();
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{lostReplyText(QString::fromLatin1(c.failed), QString::fromLatin1(c.written), c.after)});
            QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
        }));
    }
}

// A line that loses three replies in ten at random (a fixed draw), with no retries: OK is pressed
// again after each failure, as the dialog says, until it closes. The instrument then holds what
// the dialog holds, word for word, whatever was lost on the way: the KC40's CELL 1 of 0.6 in its
// block and in the field block's copy, its hidden item 1 and its thermistor's code word (0x8040,
// 0x0102) as they were; the KP44's pressure m of 2.5 (0xA000, 0x0002) and its channel 2
// description "Level 2". Only the edited page's date may differ from the block as read.
TEST_F(CalHeld, OnALossyLineOkAgainLeavesWhatTheDialogHolds)
{
    struct Case {
        const char* name;
        int model;
        bool advanced;
        int box;
        const char* value;
        std::vector<std::pair<int, Words>> held;  // register, words
        const char* description;                  // channel 2's, typed on the page (field only)
    };
    const Case cases[] = {
        {"advanced KC40", ModelCode::KC40, true, 2, "0.6",
         {{0x8060, {0x9999, 0x9A00}}, {0x805E, {0, 0}}, {0x808A, {0x9999, 0x9A00}}, {0x8040, {0x0102}}}, nullptr},
        {"field KP44", ModelCode::KP44, false, 1, "2.5", {}, "Level 2"},
    };
    const int retries = gComm.giRetries;
    int address = 80;
    for (const Case& c : cases) {
        bool lossesMet = false;  // an OK failed on the way
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(QStringLiteral("%1, draw %2").arg(QLatin1String(c.name)).arg(seed).toStdString());
            auto& inst = instrument(++address, c.model);
            const int block = c.advanced ? advancedItemRegister(inst, 0, 0) : fieldItemRegister(inst, 0, 0);
            const int size = inst.reg(0x8000 + (c.advanced ? 22 : 26));
            std::vector<std::uint16_t> expected = inst.regs(block, size);
            std::vector<std::pair<int, Words>> held = c.held;
            if (!c.advanced)
                held.push_back({fieldItemRegister(inst, 1, 1), {0xA000, 0x0002}});
            for (const auto& [reg, words] : held)
                for (std::size_t k = 0; k < words.size(); ++k)
                    if (reg >= block && reg + int(k) < block + size)
                        expected[std::size_t(reg + int(k) - block)] = static_cast<std::uint16_t>(words[k]);
            const int pageDate = (c.advanced ? advancedItemRegister(inst, 1, 0) : fieldItemRegister(inst, 1, 0)) - block;
            open(address);

            std::mt19937 draw(seed);
            int presses = 0;
            auto act = [&](auto& d) {
                // The line turns lossy once the dialog has read the instrument.
                env.bus.setReplyFilter([&draw](const QByteArray&, std::vector<sim::ReplyPart> reply) {
                    if (std::uniform_int_distribution<int>(0, 9)(draw) < 3)
                        reply.clear();
                    return reply;
                });
                gComm.giRetries = 0;
                choosePage(d, 1);
                typeAndTab(d.txtCalValue[static_cast<std::size_t>(c.box)], local(c.value));
                if (c.description) {
                    auto* name = d.template findChild<QLineEdit*>(QStringLiteral("txtChannelDesc"));
                    ASSERT_NE(name, nullptr);
                    QTest::mouseClick(name, Qt::LeftButton);
                    name->selectAll();
                    QTest::keyClicks(name, QLatin1String(c.description));
                }
                while (d.isVisible() && presses < 40) {
                    ++presses;
                    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
                }
                EXPECT_FALSE(d.isVisible());
            };
            if (c.advanced)
                ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, act));
            else
                ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, act));
            env.bus.setReplyFilter({});
            gComm.giRetries = retries;
            lossesMet = lossesMet || presses > 1;

            std::vector<std::uint16_t> now = inst.regs(block, size);
            now[std::size_t(pageDate)] = expected[std::size_t(pageDate)];
            now[std::size_t(pageDate) + 1] = expected[std::size_t(pageDate) + 1];
            EXPECT_EQ(now, expected) << presses << " presses";
            for (const auto& [reg, words] : held)
                for (std::size_t k = 0; k < words.size(); ++k)
                    EXPECT_EQ(inst.reg(reg + int(k)), words[k]) << std::hex << reg;
            if (c.description)
                EXPECT_EQ(sim::channelText(inst, 1, sim::ChannelText::Description), QLatin1String(c.description));
        }
        EXPECT_TRUE(lossesMet);
    }
}

// Field Calibration: the reply to channel 2's description write is lost on every try after the
// instrument took "Level 2", and the user types the name it had before back: the next OK writes
// that name, since the instrument may hold either, and closes; the instrument holds the name the
// dialog shows (before, the program still took the old name for held, wrote nothing and closed
// as a success while the instrument kept "Level 2").
TEST_F(CalHeld, ADescriptionTypedBackAfterALostReplyIsWrittenBack)
{
    auto& inst = instrument(kAddress, ModelCode::KP44);
    const int share = inst.reg(0x8000 + 30) / inst.reg(0x8000 + 9);
    const int description = 0x8000 + inst.reg(0x8000 + 31) + share;  // channel 2's
    const QString read = sim::channelText(inst, 1, sim::ChannelText::Description);
    ASSERT_EQ(read, QStringLiteral("Pressure"));
    open(kAddress);
    const auto typeName = [](frmFieldCal& d, const QString& name) {
        QTest::mouseClick(d.txtChannelDesc, Qt::LeftButton);
        d.txtChannelDesc->selectAll();
        QTest::keyClicks(d.txtChannelDesc, name);
    };
    ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
        choosePage(d, 1);
        typeName(d, QStringLiteral("Level 2"));
        failNext(kAddress, description, description);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        ASSERT_TRUE(d.isVisible());
        EXPECT_TRUE(env.prompts.texts().constLast().startsWith(
            QStringLiteral("Writing the description of channel 2 to the sensor failed after it was sent")));
        EXPECT_EQ(sim::channelText(inst, 1, sim::ChannelText::Description), QStringLiteral("Level 2"));

        typeName(d, read);
        env.bus.clearRequests();
        env.prompts.shown.clear();
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(env.prompts.texts(), QStringList());
    }));
    EXPECT_EQ(writeStarts(kAddress), std::vector<int>{description});
    EXPECT_EQ(sim::channelText(inst, 1, sim::ChannelText::Description), read);
}

// A data logger's input range (KXR channel 3, a voltage input: the range list sets field item 3
// of the channel, and OK writes a changed one as the gain register 0xFE00, then as the range
// word 0x8049 of the channel's information) changed from 1 to 2, OK's writes stopping at a step
// whose reply is lost on every try after the instrument took it: the calibration date, the gain
// register or the range word. The user chooses range 1 again and presses OK: the block, the gain
// and the range word go out as 1 and the instrument holds 1 in all three (before, with the
// date's reply lost, the program still took the gain for 1, sent only the block and the date,
// and the instrument measured on gain 2 while its calibration said range 1). The channel's date
// in that block is the second OK's, 14 March 2026 18:05 (0x2140, 0x68DD), as the date register
// 0x801C takes it: the instrument held range 2 dated by the first OK, 18:00 (before, the block
// carried the date read while 0x801C took 18:05).
TEST_F(CalHeld, AnInputRangeChosenBackAfterALostReplyIsWrittenBack)
{
    const std::pair<const char*, int> steps[] = {
        {"the calibration date", 0x801C}, {"the gain of channel 3", 0xFE00}, {"the input range of channel 3", 0x8049}};
    int address = 120;
    for (const auto& [step, failing] : steps) {
        SCOPED_TRACE(step);
        auto& inst = instrument(++address, ModelCode::KXR);
        const int rangeWord = 0x8000 + inst.reg(0x8000 + 16) + 2 * 4 + 1;
        ASSERT_EQ(rangeWord, 0x8049);
        ASSERT_EQ(inst.reg(0xFE00), 1);
        ASSERT_EQ(inst.reg(rangeWord), 1);
        ASSERT_EQ(sim::fieldItem(inst, 2, 3), 1.0);
        open(address);
        ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, [&](frmFieldCal& d) {
            choosePage(d, 2);
            ASSERT_TRUE(d.cboKXRRange->isVisible());
            ASSERT_EQ(d.cboKXRRange->currentIndex(), 1);
            d.cboKXRRange->setCurrentIndex(2);
            failNext(address, failing, failing + 1);
            clockAt(QTime(18, 0));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            ASSERT_TRUE(d.isVisible());
            EXPECT_TRUE(env.prompts.texts().constLast().startsWith(
                QStringLiteral("Writing %1 to the sensor failed after it was sent").arg(QLatin1String(step))))
                << env.prompts.texts().constLast().toStdString();
            EXPECT_EQ(inst.reg(failing == 0xFE00 ? 0xFE00 : rangeWord), 2);

            d.cboKXRRange->setCurrentIndex(1);
            env.bus.clearRequests();
            env.prompts.shown.clear();
            clockAt(QTime(18, 5));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList());
        }));
        EXPECT_EQ(wordsWritten(address, 0xFE00, 1), std::vector<int>{1});
        EXPECT_EQ(wordsWritten(address, rangeWord, 1), std::vector<int>{1});
        EXPECT_EQ(inst.reg(0xFE00), 1);
        EXPECT_EQ(inst.reg(rangeWord), 1);
        EXPECT_EQ(sim::fieldItem(inst, 2, 3), 1.0);
        EXPECT_EQ(wordsWritten(address, fieldItemRegister(inst, 2, 0)), (Words{0x2140, 0x68DD}));
        EXPECT_EQ(wordsWritten(address, 0x801C), (Words{0x2140, 0x68DD}));
    }
}

// A value set back after an OK whose block lost its reply (the instrument may hold the new value
// dated by that OK), the user leaving the page and coming back to it before typing it back: the
// second OK sends the block with the value as read and its own time in the page's date, and the
// date register takes the same time. The KC40's CELL 1 (advanced, 0.55 -> 0.45 -> 0.55, its copy
// in field item 5 of channel 1 following) and the KXR's input range of channel 3 (field, range 1
// -> 2 -> 1: the gain register 0xFE00 and the range word follow). By hand: 5 November 2027
// 09:30:00 packs as 64 x 30 + 4096 x 9 = 0x9780, 2 x 5 + 64 x 11 + 1024 x 27 = 0x6ECA; 09:37:42
// as 42 + 64 x 37 + 0x9000 = 0x996A, 0x6ECA. 0.45 = 0.9 x 2^-1, 0.9 x 2^23 rounded = 0x733333:
// 0xE666, 51 x 512 + 128 + 1 = 0x6681; 0.55: 0x466666: 0x8CCC, 102 x 512 = 0xCC00.
TEST_F(CalHeld, AValueSetBackAfterALostBlockReplyCarriesTheSecondOksDate)
{
    const Words first{0x9780, 0x6ECA}, second{0x996A, 0x6ECA};
    const auto at = [this](const QTime& time) {
        env.clock.setWallStart(QDateTime(QDate(2027, 11, 5), time).addMSecs(-env.clock.ms()));
    };
    for (const bool advanced : {true, false}) {
        SCOPED_TRACE(advanced ? "KC40 CELL 1" : "KXR input range");
        const int address = advanced ? 150 : 151;
        auto& inst = instrument(address, advanced ? ModelCode::KC40 : ModelCode::KXR);
        const int row = advanced ? 1 : 2;
        const int block = advanced ? advancedItemRegister(inst, 0, 0) : fieldItemRegister(inst, 0, 0);
        const int pageDate = advanced ? advancedItemRegister(inst, row, 0) : fieldItemRegister(inst, row, 0);
        const int dateRegister = advanced ? 0x8018 : 0x801C;
        open(address);
        auto act = [&](auto& d) {
            choosePage(d, row);
            if constexpr (std::is_same_v<std::decay_t<decltype(d)>, frmFactoryCal>)
                typeAndTab(d.txtCalValue[2], QStringLiteral("0.45"));
            else
                d.cboKXRRange->setCurrentIndex(2);
            failNext(address, block, block + 1);
            at(QTime(9, 30));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(env.prompts.texts().size(), 1) << env.prompts.texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(wordsWritten(address, pageDate), first);

            // Away to the first page and back, then the value as read.
            choosePage(d, 0);
            choosePage(d, row);
            if constexpr (std::is_same_v<std::decay_t<decltype(d)>, frmFactoryCal>)
                typeAndTab(d.txtCalValue[2], QStringLiteral("0.55"));
            else
                d.cboKXRRange->setCurrentIndex(1);
            env.bus.clearRequests();
            env.prompts.shown.clear();
            at(QTime(9, 37, 42));
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(env.prompts.texts(), QStringList());
        };
        if (advanced)
            ASSERT_TRUE(whileActive<frmFactoryCal>([&] { frmFactoryCal::Display(sensor); }, act));
        else
            ASSERT_TRUE(whileActive<frmFieldCal>([&] { frmFieldCal::Display(sensor); }, act));
        EXPECT_EQ(wordsWritten(address, pageDate), second);
        EXPECT_EQ(wordsWritten(address, dateRegister), second);
        EXPECT_EQ(inst.regs(pageDate, 2), (std::vector<std::uint16_t>{0x996A, 0x6ECA}));
        EXPECT_EQ(inst.regs(dateRegister, 2), (std::vector<std::uint16_t>{0x996A, 0x6ECA}));
        if (advanced) {
            EXPECT_EQ(inst.regs(advancedItemRegister(inst, 1, 2), 2), (std::vector<std::uint16_t>{0x8CCC, 0xCC00}));
            EXPECT_EQ(inst.regs(fieldItemRegister(inst, 1, 5), 2), (std::vector<std::uint16_t>{0x8CCC, 0xCC00}));
        } else {
            EXPECT_EQ(inst.reg(0xFE00), 1);
            EXPECT_EQ(inst.reg(0x8049), 1);
            EXPECT_EQ(sim::fieldItem(inst, 2, 3), 1.0);
        }
    }
}
