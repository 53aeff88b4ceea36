// Reads that did not come back, met by a user with keys and clicks in the program's real windows
// on the simulated field line: what was not read is shown as not read, a click on the instrument
// reads it again in full, and no offer to initialise comes from a read that failed.

#include "KeyboardUser.h"

#include "Crc.h"
#include "ModelCodes.h"
#include "Profiles.h"

#include "link/Globals.h"
#include "sensor/CSensor.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace apptest;

namespace {

const QString kOffer = QStringLiteral("Sensor Not Initialized, or an earlier version!\r\n(Re)Initialize now?");

// A click of the mouse on the instrument's node of the Sensor window's tree, then its 500 ms read.
void clickNode(KeyboardProgram& p, const QString& start)
{
    auto* tree = frmSensor::Instance()->findChild<QTreeWidget*>(QStringLiteral("Tree"));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !item; ++i)
        if (tree->topLevelItem(i)->text(0).startsWith(start))
            item = tree->topLevelItem(i);
    ASSERT_NE(item, nullptr) << start.toStdString();
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    p.nodeReadTick();
}

}  // namespace

// F5 while the KC40 at 3 loses the replies to its header read, on both tries of the scan's read and
// of the read of a first click: the tree never names it "Uninitialized", and once the line is clean
// a click reads it and shows its name, and no offer to initialise comes (before: a red
// "KC40: Uninitialized-Uninitialized", then a status read alone on the click, "Uninitialized" kept).
TEST(NotReadByKeys, AScanWhoseConfigurationReadIsLostNeverNamesTheInstrumentUninitialized)
{
    KeyboardProgram p;
    shelltest::ShellEnv& env = p.program.env;
    const int tries = gComm.giRetries + 1;
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, 2 * tries, {}}.onRegisters(0x8000, 0x8000));
    env.prompts.shown.clear();
    p.keys.press(Qt::Key_F5);
    p.nodeReadTick();
    EXPECT_TRUE(treeTexts().contains(QStringLiteral("KC40: (not read)"))) << treeTexts().join('|').toStdString();
    ASSERT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Found, but not read in full; the tree shows what was not read, and selecting "
                                         "the sensor reads it again:\r\nKC40 at address 3: ** Communications Failure **")});

    env.prompts.shown.clear();
    clickNode(p, QStringLiteral("KC40:"));
    ASSERT_EQ(frmSensor::Instance()->findChild<QLabel*>(QStringLiteral("lblNoSensor"))->text(),
              QStringLiteral("Can't read selected sensor"));

    env.takeRequests();
    clickNode(p, QStringLiteral("KC40:"));
    // The header read again: 40 registers from 0x8000 of address 3.
    EXPECT_TRUE(env.takeQueries().contains(testsupport::hex(sim::withCrc(QByteArray::fromHex("030380000028")))));
    EXPECT_TRUE(treeTexts().contains(QStringLiteral("KC40: Sensor 3"))) << treeTexts().join('|').toStdString();
    EXPECT_EQ(frmSensor::Instance()->windowTitle(), QStringLiteral("Sensors - KC40: Sensor 3"));
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();
    for (const QString& text : treeTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("Uninitialized"))) << text.toStdString();
}

// Set Sensor Name by keys on the KP44 at 5: the new name is taken, and the replies to the
// identification of the read that follows are lost on both tries. The box says what was written
// and that reading it back failed (before: a bare "** Communications Failure **"), and the next
// click reads the instrument in full, with no offer to initialise (before: a status read alone
// and "Sensor Not Initialized ... (Re)Initialize now?", Yes the default).
TEST(NotReadByKeys, ANameTakenWhoseReadBackIsLostIsToldAndNeverOffersInitialisation)
{
    KeyboardProgram p;
    shelltest::ShellEnv& env = p.program.env;
    const int tries = gComm.giRetries + 1;
    clickNode(p, QStringLiteral("KP40:"));
    ASSERT_EQ(frmSensor::CurrentSensor()->ModbusAddress(), 5);
    int idsToLose = 0;
    bool armed = false;
    env.bus.addReplyFilter([&](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (armed && request.startsWith(QByteArray("\x05\x10", 2)))
            idsToLose = tries;
        if (request.startsWith(QByteArray("\x05\x11", 2)) && idsToLose > 0) {
            --idsToLose;
            return std::vector<sim::ReplyPart>{};
        }
        return reply;
    });
    env.prompts.shown.clear();
    p.keys.whenOpen(QStringLiteral("frmDescription"), [&](QWidget*) {
        p.keys.type(QStringLiteral("Well 5"));
        armed = true;
        ASSERT_TRUE(tabTo(p.keys, QStringLiteral("cmdOK")));
        p.keys.press(Qt::Key_Space);
    });
    p.keys.press({Qt::ALT | Qt::Key_C, Qt::Key_D});
    armed = false;
    EXPECT_EQ(p.keys.unopened(), QStringList{});
    EXPECT_EQ(idsToLose, 0);  // both tries of the read-back's identification were lost
    ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join('\n').toStdString();
    EXPECT_EQ(env.prompts.shown[0].text,
              QStringLiteral("The new name was written to the sensor, but reading the sensor back after it failed:\r\n"
                             "** Communications Failure **\r\n\r\nWhat was not read is shown as not read; Refresh "
                             "Selected Sensor reads the sensor again."));
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QLatin1String(" - Accessing Sensor")));

    env.prompts.shown.clear();
    env.takeRequests();
    clickNode(p, QStringLiteral("KP40:"));
    EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();
    EXPECT_FALSE(env.prompts.texts().contains(kOffer));
    EXPECT_TRUE(treeTexts().contains(QStringLiteral("KP40: Well 5"))) << treeTexts().join('|').toStdString();
    QStringList names;
    for (const QLabel* label : frmSensor::Instance()->findChildren<QLabel*>(QStringLiteral("lblSensorData")))
        if (label->property("index").toInt() == 0)
            names << label->text();
    EXPECT_EQ(names, QStringList{QStringLiteral("Well 5")});
}

