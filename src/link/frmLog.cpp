#include "link/frmLog.h"

#include "Version.h"
#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/RtfWriter.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/FileWrite.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace {

const QString kSection = QStringLiteral("Log");
const QString kFontName = QStringLiteral("Microsoft Sans Serif");
constexpr double kFontPoints = 9.75;

frmLog* gInstance = nullptr;

// The link reaches the window through its hook while the window is loaded.
class LogHook : public hooks::LogWindow {
public:
    bool Loaded() override { return frmLog::Loaded(); }
    void Log(std::uint32_t color, const QString& text) override { frmLog::Log(color, text); }
    void LogError(const QString& text) override { frmLog::LogError(text); }
    void LogClose() override { frmLog::LogClose(); }
};
LogHook gHook;

std::uint32_t toColour(const QColor& c)
{
    return Colors::RGB(c.red(), c.green(), c.blue());
}

}  // namespace

frmLog::frmLog()
{
    setObjectName(QStringLiteral("frmLog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quorvex Modbus Communications"));
    QFont font(kFontName);
    font.setPointSizeF(kFontPoints);
    setFont(font);

    mnuClear = menuBar()->addAction(QStringLiteral("Clear!"));
    mnuClear->setObjectName(QStringLiteral("mnuClear"));
    mnuSave = menuBar()->addAction(QStringLiteral("Save!"));
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    connect(mnuClear, &QAction::triggered, this, &frmLog::Clear);
    connect(mnuSave, &QAction::triggered, this, &frmLog::Save);
    Utils::CloseByWindowKeys(this);

    rtfLog = new QPlainTextEdit(this);
    rtfLog->setObjectName(QStringLiteral("rtfLog"));
    // The log is a record: it can be read, selected and copied, not edited.
    rtfLog->setReadOnly(true);
    rtfLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rtfLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // It grows without limit until "Clear!": no undo history may grow with it.
    rtfLog->document()->setUndoRedoEnabled(false);
    rtfLog->setMaximumBlockCount(0);
    setCentralWidget(rtfLog);
    end_ = QTextCursor(rtfLog->document());

    // Load: the log starts empty; the window sits at the bottom of the screen by default.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const double screenW = static_cast<double>(Utils::PixelsToTwips(area.width(), Utils::DotsPerInchX(this)));
    const double screenH = static_cast<double>(Utils::PixelsToTwips(area.height(), Utils::DotsPerInchY(this)));
    const double height = screenH / 4;
    const bool remembered = Utils::HasFormPosition(kSection);
    Utils::RestoreFormPosition(this, kSection, 0, std::llround(screenH - height), std::llround(screenW * 0.66),
                               std::llround(height));
    // At the bottom of the screen, but not over the main window's progress bar, dial-out banner
    // and status bar, which tell what the traffic in the log is doing.
    if (!remembered)
        Utils::KeepClearOfMainBand(this);
    gInstance = this;
    hooks::setLogWindow(&gHook);
}

frmLog::~frmLog()
{
    if (gInstance == this)
        gInstance = nullptr;
    if (&hooks::logWindow() == &gHook)
        hooks::setLogWindow(nullptr);
}

void frmLog::closeEvent(QCloseEvent* event)
{
    // Unload: the position is kept, the log is gone, and the link stops sending lines until
    // logging to the window is switched on again.
    Utils::SaveFormPosition(this, kSection);
    if (gInstance == this)
        gInstance = nullptr;
    if (&hooks::logWindow() == &gHook)
        hooks::setLogWindow(nullptr);
    hooks::mainWindow().SetLogToWindowChecked(false);
    gLogging.gbLogToWindow = false;
    event->accept();
}

void frmLog::Display()
{
    if (!gInstance)
        new frmLog;
    frmLog* window = gInstance;
    Utils::ShowInFront(window);
}

bool frmLog::Loaded()
{
    return gInstance != nullptr;
}

frmLog* frmLog::Instance()
{
    return gInstance;
}

void frmLog::Log(std::uint32_t color, const QString& text)
{
    if (gInstance)
        gInstance->append(color, text);
}

void frmLog::LogError(const QString& text)
{
    Log(Colors::LogRed, text);
}

void frmLog::LogClose() {}

void frmLog::append(std::uint32_t color, const QString& text)
{
    // The end is found from the document's length (never by reading its text), so an append costs
    // the same however long the log has grown. A reader scrolled back stays where they are.
    QScrollBar* bar = rtfLog->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    QTextCharFormat format;
    format.setForeground(Utils::ToQColor(color, rtfLog->palette()));
    end_.movePosition(QTextCursor::End);
    end_.insertText(text, format);
    if (following)
        bar->setValue(bar->maximum());
}

void frmLog::Clear()
{
    rtfLog->document()->clear();
    end_ = QTextCursor(rtfLog->document());
    end_.insertText(QStringLiteral("Version %1.%2.%3\r\n").arg(version::Major).arg(version::Minor).arg(version::Revision),
                    QTextCharFormat());
    QTextCursor caret(rtfLog->document());
    caret.movePosition(QTextCursor::End);
    rtfLog->setTextCursor(caret);
}

void frmLog::Save()
{
    const QString proposed =
        QStringLiteral("Log ") + platform::clock().now().toString(QStringLiteral("yyyy-MM-dd HH_mm_ss"));
    const QString name = platform::prompts().getSaveFileName(
        QStringLiteral("Save Communication Log to File"), gPrefs.gsDefaultPath, proposed,
        QStringLiteral("Text(*.txt);;Rich Text(*.rtf)"), platform::ExistingFile::DialogAsks,
        QStringLiteral("Rich Text(*.rtf)"));
    if (name.isEmpty())
        return;
    // A name that is not a regular file (a device, a pipe) is refused with a message that names it.
    if (const QString refusal = platform::WriteTargetRefusal(name); !refusal.isEmpty()) {
        platform::prompts().warning(refusal, platform::appTitle());
        return;
    }
    // A failed save is told, naming the file and the reason; a file of that name keeps what it held.
    const bool existed = QFileInfo::exists(name);
    QString reason;
    if (!SaveToFile(name, &reason))
        platform::prompts().warning(SaveFailureText(name, reason, existed), platform::appTitle());
}

bool frmLog::SaveToFile(const QString& fileName, QString* reason) const
{
    const bool rich = fileName.toUpper().endsWith(QLatin1String(".RTF"));
    QString error;
    const bool saved = platform::SaveWholeFile(fileName, rich ? RichText() : PlainText(), error);
    if (reason)
        *reason = error;
    return saved;
}

QString frmLog::SaveFailureText(const QString& fileName, const QString& reason, bool existed)
{
    return QStringLiteral("The communication log could not be saved to\r\n") + QDir::toNativeSeparators(fileName) +
           QStringLiteral(":\r\n") + reason +
           (existed ? QStringLiteral("\r\n\r\nA file of that name keeps what it held; the log is still in the window.")
                    : QStringLiteral("\r\n\r\nNo file was written; the log is still in the window."));
}

QByteArray frmLog::PlainText() const
{
    QString text = rtfLog->document()->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text.toUtf8();
}

QByteArray frmLog::RichText() const
{
    RtfWriter writer(kFontName, kFontPoints);
    const QTextDocument* document = rtfLog->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            std::optional<std::uint32_t> colour;
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                colour = toColour(format.foreground().color());
            writer.Add(fragment.text(), colour);
        }
        if (block.next().isValid())
            writer.EndParagraph();
    }
    return writer.Finish();
}
