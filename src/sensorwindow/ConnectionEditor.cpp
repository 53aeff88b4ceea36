/*
 * Turns the text of a connection table into editable rows and merges the edited rows back into
 * that text. SourceOf keeps every line of the file and gives each connection line a row tagged
 * with its line index; that index ties a row to its origin through all later edits. FileText and
 * WhatIsLeftOut look the original row up by it and compare cells, so an untouched line is copied
 * and only a changed one is rebuilt. The merge walks lines and rows side by side, which needs the
 * rows that came from the file to stay in file order, as Add and Delete leave them. The remaining
 * functions check single boxes and names.
 */
#include "sensorwindow/ConnectionEditor.h"

#include <QHash>

#include <algorithm>

namespace ConnectionEditor {

namespace {
// Upper bounds used by AcceptNumber. RefusalText spells out the same numbers, so the two must
// change together.
int limitOf(int column)
{
    switch (column) {
    case MaxSensor: return 255;
    case Timeout: return 15000;
    case Retries: return 16;
    default: return 0;
    }
}
}  // namespace

std::vector<Row> RowsOf(const ConnectionTable& table)
{
    std::vector<Row> rows;
    for (const ConnectionEntry& e : table.Entries()) {
        Row row;
        row.cells = {e.Name, e.Dial, QString::number(e.MaxAddress), QString::number(e.Timeout),
                     QString::number(e.Retries), e.ModemInit};
        row.toolTip = e.Name + QStringLiteral(" @ ") + e.Dial;
        rows.push_back(std::move(row));
    }
    return rows;
}

Row NewRow()
{
    Row row;
    row.cells = {QString(), QString(), QStringLiteral("8"), QStringLiteral("1200"), QStringLiteral("5"), QString()};
    return row;
}

namespace {
// Cells are joined without escaping, so a tab inside one would shift the fields after it; Accepted
// refuses such text. Empty cells still get their tab, giving five tabs in each line.
QString lineOf(const Row& row)
{
    QString text;
    for (int c = 0; c < ColumnCount; ++c) {
        if (c > 0)
            text += QLatin1Char('\t');
        text += row.cells[c];
    }
    return text;
}

const QString kCrLf = QStringLiteral("\r\n");

// The row a file line gave, or null.
const Row* sourceRow(const Source& source, int line)
{
    // The binary search relies on source.rows ascending by line, the order in which SourceOf
    // appends them. It may land on the row of a later line, hence the equality test. The pointer
    // returned points into source.rows and lasts only as long as that vector is unchanged.
    const auto at = std::lower_bound(source.rows.begin(), source.rows.end(), line,
                                     [](const Row& row, int l) { return row.line < l; });
    return at != source.rows.end() && at->line == line ? &*at : nullptr;
}

// Whether a number column's text is the number its cell shows, written plainly or with blanks
// around it, a sign or leading zeros ("008" is 8): nothing of it is lost when the cell is written.
bool plainNumber(const QString& text, const QString& shown)
{
    // An empty or absent field counts as plain whatever the cell shows, since there is no text to
    // lose.
    if (text.isEmpty() || text == shown)
        return true;
    QString digits = text.trimmed();
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    // The emptiness test catches a lone sign or mere blanks, which all_of would let through. The
    // explicit range admits only ASCII digits.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return false;
    // One digit is kept, so "000" becomes "0". For example " +008 " is trimmed, loses its sign and
    // then its zeros, and matches a shown "8".
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // The minus sign goes back on for the comparison, except on zero, so "-0" matches a shown "0".
    if (negative && digits != QLatin1String("0"))
        digits.prepend(QLatin1Char('-'));
    return digits == shown;
}

// A field's text in a message: in quotes, a long one cut short.
QString quoted(const QString& text)
{
    constexpr int kShown = 40;
    return QLatin1Char('"') + (text.size() > kShown ? text.left(kShown) + QStringLiteral("...") : text) +
           QLatin1Char('"');
}

QString columnTitle(int column)
{
    switch (column) {
    case MaxSensor: return QStringLiteral("Max");
    case Timeout: return QStringLiteral("Time Out");
    case Retries: return QStringLiteral("Retry");
    default: return {};
    }
}
}  // namespace

// With an empty source there are no lines to merge with, so every row falls to the closing loop of
// the other overload and gets the CR LF fallback.
QByteArray FileText(const std::vector<Row>& rows) { return FileText(Source(), rows); }

Source SourceOf(const QByteArray& content)
{
    Source source;
    source.lines = Connections::SplitLines(content);
    source.coding = Connections::CodingOf(content);
    // Stays in force when no line has an end, as in an empty file or a single unterminated line.
    source.lineEnd = kCrLf;
    for (const Connections::FileLine& line : source.lines)
        if (!line.end.isEmpty()) {
            source.lineEnd = line.end;
            break;
        }
    for (int i = 0; i < static_cast<int>(source.lines.size()); ++i) {
        if (!Connections::IsConnectionLine(source.lines[i].text))
            continue;
        // Goes through a one-entry table so that the cells are formatted by RowsOf exactly as the
        // list shows them; Changed depends on that equality.
        ConnectionTable one;
        one.Append(Connections::EntryOf(source.lines[i].text));
        Row row = RowsOf(one).front();
        row.line = i;
        source.rows.push_back(std::move(row));
    }
    return source;
}

bool Changed(const Source& source, const Row& row)
{
    // Only the cells are compared, so an edit that is typed back to its first value counts as
    // unchanged and the file's own line is kept.
    const Row* read = row.line >= 0 ? sourceRow(source, row.line) : nullptr;
    return !read || read->cells != row.cells;
}

QByteArray FileText(const Source& source, const std::vector<Row>& rows)
{
    struct Piece {
        QString text;
        QString end;
        bool written;  // made by the editor, not taken from the file
    };
    // Pieces are collected before any text is joined because the end of a line can depend on
    // whether another piece follows it.
    std::vector<Piece> pieces;
    std::size_t next = 0;
    const auto rewritten = [&](const Row& row, const QString& end) { pieces.push_back({lineOf(row), end, true}); };
    for (int i = 0; i < static_cast<int>(source.lines.size()); ++i) {
        const Connections::FileLine& line = source.lines[i];
        // Unlisted lines are copied before pending new rows are looked at, so a new row lands
        // directly above a connection line and below any comment over it. With a comment, A and B
        // in the file and the list holding a new row and B, the result is comment, new row, B.
        if (!Connections::IsConnectionLine(line.text)) {
            pieces.push_back({line.text, line.end, false});
            continue;
        }
        // New rows before this line's row, then the row itself unless it was deleted.
        while (next < rows.size() && rows[next].line < 0)
            rewritten(rows[next++], QString());
        // When the next row belongs to a later line, this line's row was deleted: nothing is added
        // and the row waits for its own line.
        if (next < rows.size() && rows[next].line == i) {
            if (Changed(source, rows[next]))
                rewritten(rows[next], line.end);
            else
                pieces.push_back({line.text, line.end, false});
            ++next;
        }
    }
    // Rows added after the last connection come here, behind any unlisted lines that close the
    // file.
    while (next < rows.size())
        rewritten(rows[next++], QString());

    // Every line the editor writes ends as the file's lines do, and so does a last line without
    // an end that now has a line after it.
    const QString lineEnd = source.lineEnd.isEmpty() ? kCrLf : source.lineEnd;
    QString text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        // An untouched last line without an end stays without one, which an unedited file needs to
        // come back unchanged.
        if (piece.end.isEmpty() && (piece.written || i + 1 < pieces.size()))
            piece.end = lineEnd;
        text += piece.text;
        text += piece.end;
    }
    return Connections::FileEncoding(text, source.coding);
}

