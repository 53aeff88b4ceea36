// Where the keys go once a long job is over, by keys alone (KeyboardUser) with the program's real
// message boxes answered by their keys: back in the tree the job was started from (or in the
// window the job showed its result in, or on the button that started it), so that Down walks the
// tree and never reaches the toolbar's port chooser, where it would change the port. And Single
// keeps the keys while it reads: a second Space takes another reading instead of clearing them.

#include "KeyboardUser.h"

#include "Firmware.h"
#include "Flash.h"
#include "HexFiles.h"
#include "ModelCodes.h"
#include "Profiles.h"

#include "platform/widgets/WidgetSeams.h"
#include "sensorwindow/frmSensor.h"
#include "sessions/frmSession.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace apptest;

namespace {

// The file and folder dialogs as the test scripts them, the message boxes as the program shows
// them: each box is answered by the keys Answer gives for its text (Enter, the default button,
// when it gives none).
class RealBoxes : public testsupport::ScriptedPrompts {
public:
    std::function<QList<QKeyCombination>(const QString& text)> keysFor;

    RealBoxes() : outer_(platform::prompts())
    {
        platform::setPrompts(this);
        poll_.setInterval(0);
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start();
    }
    ~RealBoxes() override { platform::setPrompts(&outer_); }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

    platform::Answer message(const QString& text, platform::Icon icon, platform::Buttons buttons, const QString& title,
                             platform::Answer defaultAnswer) override
    {
        shown.push_back({text, icon, buttons, title});
        return platform::WidgetPrompts().message(text, icon, buttons, title, defaultAnswer);
    }

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QWidget* focus = QApplication::focusWidget();
        if (!box || box == answered_ || !box->isAncestorOf(focus))
            return;
        answered_ = box;
        const QList<QKeyCombination> keys = keysFor ? keysFor(box->text()) : QList<QKeyCombination>{};
        for (const QKeyCombination key : keys.isEmpty() ? QList<QKeyCombination>{Qt::Key_Return} : keys)
            if (QWidget* now = QApplication::focusWidget(); now && box->isAncestorOf(now))
                QTest::keyClick(now, key.key(), key.keyboardModifiers());
    }

    platform::Prompts& outer_;
    QTimer poll_;
    QPointer<QMessageBox> answered_;
};

struct LongJob {
    const char* what;
    const char* node;   // selected before the job
    const char* focus;  // where the keys are after it
    std::function<void(KeyboardProgram&, RealBoxes&)> run;
};

