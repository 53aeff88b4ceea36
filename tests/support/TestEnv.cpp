/*
 * Carries the longer bodies of the test doubles and builds the environment that installs them.
 * SimEnv's constructor resets the shared link and shell state, lays out a temporary program folder
 * and hands the platform and hook seams pointers to its own members; the destructor takes those
 * pointers out again. In between, code under test reaches the doubles through the seams, and a
 * test queues answers beforehand and reads the recorded boxes, log lines, probes and bus frames
 * afterwards. Answers are used up in the order they were queued.
 */
#include "TestEnv.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "shell/Services.h"
#include "shell/ShellGlobals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace testsupport {

platform::Answer ScriptedPrompts::message(const QString& text, platform::Icon icon, platform::Buttons buttons,
                                          const QString& title, platform::Answer defaultAnswer)
{
    shown.push_back({text, icon, buttons, title, defaultAnswer});
    // The script is looked at only after this callback, so onShow can still queue the answer to
    // the very box it is given.
    if (onShow)
        onShow(shown.back());
    if (script.empty())
        return defaultAnswer;
    const platform::Answer a = script.front();
    script.pop_front();
    return a;
}

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const auto& s : shown)
        out << s.text;
    return out;
}

QString ScriptedPrompts::getSaveFileName(const QString& title, const QString& directory, const QString& proposedName,
                                         const QString& filter, platform::ExistingFile existing,
                                         const QString& selectedFilter, const QString& defaultSuffix)
{
    saveDialogs.push_back({title, directory, proposedName, filter, selectedFilter, existing, defaultSuffix});
    if (saveAnswers.empty())
        return {};
    QString name = saveAnswers.front();
    saveAnswers.pop_front();
    // An empty answer has to stay empty: joined to the folder it would become a path and no longer
    // cancel.
    if (!name.isEmpty() && QFileInfo(name).isRelative())
        name = QDir(directory).filePath(name);
    // Only the file name is searched for a dot, so one in a folder name does not count. With
    // suffix "csv", "run1" becomes "run1.csv" and "run1.txt" stays.
    if (!name.isEmpty() && !defaultSuffix.isEmpty() && !QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QLatin1Char('.') + defaultSuffix;
    return name;
}

namespace {
QString bare(const QString& text)
{
    QString t = text;
    // "mm/dd/yy HH:nn:ss " is 18 characters.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "));
    t.remove(stamp);
    // Just one line end is taken off; further ones stay in the text.
    if (t.endsWith(QLatin1String("\r\n")))
        t.chop(2);
    return t;
}
}  // namespace

void RecordingLogWindow::Log(std::uint32_t color, const QString& text)
{
    if (loaded)
        lines.push_back({color, text});
}

void RecordingLogWindow::LogError(const QString& text)
{
    // Errors share the list with ordinary lines, so texts(0x0000FF) returns them together with
    // anything logged in that colour.
    if (loaded)
        lines.push_back({0x0000FFu, text});
}

QStringList RecordingLogWindow::texts() const
{
    QStringList out;
    for (const auto& l : lines)
        out << bare(l.text);
    return out;
}

QStringList RecordingLogWindow::texts(std::uint32_t color) const
{
    QStringList out;
    for (const auto& l : lines)
        if (l.color == color)
            out << bare(l.text);
    return out;
}

bool ScriptedSerialPorts::canOpen(const QString& device)
{
    probed << device;
    if (openable.contains(device))
        return true;
    // A port in the system list but not in openable is refused even with realOpen set.
    if (realOpen && !system.contains(device))
        return platform::SystemSerialPorts().canOpen(device);
    return false;
}

SimEnv::SimEnv()
{
    LinkState::Reset();
    ShellState::Reset();
    Modbus::BuildCRCTables();
    places = std::make_unique<platform::FixedPlaces>(dir.filePath(QStringLiteral("program")),
                                                      dir.filePath(QStringLiteral("documents")),
                                                      dir.filePath(QStringLiteral("config/Quorvex/Quorvex.ini")),
                                                      dir.filePath(QStringLiteral("userdata")));
    QDir(dir.path()).mkpath(QStringLiteral("program"));
    QDir(dir.path()).mkpath(QStringLiteral("documents"));
    QDir(dir.path()).mkpath(QStringLiteral("userdata"));
    gPrefs.gsDefaultPath = places->documentsDir();
    line.open(QStringLiteral("sim"), platform::SerialSettings{}, platform::Handshake::None);
    platform::setClock(&clock);
    platform::setSerial(&line);
    platform::setPrompts(&prompts);
    platform::setDesktop(&desktop);
    platform::setPlaces(places.get());
    platform::setSerialPorts(&ports);
    hooks::setMainWindow(&main);
    hooks::setLogWindow(&log);
    hooks::setSensorWindow(&sensor);
    // The environment installs none of the program's windows: a service the test does not install
    // itself answers through its stand-in, on purpose.
    services::InstallNothing();
}

void SimEnv::portDiesUnderTheFirstWrite(bool& written)
{
    // The filter keeps a reference to written, so that variable must outlive the filter's use.
    // Once it is true, later requests get their normal reply from the bus, but the line's reads
    // still fail.
    bus.setReplyFilter([this, &written](const QByteArray& request, std::vector<sim::ReplyPart> reply) {
        if (request.size() > 1 && request[1] == 16 && !written) {
            written = true;
            line.failReads(QStringLiteral("Input/output error"));
            return std::vector<sim::ReplyPart>{};
        }
        return reply;
    });
}

SimEnv::~SimEnv()
{
    // Members are destroyed after this body, so clearing the seams here keeps them from pointing
    // at dead objects.
    hooks::setMainWindow(nullptr);
    hooks::setLogWindow(nullptr);
    hooks::setSensorWindow(nullptr);
    platform::setClock(nullptr);
    platform::setSerial(nullptr);
    platform::setPrompts(nullptr);
    platform::setDesktop(nullptr);
    platform::setPlaces(nullptr);
    platform::setSerialPorts(nullptr);
    LinkState::Reset();
    ShellState::Reset();
}

QStringList SimEnv::takeRequests()
{
    QStringList out;
    for (const auto& r : bus.requests())
        out << hex(r.frame);
    bus.clearRequests();
    return out;
}

QStringList SimEnv::takeQueries()
{
    QStringList out;
    // takeRequests empties the bus's list, so the broadcasts skipped here cannot be fetched
    // afterwards.
    for (const QString& f : takeRequests())
        if (!f.startsWith(QLatin1String("00 40")))
            out << f;
    return out;
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray unhex(const QString& text)
{
    // fromHex skips characters that are not hex digits, so the spaces hex() puts between bytes do
    // no harm.
    return QByteArray::fromHex(text.toLatin1());
}

}  // namespace testsupport
