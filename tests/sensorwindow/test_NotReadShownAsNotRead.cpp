// The Sensor window shows of an instrument only what a read brought back: a configuration that did
// not come is never taken for an instrument not initialised (no "Uninitialized", no offer to
// initialise it, a full read on the next click), and a refresh that failed shows its rows as not
// read, never the values of a cleared object.

#include "WindowFixture.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "sensor/RegisterMap.h"

#include <QTreeWidget>

using namespace wintest;

namespace {

const QString kOffer = QStringLiteral("Sensor Not Initialized, or an earlier version!\r\n(Re)Initialize now?");

}  // namespace

// The KC40 at 2 answers its identification, but the replies to its header read are lost on both
// tries of the scan's read and of the read the end of the scan starts. On the clean line a click
// reads it in full and shows it (before: a status read alone, "Uninitialized" kept and the offer
// to initialise, Yes the default). The MVQ at 3, whose whole header says it is not initialised,
// is still named so and offered initialisation with the question and its default.
TEST_F(WindowTest, AConfigurationNotReadIsNeverTakenForAnInstrumentNotInitialised)
{
    add(2, 6);
    add(3, 4).setReg(0x8000 + RegisterMap::MemoryMap::InterfaceVersion, 50);
    const int tries = gComm.giRetries + 1;
    env.bus.pushFault(2, sim::Fault{sim::Fault::NoReply, 0, 2 * tries, {}}.onRegisters(0x8000, 0x8000));
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("KC40: (not read)"));
    EXPECT_EQ(tree->topLevelItem(0)->foreground(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("MVQ: Sensor 3-Uninitialized"));
    ASSERT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Found, but not read in full; the tree shows what was not read, and selecting "
                                         "the sensor reads it again:\r\nKC40 at address 2: ** Communications Failure **")});
    // The read of the selection failed too: it cannot be read, and nothing is offered.
    EXPECT_EQ(text(QStringLiteral("lblNoSensor")), QStringLiteral("Can't read selected sensor"));

    env.prompts.shown.clear();
    requests();
    window().Tree_NodeClick(QStringLiteral("P002"));
    window().Timer1_Timer();
    EXPECT_TRUE(requests().contains(readFrame(2, 0x8000, 40)));
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("KC40: Sensor 2"));
    EXPECT_EQ(window().tree().find(QStringLiteral("P002"))->color, Colors::WindowText);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Sensors - KC40: Sensor 2"));
    EXPECT_EQ(text(QStringLiteral("lblSensorData"), 0), QStringLiteral("Sensor 2"));
    EXPECT_EQ(text(QStringLiteral("lblStatus")), QStringLiteral("Inactive"));

    env.prompts.answer(platform::Answer::No);
    window().Tree_NodeClick(QStringLiteral("P003"));
    window().Timer1_Timer();
    ASSERT_EQ(env.prompts.texts(), QStringList{kOffer});
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Question);
    EXPECT_EQ(env.prompts.shown[0].defaultAnswer, platform::Answer::Yes);
    EXPECT_EQ(text(QStringLiteral("lblStatus")), QStringLiteral("Uninitialized"));
}

// A KP40 showing its battery, free records and power source: a Refresh whose status-block read is
// lost on both tries shows those rows as not read (before: "Auxiliary", "none" and ".0 V", a
// cleared object's values); a Refresh that goes through shows the values read then.
TEST_F(WindowTest, AFailedRefreshShowsWhatItDidNotReadAsNotRead)
{
    sim::ModelInstrument& kp = add(1, 1);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    const QStringList rows = {QStringLiteral("lblStatus"), QStringLiteral("lblSessions"), QStringLiteral("lblPwrSource"),
                              QStringLiteral("lblFreeRecords"), QStringLiteral("lblPwrLevel")};
    const auto shown = [&] {
        QStringList out;
        for (const QString& row : rows)
            out << text(row);
        return out;
    };
    const QString freeRecords = text(QStringLiteral("lblFreeRecords"));
    // (1000 - 800) / (1100 - 800) counts of its range, on battery; a firmware before 1.0 shows the
    // level in percent.
    ASSERT_EQ(shown(), (QStringList{"Inactive", "0", "Battery", freeRecords, "67%"}));

    env.bus.pushFault(1, sim::Fault{sim::Fault::NoReply, 0, gComm.giRetries + 1, {}}.onRegisters(0xFF00, 0xFF09));
    control<QPushButton>(QStringLiteral("cmdRefresh"))->click();
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - Accessing Sensor")));
    EXPECT_EQ(shown(), QStringList(rows.size(), QStringLiteral("not read")));
    EXPECT_FALSE(control<QLabel>(QStringLiteral("lblNoSensor"))->isHidden());

    // Full (1100 counts), on auxiliary power.
    kp.state.battery = 1100;
    kp.state.onBattery = false;
    env.prompts.shown.clear();
    control<QPushButton>(QStringLiteral("cmdRefresh"))->click();
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_EQ(shown(), (QStringList{"Inactive", "0", "Auxiliary", freeRecords, "100%"}));
    EXPECT_TRUE(control<QLabel>(QStringLiteral("lblNoSensor"))->isHidden());
}