// An instrument at 2 that takes firmware over Modbus, and its image as a file.
QString firmwareInstrument(KeyboardProgram& p)
{
    sim::ProfileOptions options;
    options.firmware = 0x0105;
    sim::FirmwareInstrument& kxr = sim::addFirmwareInstrument(p.program.env.bus, 2, ModelCode::KXR, options);
    kxr.state.firmware = 0x0105;
    QFile file(p.program.env.dir.filePath(QStringLiteral("kxr.hex")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(firmwaretest::hexFile(QByteArray(8192, '\x5a')));
    return file.fileName();
}

// The job that erases sessions ran: the instrument at 1 holds none any more.
void expectNoSessionsAt1(KeyboardProgram& p)
{
    auto* logger = dynamic_cast<sim::LoggingInstrument*>(p.program.env.bus.find(1));
    ASSERT_NE(logger, nullptr);
    EXPECT_TRUE(logger->sessionAddresses().empty());
}

}  // namespace

TEST(KeyboardFocusAfterJobs, AfterEachLongJobTheKeysAreBackWhereItStartedAndDownNeverChangesThePort)
{
    const std::vector<LongJob> jobs = {
        {"Configure > Erase All Sessions (Ctrl+E), Yes", "P001", "Tree",
         [](KeyboardProgram& p, RealBoxes& boxes) {
             // The question has No as its default: Shift+Tab to Yes.
             boxes.keysFor = [](const QString& text) {
                 return text.startsWith(QLatin1String("Do You Want to Erase"))
                            ? QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Backtab, Qt::Key_Return}
                            : QList<QKeyCombination>{};
             };
             p.keys.press(Qt::CTRL | Qt::Key_E);
             expectNoSessionsAt1(p);
         }},
        // The profile read shows in the Session window, whose table boxes take no keys then.
        {"Session > Examine Profile", "S001P001", "txtTotal",
         [](KeyboardProgram& p, RealBoxes&) { p.keys.press({Qt::ALT | Qt::Key_S, Qt::Key_E}); }},
        {"Configure > Advanced > Download Firmware..., OK to the image", "P002", "Tree",
         [](KeyboardProgram& p, RealBoxes& boxes) {
             boxes.answerOpen(firmwareInstrument(p));
             // The confirmation has Cancel as its default: Tab to OK.
             boxes.keysFor = [](const QString& text) {
                 return text.contains(QLatin1String("kxr.hex")) ? QList<QKeyCombination>{Qt::Key_Tab, Qt::Key_Return}
                                                                 : QList<QKeyCombination>{};
             };
             p.keys.press({Qt::ALT | Qt::Key_C, Qt::Key_V, Qt::Key_D});
             p.nodeReadTick();
             EXPECT_TRUE(boxes.texts().contains(QStringLiteral("Firmware Download Complete")));
         }},
        {"Session > Upload..., Start, Done", "S001P001", "Tree",
         [](KeyboardProgram& p, RealBoxes& boxes) {
             boxes.answerFiles({p.program.env.dir.filePath(QStringLiteral("documents/upload.tvd"))});
             p.keys.whenOpen(QStringLiteral("frmUpload"), [&p](QWidget*) {
                 p.keys.press(Qt::Key_Return);
                 p.keys.press(Qt::Key_Escape);
             });
             p.keys.press({Qt::ALT | Qt::Key_S, Qt::Key_U});
             EXPECT_TRUE(QFile::exists(p.program.env.dir.filePath(QStringLiteral("documents/upload.tvd"))));
         }},
        // The Session window closes once the session runs: the keys go to the tree, on the new
        // session's node, not back to the live readings' Clear, which had them before.
        {"Clear, Session > New..., a name, Start", "P001", "Tree",
         [](KeyboardProgram& p, RealBoxes&) {
             ASSERT_TRUE(tabTo(p.keys, QStringLiteral("cmdClear")));
             p.keys.press({Qt::ALT | Qt::Key_S, Qt::Key_N});
             ASSERT_TRUE(frmSession::Loaded());
             p.keys.type(QStringLiteral("Pump 7"));
             p.keys.press(Qt::Key_Return);
             EXPECT_FALSE(frmSession::Loaded());
             EXPECT_EQ(p.selectedNode(), QStringLiteral("S003P001"));
         }},
        {"Session > Batch Operations > Batch Session Erase..., all, OK, Yes", "P001", "Tree",
         [](KeyboardProgram& p, RealBoxes& boxes) {
             // The confirmation has No as its default: Shift+Tab to Yes.
             boxes.keysFor = [](const QString& text) {
                 return text.startsWith(QLatin1String("Are you sure"))
                            ? QList<QKeyCombination>{Qt::SHIFT | Qt::Key_Backtab, Qt::Key_Return}
                            : QList<QKeyCombination>{};
             };
             p.keys.whenOpen(QStringLiteral("frmBatchOperations"), [&p](QWidget*) {
                 p.keys.press({Qt::ALT | Qt::Key_S, Qt::ALT | Qt::Key_O});
                 p.keys.press(Qt::Key_Escape);
             });
             p.keys.press({Qt::ALT | Qt::Key_S, Qt::Key_B, Qt::Key_E});
             expectNoSessionsAt1(p);
         }},
        {"Utilities > Advanced Utilities > Initialize Sensor..., OK", "P003", "Tree",
         [](KeyboardProgram& p, RealBoxes&) {
             p.keys.whenOpen(QStringLiteral("frmSensorInitialize"), [&p](QWidget*) { p.keys.press(Qt::Key_Return); });
             p.keys.press({Qt::ALT | Qt::Key_U, Qt::Key_A, Qt::Key_I});
         }},
        // The tree is greyed while the new address is written and scanned.
        {"Configure > Sensor Address..., the next address, OK", "P003", "Tree",
         [](KeyboardProgram& p, RealBoxes&) {
             p.keys.whenOpen(QStringLiteral("frmAddress"), [&p](QWidget*) {
                 p.keys.press(Qt::Key_Down);
                 p.keys.press({Qt::Key_Tab, Qt::Key_Space});
             });
             p.keys.press({Qt::ALT | Qt::Key_C, Qt::Key_A});
             p.nodeReadTick();
         }},
        // Refresh greys itself while it reads.
        {"the Sensor window's Refresh", "P003", "cmdRefresh",
         [](KeyboardProgram& p, RealBoxes&) {
             p.keys.press({Qt::Key_Tab, Qt::Key_Space});
             p.nodeReadTick();
         }},
        {"View > Rescan Selected Sensor (F8)", "P003", "Tree",
         [](KeyboardProgram& p, RealBoxes&) {
             p.keys.press(Qt::Key_F8);
             p.nodeReadTick();
         }},
    };
    for (const LongJob& job : jobs) {
        SCOPED_TRACE(job.what);
        KeyboardProgram p;
        RealBoxes boxes;
        if (QLatin1String(job.node) == QLatin1String("P002")) {
            // The firmware job's instrument is found by the scan the job starts with.
            firmwareInstrument(p);
            p.keys.press(Qt::Key_F5);
            p.nodeReadTick();
        }
        for (int i = 0; p.selectedNode() != QLatin1String(job.node) && i < 8; ++i) {
            p.keys.press(Qt::Key_Down);
            p.nodeReadTick();
        }
        ASSERT_EQ(p.selectedNode(), QLatin1String(job.node));
        const QString port = p.main().cboCommSelect()->currentText();

        job.run(p, boxes);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(p.keys.unopened(), QStringList{});
        EXPECT_EQ(p.keys.focusName(), QLatin1String(job.focus));
        const QString before = p.selectedNode();
        p.keys.press(Qt::Key_Down);
        p.nodeReadTick();
        if (QLatin1String(job.focus) == QLatin1String("Tree"))
            EXPECT_NE(p.selectedNode(), before);
        EXPECT_EQ(p.main().cboCommSelect()->currentText(), port);
        for (const QString& text : boxes.texts())
            EXPECT_FALSE(text.startsWith(QLatin1String("Changing selection"))) << text.toStdString();
    }
}

