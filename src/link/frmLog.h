#pragma once

// The communication log window: the link's running account of the traffic on the line, each
// line in the colour its writer chose. A modeless window of its own; the log lives only while the
// window is loaded.

#include <QMainWindow>
#include <QTextCursor>

#include <cstdint>

class QAction;
class QPlainTextEdit;

class frmLog : public QMainWindow {
    Q_OBJECT
public:
    // Shows the window modeless (loading it first when needed) and brings it to the front.
    static void Display();
    // True from the window's load to its unload.
    static bool Loaded();
    // When the window is loaded, appends Text at the end of the log in Color (red + 256 x green +
    // 65536 x blue); otherwise nothing.
    static void Log(std::uint32_t color, const QString& text);
    // The same in red.
    static void LogError(const QString& text);
    // Called after the error log file was closed; nothing to do here.
    static void LogClose();
    // The loaded window, or nullptr.
    static frmLog* Instance();

    // "Clear!": only the version line remains.
    void Clear();
    // "Save!": asks for a file name and saves the log as rich text when the name ends in ".rtf"
    // (any letter case), otherwise as plain text.
    void Save();
    // Saves the log to FileName by its extension; false on a failure, with the system's reason.
    bool SaveToFile(const QString& fileName, QString* reason = nullptr) const;
    // What the user is told when the log could not be saved to FileName; Existed: a file of that
    // name was there before the save (and keeps what it held).
    static QString SaveFailureText(const QString& fileName, const QString& reason, bool existed);
    // The log as plain text (lines ended by carriage return and line feed), and as RTF.
    QByteArray PlainText() const;
    QByteArray RichText() const;

    QPlainTextEdit* rtfLog = nullptr;
    QAction* mnuClear = nullptr;
    QAction* mnuSave = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmLog();
    ~frmLog() override;
    void append(std::uint32_t color, const QString& text);

    QTextCursor end_;
};
