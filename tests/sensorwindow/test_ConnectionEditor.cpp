// The dial-out connection editor's working copy: the file it writes, the checks of its boxes,
// and Add and Delete.

#include "TestEnv.h"

#include "sensorwindow/ConnectionEditor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ConnectionEditor;

namespace {

std::vector<Row> rowsOf(const QByteArray& file) { return RowsOf(Connections::ParseConnections(file)); }

TEST(ConnectionEditor, AFileItWroteComesBackByteForByte)
{
    // A name with blanks around it keeps them; an empty dial and initialisation leave their tabs.
    const QByteArray file = "Well 7\t9,5551234\t8\t1200\t5\t\r\n"
                            " Pump house \t\t255\t0\t16\tAT&F&C1\r\n"
                            "Z\xfcrich\t5550000 W 12\t1\t15000\t0\t\r\n";
    EXPECT_EQ(FileText(rowsOf(file)), file);
    EXPECT_EQ(rowsOf(file)[2].cells[Name], QStringLiteral(u"Zürich"));
    EXPECT_EQ(FileText({}), QByteArray());

    // Numbers come back as plain decimals; a line of four fields gets all six.
    EXPECT_EQ(FileText(rowsOf("Old\t555\t008\t0900\r\n")), QByteArray("Old\t555\t8\t900\t0\t\r\n"));

    const std::vector<Row> rows = rowsOf(file);
    EXPECT_EQ(rows[0].toolTip, QStringLiteral("Well 7 @ 9,5551234"));
    EXPECT_EQ(NewRow().cells, (std::array<QString, ColumnCount>{"", "", "8", "1200", "5", ""}));
}

TEST(ConnectionEditor, WhatEachBoxAccepts)
{
    struct Case {
        int column;
        const char* text;
        bool accepted;
        const char* cell;  // the number cell's new text
    };
    const Case cases[] = {
        {MaxSensor, "0", false, ""},      {MaxSensor, "1", true, "1"},      {MaxSensor, "255", true, "255"},
        {MaxSensor, "256", false, ""},    {MaxSensor, "008", true, "8"},    {MaxSensor, "", false, ""},
        {MaxSensor, "1a", false, ""},     {MaxSensor, "-1", false, ""},     {Timeout, "0", true, "0"},
        {Timeout, "15000", true, "15000"}, {Timeout, "15001", false, ""},   {Retries, "0", true, "0"},
        {Retries, "16", true, "16"},      {Retries, "17", false, ""},       {Retries, " 5", false, ""},
        {Dial, "9,5551234", true, ""},    {Dial, "*70,W 555#1234!", true, ""}, {Dial, "+441234", true, ""},
        {Dial, "", true, ""},             {Dial, "123A", true, ""},        {Dial, "555;ATZ", true, ""},
        {Dial, "555\r", false, ""},       {Dial, "555\t1", false, ""},     {Name, "Well 7", true, ""},
        {Name, "Well\t7", false, ""},
        {Name, "Well\n7", false, ""},     {ModemInit, "AT&F&C1", true, ""}, {ModemInit, "ATZ\rATDT911", false, ""},
        {ModemInit, "AT\x01", false, ""},  {ModemInit, "AT\x9b" "2J", false, ""}, {ModemInit, "AT\xa0Z", true, ""},
    };
    // A name or initialisation must fit the table's 8-bit code page (Latin-1).
    EXPECT_TRUE(Accepted(Name, QStringLiteral(u"Zürich")));
    EXPECT_FALSE(Accepted(Name, QStringLiteral(u"Zürich €")));
    EXPECT_FALSE(Accepted(ModemInit, QStringLiteral(u"AT\u2013F")));
    EXPECT_FALSE(Accepted(Dial, QStringLiteral(u"555\u2013")));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in column " + std::to_string(c.column));
        EXPECT_EQ(Accepted(c.column, QString::fromLatin1(c.text)), c.accepted);
        if (IsNumberColumn(c.column) && c.accepted) {
            EXPECT_EQ(AcceptNumber(c.column, QString::fromLatin1(c.text)), QString::fromLatin1(c.cell));
        }
    }
    // Typing into a number box: digits and Backspace only.
    EXPECT_TRUE(TypingAllowed(QLatin1Char('7')));
    EXPECT_TRUE(TypingAllowed(QChar(8)));
    EXPECT_FALSE(TypingAllowed(QLatin1Char('a')));
    EXPECT_FALSE(TypingAllowed(QLatin1Char('-')));
    // Each refusal names its field and range.
    EXPECT_TRUE(RefusalText(MaxSensor).contains(QStringLiteral("1 to 255")));
    EXPECT_TRUE(RefusalText(Timeout).contains(QStringLiteral("0 to 15000")));
    EXPECT_TRUE(RefusalText(Retries).contains(QStringLiteral("0 to 16")));
}

