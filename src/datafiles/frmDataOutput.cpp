// The File Display window's output: the export for a spreadsheet and the printout.

#include "datafiles/frmData.h"

#include "datafiles/ExportTable.h"
#include "datafiles/WorkbookExport.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/Utils.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/PrintDialog.h"
#include "sensor/CSensor.h"
#include "shell/ShellGlobals.h"
#include "shell/ui/Look.h"

#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString kExportTitle = QStringLiteral("Quorvex - File Export");
const QString kPrintTitle = QStringLiteral("Quorvex - Print Session Data");

}  // namespace

// ---- Export ------------------------------------------------------------------------------------------------

bool frmData::mnuFileExport()
{
    if (!mSensor)
        return true;
    const auto choice = platform::prompts().getSaveFileNameIndexed(
        QStringLiteral("Export Session Data"), gsDefaultPath, datafiles::ProposedExportName(mSensor->Filename()),
        QStringLiteral("Text (*.csv);;Excel (*.xlsx)"), 1);
    if (choice.files.isEmpty() || choice.files.constFirst().isEmpty())
        return true;
    Export(choice.files.constFirst(), choice.filterIndex);
    return true;
}

void frmData::Export(const QString& fileName, int filterIndex)
{
    if (fileName.isEmpty() || !mSensor)
        return;
    const bool workbook = filterIndex == 2;
    const QString target = workbook ? datafiles::WorkbookPath(fileName) : datafiles::CsvPath(fileName, filterIndex);
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    platform::clock().processEvents();
    if (!mSensor) {  // the window closed while events ran
        platform::desktop().setPointer(platform::Pointer::Default);
        return;
    }

    datafiles::ExportSource source;
    source.sensor = mSensor.get();
    source.baro = mIsCompensated ? mSensorBaro.get() : nullptr;
    source.grid = &grid_;
    source.recordCount = static_cast<qint32>(mRecordCount);
    source.compensated = mIsCompensated;
    source.showRaw = mShowRaw;
    datafiles::ExportTable table;
    QString error;
    bool ok = table.Build(source, error);
    if (ok && workbook && !datafiles::FitsSheet(table)) {
        platform::desktop().setPointer(platform::Pointer::Default);
        platform::prompts().message(
            QStringLiteral("The file holds %L1 records, more than a worksheet's %L2 rows. Export it as a CSV "
                           "file instead.")
                .arg(mRecordCount)
                .arg(datafiles::kSheetRows - (table.firstRecordRow() - 1)),
            platform::Icon::Warning, platform::Buttons::OK, kExportTitle, platform::Answer::OK);
        return;
    }
    if (ok) {
        const auto progress = [](qint32) { platform::clock().processEvents(); };
        ok = workbook ? datafiles::WriteWorkbook(table, target, error, progress)
                      : datafiles::WriteCsv(table, target, error, progress);
    }
    platform::desktop().setPointer(platform::Pointer::Default);
    if (!ok) {
        platform::prompts().message(QStringLiteral("Error writing the export file ") + Utils::FileNameOf(target) +
                                        QStringLiteral(" - nothing was exported.\r\n") + error,
                                    platform::Icon::Warning, platform::Buttons::OK, kExportTitle, platform::Answer::OK);
        return;
    }
    const platform::Answer open = platform::prompts().message(QStringLiteral("Export Complete.\r\nOpen in Excel?"),
                                                              platform::Icon::Question, platform::Buttons::YesNo,
                                                              QStringLiteral("Export File"), platform::Answer::No);
    if (open == platform::Answer::Yes)
        platform::desktop().openDocument(target);
}

// ---- Printing -------------------------------------------------------------------------------------------------

qint64 frmData::PrintLinesPerPage(double paperHeightTwips, int rowHeightTwips, int fixedRows)
{
    if (rowHeightTwips <= 0)
        return 0;
    return static_cast<qint64>(std::floor((paperHeightTwips - 2440) / rowHeightTwips)) - fixedRows;
}

bool frmData::mnuFilePrint()
{
    PrintSessionData();
    return true;
}

