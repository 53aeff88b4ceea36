// The Sensor window shows of an instrument only what a read brought back: a configuration that did
// not come is never taken for an instrument not initialised (no "Uninitialized", no offer to
// initialise it, a full read on the next click), and a refresh that failed shows its rows as not
// read, never the values of a cleared object.

#include "WindowFixture.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "sensor/RegisterMap.h"

#include <QTableWidget>
#include <QTreeWidget>

#include <functional>
#include <utility>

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

namespace {

// The header word that places an area of a new-layout instrument, and its first register.
int area(const sim::Instrument& inst, int word) { return 0x8000 + inst.reg(0x8000 + word); }

}  // namespace

// Each block a selection's read goes on past, or stops at, lost on every try of a Refresh after a
// clean read: the window never shows what the last read found (nor a cleared object's value) as
// the instrument's, the node says the read was not whole, and a clean Refresh afterwards shows every
// value as a clean read does, with no mark left (before: "Serial Number: 0000000000", "Pressure
// Range: 15 PSI" kept, grid columns "(°C)" as if read, the node unmarked).
TEST_F(WindowTest, ABlockLostOnARefreshIsShownAsNotReadAndAWholeReadClearsEveryMark)
{
    struct Case {
        const char* name;
        int model;
        std::function<std::pair<int, int>(const sim::Instrument&)> block;  // first and last register lost
        std::size_t boxes;  // the Refresh fails (its box, and a calibration read's own), or goes on past it
        QString shownLabel;  // a label of the window that shows the block: name, index
        int shownIndex;
        QString lostText;    // what it shows while the block is not read; empty: anything but the clean value
        bool headersNotRead;  // the grid's headings say the descriptions were not read
        bool readingsClosed;  // Start and Single are closed
    };
    const Case cases[] = {
        {"old layout serial number", 1, [](const sim::Instrument&) { return std::pair{0xF078, 0xF078}; }, 0,
         QStringLiteral("lblSensorData"), 3, QStringLiteral("not read"), false, false},
        {"old layout ranges", 1, [](const sim::Instrument&) { return std::pair{0xF050, 0xF050}; }, 1,
         QStringLiteral("lblSensorRange1"), -1, QStringLiteral("Range: not read"), false, true},
        {"channel descriptions", 6, [](const sim::Instrument& i) { return std::pair{area(i, 31), area(i, 31)}; }, 0,
         {}, -1, {}, true, false},
        {"channel table", 12, [](const sim::Instrument& i) { return std::pair{area(i, 16), area(i, 16)}; }, 1,
         {}, -1, {}, false, true},
        {"field calibration of a conductivity model", 6,
         [](const sim::Instrument& i) { return std::pair{area(i, 27), area(i, 27)}; }, 2, QStringLiteral("lblTempComp"),
         -1, {}, false, false},
    };
    const int tries = gComm.giRetries + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ModelInstrument& inst = add(3, c.model);
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
        auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        const QString clean = tree->topLevelItem(0)->text(0);
        ASSERT_FALSE(clean.contains(QLatin1String("not read")));
        const auto shown = [&] { return c.shownLabel.isEmpty() ? QString() : text(c.shownLabel, c.shownIndex); };
        const QString cleanShown = shown();
        auto* grid = control<QTableWidget>(QStringLiteral("gridData"));
        const QString cleanHeader = grid->horizontalHeaderItem(1)->text();
        ASSERT_TRUE(control<QPushButton>(QStringLiteral("cmdSingle"))->isEnabled());
        ASSERT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();

        const auto [first, last] = c.block(inst);
        env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(first, last));
        control<QPushButton>(QStringLiteral("cmdRefresh"))->click();
        EXPECT_EQ(env.prompts.shown.size(), c.boxes) << env.prompts.texts().join('\n').toStdString();
        EXPECT_EQ(tree->topLevelItem(0)->text(0), clean + QStringLiteral(" (not read in full)"));
        EXPECT_EQ(window().tree().find(QStringLiteral("P003"))->color, Colors::RGB(255, 0, 0));
        if (!c.lostText.isEmpty())
            EXPECT_EQ(shown(), c.lostText);
        else if (!c.shownLabel.isEmpty())
            EXPECT_NE(shown(), cleanShown);
        if (c.headersNotRead) {
            for (int col = 1; col < grid->columnCount(); ++col)
                EXPECT_TRUE(grid->horizontalHeaderItem(col)->text().startsWith(QLatin1String("(not read)(")))
                    << grid->horizontalHeaderItem(col)->text().toStdString();
        }
        EXPECT_EQ(control<QPushButton>(QStringLiteral("cmdSingle"))->isEnabled(), !c.readingsClosed);
        EXPECT_EQ(control<QPushButton>(QStringLiteral("cmdStart"))->isEnabled(), !c.readingsClosed);

        // A whole read: as clean as the first, no mark left.
        env.prompts.shown.clear();
        control<QPushButton>(QStringLiteral("cmdRefresh"))->click();
        EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();
        EXPECT_EQ(tree->topLevelItem(0)->text(0), clean);
        EXPECT_EQ(window().tree().find(QStringLiteral("P003"))->color, Colors::WindowText);
        EXPECT_EQ(shown(), cleanShown);
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), cleanHeader);
        EXPECT_TRUE(control<QPushButton>(QStringLiteral("cmdSingle"))->isEnabled());

        window().CloseWindow();
        settle();
        env.bus.remove(3);
        env.bus.clearFaults();
        env.prompts.shown.clear();
    }
}

