#pragma once

// Test doubles of the seams and one environment that installs them all, for headless tests of
// everything that talks on the line.

#include "link/Hooks.h"
#include "platform/Platform.h"

#include "SimLine.h"
#include "Simulator.h"
#include "VirtualClock.h"

#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <ostream>

// Readable QString and QByteArray values in test failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << "bytes[" << b.toHex(' ').toStdString() << ']'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}'; }
QT_END_NAMESPACE

namespace testsupport {

// Message boxes: records what was shown and answers from a script (the default button when the
// script has run out).
class ScriptedPrompts : public platform::Prompts {
public:
    struct Shown {
        QString text;
        platform::Icon icon;
        platform::Buttons buttons;
        QString title;
        platform::Answer defaultAnswer = platform::Answer::OK;  // the button with the focus
    };
    std::vector<Shown> shown;
    std::deque<platform::Answer> script;
    // Called when a box is shown, before it is answered (for example to release a key).
    std::function<void(const Shown&)> onShow;

    void answer(platform::Answer a) { script.push_back(a); }
    platform::Answer message(const QString& text, platform::Icon icon, platform::Buttons buttons,
                             const QString& title, platform::Answer defaultAnswer) override;
    QStringList texts() const;

    // Save-file dialogs: what each one offered (and whether it would ask about an existing
    // file), and the answers (an empty text cancels; the script running out cancels too). An
    // answer without a folder is taken in the offered one, and an answer without an extension
    // gets the default one offered, as the dialog gives it.
    struct SaveDialog {
        QString title, directory, proposedName, filter, selectedFilter;
        platform::ExistingFile existing = platform::ExistingFile::DialogAsks;
        QString defaultSuffix{};
    };
    std::vector<SaveDialog> saveDialogs;
    std::deque<QString> saveAnswers;
    void answerSave(const QString& fileName) { saveAnswers.push_back(fileName); }
    QString getSaveFileName(const QString& title, const QString& directory, const QString& proposedName,
                            const QString& filter, platform::ExistingFile existing,
                            const QString& selectedFilter = {}, const QString& defaultSuffix = {}) override;

    // Open-file dialogs: what each one offered, and the answers (an empty text cancels; the
    // script running out cancels too). An answer without a folder is taken in the offered one.
    std::vector<SaveDialog> openDialogs;
    std::deque<QString> openAnswers;
    void answerOpen(const QString& fileName) { openAnswers.push_back(fileName); }
    QString getOpenFileName(const QString& title, const QString& directory, const QString& proposedName,
                            const QString& filter) override
    {
        openDialogs.push_back({title, directory, proposedName, filter, {}, {}});
        if (openAnswers.empty())
            return {};
        QString name = openAnswers.front();
        openAnswers.pop_front();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('/')))
            name = directory + QLatin1Char('/') + name;
        return name;
    }

    // Folder browsers: the prompt and starting folder of each, and the answers (an empty text
    // cancels; the script running out cancels too).
    struct FolderDialog {
        QString prompt, directory;
    };
    std::vector<FolderDialog> folderDialogs;
    std::deque<QString> folderAnswers;
    void answerFolder(const QString& folder) { folderAnswers.push_back(folder); }
    // Open and save dialogs with their filter choice: what each offered, and the answers (no
    // files cancels; the script running out cancels too). An answer's filter index 0 keeps the
    // one offered.
    struct FileDialog {
        QString title, directory, proposedName, filter;
        int filterIndex = 1;
        bool save = false;
        bool multiple = false;
        platform::ExistingFile existing = platform::ExistingFile::DialogAsks;  // save dialogs only
    };
    std::vector<FileDialog> fileDialogs;
    std::deque<FileChoice> fileAnswers;
    void answerFiles(const QStringList& files, int filterIndex = 0) { fileAnswers.push_back({files, filterIndex}); }
    FileChoice getOpenFileNames(const QString& title, const QString& directory, const QString& proposedName,
                                const QString& filter, int filterIndex, bool multiple) override
    {
        fileDialogs.push_back({title, directory, proposedName, filter, filterIndex, false, multiple});
        return nextFiles(filterIndex);
    }
    FileChoice getSaveFileNameIndexed(const QString& title, const QString& directory, const QString& proposedName,
                                      const QString& filter, int filterIndex, platform::ExistingFile existing) override
    {
        fileDialogs.push_back({title, directory, proposedName, filter, filterIndex, true, false, existing});
        return nextFiles(filterIndex);
    }
    FileChoice nextFiles(int offered)
    {
        if (fileAnswers.empty())
            return {{}, offered};
        FileChoice c = fileAnswers.front();
        fileAnswers.pop_front();
        if (c.filterIndex == 0)
            c.filterIndex = offered;
        return c;
    }

    QString getExistingDirectory(const QString& prompt, const QString& directory) override
    {
        folderDialogs.push_back({prompt, directory});
        if (folderAnswers.empty())
            return {};
        QString folder = folderAnswers.front();
        folderAnswers.pop_front();
        return folder;
    }
};

class ScriptedDesktop : public platform::Desktop {
public:
    bool ctrl = false;
    bool alt = false;
    int beeps = 0;
    std::vector<platform::Pointer> pointerHistory;

    // Documents and web addresses opened with the system's handler; with launches false the
    // system has no handler to start.
    QStringList opened;
    bool launches = true;

