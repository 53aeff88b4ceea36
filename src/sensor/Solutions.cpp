/*
 * Sorts the lines of a text file into groups by kind and answers lookups in them. ReadFile fetches
 * the bytes and passes them to Parse, which decodes and splits them and feeds the lines to
 * addLine. The lookups by kind and position go through group. The result is returned by value, and
 * gcSolutions is not touched here.
 */
#include "sensor/Solutions.h"

#include "platform/FileKind.h"
#include "sensor/ReferenceFile.h"

void SolutionTable::addLine(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const QString key = (comma < 0 ? text : text.left(comma)).toUpper();
    // Keys are compared in upper case, so "ph,A" and "PH,B" land in one group. A new key goes to
    // the end, which gives kinds() its order.
    for (Group& g : groups_) {
        if (g.key == key) {
            g.lines << text;
            return;
        }
    }
    groups_.push_back({key, {text}});
}

// The pointer leads into groups_, so it must not be kept across addLine or clear.
const QStringList* SolutionTable::group(const QString& kind) const
{
    const QString key = kind.toUpper();
    for (const Group& g : groups_)
        if (g.key == key)
            return &g.lines;
    return nullptr;
}

QStringList SolutionTable::kinds() const
{
    QStringList out;
    for (const Group& g : groups_)
        out << g.key;
    return out;
}

int SolutionTable::count(const QString& kind) const
{
    const QStringList* g = group(kind);
    return g ? int(g->size()) : 0;
}

QString SolutionTable::line(const QString& kind, int n) const
{
    const QStringList* g = group(kind);
    if (!g || n < 1 || n > g->size())
        return {};
    return g->at(n - 1);
}

QString SolutionTable::name(const QString& kind, int n) const
{
    if (n == 0)
        return QStringLiteral("Custom");
    // Fields count from 0 here: "PH,Buffer 7,x" gives "Buffer 7", and a line without a comma gives
    // an empty name.
    return line(kind, n).section(QLatin1Char(','), 1, 1);
}

namespace Solutions {

SolutionTable Parse(const QByteArray& bytes)
{
    SolutionTable table;
    const QStringList lines = ReferenceFile::SplitLines(ReferenceFile::Decode(bytes));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // An empty line carries no solution; a group line needs a kind and a name.
        if (lines.at(i).trimmed().isEmpty())
            continue;
        table.addLine(lines.at(i));
    }
    return table;
}

SolutionTable ReadFile(const QString& path, QString* problem)
{
    if (problem)
        problem->clear();
    QByteArray bytes;
    platform::FileReadError refused;
    if (!platform::ReadWholeFile(path, MaxFileBytes, bytes, &refused)) {
        if (problem && QFileInfo::exists(path))
            *problem = ReferenceFile::ReadFailureText(path, refused, MaxFileBytes) +
                       QStringLiteral("\r\n\r\nQuorvex goes on without its table of solutions.");
        return {};
    }
    return Parse(bytes);
}

}  // namespace Solutions
