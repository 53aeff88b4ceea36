// The File Display window's output: the export for a spreadsheet and the printout.

#include "datafiles/frmData.h"

#include "datafiles/ExportPaths.h"
#include "datafiles/ExportTable.h"
#include "datafiles/WorkbookExport.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/UtilsHelpers.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/FileWrite.h"
#include "platform/Platform.h"
#include "platform/widgets/FrozenColumnsTable.h"
#include "platform/widgets/PrintDialog.h"
#include "platform/widgets/PrintOutput.h"
#include "sensor/CSensor.h"
#include "shell/ui/Look.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace {

const QString kExportTitle = QStringLiteral("Quorvex - File Export");
const QString kPrintTitle = QStringLiteral("Quorvex - Print Session Data");
const QString kExportFilter = QStringLiteral("Text (*.csv);;Excel (*.xlsx)");

}  // namespace

// ---- Export ------------------------------------------------------------------------------------------------

bool frmData::mnuFileExport()
{
    if (!mSensor)
        return true;
    QString proposed = datafiles::ProposedExportName(mSensor->Filename());
    int filterIndex = 1;
    // The dialog refuses a folder without room for the export of the file's records, measured on
    // them once for each type: the CSV's lines counted, the workbook written (in part, beyond a
    // few thousand records) into the temporary folder.
    const qint64 records = mRecordCount;
    const int columns = mSensor->ChannelsUsedCount() * (mShowRaw && !mIsCompensated ? 2 : 1);
    std::optional<qint64> measured[2];
    const auto measure = [this, records, columns](bool workbook) -> qint64 {
        datafiles::ExportSource source;
        source.sensor = mSensor.get();
        source.baro = mIsCompensated ? mSensorBaro.get() : nullptr;
        source.grid = &grid_;
        source.recordCount = static_cast<qint32>(records);
        source.compensated = mIsCompensated;
        source.showRaw = mShowRaw;
        datafiles::ExportTable table;
        QString error;
        qint64 bytes = -1;
        if (table.Build(source, error))
            bytes = workbook ? datafiles::MeasuredWorkbookBytes(table) : datafiles::MeasuredCsvBytes(table);
        if (bytes >= 0)
            return bytes;
        return workbook ? datafiles::EstimatedWorkbookBytes(records, columns) : datafiles::EstimatedCsvBytes(records, columns);
    };
    const platform::RoomNeeded room([&measured, &measure](const QString&, int filter) {
        std::optional<qint64>& known = measured[filter == 2 ? 1 : 0];
        if (!known) {
            platform::desktop().setPointer(platform::Pointer::Hourglass);
            known = measure(filter == 2);
            platform::desktop().setPointer(platform::Pointer::Default);
        }
        return *known;
    });
    for (;;) {
        const auto choice = platform::prompts().getSaveFileNameIndexed(QStringLiteral("Export Session Data"),
                                                                       gPrefs.gsDefaultPath, proposed, kExportFilter, filterIndex,
                                                                       platform::ExistingFile::DialogAsks);
        if (choice.files.isEmpty() || choice.files.constFirst().isEmpty())
            return true;
        const QString chosen = choice.files.constFirst();
        filterIndex = choice.filterIndex;
        // The dialog asked about the name it returned; a name that gets its extension here is asked
        // about now. No shows the dialog again.
        const QString target = ExportTarget(chosen, filterIndex);
        if (target != chosen && QFileInfo::exists(target) &&
            !platform::prompts().askYesNo(QStringLiteral("%1 already exists.\r\nDo you want to replace it?")
                                              .arg(Utils::FileNameOf(target)),
                                          QStringLiteral("File Export"), platform::Icon::Warning,
                                          platform::Answer::No)) {
            proposed = Utils::FileNameOf(chosen);
            continue;
        }
        Export(chosen, filterIndex);
        return true;
    }
}

