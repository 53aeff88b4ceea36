// Writes the instrument refuses (an exception reply), made by keys in the program's real dialogs
// on the simulated field line: told as refused, and the program goes on showing what the
// instrument holds; a refusal that came after a first try whose reply was lost may be the
// earlier try's answer, so it is told as a reply that does not tell whether the write was taken.

#include "KeyboardUser.h"

#include "link/Globals.h"
#include "sensorwindow/frmSensor.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

QString treeText() { return treeTexts().join(QStringLiteral(", ")); }

}  // namespace

TEST(RefusedWritesByKeys, ANewNameRefusedIsToldSoAndTheTreeKeepsTheNameHeld)
{
    for (const bool firstLost : {false, true}) {
        SCOPED_TRACE(firstLost ? "the first try's reply lost" : "refused at once");
        KeyboardProgram p;
        KeyboardUser& keys = p.keys;
        shelltest::ShellEnv& env = p.program.env;
        sim::Instrument& kc40 = *env.bus.find(3);
        const int area = 0x8000 + kc40.reg(0x8000 + 21);
        const std::vector<std::uint16_t> before = kc40.regs(area, 16);
        p.program.select(QStringLiteral("P003"));
        p.nodeReadTick();
        env.prompts.shown.clear();
        env.takeRequests();

        QStringList box;
        keys.whenOpen(QStringLiteral("frmDescription"), [&](QWidget*) {
            keys.type(QStringLiteral("Well 9"));
            if (firstLost)
                env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply}.onRegisters(area, area + 15));
            env.bus.pushFault(3, sim::Fault{sim::Fault::Exception, 3, gComm.giRetries + 1}.onRegisters(area, area + 15));
            ASSERT_TRUE(tabTo(keys, QStringLiteral("cmdOK")));
            keys.press(Qt::Key_Space);
            box = env.prompts.texts();
            env.prompts.shown.clear();
            // The simulated instrument stores a write whatever the fault does to its reply: one
            // that refused it holds the name area as it was, also when the dialog's closing reads
            // it back.
            kc40.setRegs(area, before);
            if (shownWindow(QStringLiteral("frmDescription")))
                keys.press(Qt::Key_Escape);
        });
        keys.press({Qt::ALT | Qt::Key_C, Qt::Key_D});
        EXPECT_EQ(keys.unopened(), QStringList{});
        ASSERT_EQ(box.size(), 1) << box.join('\n').toStdString();
        EXPECT_FALSE(box[0].contains(QStringLiteral("No reply came"))) << box[0].toStdString();
        EXPECT_FALSE(box[0].contains(QStringLiteral("may or may not"))) << box[0].toStdString();
        if (firstLost) {
            EXPECT_TRUE(box[0].contains(QStringLiteral("does not tell whether"))) << box[0].toStdString();
            EXPECT_FALSE(box[0].contains(QStringLiteral("refused"))) << box[0].toStdString();
            // As the box says, Rescan Sensors (F5) shows what it holds.
            keys.press(Qt::Key_F5);
            p.nodeReadTick();
            EXPECT_TRUE(treeText().contains(QStringLiteral("KC40: Sensor 3"))) << treeText().toStdString();
        } else {
            EXPECT_TRUE(box[0].contains(QStringLiteral("refused the request (exception code 3)"))) << box[0].toStdString();
            EXPECT_TRUE(treeText().contains(QStringLiteral("KC40: Sensor 3"))) << treeText().toStdString();
        }
    }
}
