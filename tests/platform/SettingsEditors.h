#pragma once

// Other programs at work on the settings file, for the tests of saves made meanwhile: an editor
// that writes it in place, the file as its user kept it and as an editor writes it again, and the
// saves made where the system grants no read lease (a network share).

#include "platform/AppSettings.h"

#include "FileBytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace platformtest {

// The names in Folder, hidden ones included.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The box that tells a failed save, naming the file and the reason.
inline QString toldText(const QString& file, const QString& reason)
{
    return QStringLiteral("The settings could not be saved to the file\r\n%1:\r\n%2\r\n\r\n"
                          "Changed settings hold until Quorvex ends; saving them is tried again with the next change, "
                          "and once more as Quorvex ends.")
        .arg(file, reason);
}

// The reason a held save gives: another program was writing the file, or changed it moments ago.
inline QString stillWriting() { return AppSettings::StillWritingText(); }

// The saves as on a disk that grants no read lease (a network share), while it lives.
class LeasesRefused {
public:
    LeasesRefused() { AppSettings::SetLeasesRefused(true); }
    ~LeasesRefused() { AppSettings::SetLeasesRefused(false); }
    LeasesRefused(const LeasesRefused&) = delete;
    LeasesRefused& operator=(const LeasesRefused&) = delete;
};

// An editor that saves the settings file in place: it opens it, cutting it to nothing, and writes
// its text in pieces, holding it open until the last is written.
class InPlaceEditor {
public:
    explicit InPlaceEditor(const QString& file)
        : descriptor_(::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC))
    {
    }
    ~InPlaceEditor() { close(); }
    InPlaceEditor(const InPlaceEditor&) = delete;
    InPlaceEditor& operator=(const InPlaceEditor&) = delete;
    bool opened() const { return descriptor_ >= 0; }
    bool write(const QByteArray& bytes) { return ::write(descriptor_, bytes.constData(), bytes.size()) == bytes.size(); }
    void close()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_;
};

// The file as its user kept it, and as an editor saves it again with lines of its own.
inline const QByteArray kUsersFile = "[COM]\nDevice1=/dev/ttyUSB0\n[Defaults]\nCompanyName=Acme\n"
                                     "DefaultPath=/home/u/data\n[Options]\nAutoscan=False\n";
inline QByteArray editorsText(int lines, const QByteArray& by = "the editor")
{
    QByteArray text = kUsersFile + "[Notes]\n";
    for (int n = 1; n <= lines; ++n)
        text += "Line" + QByteArray::number(n) + "=written by " + by + "\n";
    return text;
}

// The lines of Text that File lacks (the program's own Autoscan line aside).
inline QList<QByteArray> linesMissing(const QByteArray& text, const QString& file)
{
    const QByteArray now = testsupport::contents(file);
    QList<QByteArray> missing;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith("Autoscan=") && !now.contains(line + '\n'))
            missing << line;
    return missing;
}

// The lines of Text that stand more than once (a section heading written twice).
inline QList<QByteArray> linesTwice(const QByteArray& text)
{
    QList<QByteArray> seen;
    QList<QByteArray> again;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        if (seen.contains(line))
            again << line;
        else
            seen << line;
    }
    return again;
}

}  // namespace platformtest