std::vector<LeftOut> WhatIsLeftOut(const Source& source, const std::vector<Row>& rows)
{
    std::vector<LeftOut> found;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const Row& row = rows[r];
        const Row* read = row.line >= 0 ? sourceRow(source, row.line) : nullptr;
        // New rows have no line to lose anything from, and unchanged ones are copied whole.
        if (!read || read->cells == row.cells)
            continue;
        const QStringList fields = source.lines[row.line].text.split(QLatin1Char('\t'));
        LeftOut item{r, row.line, {}};
        // A number the user changed is skipped, as its old text was replaced on purpose. If only
        // the name was edited and the retries field holds "abc", the part reads: Retry "abc" is
        // written as 0. A missing field comes back from value() as empty text and passes as plain.
        for (const int c : {MaxSensor, Timeout, Retries})
            if (row.cells[c] == read->cells[c] && !plainNumber(fields.value(c), read->cells[c]))
                item.parts << QStringLiteral("%1 %2 is written as %3").arg(columnTitle(c), quoted(fields.value(c)),
                                                                           read->cells[c]);
        // Index 6 is the first field without a cell and is reported as field 7.
        for (int f = ColumnCount; f < fields.size(); ++f)
            if (!fields[f].isEmpty())
                item.parts << QStringLiteral("field %1 %2 is left out").arg(QString::number(f + 1), quoted(fields[f]));
        if (!item.parts.isEmpty())
            found.push_back(std::move(item));
    }
    return found;
}

