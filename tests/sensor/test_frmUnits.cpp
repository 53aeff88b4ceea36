// The "Select Display Units" dialog, offscreen, on the shipped units.inf.

#include "LayoutChecks.h"
#include "TablesEnv.h"

#include "sensor/Units.h"
#include "sensor/frmUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using testsupport::TablesEnv;

namespace {

// Each test starts with the unit globals freshly loaded by ReadUnits, then drives the real modal
// dialog through open() and checks its controls, those globals or the settings.
class frmUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the tables and the stored pressure unit must be in place before
        // ReadUnits, which turns them into the globals the dialog starts from.
        env.useShippedTables();
        env.settings()->setValue(QStringLiteral("Units/Pressure"), QStringLiteral("kPa"));
        ASSERT_TRUE(frmUnits::ReadUnits());
    }

    // Opens the dialog as the Options menu does and runs Act on it while it is shown modally.
    bool open(const std::function<void(frmUnits&)>& act)
    {
        bool acted = false;
        // Both timers are tied to this object, so leaving the function cancels a pending one.
        // Without it the ten-second timer could fire later and reject a dialog opened by another
        // test.
        QObject guard;
        // Display blocks until the dialog closes, so the action has to be queued first; the zero
        // timer fires once an event loop runs.
        QTimer::singleShot(0, &guard, [&] {
            auto* dialog = qobject_cast<frmUnits*>(QApplication::activeModalWidget());
            // A failed assertion returns from the lambda only, so acted stays false and the check
            // after Display fails as well.
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
        });
        // A dialog that Act left open would hang the test: close it.
        QTimer::singleShot(10000, &guard, [] {
            if (auto* dialog = qobject_cast<frmUnits*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        const bool ok = frmUnits::Display();
        EXPECT_TRUE(acted);
        return ok;
    }

    // Row k has the same index as its entry in gsUnitsName. findChild gives null for an unknown
    // name, and the callers use the result without a check.
    static QComboBox* combo(frmUnits& d, int k) { return d.findChild<QComboBox*>(QStringLiteral("cboUnits_%1").arg(k)); }
    static QLabel* label(frmUnits& d, int k) { return d.findChild<QLabel*>(QStringLiteral("lblUnits_%1").arg(k)); }

    TablesEnv env;
};

TEST_F(frmUnitsTest, ShowsTheRowsWithTheRememberedUnits)
{
    open([&](frmUnits& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Display Units"));
        EXPECT_FALSE(combo(d, 0)->isVisible());  // the templates
        EXPECT_FALSE(label(d, 0)->isVisible());
        EXPECT_EQ(combo(d, 1)->currentText(), QStringLiteral("kPa"));
        EXPECT_EQ(combo(d, 2)->currentText(), QStringLiteral("\u00B0C"));
        EXPECT_EQ(combo(d, 6)->count(), 3);
        EXPECT_EQ(label(d, 6)->text(), QStringLiteral("Conductivity:"));
        EXPECT_EQ(combo(d, 6)->toolTip(), QStringLiteral("Select the desired units"));

        // Hidden rows take no room; every shown row is 500 twips (33 pixels) below the one before.
        int previousTop = -1;
        for (int k = 1; k <= 18; ++k) {
            // These rows have no choice of their own: 12 follows the pressure in row 1, and 11, 13
            // and 16 follow the temperature in row 2.
            const bool hidden = k == 11 || k == 12 || k == 13 || k == 16;
            EXPECT_EQ(combo(d, k)->isVisible(), !hidden) << k;
            EXPECT_EQ(label(d, k)->isVisible(), !hidden) << k;
            if (hidden)
                continue;
            const int top = combo(d, k)->geometry().top();
            if (previousTop >= 0) {
                // At 15 twips a pixel, 500 twips are 33.3 pixels, so rounded tops can lie 33 or 34
                // apart.
                EXPECT_NEAR(top - previousTop, 33, 1) << k;
            }
            EXPECT_EQ(label(d, k)->geometry().top(), top + 3);
            // Hidden rows leave this value alone, so row 14 is measured against row 10 and row 17
            // against row 15.
            previousTop = top;
        }
        auto* check = d.findChild<QCheckBox*>(QStringLiteral("chkThermistor"));
        // If this fails, the lambda ends before Cancel is clicked and the ten-second timer closes
        // the dialog.
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), QStringLiteral("Show thermistor values as resistance rather than temperature "));
        EXPECT_FALSE(check->isChecked());
        EXPECT_GT(check->geometry().top(), previousTop);
        auto* ok = d.findChild<QPushButton*>(QStringLiteral("cmdOK"));
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_GE(d.height(), ok->geometry().bottom());
        d.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
}

TEST_F(frmUnitsTest, OkSavesTheChoiceAndARestartRestoresIt)
{
    const bool ok = open([&](frmUnits& d) {
        combo(d, 1)->setCurrentText(QStringLiteral("ft H2O"));
        combo(d, 2)->setCurrentText(QStringLiteral("\u00B0F"));
        combo(d, 6)->setCurrentText(QStringLiteral("MG/L"));
        combo(d, 3)->setCurrentIndex(-1);  // no selection: the first entry
        d.chkThermistor->setChecked(true);
        d.cmdOK->click();
    });
    EXPECT_TRUE(ok);
    // Runs twice on the same globals: first as OK left them, then as ReadUnits rebuilt them from
    // the settings.
    auto check = [](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(gsUnitsName.at(1), QStringLiteral("ft H2O"));
        EXPECT_EQ(gsUnitsName.at(12), QStringLiteral("ft H2O"));
        EXPECT_EQ(giUnitsDecPlaces.at(12), giUnitsDecPlaces.at(1));
        // One choice in row 2 sets all four entries. Slope and offset convert from Celsius: 25
        // becomes 25 * 1.8 + 32 = 77.
        for (int k : {2, 11, 13, 16}) {
            EXPECT_EQ(gsUnitsName.at(k), QStringLiteral("\u00B0F")) << k;
            EXPECT_FLOAT_EQ(gsngUnitsSlope.at(k), 1.8f) << k;
            EXPECT_FLOAT_EQ(gsngUnitsOffset.at(k), 32) << k;
            EXPECT_EQ(giUnitsDecPlaces.at(k), 2) << k;
        }
        EXPECT_EQ(gsUnitsName.at(6), QStringLiteral("MG/L"));
        EXPECT_EQ(gsUnitsName.at(3), QStringLiteral("pH"));
        EXPECT_TRUE(gbThermistorAsOhms);
    };
    check("after OK");
    // The setting holds the unit's name, not its position in the list.
    EXPECT_EQ(env.settings()->value(QStringLiteral("Units/Temperature")).toString(), QStringLiteral("\u00B0F"));

    // Wiped so that the names and the flag checked next can only come from ReadUnits, not from the
    // OK click.
    gsUnitsName.fill(QString());
    gbThermistorAsOhms = false;
    ASSERT_TRUE(frmUnits::ReadUnits());
    check("after a restart");
    open([&](frmUnits& d) {
        EXPECT_EQ(combo(d, 1)->currentText(), QStringLiteral("ft H2O"));
        EXPECT_EQ(combo(d, 2)->currentText(), QStringLiteral("\u00B0F"));
        EXPECT_TRUE(d.chkThermistor->isChecked());
        d.cmdCancel->click();
    });
}

TEST_F(frmUnitsTest, CancelAndEscapeChangeNothing)
{
    // Plain auto makes copies here, so later changes to the globals cannot reach the values
    // compared against.
    const auto names = gsUnitsName;
    const auto slopes = gsngUnitsSlope;
    const auto decimals = giUnitsDecPlaces;
    // Comparing the whole content catches a change to any key, not just the units edited below.
    const QByteArray settingsBefore = env.settingsBytes();
    for (const bool escape : {false, true}) {
        const bool ok = open([&](frmUnits& d) {
            combo(d, 1)->setCurrentText(QStringLiteral("psi"));
            combo(d, 2)->setCurrentText(QStringLiteral("K"));
            d.chkThermistor->setChecked(true);
            // Escape goes to the dialog itself and does not pass through the Cancel button, so
            // both ways out are covered.
            if (escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.cmdCancel->click();
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(gsUnitsName, names);
        EXPECT_EQ(gsngUnitsSlope, slopes);
        EXPECT_EQ(giUnitsDecPlaces, decimals);
        EXPECT_FALSE(gbThermistorAsOhms);
        EXPECT_EQ(env.settingsBytes(), settingsBefore);
    }
}

TEST_F(frmUnitsTest, ShowsItsTextsInFull)
{
    // The placeholder survives if the lambda never runs, so an empty list proves that the texts
    // were really measured.
    QStringList clipped{QStringLiteral("<not shown>")};
    open([&](frmUnits& d) {
        clipped = testsupport::clippedTexts(&d);
        d.cmdCancel->click();
    });
    EXPECT_EQ(clipped, QStringList());
}

}  // namespace
