// Enter in a calculator's reference box, by keys in the shown dialogs: it takes the point's
// reading while the point has none and moves on once it has one, never pressing OK (which would
// close the dialog and drop the reference typed).

#include "CalFixture.h"

#include "ModelCodes.h"
#include "ParamCodes.h"
#include "calibration/frmFactoryCal.h"
#include "calibration/frmFieldCal.h"

#include <QApplication>
#include <QGroupBox>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace caltest;

namespace {

class CalculatorKeys : public CalTest {
protected:
    // No first point remembered from an earlier test's dialog: every point starts without a
    // reading.
    CalculatorKeys() { frmFieldCal::Measured().clear(); }

    // Enter pressed in Box as the user presses it. A reading window that opens meanwhile takes one
    // reading and is closed with its own Enter (its OK keeps the reading); Readings counts them.
    void enter(QLineEdit* box, int& readings)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            frmCalMeasure* m = frmCalMeasure::Instance();
            if (!m || !m->isVisible() || QApplication::activeModalWidget() != m)
                return;
            poll.stop();
            ++readings;
            m->Timer1_Timer();
            QTest::keyClick(m, Qt::Key_Return);
            if (m->isVisible())
                m->reject();  // the test fails below; it does not hang
        });
        poll.start(5);
        QTest::keyClick(box, Qt::Key_Return);
        poll.stop();
    }

    // One point of a calculator: its reference box, measured box, and where the keys go once
    // it has its reading (an object name; "" for the reference box itself).
    struct Point {
        int reference, measured;
        const char* typed;
        const char* next;
        // Where the reading's OK leaves the keys, when not at Next: on the reference box ("").
        const char* afterReading = nullptr;
    };

    // The next two readings of Channel differ (the instrument's own reading, then 100 counts
    // more), so that two points give a slope.
    static void differingReadings(sim::ModelInstrument& inst, int channel)
    {
        std::vector<std::uint16_t> words = sim::channelReading(inst, channel);
        ASSERT_FALSE(words.empty());
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, channel, words));
        words.back() = static_cast<std::uint16_t>(words.back() + 100);
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, channel, words));
    }

    // The reference typed into each point in turn and Enter pressed: a reading is taken, the
    // dialog stays with the text typed, the keys move on; Enter again in the reference box
    // moves on without another reading. Nothing reaches the instrument.
    template <typename D>
    void points(D& d, std::initializer_list<Point> points)
    {
        int readings = 0;
        for (const Point& p : points) {
            SCOPED_TRACE(p.reference);
            QLineEdit* reference = d.txtCalc[static_cast<std::size_t>(p.reference)];
            QLineEdit* measured = d.txtCalc[static_cast<std::size_t>(p.measured)];
            ASSERT_TRUE(reference->isVisible());
            ASSERT_TRUE(measured->text().isEmpty());
            reference->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(reference->hasFocus());
            reference->selectAll();
            QTest::keyClicks(reference, QString::fromLatin1(p.typed));
            const int before = readings;
            enter(reference, readings);
            ASSERT_TRUE(d.isVisible());
            // The reading window gone, the dialog is the active window again (as the desktop
            // makes it; the test's platform leaves that to the test).
            d.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            EXPECT_EQ(readings, before + 1);
            EXPECT_EQ(reference->text(), QString::fromLatin1(p.typed));
            EXPECT_FALSE(measured->text().isEmpty());
            const auto name = [reference](const char* n) {
                return *n ? QString::fromLatin1(n) : reference->objectName();
            };
            const QString next = name(p.next);
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), name(p.afterReading ? p.afterReading : p.next));
            // Measured: Enter moves on.
            reference->setFocus(Qt::TabFocusReason);
            enter(reference, readings);
            ASSERT_TRUE(d.isVisible());
            EXPECT_EQ(readings, before + 1);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
        }
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    }

    // The dialog D opened on the instrument at 7, on the page of list row Row (reached with the
    // Down key), whose calculator Frame shows: Points by keys as above.
    template <typename D>
    void onPage(int row, const char* frame, std::initializer_list<Point> list)
    {
        open(7);
        ASSERT_TRUE(whileActive<D>([&] { D::Display(sensor); }, [&](D& d) {
            for (int i = 0; i < row; ++i)
                QTest::keyClick(d.lvChannels, Qt::Key_Down);
            ASSERT_EQ(d.CurrentItem(), row + 1);
            auto* calculator = d.template findChild<QGroupBox*>(QString::fromLatin1(frame));
            ASSERT_TRUE(calculator && calculator->isVisible());
            points(d, list);
        }));
        EXPECT_TRUE(sim::registerWrites(env.bus, 7).empty());
    }
};

}  // namespace

TEST_F(CalculatorKeys, FieldCalibrationTwoPointPressure)
{
    // The first page: channel 0.
    differingReadings(instrument(7, ModelCode::KP40), 0);
    onPage<frmFieldCal>(0, "framCalc", {{0, 1, "1", "txtCalc(2)"}, {2, 3, "2", "cmdApply"}});
}

TEST_F(CalculatorKeys, FieldCalibrationTwoPointPh)
{
    sim::ProfileOptions options;
    options.firmware = 0x0105;
    differingReadings(instrument(7, ModelCode::Pelagix, options), 1);
    onPage<frmFieldCal>(1, "framCalc", {{0, 1, "7", "txtCalc(2)"}, {2, 3, "4", "cmdApply"}});
}

// The KC40 below firmware 4: CELL 2 is the point's reference.
TEST_F(CalculatorKeys, FieldCalibrationConductivity)
{
    sim::ProfileOptions options;
    options.firmware = 3;
    instrument(7, ModelCode::KC40, options);
    onPage<frmFieldCal>(1, "framCalcConductivity", {{4, 5, "0.5", "cmdApplyCond"}});
}

TEST_F(CalculatorKeys, FieldCalibrationNitrate)
{
    sim::ProfileOptions options;
    options.firmware = 0x0105;
    auto& inst = instrument(7, ModelCode::Pelagix, options);
    sim::putChannel(inst, 1, sim::typicalChannel(ModelCode::Pelagix, ParamCode::Nitrate, 1));
    for (const std::uint16_t mv : {100, 50, 10})
        inst.scriptedReadings.push_back(sim::readingWithChannel(inst, 1, {mv}));
    onPage<frmFieldCal>(1, "framCalcNitrate",
                        {{6, 7, "1", "txtCalc(8)", ""}, {8, 9, "10", "txtCalc(10)", ""}, {10, 11, "100", "cmdApplyNitrate"}});
}

// Advanced Calibration: the KC40's expected conductivity is the reference of its cell constant.
TEST_F(CalculatorKeys, AdvancedCalibrationConductivity)
{
    instrument(7, ModelCode::KC40);
    onPage<frmFactoryCal>(1, "framCalcConductivity", {{5, 4, "12.88", "cmdApplyCond"}});
}
