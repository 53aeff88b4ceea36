#pragma once

// The printer dialog of the tests: it "chooses" a PDF file as the printer, so that a printout
// can be read back (pdftotext, pdfinfo), and records what it was offered.

#include "FileSizeLimit.h"
#include "TestEnv.h"
#include "TimeBound.h"

#include "platform/AppSettings.h"
#include "platform/widgets/PrintDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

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
    QString proposedFile;  // the PDF file proposed; empty when a printer was

    bool choose(QPrinter& printer, const QString&) override
    {
        ++shown;
        proposedPrinter = printer.printerName();
        proposedOrientation = printer.pageLayout().orientation();
        proposedFile = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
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

// Prints, through Dialog (which the caller has made the print dialog), into its file on a full
// disk: a file-size limit of Limit bytes that the printout outgrows. The file holds an older
// printout, which stays byte for byte, and no other file is left in its folder (the settings that
// keep the printer chosen may be made in a folder of their own there); one message names
// the file and the system's reason. Then the same print with room to spare replaces the old file
// with a whole PDF larger than the limit, which shows that the limit was outgrown.
inline void CheckPrintOntoAFullDisk(PdfPrintDialog& dialog, ScriptedPrompts& prompts, const std::function<void()>& print,
                                    std::int64_t limit = 4096)
{
    const QByteArray old = "%PDF-1.4\n% the printout of last week\n%%EOF\n";
    {
        QFile file(dialog.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old), old.size());
    }
    const QString folder = QFileInfo(dialog.file).absolutePath();
    const auto listing = [&folder] {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    const QStringList before = listing();
    const auto read = [&dialog] {
        QFile file(dialog.file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    prompts.shown.clear();
    {
        FileSizeLimit full(limit);
        ASSERT_TRUE(full.active());
        TimeBound bound(std::chrono::seconds(60), "Printing onto a full disk");
        print();
    }
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("The printout could not be written to \"%1\":\r\n%2")
                                               .arg(QDir::toNativeSeparators(dialog.file), FileSizeLimit::reason())});
    const QByteArray kept = read();
    EXPECT_TRUE(kept == old) << "the file now holds " << kept.size() << " bytes";
    EXPECT_EQ(listing(), before);

    prompts.shown.clear();
    {
        TimeBound bound(std::chrono::seconds(60), "Printing with room");
        print();
    }
    EXPECT_EQ(prompts.texts(), QStringList());
    const QByteArray printed = read();
    EXPECT_GT(printed.size(), limit);
    EXPECT_TRUE(printed.startsWith("%PDF-"));
    EXPECT_TRUE(printed.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(listing(), before);
}

}  // namespace testsupport
