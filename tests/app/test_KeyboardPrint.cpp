// The File Display's print by keys alone (KeyboardUser), in the window system's own print dialog:
// Ctrl+P opens it with the keys on its printer list, a control that shows (not on a page of its
// collapsed options); a PDF file typed there is printed into, kept under Data/Printer and
// Data/PrintFile, and proposed again by the next Ctrl+P.

#include "KeyboardUser.h"

#include "platform/AppSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace apptest;

TEST(KeyboardPrint, ThePrintDialogStartsOnItsPrinterListAndKeepsThePdfFileChosen)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    p.program.env.prompts.answerFiles({p.sessionFile()});
    keys.press(Qt::Key_F6);
    const QString file = p.program.env.dir.filePath(QStringLiteral("documents/session.pdf"));

    bool first = false;
    keys.whenOpen(QStringLiteral("QPrintDialog"), [&](QWidget* dialog) {
        first = true;
        ASSERT_EQ(keys.focusName(), QStringLiteral("printers"));
        EXPECT_TRUE(QApplication::focusWidget()->isVisible());
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        const int pdf = printers->findText(QStringLiteral("Print to File (PDF)"));
        ASSERT_GE(pdf, 0);
        // The PDF printer chosen with the arrow keys, the file's name typed into its box.
        while (printers->currentIndex() < pdf)
            keys.press(Qt::Key_Down);
        for (int i = 0; i < 10 && keys.focusName() != QStringLiteral("filename"); ++i)
            keys.press(Qt::Key_Tab);
        ASSERT_EQ(keys.focusName(), QStringLiteral("filename"));
        keys.press(Qt::CTRL | Qt::Key_A);
        keys.type(file);
        keys.press(Qt::Key_Return);
    });
    keys.press(Qt::CTRL | Qt::Key_P);
    EXPECT_TRUE(first);
    QFile printed(file);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.read(5) == "%PDF-");
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Data"), QStringLiteral("Printer")),
              QStringLiteral("Print to File (PDF)"));
    EXPECT_EQ(AppSettings::GetText(QStringLiteral("Data"), QStringLiteral("PrintFile")), file);

    bool again = false;
    keys.whenOpen(QStringLiteral("QPrintDialog"), [&](QWidget* dialog) {
        again = true;
        EXPECT_EQ(keys.focusName(), QStringLiteral("printers"));
        EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("printers"))->currentText(),
                  QStringLiteral("Print to File (PDF)"));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->text(), file);
        keys.press(Qt::Key_Escape);
    });
    keys.press(Qt::CTRL | Qt::Key_P);
    EXPECT_TRUE(again);
    EXPECT_EQ(keys.unopened(), QStringList{});
}
