// Both calibration dialogs opened by their keys (Ctrl+F, Ctrl+A) on every calibrating model of the
// simulator, each page chosen with Down and walked with Tab round to the list again, nothing
// typed, then Tab to OK and Space: nothing at all goes to the instrument (no block, no date, no
// channel code or text), and no message comes, under C, de_DE and fr_FR.

#include "KeyboardUser.h"

#include "ModelCodes.h"
#include "Profiles.h"

#include <QApplication>
#include <QListWidget>
#include <QLocale>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

struct CalModel {
    const char* name;
    int address;
    int model;
    int firmware;  // -1: the model's usual one
};

// The line's own instruments (KC40 at 3, KP44 at 5, KXR at 7, MVQE at 9) and the other
// calibrating models and firmwares added to it; the Pelagix at 1 holds sessions, so its dialogs
// hide OK, and one without sessions is added.
const CalModel kModels[] = {
    {"Pelagix 1.0", 18, ModelCode::Pelagix, 0x0100}, {"KC40", 3, ModelCode::KC40, -1},
    {"KP44", 5, ModelCode::KP44, -1},               {"KXR", 7, ModelCode::KXR, -1},
    {"MVQE", 9, ModelCode::MVQE, -1},               {"Pelagix", 11, ModelCode::Pelagix, -1},
    {"KC40 1.05", 12, ModelCode::KC40, 0x0105},     {"KC44", 13, ModelCode::KC44, -1},
    {"KXR 1.5", 14, ModelCode::KXR, 0x0105},        {"ZKXR", 15, ModelCode::ZKXR, -1},
    {"MVQ", 16, ModelCode::MVQ, -1},                {"KP40", 17, ModelCode::KP40, -1},
};

// Every page by the keys: Down to the next page, Tab through all its controls back to the list;
// then Tab to OK and Space. Returns false when OK was never reached.
bool tourEveryPageThenOk(KeyboardUser& keys, QWidget* dialog)
{
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lvChannels"));
    if (!list || keys.focusName() != QStringLiteral("lvChannels"))
        return false;
    for (int row = 0; row < list->count(); ++row) {
        if (row > 0)
            keys.press(Qt::Key_Down);
        EXPECT_EQ(list->currentRow(), row);
        const QStringList walk = tabWalk(keys);
        EXPECT_EQ(walk.value(walk.size() - 1), QStringLiteral("lvChannels")) << walk.join(u' ').toStdString();
    }
    for (int i = 0; i < 40 && keys.focusName() != QStringLiteral("cmdOK"); ++i)
        keys.press(Qt::Key_Tab);
    if (keys.focusName() != QStringLiteral("cmdOK")) {
        keys.press(Qt::Key_Escape);
        return false;
    }
    keys.press(Qt::Key_Space);
    return true;
}

}  // namespace

TEST(KeyboardCalibrationNoEdit, TabThroughEveryPageThenOkWritesNothingOnEveryModel)
{
    KeyboardProgram p;
    for (const CalModel& m : kModels) {
        if (m.address < 10)
            continue;
        sim::ProfileOptions options;
        options.firmware = m.firmware;
        p.program.env.bus.add(sim::makeInstrument(m.address, m.model, options));
    }
    p.keys.press(Qt::Key_F5);
    p.nodeReadTick();

    const QLocale saved;
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France)}) {
        QLocale::setDefault(locale);
        for (const CalModel& m : kModels) {
            for (const char* dialog : {"frmFieldCal", "frmFactoryCal"}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(locale.name(), QString::fromLatin1(m.name),
                                                            QString::fromLatin1(dialog)).toStdString());
                selectNode(QStringLiteral("P%1").arg(m.address, 3, 10, QLatin1Char('0')));
                p.nodeReadTick();
                p.program.writes();
                bool okPressed = false;
                p.keys.whenOpen(QString::fromLatin1(dialog),
                                [&](QWidget* d) { okPressed = tourEveryPageThenOk(p.keys, d); });
                p.keys.press(Qt::CTRL | (qstrcmp(dialog, "frmFieldCal") == 0 ? Qt::Key_F : Qt::Key_A));
                EXPECT_TRUE(okPressed);
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
                EXPECT_EQ(p.program.writes(), QStringList{});
                EXPECT_EQ(p.program.env.prompts.texts(), QStringList{});
                p.program.env.prompts.shown.clear();
            }
        }
    }
    QLocale::setDefault(saved);
    EXPECT_EQ(p.keys.unopened(), QStringList{});
}