void frmData::PrintSessionData()
{
    if (!mSensor || mRecordCount == 0) {
        platform::prompts().message(QStringLiteral("** No Data to Print **"), platform::Icon::Warning,
                                    platform::Buttons::OK, kPrintTitle, platform::Answer::OK);
        return;
    }
    const QString stored =
        AppSettings::GetText(QStringLiteral("Data"), QStringLiteral("Printer"), Utils::CurrentPrinterName());
    Utils::SelectPrinter(stored);
    QPrinter printer;
    const QString current = Utils::CurrentPrinterName();
    if (!current.isEmpty())
        printer.setPrinterName(current);
    printer.setPageOrientation(QPageLayout::Portrait);
    if (!platform::printDialog().choose(printer, QStringLiteral("Print Session Data")))
        return;
    if (!printer.printerName().isEmpty()) {
        AppSettings::SaveText(QStringLiteral("Data"), QStringLiteral("Printer"), printer.printerName());
        Utils::SelectPrinter(printer.printerName());
    }

    const double paperHeight = printer.pageLayout().fullRectPoints().height() * 20.0;
    const qint64 perPage = PrintLinesPerPage(paperHeight, mRowHeight, mFixedRows);
    if (perPage < 1) {
        platform::prompts().message(QStringLiteral("The page is too short to hold the grid's fixed rows and one "
                                                   "record row. Choose a larger paper size or a smaller font."),
                                    platform::Icon::Warning, platform::Buttons::OK, kPrintTitle,
                                    platform::Answer::OK);
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::prompts().message(QStringLiteral("The printer could not be started: nothing was printed."),
                                    platform::Icon::Warning, platform::Buttons::OK, kPrintTitle,
                                    platform::Answer::OK);
        return;
    }
    // Twips as the unit of the page.
    const double scale = printer.resolution() / 1440.0;
    painter.scale(scale, scale);
    const double printableWidth = printer.pageLayout().paintRectPoints().width() * 20.0;
    const double right = std::nearbyint(printableWidth - 750);

    hooks::mainWindow().StatusBar(QStringLiteral("Printing Session Data"), QString());
    QPointer<frmData> guard(this);
    int page = 1;
    qint64 next = 1;
    qint64 remaining = mRecordCount;
    bool failed = false;
    while (remaining > 0) {
        const qint64 lines = std::min(remaining, perPage);
        hooks::mainWindow().StatusBar(QStringLiteral("-"), QStringLiteral("Page %1").arg(page));
        paintPage(painter, page, next, lines, right);
        remaining -= perPage;
        next += perPage;
        ++page;
        if (remaining > 0 && !printer.newPage()) {
            failed = true;
            break;
        }
        platform::clock().processEvents();
        if (!guard || !mSensor) {
            failed = true;
            break;
        }
    }
    if (!painter.end())
        failed = true;
    if (guard)
        DisplayScreen(mTopRecord, mPageLines);
    hooks::mainWindow().StatusBar(QString(), QString());
    if (failed)
        platform::prompts().message(QStringLiteral("Printing stopped: the printer reported a failure or the window "
                                                   "was closed."),
                                    platform::Icon::Warning, platform::Buttons::OK, kPrintTitle,
                                    platform::Answer::OK);
}

void frmData::paintPage(QPainter& painter, int page, qint64 firstRecord, qint64 lines, double right) const
{
    constexpr double left = 750;
    const double fifth = std::nearbyint((right - 750) / 5);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(160);  // 8 points in twips
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height();

    painter.drawRect(QRectF(730, 740, right + 10 - 730, 1430 - 740));
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    const QFontMetricsF boldMetrics(bold);
    double y = 750;
    const QString pageText = QStringLiteral("Page %1").arg(page);
    painter.drawText(QPointF(left + 100, y + boldMetrics.ascent()), gsCompanyName);
    painter.drawText(QPointF(right - (boldMetrics.horizontalAdvance(pageText) + 100), y + boldMetrics.ascent()),
                     pageText);
    y += lineHeight;
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    y += 100;
    for (int i = 0; i < 5; ++i) {
        const QString text = lblInfo[std::size_t(i)]->text();
        painter.drawText(QPointF((fifth - boldMetrics.horizontalAdvance(text)) / 2 + fifth * i + left,
                                 y + boldMetrics.ascent()),
                         text);
    }
    y += lineHeight;
    painter.setFont(font);
    for (int i = 0; i < 5; ++i) {
        const QString text = lblData[std::size_t(i)]->text();
        painter.drawText(QPointF((fifth - metrics.horizontalAdvance(text)) / 2 + fifth * i + left,
                                 y + metrics.ascent()),
                         text);
    }

    // The grid: the fixed block, then the page's records, rows of the grid's height.
    const double rowHeight = mRowHeight;
    std::vector<double> widths;
    for (int c = 0; c < grid_.columnCount(); ++c)
        widths.push_back(look::Tw(gridData->columnWidth(c)));
    const auto drawRow = [&](double top, const datafiles::CellRow& cells, bool fixedLook, const QColor& ink) {
        double x = left;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const QRectF cell(x, top, widths[c], rowHeight);
            if (fixedLook || c == 0)
                painter.fillRect(cell, QColor(224, 224, 224));
            painter.drawRect(cell);
            if (c < cells.size()) {
                painter.setPen(cells[c].warning ? ink : QColor(Qt::black));
                const bool centred = grid_.columns()[c].centred;
                painter.drawText(cell.adjusted(40, 0, -40, 0),
                                 int(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft)), cells[c].text);
                painter.setPen(Qt::black);
            }
            x += widths[c];
        }
    };
    double top = 1440;
    for (int r = 0; r < mFixedRows; ++r) {
        drawRow(top, grid_.fixedRows()[std::size_t(r)], r == 0 || r == datafiles::RecordGrid::TitleRow, Qt::black);
        top += rowHeight;
    }
    for (qint64 k = 0; k < lines; ++k) {
        const datafiles::RecordGrid::Row row = grid_.RecordRow(static_cast<qint32>(firstRecord + k));
        drawRow(top, row.cells, false, QColor(196, 0, 0));
        top += rowHeight;
    }
}