// The node follows every full read of the instrument, whoever asks for it (the window's click and
// Refresh, a dialog's read-back): a read that loses the header after one that lost the name shows
// the instrument not read (before: "(name not read)" kept, as if only the name were missing), and a
// whole read after a partial one clears the mark (before: a dialog's read-back left it).
TEST_F(WindowTest, TheNodeFollowsEveryFullReadOfTheInstrument)
{
    sim::ModelInstrument& kc = add(3, 6);
    const int tries = gComm.giRetries + 1;
    const int name = area(kc, 21);
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, 2 * tries, {}}.onRegisters(name, name));
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    auto* tree = control<QTreeWidget>(QStringLiteral("Tree"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const auto node = [&] { return tree->topLevelItem(0)->text(0); };
    ASSERT_EQ(node(), QStringLiteral("KC40: (name not read)"));

    env.prompts.shown.clear();
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(0x8000, 0x8000));
    control<QPushButton>(QStringLiteral("cmdRefresh"))->click();
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(node(), QStringLiteral("KC40: (not read)"));
    EXPECT_EQ(window().tree().find(QStringLiteral("P003"))->color, Colors::RGB(255, 0, 0));

    control<QPushButton>(QStringLiteral("cmdRefresh"))->click();
    EXPECT_EQ(node(), QStringLiteral("KC40: Sensor 3"));

    // A dialog's read-back goes through the window's instrument, not its Refresh button.
    CSensor& sensor = *frmSensor::CurrentSensor();
    env.prompts.shown.clear();
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(0xFF00, 0xFF09));
    EXPECT_EQ(sensor.Refresh(), stsCommFailure);
    EXPECT_EQ(node(), QStringLiteral("KC40: Sensor 3 (not read in full)"));
    EXPECT_EQ(sensor.Refresh(), stsOK);
    EXPECT_EQ(node(), QStringLiteral("KC40: Sensor 3"));
    EXPECT_EQ(window().tree().find(QStringLiteral("P003"))->color, Colors::WindowText);
}

// After a read that stopped part-way the window says it cannot read the instrument: Start and
// Single are closed, and a run of live readings that ends, or whose calibration read fails, never
// closes the window (before: Single stayed open, and its end closed the whole Sensor window without
// a word, as Stop does for a window that shows no instrument).
TEST_F(WindowTest, LiveReadingsAfterAPartialReadNeverCloseTheWindow)
{
    add(3, 6);
    const int tries = gComm.giRetries + 1;
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, 2 * tries, {}}.onRegisters(0xFF00, 0xFF09));
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    ASSERT_EQ(text(QStringLiteral("lblNoSensor")), QStringLiteral("Can't read selected sensor"));
    ASSERT_TRUE(frmSensor::CurrentSensor()->WasRead(CSensor::ReadPart::ChannelTable));
    for (const char* button : {"cmdSingle", "cmdStart"})
        EXPECT_FALSE(control<QPushButton>(QString::fromLatin1(button))->isEnabled()) << button;

    // Single's steps as a click that came all the same, then its three ticks.
    env.prompts.shown.clear();
    window().cmdSingle_Click();
    for (int tick = 0; tick < 3; ++tick)
        window().timerRealTime_Timer();
    settle();
    ASSERT_NE(frmSensor::Instance(), nullptr);
    EXPECT_TRUE(frmSensor::Loaded());

    // Its calibration read lost on every try: the read's own box, and the window stays.
    sim::Instrument& kc = *env.bus.find(3);
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onRegisters(area(kc, 23), area(kc, 23)));
    window().cmdSingle_Click();
    settle();
    ASSERT_NE(frmSensor::Instance(), nullptr);
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(
        QLatin1String(" - Reading Advanced Calibration & Settings Data from Sensor")));
    EXPECT_FALSE(control<QPushButton>(QStringLiteral("cmdSingle"))->isEnabled());
}
