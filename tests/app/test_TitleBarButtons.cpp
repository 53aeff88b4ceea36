// The title-bar buttons of the fixed dialogs that have neither a minimise nor a maximise button,
// opened from the menus of the running program.

#include "MenuProgram.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The title-bar buttons that the window system draws for a top-level window with Flags: those the
// flags name, or, when they name none of them, the system's full set (it is told nothing then).
QStringList titleBarButtons(Qt::WindowFlags flags)
{
    const Qt::WindowFlags named =
        flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QStringList buttons;
    if (!named || named.testFlag(Qt::WindowMinimizeButtonHint))
        buttons << QStringLiteral("minimise");
    if (!named || named.testFlag(Qt::WindowMaximizeButtonHint))
        buttons << QStringLiteral("maximise");
    if (!named || named.testFlag(Qt::WindowCloseButtonHint))
        buttons << QStringLiteral("close");
    return buttons;
}

}  // namespace

TEST(TitleBarButtons, DialogsWithoutMinimiseOrMaximiseShowOnlyTheClose)
{
    // The close button of these does what their Esc does. Some of their items are hidden: the
    // commands are run as the items would run them.
    const struct {
        apptest::Line line;
        const char* node;
        const char* item;
        const char* dialog;
    } cases[] = {
        {apptest::Line::Field, "P001", "mnuHelpAbout", "frmAbout"},
        {apptest::Line::Field, "P001", "mnuUtilitiesInitialize", "frmSensorInitialize"},
        {apptest::Line::Field, "P001", "mnuOptionsUnits", "frmUnits"},
        {apptest::Line::Field, "P001", "mnuUtilitiesRadioChannel", "frmChannel"},
        {apptest::Line::Field, "P001", "mnuOptionsCompany", "frmCompanyName"},
        {apptest::Line::Field, "P001", "mnuOptionsFolder", "frmDefaultFolder"},
        {apptest::Line::Field, "P001", "mnuOptionsSensorFolder", "frmSensorFolder"},
        {apptest::Line::Field, "P001", "mnuConfigAdvPassword", "frmPassword"},
        {apptest::Line::Field, "P001", "mnuSessionBatchUpload", "frmBatchOperations"},
        {apptest::Line::Radio, "P003", "mnuConfigTimeouts", "frmKOROTimeouts"},
        {apptest::Line::Radio, "P003", "mnuConfigWakeup", "frmKOROWakeup"},
    };
    std::unique_ptr<apptest::MenuProgram> program;
    std::optional<apptest::Line> line;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        if (line != c.line) {
            program.reset();
            program = std::make_unique<apptest::MenuProgram>(c.line);
            program->main->show();
            line = c.line;
        }
        program->select(QLatin1String(c.node));
        QString opened;
        Qt::WindowFlags flags;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            if (opened.isEmpty()) {
                opened = apptest::nameOf(dialog);
                flags = dialog->windowHandle()->flags();
            }
            apptest::closeDialog(dialog);
        });
        poll.start();
        program->main->RunCommand(QLatin1String(c.item));
        poll.stop();
        EXPECT_EQ(opened, QLatin1String(c.dialog));
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_EQ(titleBarButtons(flags), QStringList{QStringLiteral("close")});
    }
}