// Field Calibration of the KC40 at 3 left open while the adapter goes into a KP44 at that address:
// OK writes nothing and the node names what answers, not read. Refresh Selected Sensor stays offered
// on that node (before, it was greyed, and only a click elsewhere and back read the KP44), with the
// keys too: it reads the KP44 in full and shows it.
TEST(NotReadByKeys, RefreshIsOfferedOnANodeWhereAnotherInstrumentAnswered)
{
    KeyboardProgram p;
    shelltest::ShellEnv& env = p.program.env;
    selectNode(QStringLiteral("P003"));
    p.nodeReadTick();
    gAccess.gbAdvancedUnlocked = true;
    bool stayedOpen = false;
    p.keys.whenOpen(QStringLiteral("frmFieldCal"), [&](QWidget* d) {
        auto* item = d->findChild<QLineEdit*>(QStringLiteral("txtCalValue(1)"));
        item->setFocus();
        item->selectAll();
        p.keys.type(QStringLiteral("2.5"));
        env.line.pullOut(QStringLiteral("No such file or directory"));
        env.bus.remove(3);
        env.bus.add(sim::makeInstrument(3, ModelCode::KP44, {.serial = 20003}));
        env.line.plugIn();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        stayedOpen = d->isVisible();
        p.keys.press(Qt::Key_Escape);
    });
    p.keys.press(Qt::CTRL | Qt::Key_F);
    ASSERT_EQ(p.keys.unopened(), QStringList{});
    ASSERT_TRUE(stayedOpen);
    frmSensor& sensors = *frmSensor::Instance();
    ASSERT_EQ(sensors.tree().find(QStringLiteral("P003"))->text, QStringLiteral("KP40: serial number 0000020003, not read"));
    ASSERT_EQ(sensors.findChild<QLabel*>(QStringLiteral("lblNoSensor"))->text(), QStringLiteral("Can't read selected sensor"));
    auto* refresh = sensors.findChild<QPushButton*>(QStringLiteral("cmdRefresh"));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_TRUE(reachable(p.main().item(QStringLiteral("mnuViewRescan"))));

    // From the tree, Tab reaches the button; Space presses it.
    ASSERT_TRUE(tabTo(p.keys, QStringLiteral("cmdRefresh")));
    p.keys.press(Qt::Key_Space);
    EXPECT_EQ(sensors.tree().find(QStringLiteral("P003"))->text, QStringLiteral("KP40: Sensor 3"));
    EXPECT_FALSE(sensors.findChild<QLabel*>(QStringLiteral("lblNoSensor"))->isVisibleTo(&sensors));
    EXPECT_TRUE(sensors.findChild<QWidget*>(QStringLiteral("picPanelSensor"))->isVisibleTo(&sensors));
    EXPECT_TRUE(refresh->isEnabled());
}

namespace {

// The first register of the area a new-layout instrument's header word places.
int areaOf(shelltest::ShellEnv& env, int address, int word)
{
    const sim::Instrument* inst = env.bus.find(address);
    return inst ? 0x8000 + inst->reg(0x8000 + word) : -1;
}

}  // namespace

