// The controls the Session window and the batch session window share, on a bare window: the
// duration column shown or typed (its name, the tab order, what the table reads back), and the
// first focus catcher (a phase added, or the focus on to Start or Clear).

#include "sessions/ui/SessionProfileForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Durations = SessionProfileForm::Durations;

struct Form {
    QWidget window;
    PhaseTable table;
    std::vector<int> selected;
    int updates = 0;
    SessionProfileForm form;

    explicit Form(Durations durations)
        : form(&window, table,
               {.durations = durations, .periodText = QStringLiteral("00/00:01:00"), .startCaption = QStringLiteral("&Start")},
               {.selectPhase = [this](int row) { selected.push_back(row); }, .updateDurations = [this] { ++updates; }})
    {
        form.buildHeader();
        form.buildRows();
        form.buildCommands();
        form.buildCatchers();
    }
};

QString named(const QWidget* w)
{
    const QVariant index = w->property("index");
    return index.isValid() ? w->objectName() + QLatin1Char('#') + index.toString() : w->objectName();
}

}  // namespace

TEST(SessionProfileForm, TheDurationColumnIsShownOrTyped)
{
    struct Case {
        Durations durations;
        QString name;
        bool readOnly;
        QStringList tabFromRow9;  // the tab order from the last row's interval box on
    };
    const Case cases[] = {
        {Durations::Shown, QStringLiteral("txtIntervalDuration"), true,
         {QStringLiteral("txtPeriod#9"), QStringLiteral("txtSamples#9"), QStringLiteral("picAdd#0")}},
        {Durations::Typed, QStringLiteral("txtPhaseDuration"), false,
         {QStringLiteral("txtPeriod#9"), QStringLiteral("txtSamples#9"), QStringLiteral("txtPhaseDuration#9"),
          QStringLiteral("picAdd#0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Form f(c.durations);
        EXPECT_EQ(f.form.durations[3]->objectName(), c.name);
        EXPECT_EQ(f.form.durations[3]->isReadOnly(), c.readOnly);

        QStringList order;
        for (QWidget* w : f.form.tabOrder())
            order << named(w);
        ASSERT_EQ(order.size(), 3 + 30 + 2 + 10 + 1);
        EXPECT_EQ(order.mid(0, 5), (QStringList{QStringLiteral("txtSessionID"), QStringLiteral("chkDelayed"),
                                                QStringLiteral("DTPicker1"), QStringLiteral("txtPeriod#0"),
                                                QStringLiteral("txtSamples#0")}));
        const qsizetype last = order.indexOf(QStringLiteral("txtPeriod#9"));
        EXPECT_EQ(order.mid(last, c.tabFromRow9.size()), c.tabFromRow9);
        EXPECT_EQ(order.at(order.indexOf(QStringLiteral("optPhase#9")) + 1), QStringLiteral("picAdd#1"));
        // Shown durations come after the total; typed ones within their rows.
        const qsizetype total = order.indexOf(QStringLiteral("txtTotal"));
        EXPECT_EQ(order.size() - 1 - total, c.readOnly ? 10 : 0);

        // A typed duration is what the table takes; a shown one is only what the table computed.
        f.form.durations[0]->setText(QStringLiteral("00/00:05:00"));
        f.table.rows[0].duration = QStringLiteral("00/01:39:00");
        f.form.readTable();
        EXPECT_EQ(f.table.rows[0].duration, c.readOnly ? QStringLiteral("00/01:39:00") : QStringLiteral("00/00:05:00"));
        f.form.showTable();
        EXPECT_EQ(f.form.durations[0]->text(), f.table.rows[0].duration);
    }
}

TEST(SessionProfileForm, TheFirstCatcherAddsAPhaseOrMovesOnToTheCommands)
{
    Form f(Durations::Typed);
    f.table.phaseCount = 3;
    f.form.picAdd_GotFocus(0);
    EXPECT_EQ(f.selected, std::vector<int>{3});
    EXPECT_EQ(f.updates, 1);

    // With ten phases no phase is added: the focus goes on to Start, or to Clear where Start is
    // disabled or hidden.
    f.selected.clear();
    f.table.phaseCount = 10;
    f.window.show();
    f.form.picAdd_GotFocus(0);
    EXPECT_EQ(f.window.focusWidget(), f.form.cmdStart);
    f.form.cmdStart->setEnabled(false);
    f.form.picAdd_GotFocus(0);
    EXPECT_EQ(f.window.focusWidget(), f.form.cmdClear);
    EXPECT_TRUE(f.selected.empty());

    // The second catcher goes back to the last phase's records; a read-only view has no catchers.
    f.form.picAdd_GotFocus(1);
    EXPECT_EQ(f.window.focusWidget(), f.form.txtSamples[9]);
    f.table.examine = true;
    f.table.phaseCount = 3;
    f.form.picAdd_GotFocus(1);
    EXPECT_EQ(f.window.focusWidget(), f.form.txtSamples[9]);
}
