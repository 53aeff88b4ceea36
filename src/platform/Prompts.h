#pragma once

#include <QString>
#include <QStringList>

namespace platform {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { OK, Cancel, Yes, No, Retry, Abort, Ignore };

// Who asks about an existing file chosen in a save dialog. Each command says which: some let the
// dialog ask before it closes, others ask their own questions afterwards (or none), and the user
// must not meet a question twice.
enum class ExistingFile {
    DialogAsks,  // the dialog asks before it takes the name of an existing file
    NotAsked,    // the dialog takes it without a word; the command asks what it must
};

// Every message box and question of the program goes through this one object, so tests can
// script the answers and read back what was shown.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Shows a message box and returns the button pressed. defaultAnswer is the button that
    // has the focus (and what a headless implementation answers).
    virtual Answer message(const QString& text, Icon icon, Buttons buttons, const QString& title,
                           Answer defaultAnswer) = 0;

    // Conveniences over message().
    void information(const QString& text, const QString& title);
    void warning(const QString& text, const QString& title);
    void critical(const QString& text, const QString& title);
    bool askYesNo(const QString& text, const QString& title, Icon icon = Icon::Question,
                  Answer defaultAnswer = Answer::Yes);

    // The save-file dialog: asks before overwriting when existing says so and leaves the
    // process's current folder alone. A name that cannot be saved (its folder does not exist or is
    // a file, the name or the path is longer than the system takes, the folder has not the room
    // for the file: platform::RoomNeeded) is told at once, naming the folder and the system's
    // reason, and the dialog stays open for another: it never returns
    // such a name, and never an empty text but for a cancel. filter lists the choices in Qt's form
    // ("Text (*.txt);;Rich Text (*.rtf)"); selectedFilter is the one chosen at first. A name
    // without an extension gets defaultSuffix ("tvp", without the dot) when one is given, and the
    // question about an existing file is about that name; otherwise the name is taken as typed.
    // Returns the full path of the chosen file, or an empty text when the user cancels. Without a
    // window system there is nobody to ask, so the default answers as cancelled.
    virtual QString getSaveFileName(const QString& title, const QString& directory, const QString& proposedName,
                                    const QString& filter, ExistingFile existing,
                                    const QString& selectedFilter = {}, const QString& defaultSuffix = {});

    // The open-file dialog: the file and its folder must exist, the process's current folder is
    // left alone. Returns the chosen file's full path, or an empty text when the user cancels
    // (and, without a window system, always).
    virtual QString getOpenFileName(const QString& title, const QString& directory, const QString& proposedName,
                                    const QString& filter);

    // The folder browser: file-system folders only, starting at directory, with prompt as its
    // caption. Returns the chosen folder's full path, or an empty text when the user cancels
    // (and, without a window system, always).
    virtual QString getExistingDirectory(const QString& prompt, const QString& directory);

    // The open and save dialogs that also tell which filter was chosen. Filter lists the choices
    // in Qt's form; FilterIndex (from 1) is the one chosen at first and, in the result, the one
    // the user chose. Files is empty when the user cancels (and, without a window system,
    // always). The open dialog needs existing files and returns several only when Multiple; the
    // save dialog asks about an existing file as Existing says and refuses a name that cannot be
    // saved as getSaveFileName does.
    struct FileChoice {
        QStringList files;
        int filterIndex = 1;
    };
    virtual FileChoice getOpenFileNames(const QString& title, const QString& directory, const QString& proposedName,
                                        const QString& filter, int filterIndex, bool multiple);
    virtual FileChoice getSaveFileNameIndexed(const QString& title, const QString& directory,
                                              const QString& proposedName, const QString& filter, int filterIndex,
                                              ExistingFile existing);
};

// The implementation used where no window system is wanted: prints to stderr and answers
// with the default button.
class ConsolePrompts : public Prompts {
public:
    Answer message(const QString& text, Icon icon, Buttons buttons, const QString& title,
                   Answer defaultAnswer) override;
};

}  // namespace platform
