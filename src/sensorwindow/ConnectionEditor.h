#pragma once

// The dial-out connection editor's working copy of the table: the rows as the list shows them,
// the checks of the edit boxes, Add and Delete, and the file text that OK writes. The dialog
// (frmConnection) shows this and forwards the user's edits.

#include "link/Connections.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace ConnectionEditor {

// The list's columns, which are also the edit boxes: txtName, then txtSetting 0 to 4.
enum Column { Name, Dial, MaxSensor, Timeout, Retries, ModemInit, ColumnCount };

// One row: its six texts as the list shows them, its tool tip, and the line of the file it was
// read from (-1: a row added in the editor).
struct Row {
    std::array<QString, ColumnCount> cells;
    QString toolTip;
    int line = -1;
    bool operator==(const Row&) const = default;
};

// The rows of the table: the numbers as plain decimals, the tool tip the name, " @ " and the
// dial string.
std::vector<Row> RowsOf(const ConnectionTable& table);
// A new connection: no name, no number, 8, 1200, 5 and no initialisation.
Row NewRow();
// The file: one line a row, its six cells joined by TAB, each line ended by CR LF, in the
// table's 8-bit code page (Connections::FileEncoding), so a table read and written again comes
// back byte for byte. (The file-based FileText below writes a file in its own coding: a table
// with a byte-order mark keeps it.)
QByteArray FileText(const std::vector<Row>& rows);

// The table file as the editor read it: every line with its end, and the rows of its connection
// lines as they were first shown. A file may hold lines the editor does not list (fewer than four
// fields: comments, notes, lines with blanks for tabs) and, in a listed line, what its cells do
// not show (fields after the sixth, a number column that is not a plain number); what the user
// leaves alone is written back from here as it stands.
struct Source {
    std::vector<Connections::FileLine> lines;
    std::vector<Row> rows;  // in file order, each with its line
    QString lineEnd;        // the end of a line the editor writes: the file's first, else CR LF
    Connections::FileCoding coding;  // how the file is written back (its byte-order mark kept)
};
Source SourceOf(const QByteArray& content);
// Whether a row is not the one its line gave (a new row always is).
bool Changed(const Source& source, const Row& row);
// The file for the list: the file's lines in their order, the lines the editor does not list and
// the rows the user left alone as they stand (their line ends too), a changed row's line
// rewritten from its six cells, a deleted row's line gone, and a new row placed before the line of
// the row that follows it in the list, or at the end. A list left alone gives the file back.
QByteArray FileText(const Source& source, const std::vector<Row>& rows);

// What the rewritten line of a changed row leaves out of the line the file holds: each number
// column the user did not change whose text is not a plain number (it is written as the number
// shown, "abc" and 99999 as 0), and each field after the sixth that is not empty.
struct LeftOut {
    int row = -1;      // in the list
    int line = -1;     // in the file, from 0
    QStringList parts; // one sentence part each
};
std::vector<LeftOut> WhatIsLeftOut(const Source& source, const std::vector<Row>& rows);
// The question OK asks before it writes such lines, naming them (the first ten connections, then
// how many more).
QString LeftOutQuestion(const std::vector<LeftOut>& leftOut, const std::vector<Row>& rows, const QString& path);

// The number columns: typing admits only the digits 0 to 9 (and Backspace).
bool IsNumberColumn(int column);
bool TypingAllowed(QChar key);
// The text of a number box as the cell takes it ("008" gives "8"); nullopt when the box's text is
// refused: not only digits, above the column's limit (255, 15000, 16), or 0 for MaxSensor.
std::optional<QString> AcceptNumber(int column, const QString& text);
// Whether a box's text is accepted: a number box by AcceptNumber, the other boxes when they hold
// no control character (a tab or line break would split the file's line) and only characters the
// table's coding holds. A dial string is stored as typed; what the modem can dial is checked
// when it is dialled (Connections::DialRefusal).
bool Accepted(int column, const QString& text, const Connections::FileCoding& coding = {});
// The warning shown when a refused box is left: the field and what it accepts.
QString RefusalText(int column);

// The check of the name box when it is left: "Must enter a name.", "Duplicate name" (another row
// has the same name, compared trimmed and regardless of case), or empty when the name is good.
QString NameError(const std::vector<Row>& rows, int row);
// The first row whose name NameError refuses, and its message; row -1 when every name is good.
// One pass over the table, however many rows it has.
struct NameProblem {
    int row = -1;
    QString text;
};
NameProblem FirstNameError(const std::vector<Row>& rows);

// The working copy with its selection.
class List {
public:
    std::vector<Row> rows;
    int selected = -1;  // -1: no row selected

    // A new row at the selected row's position (the rows from there move down), or at the end
    // when none is selected; it becomes the selected row. Returns its position.
    int Add();
    // Removes the selected row; the row now at its position is selected, or the last row when it
    // was the last, or none when the list is empty.
    void Delete();
    Row* current() { return selected >= 0 && selected < static_cast<int>(rows.size()) ? &rows[selected] : nullptr; }
};

}  // namespace ConnectionEditor
