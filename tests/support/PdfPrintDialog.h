#pragma once

// The printer dialog of the tests: it "chooses" a PDF file as the printer, so that a printout
// can be read back (pdftotext, pdfinfo), and records what it was offered.

#include "TestEnv.h"
#include "TimeBound.h"

#include "platform/AppSettings.h"
#include "platform/widgets/PrintDialog.h"

#include <QFileInfo>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <optional>
#include <vector>

namespace testsupport {

class PdfPrintDialog : public platform::PrintDialog {
public:
    QString file;                 // the PDF the printout goes to
    bool accept = true;           // false: the user cancels
    QPageSize page{QPageSize::Letter};
    std::optional<QPageLayout::Orientation> orientation;  // the user's choice; else the one offered
    bool wholeSheet = false;      // print on the whole sheet, without the printer's margins
    int shown = 0;
    QString proposedPrinter;
    QPageLayout::Orientation proposedOrientation = QPageLayout::Portrait;

    bool choose(QPrinter& printer, const QString&) override
    {
        ++shown;
        proposedPrinter = printer.printerName();
        proposedOrientation = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(page);
        if (orientation)
            printer.setPageOrientation(*orientation);
        if (wholeSheet) {
            printer.setFullPage(true);
            printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        }
        return accept;
    }
};

// A PDF's text, laid out as on the page.
inline QString PdfText(const QString& file)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// One way a print ends before a page comes out, and the messages it shows.
struct PrintRefusal {
    const char* name;
    std::function<void(PdfPrintDialog&)> setUp;  // on a dialog that prints Letter into a file
    QStringList messages;
};

// Runs Print once for each refusal: each shows its messages and writes no file (a file chosen
// that is not a regular file stays what it is), and a cancelled dialog leaves the printer stored
// in Section alone.
inline void CheckPrintRefusals(const std::vector<PrintRefusal>& refusals, const QString& file, const QString& section,
                               ScriptedPrompts& prompts, const std::function<void()>& print)
{
    for (const PrintRefusal& r : refusals) {
        SCOPED_TRACE(r.name);
        PdfPrintDialog dialog;
        dialog.file = file;
        r.setUp(dialog);
        platform::setPrintDialog(&dialog);
        prompts.shown.clear();
        AppSettings::SaveText(section, QStringLiteral("Printer"), QStringLiteral("before"));
        const QFileInfo chosen(dialog.file);
        const bool existed = chosen.exists();
        {
            TimeBound bound(std::chrono::seconds(60), std::string("Printing: ") + r.name);
            print();
        }
        platform::setPrintDialog(nullptr);
        EXPECT_EQ(prompts.texts(), r.messages);
        EXPECT_FALSE(QFileInfo(dialog.file).isFile());
        EXPECT_EQ(QFileInfo::exists(dialog.file), existed);
        if (!dialog.accept) {
            EXPECT_EQ(AppSettings::GetText(section, QStringLiteral("Printer")), QStringLiteral("before"));
        }
    }
}

}  // namespace testsupport
