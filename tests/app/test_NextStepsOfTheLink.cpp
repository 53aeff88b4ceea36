// The next steps the link's messages name, taken by keys alone (KeyboardUser) in the program's
// real windows on the simulated field line: each step must bring the user where the message says.
// - An instrument that answers later than the time-out: the Refresh fails with a box that says to
//   raise the TimeOut Level under Options > Communication...; a minute later (the pace the link
//   learned is forgotten by then) the level is raised there, and Rescan Sensors (F5) finds it.

#include "KeyboardUser.h"

#include "link/Globals.h"
#include "sensorwindow/frmSensor.h"

#include <QLabel>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// The instruments' nodes as the Sensor window's tree shows them.
QStringList treeTexts()
{
    QStringList texts;
    frmSensor* w = frmSensor::Instance();
    const auto* tree = w ? w->findChild<QTreeWidget*>(QStringLiteral("Tree")) : nullptr;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// The texts of the boxes shown since the last call.
QStringList boxes(testsupport::ScriptedPrompts& prompts)
{
    const QStringList texts = prompts.texts();
    prompts.shown.clear();
    return texts;
}

}  // namespace

TEST(NextStepsOfTheLink, AnInstrumentLaterThanTheTimeOutIsFoundOnceTheTimeOutLevelIsRaised)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    shelltest::ShellEnv& env = p.program.env;
    const QString kc40 = QStringLiteral("KC40: Sensor 3");
    ASSERT_EQ(gComm.giTimeout, 125);
    p.program.select(QStringLiteral("P003"));
    p.nodeReadTick();

    // From now on the instrument at 3 answers 350 ms late: 2.8 time-outs of 125 ms.
    env.bus.addReplyFilter([](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.startsWith('\x03'))
            for (sim::ReplyPart& part : reply)
                part.delayUs += 350000;
        return reply;
    });
    boxes(env.prompts);

    // Refresh Selected Sensor fails; its box names the step.
    ASSERT_TRUE(tabTo(keys, QStringLiteral("cmdRefresh")));
    keys.press(Qt::Key_Space);
    const QStringList refreshBoxes = boxes(env.prompts);
    ASSERT_EQ(refreshBoxes.size(), 1);
    EXPECT_TRUE(refreshBoxes[0].startsWith(QStringLiteral("** Communications Failure **"))) << refreshBoxes[0].toStdString();
    EXPECT_TRUE(refreshBoxes[0].contains(QStringLiteral("if it always answers that late, raise the TimeOut Level "
                                                        "under Options > Communication...")))
        << refreshBoxes[0].toStdString();

    // A minute later the link has forgotten the instrument's pace: a rescan alone misses it.
    env.clock.advanceMs(61000);
    keys.press(Qt::Key_F5);
    p.nodeReadTick();
    EXPECT_FALSE(treeTexts().contains(kc40)) << treeTexts().join(QLatin1Char(',')).toStdString();
    env.clock.advanceMs(61000);

    // Options > Communication... (Alt+O, M); TimeOut Level (Alt+T) one page up, 625 ms; Enter.
    bool seen = false;
    keys.whenOpen(QStringLiteral("frmModbusConfig"), [&](QWidget* dialog) {
        seen = true;
        keys.press(Qt::ALT | Qt::Key_T);
        ASSERT_EQ(keys.focusName(), QStringLiteral("sldTimeout"));
        keys.press(Qt::Key_PageUp);
        EXPECT_EQ(p.control<QLabel>(dialog, QStringLiteral("lblTimeoutValue"))->text(), QStringLiteral("625 ms"));
        keys.press(Qt::Key_Return);
    });
    keys.press({Qt::ALT | Qt::Key_O, Qt::Key_M});
    ASSERT_TRUE(seen);
    EXPECT_EQ(gComm.giTimeout, 625);
    EXPECT_EQ(env.setting(QStringLiteral("Modbus"), QStringLiteral("Timeout2")), QStringLiteral("625"));

    // F5: the instrument is found, and shown.
    keys.press(Qt::Key_F5);
    p.nodeReadTick();
    EXPECT_TRUE(treeTexts().contains(kc40)) << treeTexts().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(boxes(env.prompts), QStringList{});
    EXPECT_EQ(keys.unopened(), QStringList{});
}