TEST(ConnectionEditor, NamesMustBeGivenAndDifferRegardlessOfCaseAndBlanks)
{
    std::vector<Row> rows = rowsOf("Well 7\t1\t8\t1200\t5\t\r\nPump\t2\t8\t1200\t5\t\r\n");
    EXPECT_EQ(NameError(rows, 0), QString());
    rows[1].cells[Name] = QStringLiteral("  WELL 7 ");
    EXPECT_EQ(NameError(rows, 1), QStringLiteral("Duplicate name"));
    EXPECT_EQ(NameError(rows, 0), QStringLiteral("Duplicate name"));
    rows[1].cells[Name] = QStringLiteral("   ");
    EXPECT_EQ(NameError(rows, 1), QStringLiteral("Must enter a name."));

    // The check at OK names the first row that NameError refuses, in one pass over the table.
    struct Case {
        std::vector<const char*> names;
        int row;
        const char* text;
    };
    const Case cases[] = {
        {{"A", "B", "C"}, -1, ""},
        {{}, -1, ""},
        {{"A", " ", "B"}, 1, "Must enter a name."},
        {{"Well", "Pump", " wELL "}, 0, "Duplicate name"},
        {{"Pump", "Well", "Site", "WELL"}, 1, "Duplicate name"},
        {{"Pump", "", "pump"}, 0, "Duplicate name"},
        {{"Z\xfcrich", "Z\xdcRICH"}, 0, "Duplicate name"},
        {{"Well 1", "Well1", "Well  1"}, -1, ""},
    };
    for (const Case& c : cases) {
        std::vector<Row> table;
        for (const char* name : c.names) {
            Row row = NewRow();
            row.cells[Name] = QString::fromLatin1(name);
            table.push_back(row);
        }
        const NameProblem problem = FirstNameError(table);
        EXPECT_EQ(problem.row, c.row) << c.names.size();
        EXPECT_EQ(problem.text, QString::fromLatin1(c.text));
        int first = -1;
        for (int r = 0; r < static_cast<int>(table.size()) && first < 0; ++r)
            if (!NameError(table, r).isEmpty())
                first = r;
        EXPECT_EQ(problem.row, first);
    }
}

TEST(ConnectionEditor, AddInsertsAtTheSelectedRowAndDeleteSelectsItsNeighbour)
{
    List list;
    EXPECT_EQ(list.Add(), 0);  // an empty list
    list.rows = rowsOf("A\t1\t8\t1200\t5\t\r\nB\t2\t8\t1200\t5\t\r\nC\t3\t8\t1200\t5\t\r\n");
    list.selected = 1;
    EXPECT_EQ(list.Add(), 1);
    EXPECT_EQ(list.rows[1].cells[Name], QString());
    EXPECT_EQ(list.rows[2].cells[Name], QStringLiteral("B"));
    EXPECT_EQ(list.selected, 1);

    list.Delete();  // the new row: B moves up into its place
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(list.current()->cells[Name], QStringLiteral("B"));
    list.selected = 2;
    list.Delete();  // the last row: the new last one is selected
    EXPECT_EQ(list.selected, 1);
    list.Delete();
    list.Delete();
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.current(), nullptr);
    list.Delete();  // nothing left: nothing happens
    EXPECT_TRUE(list.rows.empty());
}

