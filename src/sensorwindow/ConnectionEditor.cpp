#include "sensorwindow/ConnectionEditor.h"

#include <QHash>

namespace ConnectionEditor {

namespace {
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

QByteArray FileText(const std::vector<Row>& rows)
{
    QString text;
    for (const Row& row : rows) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (c > 0)
                text += QLatin1Char('\t');
            text += row.cells[c];
        }
        text += QStringLiteral("\r\n");
    }
    return Connections::FileEncoding(text);
}

bool IsNumberColumn(int column) { return column == MaxSensor || column == Timeout || column == Retries; }

bool TypingAllowed(QChar key) { return (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QChar(8); }

std::optional<QString> AcceptNumber(int column, const QString& text)
{
    if (!IsNumberColumn(column) || text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int value = text.toInt();
    if (value > limitOf(column) || (column == MaxSensor && value == 0))
        return std::nullopt;
    return QString::number(value);
}

bool Accepted(int column, const QString& text)
{
    if (IsNumberColumn(column))
        return AcceptNumber(column, text).has_value();
    return !Connections::HasControlCharacter(text) && Connections::FitsFileEncoding(text);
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
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const QString key = nameKey(rows[row]);
    if (key.isEmpty())
        return noNameText();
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
        if (keys[i].isEmpty())
            return {i, noNameText()};
        if (uses.value(keys[i]) > 1)
            return {i, duplicateText()};
    }
    return {};
}

int List::Add()
{
    const int at = selected >= 0 && selected < static_cast<int>(rows.size()) ? selected : static_cast<int>(rows.size());
    rows.insert(rows.begin() + at, NewRow());
    selected = at;
    return at;
}

void List::Delete()
{
    if (selected < 0 || selected >= static_cast<int>(rows.size()))
        return;
    rows.erase(rows.begin() + selected);
    if (rows.empty())
        selected = -1;
    else if (selected >= static_cast<int>(rows.size()))
        selected = static_cast<int>(rows.size()) - 1;
}

}  // namespace ConnectionEditor
