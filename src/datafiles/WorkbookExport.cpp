#include "datafiles/WorkbookExport.h"

#include "datafiles/ExportTable.h"
#include "datafiles/WorkbookCheck.h"
#include "platform/CNumbers.h"
#include "platform/FileWrite.h"
#include "sensor/SensorData.h"
#include "sensor/DomainCodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace datafiles {

namespace {

constexpr int kRightAlignedColumns = 34;  // A to AH
constexpr double kFirstDate = 36526;      // 1 January 2000: earlier dates are shown as text
constexpr double kPastLastDate = 2958466; // 1 January 10000: a spreadsheet's calendar ends before

enum class Border { None, Hair, Thin, Medium };

struct Style {
    bool bold = false;
    bool left = false;
    bool right = false;
    Border top = Border::None;
    Border bottom = Border::None;
    QString numberFormat;

    QString key() const
    {
        return QStringLiteral("%1%2%3%4%5|%6")
            .arg(int(bold))
            .arg(int(left))
            .arg(int(right))
            .arg(int(top))
            .arg(int(bottom))
            .arg(numberFormat);
    }
};

uint8_t borderStyle(Border b)
{
    switch (b) {
    case Border::Hair:
        return LXW_BORDER_HAIR;
    case Border::Thin:
        return LXW_BORDER_THIN;
    case Border::Medium:
        return LXW_BORDER_MEDIUM;
    default:
        return LXW_BORDER_NONE;
    }
}

QString decimalsFormat(int decimals)
{
    if (decimals < 0)
        return {};
    return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The formatting the sheet gets beyond the cells' own kinds, cell by cell (rows and columns from
// 1, as a spreadsheet counts them).
class SheetLook {
public:
    SheetLook(const ExportTable& t)
    {
        const SensorData& s = t.sensor();
        const int n = s.ChannelsUsedCount();
        h_ = t.firstRecordRow();
        e_ = h_ + t.recordCount();
        dateFormat_ = DateNumberFormat(t.secondsFormat());
        widths_[1] = 15;
        widths_[2] = 20;
        const int code = s.SensorCode();
        int band = 0;
        if (s.NewInterface()) {
            for (int c = 3; c <= n + 3; ++c)
                widths_[c] = 19;
            const QString hashes = QStringLiteral("#.############");
            auto numberRows = [&](int first, int last) {
                for (int r = first; r <= last; ++r)
                    for (const int c : {8, 9, 10})
                        cellFormats_[{r, c}] = hashes;
            };
            const int info = t.sensorInfoRow();
            switch (Models::Of(code).value_or(Model::None)) {
            case Model::Pelagix:
                widths_[3] = 18;
                widths_[11] = widths_[12] = 17;
                numberRows(5, n + 4);
                band = info;
                break;
            case Model::MVQ:
                for (int c = 3; c <= n + 3; ++c)
                    widths_[c] = 15;
                numberRows(4, n + 3);
                leftCells_ = {{2, 1}, {n + 4, 1}, {h_ - 8, 1}};
                band = info + 1;
                break;
            case Model::KXR:
            case Model::ZKXR:
                widths_[3] = 20;
                for (int c = 4; c <= 12; ++c)
                    widths_[c] = 25;
                for (int i = 0; i < 2 && i < n; ++i) {
                    if (ChannelTypes::IsThermistor(s.ChannelCode(s.ChannelMap(i))))
                        numberRows(4 + i, 4 + i);
                }
                band = info - 1;
                break;
            case Model::KC40:
            case Model::KC44:
                widths_[6] = 17;
                for (int c = 7; c <= 12; ++c)
                    widths_[c] = 13;
                numberRows(5, 5);
                leftCells_ = {{12, 10}, {10, 10}};
                // The "SensorSN," line of a KC40; the line before the sensor block's title of a
                // KC44, whose field calibration has one heading line more.
                band = Models::Is(code, Model::KC40) ? info + 1 : info - 1;
                break;
            case Model::MVQE:
                for (int c = 3; c <= n + 3; ++c)
                    widths_[c] = 20;
                leftCells_ = {{2, 1}, {n + 5, 1}, {h_ - 10, 1}};
                band = info - 1;
                break;
            case Model::KP44:
                band = info + 1;
                break;
            case Model::None:
            case Model::KP40:
            case Model::KORO:
            case Model::Halcyne:
            case Model::Orvalle:
                break;
            }
        } else {
            widths_[3] = 18;
            widths_[4] = 20;
            widths_[5] = 15;
            band = t.sensorSnRow();
            for (int c = 1; c <= 10; ++c)
                rowStyles_[band][c].top = Border::Medium;
            if (t.compensated()) {
                widths_[5] = 24;
                widths_[6] = 20;
                baroDateColumn_ = t.valueColumns() + 4;
                if (const int b = t.baroSnRow(); b > 0) {
                    for (int r = b; r <= b + 4; ++r)
                        for (int c = 1; c <= 5; ++c)
                            rowStyles_[r][c].bold = true;
                    for (int c = 1; c <= 10; ++c)
                        rowStyles_[b][c].top = Border::Medium;
                }
            }
        }
        // Cells aligned left by the model stand in the sheet even when the line leaves them empty.
        for (const auto& [r, c] : leftCells_)
            rowStyles_[r][c].left = true;
        if (band > 0) {
            for (int r = band; r <= band + 5; ++r)
                for (int c = 1; c <= 5; ++c)
                    rowStyles_[r][c].bold = true;
        }
        int previous = 0;
        for (const auto& [row, count] : t.headings()) {
            for (int c = 1; c <= count; ++c) {
                Style& st = rowStyles_[row][c];
                st.bold = true;
                st.bottom = Border::Thin;
                st.top = row == previous + 1 ? Border::Hair : Border::Medium;
            }
            if (row != previous + 1)
                rowStyles_[row][1].left = true;
            previous = row;
        }
    }

    const std::map<int, double>& widths() const { return widths_; }
    // The highest column that a head row styles (blank cells get the style too).
    int styledColumns(int row) const
    {
        const auto it = rowStyles_.find(row);
        return it == rowStyles_.end() || it->second.empty() ? 0 : it->second.rbegin()->first;
    }

    Style style(int row, int column, const Cell& cell) const
    {
        Style st;
        if (const auto it = rowStyles_.find(row); it != rowStyles_.end()) {
            if (const auto c = it->second.find(column); c != it->second.end())
                st = c->second;
        }
        if (row < h_ && column <= 2)
            st.bold = true;
        if (column <= kRightAlignedColumns && !st.left)
            st.right = true;
        for (const auto& [r, c] : leftCells_)
            if (r == row && c == column) {
                st.left = true;
                st.right = false;
            }
        if (const auto f = cellFormats_.find({row, column}); f != cellFormats_.end() && cell.kind == Cell::Kind::Number)
            st.numberFormat = f->second;
        else if (cell.kind == Cell::Kind::Date)
            st.numberFormat = row >= h_ && column == 2     ? dateFormat_
                              : row >= h_ && column == baroDateColumn_ ? QStringLiteral("m/d/yyyy h:mm:ss.00")
                                                                       : QStringLiteral("m/d/yyyy h:mm:ss");
        else if (cell.kind == Cell::Kind::Number)
            st.numberFormat = decimalsFormat(cell.decimals);
        return st;
    }

private:
    int h_ = 0;
    int e_ = 0;
    int baroDateColumn_ = 0;
    QString dateFormat_;
    std::map<int, double> widths_;
    std::map<std::pair<int, int>, QString> cellFormats_;
    std::vector<std::pair<int, int>> leftCells_;
    std::map<int, std::map<int, Style>> rowStyles_;
};

class Writer {
public:
    Writer(lxw_workbook* book, lxw_worksheet* sheet) : book_(book), sheet_(sheet) {}

    lxw_format* format(const Style& st)
    {
        const QString key = st.key();
        if (const auto it = formats_.find(key); it != formats_.end())
            return it.value();
        lxw_format* f = workbook_add_format(book_);
        if (!f)
            return nullptr;
        if (st.bold)
            format_set_bold(f);
        if (st.left)
            format_set_align(f, LXW_ALIGN_LEFT);
        else if (st.right)
            format_set_align(f, LXW_ALIGN_RIGHT);
        if (st.top != Border::None)
            format_set_top(f, borderStyle(st.top));
        if (st.bottom != Border::None)
            format_set_bottom(f, borderStyle(st.bottom));
        if (!st.numberFormat.isEmpty())
            format_set_num_format(f, st.numberFormat.toUtf8().constData());
        formats_.insert(key, f);
        return f;
    }

    lxw_error cell(lxw_row_t row, lxw_col_t col, const Cell& c, const Style& st) { return cell(row, col, c, format(st)); }

    lxw_error cell(lxw_row_t row, lxw_col_t col, const Cell& c, lxw_format* f)
    {
        // A value that is not finite is never written as a number: a workbook holding one is
        // damaged for the spreadsheet; it is written as the text the grid shows.
        switch (c.kind) {
        case Cell::Kind::Number:
            if (std::isfinite(c.value))
                return worksheet_write_number(sheet_, row, col, c.value, f);
            return worksheet_write_string(sheet_, row, col, NotANumberCell(c.value).text.toUtf8().constData(), f);
        case Cell::Kind::Date:
            if (c.value >= kFirstDate && c.value < kPastLastDate)
                return worksheet_write_number(sheet_, row, col, c.value, f);
            [[fallthrough]];
        case Cell::Kind::Text:
            if (!c.text.isEmpty())
                return worksheet_write_string(sheet_, row, col, c.text.toUtf8().constData(), f);
            [[fallthrough]];
        case Cell::Kind::Empty:
            return worksheet_write_blank(sheet_, row, col, f);
        }
        return LXW_NO_ERROR;
    }

private:
    lxw_workbook* book_;
    lxw_worksheet* sheet_;
    QHash<QString, lxw_format*> formats_;
};

}  // namespace

QString DateNumberFormat(const QString& secondsFormat)
{
    if (secondsFormat == QLatin1String("00.#"))
        return QStringLiteral("m/d/yyyy h:mm:ss.0");
    if (secondsFormat == QLatin1String("00.##"))
        return QStringLiteral("m/d/yyyy h:mm:ss.00");
    if (secondsFormat == QLatin1String("00.###"))
        return QStringLiteral("m/d/yyyy h:mm:ss.000");
    return QStringLiteral("m/d/yyyy h:mm:ss");
}

bool FitsSheet(const ExportTable& table)
{
    return qint64(table.firstRecordRow()) - 1 + table.recordCount() <= kSheetRows;
}

namespace {

// The records a workbook is written with: all, or (for measuring) the blocks of records given, each
// row at its own place in the sheet.
using RecordBlocks = std::vector<std::pair<qint32, qint32>>;  // first record, count

struct BookWritten {
    lxw_error result = LXW_NO_ERROR;
    int closeCode = 0;
    bool stopped = false;
    int firstRecordRow = 0;
    int lastRow = 0;
};

// Writes the workbook of Table into the file named Name (the library's own name for it): the head
// and the records of Blocks (all records when empty).
BookWritten writeBook(const ExportTable& table, const QByteArray& name, const RecordBlocks& blocks,
                      const ExportProgress& progress)
{
    BookWritten out;
    // The library writes every number of the workbook (values, date serials, column widths, page
    // margins) with the C library's printf, which follows the numeric locale: a German or French
    // desktop would get "16,39" where a spreadsheet reads only "16.39" and calls the file
    // damaged. The thread writes with a point while the library works.
    const platform::CNumericScope pointNumbers;

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // The library's own temporary files (the rows, streamed) go to the system's temporary folder,
    // named here so that a failure there can be told.
    QByteArray tempFolderName = QFile::encodeName(QDir::tempPath());
    options.tmpdir = tempFolderName.data();
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    if (!book) {
        out.result = LXW_ERROR_MEMORY_MALLOC_FAILED;
        out.closeCode = errno;
        return out;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_error result = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    const SheetLook look(table);
    Writer writer(book, sheet);
    for (const auto& [column, width] : look.widths()) {
        if (result == LXW_NO_ERROR)
            result = worksheet_set_column(sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), width, nullptr);
    }
    int row = 1;
    for (const CellRow& cells : table.head()) {
        const int styled = std::max<int>(static_cast<int>(cells.size()), look.styledColumns(row));
        for (int c = 1; c <= styled && result == LXW_NO_ERROR; ++c) {
            static const Cell empty;
            const Cell& cell = c <= static_cast<int>(cells.size()) ? cells[std::size_t(c - 1)] : empty;
            if (cell.kind == Cell::Kind::Empty && c > look.styledColumns(row))
                continue;
            result = writer.cell(lxw_row_t(row - 1), lxw_col_t(c - 1), cell, look.style(row, c, cell));
        }
        ++row;
    }
    out.firstRecordRow = row;
    CellRow cells;
    // The record rows look alike: their formats depend only on the column and the cell's kind.
    QHash<qint64, lxw_format*> recordFormats;
    const RecordBlocks all{{1, table.recordCount()}};
    for (const auto& [first, count] : blocks.empty() ? all : blocks) {
        row = out.firstRecordRow + first - 1;
        for (qint32 rec = first; rec < first + count && rec <= table.recordCount() && result == LXW_NO_ERROR;
             ++rec, ++row) {
            table.RecordLine(rec, cells);
            for (std::size_t c = 0; c < cells.size() && result == LXW_NO_ERROR; ++c) {
                const Cell& cell = cells[c];
                if (cell.kind == Cell::Kind::Empty)
                    continue;
                const qint64 key = (qint64(c) << 16) | (qint64(cell.kind) << 8) | qint64(cell.decimals + 1);
                auto it = recordFormats.find(key);
                if (it == recordFormats.end())
                    it = recordFormats.insert(key, writer.format(look.style(row, int(c) + 1, cell)));
                result = writer.cell(lxw_row_t(row - 1), lxw_col_t(c), cell, it.value());
            }
            if (progress && rec % 10000 == 0 && !progress(rec)) {
                out.stopped = true;
                break;
            }
        }
        if (out.stopped)
            break;
    }
    out.lastRow = row - 1;
    const lxw_error closed = workbook_close(book);
    out.closeCode = errno;
    out.result = result == LXW_NO_ERROR ? closed : result;
    return out;
}

// The bytes of the workbook of Table with the records of Blocks, written into a file of the
// system's temporary folder that is removed at once; -1 when it cannot be written.
qint64 bookBytes(const ExportTable& table, const RecordBlocks& blocks)
{
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("quorvex-measure-XXXXXX.xlsx")));
    if (!file.open())
        return -1;
    file.close();
    const BookWritten written = writeBook(table, QFile::encodeName(file.fileName()), blocks, {});
    if (written.result != LXW_NO_ERROR)
        return -1;
    return QFileInfo(file.fileName()).size();
}

}  // namespace