QString frmData::ExportTarget(const QString& fileName, int filterIndex)
{
    return filterIndex == 2 ? datafiles::WorkbookPath(fileName) : datafiles::CsvPath(fileName, filterIndex);
}

void frmData::Export(const QString& fileName, int filterIndex)
{
    if (fileName.isEmpty() || !mSensor)
        return;
    const bool workbook = filterIndex == 2;
    const QString target = ExportTarget(fileName, filterIndex);
    platform::desktop().setPointer(platform::Pointer::Hourglass);

    // What the export reads is its own: events run while it writes, and the window may close or
    // show another file meanwhile. Then the export stops, leaving nothing behind.
    const std::shared_ptr<const SensorData> sensor = mSensor;
    const std::shared_ptr<const SensorData> baro = mIsCompensated ? mSensorBaro : nullptr;
    const datafiles::RecordGrid grid = grid_;
    const qint64 records = mRecordCount;
    const bool compensated = mIsCompensated;
    const bool showRaw = mShowRaw;
    const QPointer<frmData> guard(this);
    const auto stillShown = [guard, sensor] { return guard && guard->loaded_ && guard->mSensor == sensor; };
    const auto stopped = [] {
        platform::desktop().setPointer(platform::Pointer::Default);
        platform::prompts().message(QStringLiteral("The export was stopped: the File Display window was closed or "
                                                   "shows another file. Nothing was exported."),
                                    platform::Icon::Warning, platform::Buttons::OK, kExportTitle, platform::Answer::OK);
    };
    // From here on the window is reached only through the guard.
    platform::clock().processEvents();
    if (!stillShown()) {
        stopped();
        return;
    }

    datafiles::ExportSource source;
    source.sensor = sensor.get();
    source.baro = baro.get();
    source.grid = &grid;
    source.recordCount = static_cast<qint32>(records);
    source.compensated = compensated;
    source.showRaw = showRaw;
    datafiles::ExportTable table;
    QString error;
    bool ok = table.Build(source, error);
    if (ok && workbook && !datafiles::FitsSheet(table)) {
        platform::desktop().setPointer(platform::Pointer::Default);
        platform::prompts().message(
            QStringLiteral("The file holds %L1 records, more than a worksheet's %L2 rows. Export it as a CSV "
                           "file instead.")
                .arg(records)
                .arg(datafiles::kSheetRows - (table.firstRecordRow() - 1)),
            platform::Icon::Warning, platform::Buttons::OK, kExportTitle, platform::Answer::OK);
        return;
    }
    if (ok) {
        const datafiles::ExportProgress progress = [&stillShown](qint32) {
            platform::clock().processEvents();
            return stillShown();
        };
        ok = workbook ? datafiles::WriteWorkbook(table, target, error, progress)
                      : datafiles::WriteCsv(table, target, error, progress);
        if (!ok && error.isEmpty()) {
            stopped();
            return;
        }
    }
    platform::desktop().setPointer(platform::Pointer::Default);
    if (!ok) {
        // The whole path, as the program's other writers name their files: the folder is as
        // likely the cause (full, locked, gone) as the file.
        platform::prompts().message(QStringLiteral("Error writing the export file \"%1\" - nothing was exported.\r\n%2")
                                        .arg(QDir::toNativeSeparators(target), error),
                                    platform::Icon::Warning, platform::Buttons::OK, kExportTitle, platform::Answer::OK);
        return;
    }
    const platform::Answer open = platform::prompts().message(QStringLiteral("Export Complete.\r\nOpen in Excel?"),
                                                              platform::Icon::Question, platform::Buttons::YesNo,
                                                              QStringLiteral("Export File"), platform::Answer::No);
    // A system without a program for the file says so rather than doing nothing.
    if (open == platform::Answer::Yes && !platform::desktop().openDocument(target))
        platform::prompts().message(
            (workbook ? QStringLiteral("The workbook could not be opened: no program for opening workbooks is set up "
                                       "on this computer.")
                      : QStringLiteral("The export could not be opened: no program for opening CSV files is set up on "
                                       "this computer.")) +
                QStringLiteral("\r\n\r\nThe file is %1.").arg(QDir::toNativeSeparators(target)),
            platform::Icon::Warning, platform::Buttons::OK, kExportTitle, platform::Answer::OK);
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

namespace {

// What a printout takes from the window when it starts: it prints that, whatever the window does
// while events run between the pages.
struct PrintSnapshot {
    std::shared_ptr<const SensorData> sensor;  // keeps the grid's file alive
    datafiles::RecordGrid grid;
    std::array<QString, 5> captions;
    std::array<QString, 5> values;
    std::vector<double> widths;  // twips, per grid column
    double rowHeight = 240;
    int fixedRows = datafiles::RecordGrid::FixedRows;
};

// The grid's columns as the pages hold them. A grid wider than the page is drawn smaller, down to
// seven tenths of its size (its 8 points to 5.6), to stand within the page's width; one still
// wider is printed in bands of columns, each band on a page of its own that repeats the record
// number and time columns at its left. No column is cut at the page's edge or left out.
struct GridBands {
    double scale = 1;
    std::vector<std::vector<std::size_t>> bands;
};

constexpr double kSmallestGridScale = 0.7;

GridBands gridBands(const std::vector<double>& widths, double room)
{
    GridBands out;
    double total = 0;
    for (const double w : widths)
        total += w;
    if (total > room && room > 0)
        out.scale = std::max(room / total, kSmallestGridScale);
    const double fits = room / out.scale;
    if (total <= fits || widths.size() <= 1) {
        std::vector<std::size_t> all(widths.size());
        for (std::size_t c = 0; c < all.size(); ++c)
            all[c] = c;
        out.bands.push_back(all);
        return out;
    }
    const std::size_t kept = std::min<std::size_t>(2, widths.size());
    double keptWidth = 0;
    for (std::size_t c = 0; c < kept; ++c)
        keptWidth += widths[c];
    std::size_t next = 0;
    while (next < widths.size()) {
        std::vector<std::size_t> band;
        double used = 0;
        if (next >= kept && keptWidth < fits) {
            for (std::size_t c = 0; c < kept; ++c)
                band.push_back(c);
            used = keptWidth;
        }
        // At least one column of its own on every band, even one wider than the page.
        bool added = false;
        while (next < widths.size() && (!added || used + widths[next] <= fits)) {
            band.push_back(next);
            used += widths[next];
            ++next;
            added = true;
        }
        out.bands.push_back(band);
    }
    return out;
}

// One page in twips: the framed head with the company name, the page number and the five header
// captions and values, then the fixed block and the page's records of the grid's columns Band,
// drawn at Scale from (left, 1440).
void paintPage(QPainter& painter, const PrintSnapshot& job, int page, qint64 firstRecord, qint64 lines, double right,
               const std::vector<std::size_t>& band, double scale)
{
    constexpr double left = 750;
    const double fifth = std::nearbyint((right - 750) / 5);
    // 8 points in twips; smaller when the face the system gives for it is so tall that the title,
    // caption and value lines would not stand inside the frame (they would run under the grid).
    QFont font(QStringLiteral("Arial"));
    for (int size = 160; size >= 80; size -= 10) {
        font.setPixelSize(size);
        QFont boldFont = font;
        boldFont.setBold(true);
        if (2 * QFontMetricsF(boldFont).height() + QFontMetricsF(font).height() + 100 <= 1430 - 750 - 10)
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    const QFontMetricsF metrics(font);

    painter.drawRect(QRectF(730, 740, right + 10 - 730, 1430 - 740));
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    const QFontMetricsF boldMetrics(bold);
    double y = 750;
    const QString pageText = QStringLiteral("Page %1").arg(page);
    painter.drawText(QPointF(left + 100, y + boldMetrics.ascent()), gPrefs.gsCompanyName);
    painter.drawText(QPointF(right - (boldMetrics.horizontalAdvance(pageText) + 100), y + boldMetrics.ascent()),
                     pageText);
    y += boldMetrics.height();
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    y += 100;
    // A caption or value wider than its fifth is shortened with an ellipsis, so that it never runs
    // into its neighbours.
    const auto centred = [&](const QString& text, const QFontMetricsF& m, int i, double top) {
        const QString shown = m.elidedText(text, Qt::ElideRight, fifth - 40);
        painter.drawText(QPointF((fifth - m.horizontalAdvance(shown)) / 2 + fifth * i + left, top + m.ascent()), shown);
    };
    for (int i = 0; i < 5; ++i)
        centred(job.captions[std::size_t(i)], boldMetrics, i, y);
    y += boldMetrics.height();
    painter.setFont(font);
    for (int i = 0; i < 5; ++i)
        centred(job.values[std::size_t(i)], metrics, i, y);

    // The grid: the fixed block, then the page's records, rows of the grid's height.
    painter.save();
    painter.translate(left, 1440);
    painter.scale(scale, scale);
    const double rowHeight = job.rowHeight;
    const auto drawRow = [&](double top, const datafiles::CellRow& cells, bool fixedLook, const QColor& ink) {
        double x = 0;
        for (const std::size_t c : band) {
            const QRectF cell(x, top, job.widths[c], rowHeight);
            if (fixedLook || c == 0)
                painter.fillRect(cell, QColor(224, 224, 224));
            painter.drawRect(cell);
            if (c < cells.size()) {
                painter.setPen(cells[c].warning ? ink : QColor(Qt::black));
                const bool centredCell = job.grid.columns()[c].centred;
                painter.drawText(cell.adjusted(40, 0, -40, 0),
                                 int(Qt::AlignVCenter | (centredCell ? Qt::AlignHCenter : Qt::AlignLeft)),
                                 datafiles::ShownText(cells[c]));
                painter.setPen(Qt::black);
            }
            x += job.widths[c];
        }
    };
    double top = 0;
    for (int r = 0; r < job.fixedRows; ++r) {
        drawRow(top, job.grid.fixedRows()[std::size_t(r)], r == 0 || r == datafiles::RecordGrid::TitleRow, Qt::black);
        top += rowHeight;
    }
    for (qint64 k = 0; k < lines; ++k) {
        const datafiles::RecordGrid::Row row = job.grid.RecordRow(static_cast<qint32>(firstRecord + k));
        drawRow(top, row.cells, false, QColor(196, 0, 0));
        top += rowHeight;
    }
    painter.restore();
}

// A warning box of the printout.
void printWarning(const QString& text)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, kPrintTitle, platform::Answer::OK);
}


// How the pages of a printout ended: all printed, a page the printer refused, or the window that
// closed or took another file between two pages.
enum class PrintStop { None, Printer, Window };

// The Records records of the snapshot, PerPage to a page, each page once for every band of the
// grid's columns. Events run after every page; StillShown is asked after them, and a false stops
// the pages at once (the window may be gone).
PrintStop printPages(QPrinter& printer, QPainter& painter, const PrintSnapshot& job, qint64 records, qint64 perPage,
                     const std::function<bool()>& stillShown)
{
    // Twips as the unit of the page.
    const double scale = printer.resolution() / 1440.0;
    painter.scale(scale, scale);
    const double printableWidth = printer.pageLayout().paintRectPoints().width() * 20.0;
    const double right = std::nearbyint(printableWidth - 750);

    const GridBands grid = gridBands(job.widths, right - 750);

    hooks::mainWindow().StatusBar(QStringLiteral("Printing Session Data"), QString());
    int page = 1;
    platform::ProgressPace pace;
    for (qint64 next = 1, remaining = records; remaining > 0; remaining -= perPage, next += perPage) {
        const qint64 lines = std::min(remaining, perPage);
        // A page of records for each band of the grid's columns.
        for (const std::vector<std::size_t>& band : grid.bands) {
            if (page > 1 && !printer.newPage())
                return PrintStop::Printer;
            if (pace.due())
                hooks::mainWindow().StatusBar(QStringLiteral("-"), QStringLiteral("Page %1").arg(page));
            paintPage(painter, job, page, next, lines, right, band, grid.scale);
            ++page;
            platform::clock().processEvents();
            if (!stillShown())
                return PrintStop::Window;
        }
    }
    return PrintStop::None;
}

// Ends the printout. Nothing of a printout stopped part-way is kept: its working file goes with the
// output, and a file of the chosen name keeps what it held. A printer that refused a page (into a
// file: the engine found its file could not be written) is told once, naming the file and the
// reason: the text to show is returned, and Stop becomes Printer when the output could not be put
// in place.
QString endPrintout(QPrinter& printer, QPainter& painter, platform::PrintOutput& output, PrintStop& stop)
{
    if (stop == PrintStop::Window) {
        printer.abort();
        painter.end();
        return {};
    }
    const bool ended = painter.end();
    const QString failure =
        output.finish(stop == PrintStop::None && ended, QStringLiteral("Printing stopped: the printer reported a failure."));
    if (!failure.isEmpty())
        stop = PrintStop::Printer;
    return failure;
}

}  // namespace