// A block lost on both tries of a click's read, then a dialog that shows it and writes it back,
// opened by keys. Lost once more when the dialog opens: one box says which block could not be read
// and that the dialog does not open, and nothing is written (before: Set Sensor Name offered an
// empty box and wrote 32 blanks; Advanced Calibration showed m 0, b 0, Cal Date "unknown" and its
// OK wrote zeros over the KC40's thermistor coefficients at 0x8048, and over the KP44's channel 2
// whose m is 1.0). On a clean line the dialog reads the block when it opens, shows what the
// instrument holds, and OK unchanged writes nothing it did not read (the name goes back as read).
TEST(NotReadByKeys, ADialogWhoseBlockWasNotReadReadsItWhenItOpensOrDoesNotOpen)
{
    struct Case {
        const char* name;
        int address;
        const char* node;
        int headerWord;  // the header word placing the block
        QKeyCombination menu[2];
        const char* dialog;
        QString lost;  // the head of the box when the block is lost again
        QString caption;
        // On the dialog as it opens on a clean line: what it shows of the block.
        std::function<void(QWidget*)> shows;
        bool writesName;
    };
    // Item Box of the channel in Row of the list, as its page shows it.
    const auto calItem = [](int row, int box, double expected) {
        return [=](QWidget* d) {
            auto* list = d->findChild<QListWidget*>(QStringLiteral("lvChannels"));
            ASSERT_NE(list, nullptr);
            list->setCurrentRow(row);
            auto* item = d->findChild<QLineEdit*>(QStringLiteral("txtCalValue(%1)").arg(box));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(QLocale::c().toDouble(item->text()), expected) << item->text().toStdString();
        };
    };
    const Case cases[] = {
        {"Set Sensor Name, KC40", 3, "KC40:", 21, {Qt::ALT | Qt::Key_C, QKeyCombination(Qt::Key_D)}, "frmDescription",
         QStringLiteral("The sensor's name could not be read"), QStringLiteral("Set Sensor Name"),
         [](QWidget* d) {
             EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("txtSensorName"))->text(), QStringLiteral("Sensor 3"));
         },
         true},
        {"Advanced Calibration, KC40", 3, "KC40:", 23, {Qt::CTRL | Qt::Key_A, {}}, "frmFactoryCal",
         QStringLiteral("The advanced calibration block could not be read"),
         QStringLiteral("Advanced Calibration and Settings"), {}, false},
        {"Advanced Calibration, KP44 without its channel table", 5, "KP40:", 16, {Qt::CTRL | Qt::Key_A, {}},
         "frmFactoryCal", QStringLiteral("The sensor's channel table could not be read"),
         QStringLiteral("Advanced Calibration and Settings"), calItem(1, 3, 1.0), false},
        {"Field Calibration, KC40 without its channel descriptions", 3, "KC40:", 31, {Qt::CTRL | Qt::Key_F, {}},
         "frmFieldCal", QStringLiteral("The channel descriptions could not be read"),
         QStringLiteral("Field Calibration and Settings"), {}, false},
    };
    const int tries = gComm.giRetries + 1;
    for (const bool lostAgain : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lostAgain ? ", lost again" : ", read when it opens"));
            KeyboardProgram p;
            shelltest::ShellEnv& env = p.program.env;
            const int block = areaOf(env, c.address, c.headerWord);
            if (c.headerWord == 23 && c.address == 3)
                ASSERT_EQ(block, 0x8048);
            env.bus.pushFault(c.address,
                              sim::Fault{sim::Fault::NoReply, 0, lostAgain ? 2 * tries : tries, {}}.onRegisters(block, block));
            clickNode(p, QString::fromLatin1(c.node));
            ASSERT_EQ(frmSensor::CurrentSensor()->ModbusAddress(), c.address);
            ASSERT_TRUE(frmSensor::CurrentSensor()->PartNotRead(CSensor::ReadPart::ChannelTable) ||
                        !frmSensor::CurrentSensor()->WasRead(CSensor::ReadPart::Whole));
            env.prompts.shown.clear();
            p.program.writes();
            env.takeRequests();

            bool opened = false;
            bool okPressed = false;
            p.keys.whenOpen(QString::fromLatin1(c.dialog), [&](QWidget* d) {
                opened = true;
                if (c.shows)
                    c.shows(d);
                if (tabTo(p.keys, QStringLiteral("cmdOK"))) {
                    okPressed = true;
                    p.keys.press(Qt::Key_Space);
                }
            });
            p.keys.press(c.menu[0]);
            if (c.menu[1] != QKeyCombination())
                p.keys.press(c.menu[1]);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            if (lostAgain) {
                EXPECT_FALSE(opened);
                ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join('\n').toStdString();
                EXPECT_EQ(env.prompts.shown[0].text,
                          c.lost + QStringLiteral(", so ") + c.caption +
                              QStringLiteral(" does not open: it shows and writes back only what was read from the "
                                             "sensor.\r\n\r\n** Communications Failure **"));
                EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QStringLiteral(" - ") + c.caption));
                EXPECT_EQ(p.program.writes(), QStringList{});
                continue;
            }
            EXPECT_TRUE(opened);
            EXPECT_TRUE(okPressed);
            EXPECT_TRUE(env.prompts.shown.empty()) << env.prompts.texts().join('\n').toStdString();
            const QStringList writes = p.program.writes();
            if (c.writesName) {
                // "Sensor 3" and blanks: the name as read, never 32 blanks.
                ASSERT_EQ(writes.size(), 1);
                EXPECT_TRUE(writes[0].contains(testsupport::hex(QByteArray("Sensor 3")))) << writes[0].toStdString();
            } else {
                EXPECT_EQ(writes, QStringList{});
            }
            EXPECT_EQ(p.keys.unopened(), QStringList{});
        }
    }
}