qint64 MeasuredWorkbookBytes(const ExportTable& table)
{
    const qint32 records = table.recordCount();
    if (records <= kMeasuredRows) {
        // Every record: the workbook itself, give or take what its own name and times change.
        const qint64 whole = bookBytes(table, {});
        return whole < 0 ? -1 : whole + 1024;
    }
    // Blocks spread evenly over the records, each row at its own place in the sheet (a row of a
    // later place takes more digits); a block's first row has no row like it just before it, so
    // a sample costs a little more a row than the whole sheet does.
    constexpr qint32 kBlocks = 16;
    const qint32 rows = kMeasuredRows / kBlocks;
    RecordBlocks blocks;
    for (qint32 b = 0; b < kBlocks; ++b)
        blocks.emplace_back(1 + qint32(qint64(records - rows) * b / (kBlocks - 1)), rows);
    const qint64 head = bookBytes(table, {{1, 0}});
    const qint64 sample = bookBytes(table, blocks);
    if (head < 0 || sample < 0)
        return -1;
    const double perRow = double(std::max<qint64>(sample - head, 0)) / double(kBlocks * rows);
    return head + qint64(std::ceil(perRow * records * 1.04)) + 4096;
}

bool WriteWorkbook(const ExportTable& table, const QString& path, QString& error, const ExportProgress& progress)
{
    if (!FitsSheet(table)) {
        error = QStringLiteral("The file holds %L1 records; a worksheet holds at most %L2 rows.")
                    .arg(table.recordCount())
                    .arg(kSheetRows - (table.firstRecordRow() - 1));
        return false;
    }
    // The workbook library writes by file name: it gets the name of a working file that has none
    // in the folder until it takes the target's (see SaveFileByName), so an export stopped or
    // killed part-way leaves the old workbook as it was and nothing beside it. A new workbook
    // gets the mode any new file gets; one that is replaced keeps its own.
    platform::SaveFileByName target(path);
    if (!target.open(error))
        return false;
    const QString tempFolder = QDir::tempPath();
    const BookWritten written = writeBook(table, QFile::encodeName(target.writePath()), {}, progress);
    if (written.result == LXW_ERROR_MEMORY_MALLOC_FAILED && written.firstRecordRow == 0) {
        error = QStringLiteral("The workbook could not be created.");
        return false;
    }
    const lxw_error result = written.result;
    const int closeCode = written.closeCode;
    const bool stopped = written.stopped;
    const int firstRecordRow = written.firstRecordRow;
    const int lastRow = written.lastRow;
    if (stopped) {
        error.clear();
        return false;
    }
    if (result != LXW_NO_ERROR) {
        // The library names a refused write of its zip only as a zip error: the working file's own
        // refusal is heard again and told in the system's words, or the library's when the system
        // now refuses nothing.
        error = target.drop(result == LXW_ERROR_CREATING_XLSX_FILE || result == LXW_ERROR_CREATING_TMPFILE
                                ? QStringLiteral("%1 (%2)").arg(QString::fromUtf8(lxw_strerror(result)),
                                                                platform::SystemErrorText(closeCode))
                                : QString::fromUtf8(lxw_strerror(result)));
        return false;
    }
    // The library does not look at its writes into its temporary files: a sheet cut short there
    // still closes well. The workbook is read back: its sheet must hold every record row and its end.
    return target.commitIfWhole(
        [&] {
            QFile book(target.writePath());
            return book.open(QIODevice::ReadOnly) &&
                   SheetIsWhole(book, QByteArrayLiteral("xl/worksheets/sheet1.xml"), firstRecordRow, lastRow);
        },
        QStringLiteral("The worksheet came out cut short: the workbook's temporary files in \"%1\" could not be "
                       "written whole.")
            .arg(QDir::toNativeSeparators(tempFolder)),
        error);
}

}  // namespace datafiles