TEST(ConnectionEditor, WhatTheUserLeftAloneIsWrittenAsTheFileHasIt)
{
    // Each file as a user may have made it by hand, one edit in the editor, the bytes OK would
    // write, and what the question would name for each changed line.
    const auto setCell = [](int row, int column, const char* text) {
        return [=](List& list) { list.rows[row].cells[column] = QString::fromLatin1(text); };
    };
    const auto addAt = [](int row, const char* name) {
        return [=](List& list) {
            list.selected = row;
            list.rows[list.Add()].cells[Name] = QString::fromLatin1(name);
        };
    };
    const auto deleteRow = [](int row) {
        return [=](List& list) {
            list.selected = row;
            list.Delete();
        };
    };
    struct Case {
        const char* what;
        QByteArray file;
        std::function<void(List&)> edit;
        QByteArray written;
        QStringList leftOut;  // per changed line: "line: parts"
    };
    const QByteArray mixed = "; sites, by hand\n"
                             "A\t1\t8\t1200\t5\t\n"
                             "B 2 8 1200\n"
                             "C\t3\t08\t 900 \t+2\t\n"
                             "short\t1\t2\n";
    const Case cases[] = {
        {"left alone", mixed, [](List&) {}, mixed, {}},
        {"an edit and a reverted edit",
         mixed,
         [](List& list) {
             list.rows[0].cells[Dial] = QStringLiteral("7");
             list.rows[1].cells[Dial] = QStringLiteral("9");
             list.rows[1].cells[Dial] = QStringLiteral("3");
         },
         "; sites, by hand\nA\t7\t8\t1200\t5\t\nB 2 8 1200\nC\t3\t08\t 900 \t+2\t\nshort\t1\t2\n", {}},
        // Leading zeros, blanks and a sign around a number lose nothing; the four-field line
        // gets six.
        {"a number line rewritten", "Old\t555\t008\t0900\r\nNew\t1\t8\t1\r\n", setCell(0, Dial, "556"),
         "Old\t556\t8\t900\t0\t\r\nNew\t1\t8\t1\r\n", {}},
        {"the second row edited", mixed, setCell(1, Retries, "4"),
         "; sites, by hand\nA\t1\t8\t1200\t5\t\nB 2 8 1200\nC\t3\t8\t900\t4\t\nshort\t1\t2\n", {}},
        {"deleted between unlisted lines", mixed, deleteRow(0),
         "; sites, by hand\nB 2 8 1200\nC\t3\t08\t 900 \t+2\t\nshort\t1\t2\n", {}},
        // A new row goes before the line of the row after it, ending as the file's lines do.
        {"added before the second", mixed, addAt(1, "N"),
         "; sites, by hand\nA\t1\t8\t1200\t5\t\nB 2 8 1200\nN\t\t8\t1200\t5\t\nC\t3\t08\t 900 \t+2\t\nshort\t1\t2\n",
         {}},
        {"added to a last line without an end", "A\t1\t8\t1200\rB\t2\t8\t900", addAt(-1, "N"),
         "A\t1\t8\t1200\rB\t2\t8\t900\rN\t\t8\t1200\t5\t\r", {}},
        {"added to a file of notes only", "no connection here\r\n", addAt(-1, "N"),
         "no connection here\r\nN\t\t8\t1200\t5\t\r\n", {}},
        {"hidden fields of a changed line", "S\t1\tabc\t99999\t2.5\tATZ\tnote\t\tmore\r\nT\t2\t8\t1200ms\t1\r\n",
         [](List& list) {
             list.rows[0].cells[Name] = QStringLiteral("S2");
             list.rows[1].cells[Dial] = QStringLiteral("3");
         },
         "S2\t1\t0\t0\t2\tATZ\r\nT\t3\t8\t1200\t1\t\r\n",
         {"0: Max \"abc\" is written as 0; Time Out \"99999\" is written as 0; Retry \"2.5\" is written as 2; field 7 "
          "\"note\" is left out; field 9 \"more\" is left out",
          "1: Time Out \"1200ms\" is written as 1200"}},
        // A column the user typed over is what the user wants; nothing is asked for it.
        {"a hidden number typed over", "S\t1\tabc\t1200\t2\t\r\n", setCell(0, MaxSensor, "32"),
         "S\t1\t32\t1200\t2\t\r\n", {}},
        {"a changed line deleted", "S\t1\tabc\t1200\t2\t\tnote\r\n",
         [](List& list) {
             list.rows[0].cells[Dial] = QStringLiteral("2");
             list.Delete();
         },
         "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Source source = SourceOf(c.file);
        List list;
        list.rows = source.rows;
        list.selected = 0;
        EXPECT_EQ(FileText(source, list.rows), c.file);
        c.edit(list);
        EXPECT_EQ(FileText(source, list.rows), c.written);
        QStringList leftOut;
        for (const LeftOut& item : WhatIsLeftOut(source, list.rows))
            leftOut << QStringLiteral("%1: %2").arg(item.line).arg(item.parts.join(QStringLiteral("; ")));
        EXPECT_EQ(leftOut, c.leftOut);
        // The rows are those the reader gives.
        EXPECT_EQ(source.rows.size(), std::size_t(Connections::ParseConnections(c.file).Count()));
    }
}

}  // namespace
