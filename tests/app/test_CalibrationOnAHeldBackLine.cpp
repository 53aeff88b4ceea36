// Field Calibration by keys (Ctrl+F) of the KC40 at 3 on a line that holds every reply of it back
// 300 to 700 ms (time-out 125 ms) with no, one or two retries: whatever the write's fate, opening
// the dialog again never shows the coefficient from before the write once any try of the write
// reached the instrument, and the words written are those of a hand calculation.

#include "KeyboardUser.h"

#include "link/Globals.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

// Opens Field Calibration, shows the conductivity page (the list's second row) and returns its
// temperature coefficient as shown; Edit, when given, runs with the focus in that box. Empty when
// the dialog did not open. (The steps of an opening that failed stay waiting for the next one, so
// whichever steps run do the job of the call under way, once.)
struct Calibrator {
    KeyboardProgram& p;
    std::function<void(QWidget*)> job;
    bool done = false;

    QString operator()(const std::function<void()>& edit = {})
    {
        QString shown;
        done = false;
        job = [&](QWidget* dialog) {
            p.keys.press(Qt::Key_Down);
            auto* list = p.control<QListWidget>(dialog, QStringLiteral("lvChannels"));
            ASSERT_EQ(list->currentRow(), 1);
            ASSERT_TRUE(tabTo(p.keys, QStringLiteral("txtCalValue(3)")));
            shown = static_cast<QLineEdit*>(p.keys.target())->text();
            if (edit)
                edit();
            if (QApplication::activeModalWidget() == dialog)
                p.keys.press(Qt::Key_Escape);
        };
        p.keys.whenOpen(QStringLiteral("frmFieldCal"), [this](QWidget* dialog) {
            if (!done) {
                done = true;
                job(dialog);
            }
        });
        p.keys.press(Qt::CTRL | Qt::Key_F);
        job = nullptr;
        return shown;
    }
};

}  // namespace

TEST(CalibrationOnAHeldBackLine, TheDialogNeverShowsTheCoefficientFromBeforeAWriteThatReachedTheInstrument)
{
    for (const int heldMs : {300, 500, 700}) {
        for (const int retries : {0, 1, 2}) {
          // The line holds replies back from OK on (the dialog opened on a quick line), or from
          // before the dialog opens (its reads owed when OK writes).
          for (const bool fromOpen : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 ms, %2 retries, %3").arg(heldMs).arg(retries).arg(fromOpen ? "held from the opening" : "held from OK").toStdString());
            KeyboardProgram p;
            shelltest::ShellEnv& env = p.program.env;
            p.program.select(QStringLiteral("P003"));
            p.nodeReadTick();
            Calibrator calibrate{p};
            const QString before = calibrate();
            ASSERT_FALSE(before.isEmpty());
            ASSERT_NE(before, QStringLiteral("1.95"));
            p.program.writes();

            gComm.giRetries = retries;
            bool held = fromOpen;
            env.bus.addReplyFilter([heldMs, &held](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
                if (held && request.startsWith('\x03'))
                    for (sim::ReplyPart& part : reply)
                        part.delayUs += heldMs * 1000;
                return reply;
            });
            env.prompts.shown.clear();
            // Held from the opening, the dialog opens (its read answered in time, learned or a
            // retry's) or says why not.
            bool pressed = false;
            calibrate([&] {
                p.keys.press(Qt::CTRL | Qt::Key_A);
                p.keys.type(QStringLiteral("1.95"));
                held = true;
                pressed = true;
                p.keys.press(Qt::Key_Return);
            });
            // 1.95 in the instrument's float: 0.975 x 2^1, the mantissa 0.975 x 2^24 = 0xF9999A, the
            // exponent 1.
            const QStringList written = p.program.writes().filter(QStringLiteral("03 10 80 70"));
            // The case is about the write: OK was pressed and the write went out, unless the
            // dialog, held back from its opening, did not open and said why.
            // The question of who answers, asked before the write, can be held back past its tries
            // (a line that turned slow at OK, its lateness not learned yet): then nothing is
            // written, and the box says so.
            const bool unasked =
                env.prompts.texts().filter(QStringLiteral("no reply came when the sensor there was asked")).size() == 1;
            if (fromOpen && !pressed) {
                ASSERT_FALSE(env.prompts.shown.empty()) << "the dialog neither opened nor said why";
            } else if (unasked) {
                EXPECT_TRUE(written.isEmpty());
            } else {
                ASSERT_TRUE(pressed);
                ASSERT_FALSE(written.isEmpty()) << "OK wrote nothing";
            }
            for (const QString& w : written)
                EXPECT_TRUE(w.contains(QStringLiteral("F9 99 9A 01"))) << w.toStdString();
            for (int again = 0; again < 3; ++again) {
                env.clock.advanceMs(1000);
                const QString after = calibrate();
                if (!written.isEmpty())
                    EXPECT_NE(after, before) << "opened again " << again;
                if (!after.isEmpty())
                    EXPECT_EQ(after, written.isEmpty() ? before : QStringLiteral("1.95")) << "opened again " << again;
            }
            gComm.giRetries = 1;
          }
        }
    }
}