    bool ctrlDown() override { return ctrl; }
    bool altDown() override { return alt; }
    void beep() override { ++beeps; }
    platform::Pointer pointer() override { return pointer_; }
    void setPointer(platform::Pointer pointer) override
    {
        pointer_ = pointer;
        pointerHistory.push_back(pointer);
    }

    bool openDocument(const QString& target) override
    {
        opened << target;
        return launches;
    }

private:
    platform::Pointer pointer_ = platform::Pointer::Default;
};

// The computer's serial ports: the list the system would give and the devices that can be
// opened. A device in neither set is opened for real when realOpen is set (a pseudo-terminal
// named in the settings), and refused otherwise, so no test ever touches a real port.
class ScriptedSerialPorts : public platform::SerialPorts {
public:
    QStringList system;
    QStringList openable;
    bool realOpen = false;
    // Every device probed, in order.
    QStringList probed;

    QStringList systemPorts() override { return system; }
    bool canOpen(const QString& device) override;
};

class RecordingMainWindow : public hooks::MainWindow {
public:
    struct Led {
        int index;
        int count;
        std::uint32_t color;
        bool operator==(const Led&) const = default;
    };
    std::vector<Led> leds;
    QString statusText, statusExt;
    QString lockText;
    bool lockVisible = false;
    // Every change of the "Log Communications to Window" check mark, in order.
    std::vector<bool> logToWindowChecks;
    // Every StatusBar call, in order.
    std::vector<std::pair<QString, QString>> statusHistory;
    bool radioWakeVisible = false;
    QString radioWakeCaption;
    int radioWakeShows = 0;
    bool powerOn = false;
    std::vector<bool> powerOnHistory;
    bool enabled = true;
    std::vector<bool> enabledHistory;
    // The applied direct port of the chooser ("COM 3": 3), 0 for none.
    int comPort = 0;

    int ComPort() const override { return comPort; }
    void LED(int index, int count, std::uint32_t color) override { leds.push_back({index, count, color}); }
    void StatusBar(const QString& text, const QString& ext) override
    {
        statusText = text;
        statusExt = ext;
        statusHistory.emplace_back(text, ext);
    }
    void ShowPowerOn(bool visible) override
    {
        powerOn = visible;
        powerOnHistory.push_back(visible);
    }
    void SetEnabled(bool value) override
    {
        enabled = value;
        enabledHistory.push_back(value);
    }
    void ShowLockPanel(const QString& text, bool visible) override
    {
        lockText = text;
        lockVisible = visible;
    }
    void SetLogToWindowChecked(bool checked) override { logToWindowChecks.push_back(checked); }
    void ShowRadioWake(bool visible, const QString& caption) override
    {
        radioWakeVisible = visible;
        radioWakeCaption = caption;
        if (visible)
            ++radioWakeShows;
    }
};

class RecordingLogWindow : public hooks::LogWindow {
public:
    struct Line {
        std::uint32_t color;
        QString text;
    };
    bool loaded = true;
    std::vector<Line> lines;
    int closes = 0;

    bool Loaded() override { return loaded; }
    void Log(std::uint32_t color, const QString& text) override;
    void LogError(const QString& text) override;
    void LogClose() override { ++closes; }

    // The texts without their time stamps and line ends.
    QStringList texts() const;
    // Only the lines of one colour.
    QStringList texts(std::uint32_t color) const;
    void clear() { lines.clear(); }
};

class RecordingSensorWindow : public hooks::SensorWindow {
public:
    bool loaded = true;
    int readings = 0;
    int unloads = 0;
    std::function<void()> onTakeReadings;

    bool Loaded() override { return loaded; }
    void TakeReadings() override
    {
        ++readings;
        if (onTakeReadings)
            onTakeReadings();
    }
    void Unload() override
    {
        ++unloads;
        loaded = false;
    }
    int lineLosses = 0;
    void LineLost() override { ++lineLosses; }
    // The nodes shown as not read, with what answers there.
    struct NotRead {
        int address;
        qint32 model;
        QString found;
    };
    std::vector<NotRead> notRead;
    void NotAsRead(int address, qint32 model, const QString& found) override { notRead.push_back({address, model, found}); }
};

// The whole headless world of a link test: a virtual clock, a simulated bus on an open line,
// scripted prompts and desktop, recording windows and temporary folders. The shared state of
// the link is reset on construction and the seams are put back on destruction.
class SimEnv {
public:
    SimEnv();
    ~SimEnv();

    sim::VirtualClock clock;
    sim::Bus bus;
    sim::SimLine line{bus, clock};
    ScriptedPrompts prompts;
    ScriptedDesktop desktop;
    RecordingMainWindow main;
    RecordingLogWindow log;
    RecordingSensorWindow sensor;
    ScriptedSerialPorts ports;
    QTemporaryDir dir;
    std::unique_ptr<platform::FixedPlaces> places;

    // The frames the bus received since the last call, as hex strings "07 03 00 00 00 02 C5 AD".
    QStringList takeRequests();
    // The same without the wake-up broadcasts ("00 40 ...") that precede the first query of a run.
    QStringList takeQueries();
    // The port dies under the first write (function 16) that goes out from now on: that write gets
    // no reply and every read of the line fails. Written is set once it went out.
    void portDiesUnderTheFirstWrite(bool& written);
};

// "07 03 00 00" from bytes, and back.
QString hex(const QByteArray& bytes);
QByteArray unhex(const QString& text);

}  // namespace testsupport
