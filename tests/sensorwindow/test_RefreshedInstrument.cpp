// The selected instrument after another part of the program has read it again (the sensor search
// closing, a dialog that refreshes it, the Refresh button, the rescan that follows an
// initialisation): the status panels, the session nodes and the commands it gates show what the
// instrument holds, so Download Firmware stays closed while it holds sessions, and says why.

#include "WindowFixture.h"

#include "sensorwindow/frmFindSensors.h"
#include "sensorwindow/ui/LinkUtilities.h"
#include "shell/Services.h"

#include <QHelpEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

#include <functional>

using namespace wintest;

namespace {

class RefreshedInstrument : public WindowTest {
protected:
    sim::LoggingInstrument* pelagix = nullptr;

    RefreshedInstrument()
    {
        LinkUtilities::Install();
        pelagix = &sim::addLogger(env.bus, 1, SensorModel::Pelagix, 3, 10);
        frmSensor::Display(0, 999);
        window().Timer1_Timer();
    }
    ~RefreshedInstrument() override { services::setLinkUtilities(nullptr); }

    QAction* firmware() { return main->item(QStringLiteral("mnuConfigAdvFirmware")); }

    // What the window shows of the instrument at address 1 and its sessions.
    void expectShows(int sessions)
    {
        EXPECT_EQ(text(QStringLiteral("lblSessions")), QString::number(sessions));
        const SensorTreeNode* node = window().tree().find(SensorTree::SensorKey(1));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(static_cast<int>(node->children.size()), sessions);
        EXPECT_EQ(firmware()->isEnabled(), sessions == 0);
        if (sessions == 0) {
            EXPECT_TRUE(firmware()->statusTip().isEmpty());
        } else {
            EXPECT_EQ(firmware()->toolTip(), QStringLiteral("The sensor holds sessions: erase them (Session > Erase All "
                                                            "Sessions) before downloading firmware."));
            EXPECT_EQ(firmware()->statusTip(), firmware()->toolTip());
        }
    }
};

// Utilities > Find sensors..., its search run to the end, then its window closed.
void searchAndClose(Main& main)
{
    bool closed = false;
    std::function<void()> look = [&] {
        frmFindSensors* w = frmFindSensors::Instance();
        auto* stop = w ? w->findChild<QPushButton*>(QStringLiteral("cmdStop")) : nullptr;
        if (!w || !w->isVisible() || !stop || stop->text() != QStringLiteral("Rescan") || !stop->isEnabled()) {
            QTimer::singleShot(0, look);
            return;
        }
        w->close();
        closed = true;
    };
    QTimer::singleShot(0, look);
    main.RunCommand(QStringLiteral("mnuDebugFind"));
    EXPECT_TRUE(closed);
}

}  // namespace

TEST_F(RefreshedInstrument, EveryPathThatReadsItAgainShowsItsSessionsAndKeepsFirmwareClosed)
{
    expectShows(3);
    // The reason shows where the user points at the greyed command in Configure > Advanced.
    QMenu* advanced = main->menu(QStringLiteral("mnuConfigAdvanced"));
    advanced->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    const QPoint at = advanced->actionGeometry(firmware()).center();
    QHelpEvent hover(QEvent::ToolTip, at, advanced->mapToGlobal(at));
    QCoreApplication::sendEvent(advanced, &hover);
    EXPECT_EQ(QToolTip::text(), firmware()->toolTip());
    QToolTip::hideText();
    advanced->hide();

    struct Path {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Path> paths = {
        {"the sensor search closed", [&] { searchAndClose(*main); }},
        {"a dialog that refreshes the instrument", [&] { ASSERT_EQ(window().CurrentSensor()->Refresh(), stsOK); }},
        {"the Refresh button", [&] { control<QPushButton>(QStringLiteral("cmdRefresh"))->click(); }},
        {"the rescan after an initialisation", [&] {
             services::sensorWindow().Display(0, 999);
             window().Timer1_Timer();
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        path.run();
        QCoreApplication::processEvents();
        expectShows(3);
    }

    // Its sessions erased (Session > Erase All Sessions, Yes), a refresh opens the command and
    // drops the reason.
    env.prompts.answer(platform::Answer::Yes);
    main->RunCommand(QStringLiteral("mnuSessionsErase"));
    ASSERT_TRUE(pelagix->sessionAddresses().empty());
    searchAndClose(*main);
    expectShows(0);
}