TEST(KeyboardFocusAfterJobs, SingleKeepsTheKeysSoASecondSpaceTakesAnotherReading)
{
    KeyboardProgram p;
    KeyboardUser& keys = p.keys;
    keys.press({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab});
    ASSERT_EQ(keys.focusName(), QStringLiteral("cmdSingle"));
    keys.press(Qt::Key_Space);
    // While it reads (greyed), a Space does nothing: no other button takes it.
    keys.press(Qt::Key_Space);
    p.readingTicks(3);
    EXPECT_EQ(p.readingRows(), 1);
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdSingle"));
    keys.press(Qt::Key_Space);
    p.readingTicks(3);
    EXPECT_EQ(p.readingRows(), 2);
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdSingle"));
    // Tab goes on from Single as before.
    keys.press(Qt::Key_Tab);
    EXPECT_EQ(keys.focusName(), QStringLiteral("cmdClear"));
    // The keys moved elsewhere while Single reads stay where they were put.
    keys.press(Qt::SHIFT | Qt::Key_Backtab);
    keys.press(Qt::Key_Space);
    keys.press(Qt::Key_Tab);
    const QString moved = keys.focusName();
    EXPECT_NE(moved, QStringLiteral("cmdSingle"));
    p.readingTicks(3);
    EXPECT_EQ(p.readingRows(), 3);
    EXPECT_EQ(keys.focusName(), moved);
}