void frmData::PrintSessionData()
{
    if (!mSensor || mRecordCount == 0) {
        printWarning(QStringLiteral("** No Data to Print **"));
        return;
    }
    QPrinter printer;
    if (!Utils::ChoosePrinter(printer, QStringLiteral("Data"), QPageLayout::Portrait, QStringLiteral("Print Session Data")))
        return;
    const double paperHeight = printer.pageLayout().fullRectPoints().height() * 20.0;
    const qint64 perPage = PrintLinesPerPage(paperHeight, mRowHeight, mFixedRows);
    if (perPage < 1) {
        printWarning(QStringLiteral("The page is too short to hold the grid's fixed rows and one record row. Choose a "
                                    "larger paper size or a smaller font."));
        return;
    }
    // Events run between the pages: the printout keeps its own copy of what it prints.
    PrintSnapshot job;
    job.sensor = mSensor;
    job.grid = grid_;
    for (int i = 0; i < 5; ++i) {
        job.captions[std::size_t(i)] = lblInfo[std::size_t(i)]->text();
        job.values[std::size_t(i)] = lblData[std::size_t(i)]->text();
    }
    for (int c = 0; c < grid_.columnCount(); ++c)
        job.widths.push_back(look::Tw(gridData->columnWidth(c)));
    job.rowHeight = mRowHeight;
    job.fixedRows = mFixedRows;
    const qint64 records = mRecordCount;

    // A printout into a file goes through a working file that replaces the chosen one only when
    // the printout is complete.
    platform::PrintOutput output(printer);
    if (QString refusal; !output.open(refusal)) {
        printWarning(refusal);
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        printWarning(output.failure(QStringLiteral("The printer could not be started: nothing was printed.")));
        return;
    }
    // Between the pages the window is reached only through the guard.
    const QPointer<frmData> guard(this);
    PrintStop stop = printPages(printer, painter, job, records, perPage,
                                [guard, &job] { return guard && guard->loaded_ && guard->mSensor == job.sensor; });
    const QString failure = endPrintout(printer, painter, output, stop);
    if (stop != PrintStop::Window)
        DisplayScreen(mTopRecord, mPageLines);
    hooks::mainWindow().StatusBar(QString(), QString());
    if (stop == PrintStop::Printer)
        printWarning(failure);
    else if (stop == PrintStop::Window)
        printWarning(QStringLiteral("Printing stopped: the File Display window was closed or shows another file. "
                                    "Nothing was printed."));
}