// Each item's row is an index into rows, so leftOut must have been computed from this same list,
// with no Add or Delete in between.
QString LeftOutQuestion(const std::vector<LeftOut>& leftOut, const std::vector<Row>& rows, const QString& path)
{
    constexpr int kNamed = 10;
    QStringList named;
    for (int i = 0; i < static_cast<int>(leftOut.size()) && i < kNamed; ++i) {
        const LeftOut& item = leftOut[i];
        named << QStringLiteral("%1 (line %2): %3.")
                     .arg(quoted(rows[item.row].cells[Name]), QString::number(item.line + 1),
                          item.parts.join(QStringLiteral("; ")));
    }
    if (static_cast<int>(leftOut.size()) > kNamed)
        named << QStringLiteral("And %1 more connections.").arg(leftOut.size() - kNamed);
    // Both texts go in with one arg call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("Saving rewrites the lines of the connections you changed in \"%1\", and some of them hold "
                          "what the editor cannot show:\r\n\r\n%2\r\n\r\nSave anyway? No saves nothing: the file "
                          "stays as it is, and the editor stays open for you to change the values or cancel.")
        .arg(path, named.join(QStringLiteral("\r\n")));
}

bool IsNumberColumn(int column) { return column == MaxSensor || column == Timeout || column == Retries; }

bool TypingAllowed(QChar key) { return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QChar(8); }

std::optional<QString> AcceptNumber(int column, const QString& text)
{
    // Nine digits are at most 999999999, which fits an int, so toInt below cannot overflow. The
    // length counts leading zeros too: ten characters are refused even when their value is small.
    if (!IsNumberColumn(column) || text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int value = text.toInt();
    // Zero passes for Timeout and Retries but not for MaxSensor; 300 passes for Timeout and is
    // refused in the other two.
    if (value > limitOf(column) || (column == MaxSensor && value == 0))
        return std::nullopt;
    return QString::number(value);
}

bool Accepted(int column, const QString& text, const Connections::FileCoding& coding)
{
    if (IsNumberColumn(column))
        return AcceptNumber(column, text).has_value();
    return !Connections::HasControlCharacter(text) && Connections::FitsFileEncoding(text, coding);
}

QString RefusalText(int column)
{
    switch (column) {
    case Name:
        return QStringLiteral("The name may not hold control characters such as tabs or line breaks, nor "
                              "characters outside Western European (Latin-1) text.");
    case Dial:
        return QStringLiteral("The dial string may not hold control characters such as tabs or line breaks, "
                              "nor characters outside Western European (Latin-1) text.");
    case MaxSensor: return QStringLiteral("Max Sensor must be a whole number from 1 to 255.");
    case Timeout: return QStringLiteral("Timeout must be a whole number of milliseconds from 0 to 15000.");
    case Retries: return QStringLiteral("Retries must be a whole number from 0 to 16.");
    case ModemInit:
        return QStringLiteral("The modem initialisation may not hold control characters such as tabs or line "
                              "breaks, nor characters outside Western European (Latin-1) text.");
    default: return {};
    }
}

namespace {
// A row's name as names are compared: trimmed, and folded so that case does not count.
QString nameKey(const Row& row) { return row.cells[Name].trimmed().toCaseFolded(); }

QString noNameText() { return QStringLiteral("Must enter a name."); }
QString duplicateText() { return QStringLiteral("Duplicate name"); }
}  // namespace

QString NameError(const std::vector<Row>& rows, int row)
{
    // A position outside the list, such as -1 for no selection, yields no error.
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const QString key = nameKey(rows[row]);
    if (key.isEmpty())
        return noNameText();
    // The row itself is skipped, or it would be its own duplicate. Through nameKey "Pump " and
    // "pump" clash.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (i != row && nameKey(rows[i]) == key)
            return duplicateText();
    return {};
}

NameProblem FirstNameError(const std::vector<Row>& rows)
{
    // Every name counted once, then each row checked against the counts.
    QHash<QString, int> uses;
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows) {
        keys.push_back(nameKey(row));
        ++uses[keys.back()];
    }
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        // Tested before the counts, so two unnamed rows are reported as lacking a name and not as
        // duplicates.
        if (keys[i].isEmpty())
            return {i, noNameText()};
        // Both holders of a name have a count of 2, so the upper one in the list is reported.
        if (uses.value(keys[i]) > 1)
            return {i, duplicateText()};
    }
    return {};
}

int List::Add()
{
    // A selection outside the list is treated as none, which keeps the insert position valid. The
    // new row has line -1, so FileText writes it ahead of the row it pushed down.
    const int at = selected >= 0 && selected < static_cast<int>(rows.size()) ? selected : static_cast<int>(rows.size());
    rows.insert(rows.begin() + at, NewRow());
    selected = at;
    return at;
}

void List::Delete()
{
    if (selected < 0 || selected >= static_cast<int>(rows.size()))
        return;
    // The file line is dropped on saving simply because no row refers to it any more.
    rows.erase(rows.begin() + selected);
    // The index stays put unless it ran off the end: deleting position 2 of three rows leaves two,
    // and the selection moves to 1.
    if (rows.empty())
        selected = -1;
    else if (selected >= static_cast<int>(rows.size()))
        selected = static_cast<int>(rows.size()) - 1;
}

}  // namespace ConnectionEditor
