#pragma once

// The solutions table: the lines of "solutions.inf" grouped by their first comma field (the
// kind). Groups are keyed by the kind in upper case and found whatever the letter case; a group
// keeps its lines whole, in file order, addressed from 1.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class SolutionTable {
public:
    void clear() { groups_.clear(); }
    bool isEmpty() const { return groups_.isEmpty(); }

    // Appends a line to the group of its kind (the text before its first comma, the whole line
    // when it has none), creating the group under the kind in upper case.
    void addLine(const QString& line);

    // The group of a kind, letter case ignored; nullptr when no line has that kind.
    const QStringList* group(const QString& kind) const;
    // The group keys (upper case), in the order the groups were created.
    QStringList kinds() const;

    // Number of lines of a kind (0 when there is no group).
    int count(const QString& kind) const;
    // Line n (from 1) of a kind; empty when there is no such line.
    QString line(const QString& kind, int n) const;
    // The display name of solution n of a kind: the line's second comma field; position 0 is a
    // user-defined solution, "Custom".
    QString name(const QString& kind, int n) const;

    bool operator==(const SolutionTable& other) const = default;

private:
    struct Group {
        QString key;
        QStringList lines;
        bool operator==(const Group&) const = default;
    };
    QVector<Group> groups_;
};

// The solutions of "solutions.inf", read at start-up; the group "PH" holds the fill solutions of
// the pH/ISE/Redox sensors.
inline SolutionTable gcSolutions;

namespace Solutions {

// The file's name, in the program's folder.
inline constexpr const char* FileName = "solutions.inf";

// The table of a solutions file's bytes (Windows-1252, or UTF-8 when valid): the first line is
// a header and is skipped, blank lines are passed over, every other line joins the group of its
// kind.
SolutionTable Parse(const QByteArray& bytes);

// A solutions table names a few dozen solutions; a file larger than this is no such table.
inline constexpr qint64 MaxFileBytes = 1024 * 1024;

// Reads a solutions file. A missing or unreadable file, one that is no regular file (a pipe, a
// device) or one larger than MaxFileBytes gives an empty table. For a file that is there but
// could not be read, *problem receives the message that tells it, naming the file and the reason;
// a missing file is no problem (the table is optional) and leaves it empty.
SolutionTable ReadFile(const QString& path, QString* problem = nullptr);

}  // namespace Solutions
