#pragma once

// The views of the configuration dump as plain tables: the raw words in hexadecimal or decimal
// with their characters, the decoded view of a new-layout configuration block (its MemoryMap
// header, the blocks it points to and, for a live instrument, the status block) and the decoded
// view of the fixed 128-word block of the old layout. The dump window only shows these tables;
// everything here is computed without a widget.
//
// The decoded views trust nothing in the block: a header that points outside the loaded words,
// a block of fewer words than its layout needs or an instrument without channels gives cells
// of "-" (or empty cells in the old layout's view), never a read past the words, and the view
// always runs to its end.

#include "link/Modbus.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace diagnostics {

struct DumpRow {
    QStringList cells;       // column 0 first; missing cells are empty
    bool separator = false;  // a thin ruled row without texts
};

struct DumpTable {
    // The heading row, one text per column, and each column's alignment ('<' left, '>' right).
    QStringList headings;
    QString alignments;
    // Per column a sample text whose width (in the window's fixed-pitch font) is the column's.
    QStringList widthSamples;
    std::vector<DumpRow> rows;  // below the heading row
    int fixedColumns = 1;
    // Columns 0 and 1 merge neighbouring cells of equal text (the decoded views).
    bool mergeLabels = false;

    int columnCount() const { return static_cast<int>(headings.size()); }
};

// What the decoded view's status part shows: the ten words of the status block as read, or a
// failed read (ok false), whose rows then show "n/a".
struct StatusWords {
    bool ok = false;
    RegisterWords words;
};
// The live instrument's status block, read afresh in one request (no message on failure).
StatusWords ReadStatusWords(int address);

// Two characters for a word, high byte first: a byte below 32 as "-", any other as the
// character of that code in Latin-1.
QString WordToAscii(qint32 word);

// Words eight to a row, each row headed by its first index in hexadecimal and followed by the
// row's characters.
DumpTable HexView(const RegisterWords& words);
DumpTable DecimalView(const RegisterWords& words);

// The row form of the decoded views: Addr (hexadecimal), tab, Label, tab, then each value
// followed by a tab.
QString FormatRow(qint64 addr, const QString& label, const QStringList& values);
// Word Index and Index + 1 as four hexadecimal digits each joined by "-" (0012-ABCD); empty when
// either word is missing.
QString FormatWordPair(const RegisterWords& words, int index);

// The decoded view of a new-layout block. Text is the block as bytes (two a word, high first),
// ChannelCount divides the block sizes into channels; Status is null for a data file (no status
// part).
DumpTable FunctionView(const RegisterWords& words, const QByteArray& text, int channelCount,
                       const StatusWords* status);
// The decoded view of the old layout's 128-word block; missing words give empty cells.
DumpTable LegacyFunctionView(const RegisterWords& words, const QByteArray& text);

// The whole table (heading row included) as text for the clipboard: every row begins with CR LF,
// the first cell quoted, the further cells after a tab, bare when they read as a number and
// quoted otherwise (an empty cell is quoted).
QString CopyText(const DumpTable& table);

// A single-precision number in its shortest decimal text that reads back as the same number.
QString ShortestSingle(double value);

}  // namespace diagnostics
