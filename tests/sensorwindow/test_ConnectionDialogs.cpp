// The connection dialogs in the main window: the dial-out connection editor, the communication
// options, the port speed, the scan range and the sensor address, each through what the user
// sees and what lands in the files, the settings and on the wire.

#include "TestPaths.h"
#include "LeadMoveTime.h"
#include "WindowFixture.h"

#include "FileSizeLimit.h"
#include "KilledChild.h"
#include "LayoutChecks.h"
#include "Locales.h"
#include "ModalDialogs.h"
#include "Modem.h"
#include "ModemLine.h"
#include "TimeBound.h"
#include "UnwritableFile.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "platform/FileWrite.h"
#include "sensorwindow/frmAddress.h"
#include "sensorwindow/frmBaudRate.h"
#include "sensorwindow/frmConnection.h"
#include "sensorwindow/frmConnectionDialogs.h"
#include "sensorwindow/frmModbusConfig.h"
#include "sensorwindow/frmScanSelect.h"
#include "shell/Services.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <string>

#include <unistd.h>

using namespace wintest;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList numbers(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QString::number(i);
    return out;
}

// The user's number format for one block; the previous one comes back at its end.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};
constexpr const char* kLocales[] = {"C", "de_DE", "fr_FR"};

// Lets the event loop turn a few times (focus changes and the checks queued behind them).
void turns(int n = 5)
{
    for (int i = 0; i < n; ++i)
        QCoreApplication::processEvents();
}

// The user's hand on a box: a click into it, Ctrl+A, and the new text typed over the old (a
// letter beyond ASCII as a keyboard layout that has it sends it).
void retype(QLineEdit* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(box, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    turns();
}

class DialogTest : public WindowTest {
protected:
    QString program(const QString& name) { return QDir(env.places->programDir()).filePath(name); }
    template <typename T>
    static T* child(QWidget& w, const QString& name, int index = -1)
    {
        for (T* c : w.findChildren<T*>(name))
            if (index < 0 || c->property("index").toInt() == index)
                return c;
        return nullptr;
    }
    // The Sensor window scanned, the instrument at Address selected and read: its object.
    CSensor* selectRead(int address)
    {
        frmSensor::Display(0, 999);
        window().Tree_NodeClick(SensorTree::SensorKey(address));
        window().Timer1_Timer();
        CSensor* sensor = frmSensor::CurrentSensor();
        EXPECT_TRUE(sensor && sensor->ModbusAddress() == address);
        return sensor;
    }
};

// The files written into the settings folder, counted as each is taken to the disk.
int settingsWrites = 0;
QByteArray settingsFolder;
int countSettingsWrite(int descriptor)
{
    char target[4096] = {};
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), target, sizeof target - 1);
    if (length > 0 && QByteArray(target, length).startsWith(settingsFolder + '/'))
        ++settingsWrites;
    return ::fsync(descriptor);
}

// ---- The dial-out connection editor ----------------------------------------------------------------

TEST_F(DialogTest, TheEditorSavesTheTableUnchangedWithItsBackup)
{
    const QByteArray table = "Well 7\t9,5551234\t8\t1200\t5\t\r\n Pump house \t\t255\t0\t16\tAT&F&C1\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);
    env.writeProgramFile(QStringLiteral("connections.bak"), "older");
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device7"), QStringLiteral("/dev/simport7"));
    env.ports.openable << QStringLiteral("/dev/simport7");
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 7"));

    frmConnection dialog(main.get());
    dialog.Timer1_Timer();
    auto* list = child<QTreeWidget>(dialog, QStringLiteral("ListView1"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral(" Pump house "));
    EXPECT_EQ(list->topLevelItem(0)->toolTip(0), QStringLiteral("Well 7 @ 9,5551234"));
    EXPECT_EQ(dialog.box(ConnectionEditor::Name)->text(), QStringLiteral("Well 7"));  // the first row shown
    EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("txtSetting"), 2)->text(), QStringLiteral("1200"));
    EXPECT_EQ(items(child<QComboBox>(dialog, QStringLiteral("cboCOM"))), (QStringList{"COM 3", "COM 7"}));
    EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboCOM"))->currentText(), QStringLiteral("COM 7"));
    EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboBaud"))->currentText(), QStringLiteral("14400"));

    child<QComboBox>(dialog, QStringLiteral("cboCOM"))->setCurrentText(QStringLiteral("COM 3"));
    child<QComboBox>(dialog, QStringLiteral("cboBaud"))->setCurrentText(QStringLiteral("56000"));
    child<QSlider>(dialog, QStringLiteral("Slider1"))->setValue(3);
    // One OK, one write of the settings file for its three keys.
    settingsWrites = 0;
    settingsFolder = QFileInfo(env.places->settingsFile()).absolutePath().toUtf8();
    platform::SetFileSync(countSettingsWrite);
    EXPECT_TRUE(dialog.cmdOK_Click());
    platform::SetFileSync(nullptr);
    EXPECT_EQ(settingsWrites, 1);
    // The table was left alone: neither it nor the backup is written.
    EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))), table);
    EXPECT_EQ(readFile(program(QStringLiteral("connections.bak"))), QByteArray("older"));
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemPort")), QStringLiteral(" 3"));
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemSettings")), QStringLiteral("56000,n,8,1"));
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemVolume")), QStringLiteral("3"));
    // The chooser offers the connections.
    EXPECT_NE(main->cboCommSelect()->findText(QStringLiteral(" Pump house ")), -1);
}

TEST_F(DialogTest, TheEditorKeepsTheLinesItCannotShow)
{
    // A table kept by hand: an ordinary connection, a line of 3 fields, one with blanks for tabs,
    // a comment, one of 7 fields and one whose Max is "abc" and Time Out 99999. The user opens
    // Options > Connections... again and again and clicks OK, with and without an edit; after each
    // OK the table and its backup hold the expected bytes.
    frmConnectionDialogs::Install();
    const QString file = program(QStringLiteral("connections.inf"));
    const QString backup = program(QStringLiteral("connections.bak"));
    const QByteArray well = "Well 7\t9,5551234\t8\t1200\t5\t\r\n";
    const QByteArray unlisted = "Old modem\t5550100\t8\r\n"
                                "Pump house 5550111 16 900 3\r\n"
                                "; dial-out sites, kept by hand\r\n";
    const QByteArray tower = "Tower\t5550122\t32\t1200\t3\tATM0\tnight only\r\n";
    const QByteArray depot = "Depot\t5550133\tabc\t99999\t2\t\r\n";
    const QByteArray original = well + unlisted + tower + depot;
    const QByteArray wellEdited = "Well 7\t9,5551235\t8\t1200\t5\t\r\n" + unlisted + tower + depot;
    const QByteArray bothEdited = "Well 7\t9,5551235\t8\t1200\t5\t\r\n" + unlisted +
                                  "Tower\t5550123\t32\t1200\t3\tATM0\r\nDepot\t5550134\t0\t0\t2\t\r\n";
    const QByteArray older = "Older\t1\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), original);
    env.writeProgramFile(QStringLiteral("connections.bak"), older);
    const QString question =
        QStringLiteral("Saving rewrites the lines of the connections you changed in \"%1\", and some of them hold what "
                       "the editor cannot show:\r\n\r\n"
                       "\"Tower\" (line 5): field 7 \"night only\" is left out.\r\n"
                       "\"Depot\" (line 6): Max \"abc\" is written as 0; Time Out \"99999\" is written as 0.\r\n\r\n"
                       "Save anyway? No saves nothing: the file stays as it is, and the editor stays open for you to "
                       "change the values or cancel.")
            .arg(QDir::toNativeSeparators(file));

    // The user's hand on the dialog: a row clicked, a box's text typed over.
    const auto retypeDial = [](frmConnection& dialog, int row, const QString& text) {
        auto* list = child<QTreeWidget>(dialog, QStringLiteral("ListView1"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
        QLineEdit* dial = dialog.box(ConnectionEditor::Dial);
        QTest::mouseClick(dial, Qt::LeftButton);
        QTest::keyClick(dial, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dial, text);
        testsupport::turns();
    };
    struct Ok {
        const char* what;
        std::function<void(frmConnection&)> edit;
        platform::Answer answer;  // to a question
        QStringList shown;        // what OK showed
        bool closes;
        QByteArray table, kept;   // the bytes of connections.inf and connections.bak after OK
    };
    using platform::Answer;
    const std::vector<std::vector<Ok>> openings = {
        {{"nothing edited", nullptr, Answer::Yes, {}, true, original, older}},
        {{"the dial of Well 7 edited",
          [&](frmConnection& d) { retypeDial(d, 0, QStringLiteral("9,5551235")); }, Answer::Yes, {}, true, wellEdited,
          original}},
        {{"nothing edited after a save", nullptr, Answer::Yes, {}, true, wellEdited, original}},
        {{"Tower and Depot edited, No",
          [&](frmConnection& d) {
              retypeDial(d, 1, QStringLiteral("5550123"));
              retypeDial(d, 2, QStringLiteral("5550134"));
          },
          Answer::No, {question}, false, wellEdited, original},
         {"OK again, Yes", nullptr, Answer::Yes, {question}, true, bothEdited, wellEdited}},
    };
    for (const std::vector<Ok>& opening : openings) {
        SCOPED_TRACE(opening.front().what);
        int rows = -1;
        ASSERT_TRUE(testsupport::whileShown<frmConnection>(
            [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
            [&](frmConnection& dialog) {
                dialog.Timer1_Timer();  // the first tick reads the table
                ASSERT_TRUE(testsupport::activate(dialog));
                rows = child<QTreeWidget>(dialog, QStringLiteral("ListView1"))->topLevelItemCount();
                for (const Ok& ok : opening) {
                    SCOPED_TRACE(ok.what);
                    if (ok.edit)
                        ok.edit(dialog);
                    env.prompts.shown.clear();
                    env.prompts.answer(ok.answer);
                    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdOK")), Qt::LeftButton);
                    env.prompts.script.clear();
                    EXPECT_EQ(env.prompts.texts(), ok.shown);
                    EXPECT_EQ(dialog.isVisible(), !ok.closes);
                    EXPECT_EQ(readFile(file), ok.table);
                    EXPECT_EQ(readFile(backup), ok.kept);
                }
            }));
        EXPECT_EQ(rows, 3);
    }
    // The chooser offers the table as saved.
    EXPECT_NE(main->cboCommSelect()->findText(QStringLiteral("Depot")), -1);
    services::setConnectionDialogs(nullptr);
}

TEST_F(DialogTest, TheEditorsListShowsEveryColumnHeadingInFull)
{
    // The demo's connection: every heading, "Modem Init" the last, is seen without scrolling.
    env.writeProgramFile(QStringLiteral("connections.inf"), "Simulated site\t5551234\t8\t1200\t5\t\r\n");
    frmConnection dialog(main.get());
    dialog.Timer1_Timer();
    dialog.show();
    turns();
    auto* list = child<QTreeWidget>(dialog, QStringLiteral("ListView1"));
    const QHeaderView* header = list->header();
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QStringList cut;
    for (int c = 0; c < header->count(); ++c) {
        const QString text = list->headerItem()->text(c);
        const int need = header->fontMetrics().horizontalAdvance(text) + margin;
        const int shown = std::min(header->sectionViewportPosition(c) + header->sectionSize(c), list->viewport()->width()) -
                          std::max(header->sectionViewportPosition(c), 0);
        if (shown < need)
            cut << QStringLiteral("%1 needs %2 px, shows %3").arg(text).arg(need).arg(shown);
    }
    EXPECT_EQ(cut, QStringList());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(DialogTest, TheEditorWritesALatinOneTableBackByteForByteInEveryNumberFormat)
{
    // The 8-bit table of an older installation: a name with "ü", an init string with "é".
    const QByteArray table = "Z\xfcrich Nord\t555-0100\t32\t1200\t3\tAT&F\r\n"
                             "Lyc\xe9" "e\t(555) 0199\t8\t0\t0\tATM0 \xe9t\xe9\r\n";
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device7"), QStringLiteral("/dev/simport7"));
    env.ports.openable << QStringLiteral("/dev/simport7");
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral(" 7"));
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        LocaleScope scope(locale);
        env.writeProgramFile(QStringLiteral("connections.inf"), table);
        frmConnection dialog(main.get());
        dialog.Timer1_Timer();
        auto* list = child<QTreeWidget>(dialog, QStringLiteral("ListView1"));
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral(u"Zürich Nord"));
        EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("0"));
        EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("txtSetting"), 2)->text(), QStringLiteral("1200"));
        EXPECT_TRUE(dialog.cmdOK_Click());
        EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))), table);
    }
    // The chooser names the connection as the file does.
    EXPECT_NE(main->cboCommSelect()->findText(QStringLiteral(u"Zürich Nord")), -1);
}

TEST_F(DialogTest, TheEditorListsAndWritesBackEveryDialString)
{
    // Dial strings the modem dials ("+", tone letters) and ones it would refuse to dial (a ";", an
    // escape) are all listed, offered in the chooser and written back as they were.
    const char* dials[] = {"+441234", "123A", "555;ATS0=1", "555\x1b", "*31#,W 0(555) 12-34"};
    QByteArray table;
    for (int i = 0; i < int(std::size(dials)); ++i)
        table += "Site " + QByteArray::number(i) + '\t' + dials[i] + "\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);

    frmConnection dialog(main.get());
    dialog.Timer1_Timer();
    auto* list = child<QTreeWidget>(dialog, QStringLiteral("ListView1"));
    ASSERT_EQ(list->topLevelItemCount(), int(std::size(dials)));
    for (int i = 0; i < int(std::size(dials)); ++i)
        EXPECT_EQ(list->topLevelItem(i)->text(ConnectionEditor::Dial), QString::fromLatin1(dials[i]));
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_TRUE(dialog.cmdOK_Click());
    EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))), table);
    EXPECT_EQ(gtConnections.Count(), int(std::size(dials)));
    for (int i = 0; i < int(std::size(dials)); ++i)
        EXPECT_NE(main->cboCommSelect()->findText(QStringLiteral("Site %1").arg(i)), -1) << i;
    EXPECT_TRUE(env.prompts.shown.empty());
}

// The stored modem port (COM 2) cannot be opened now (its adapter is out): nothing is chosen, and
// an OK that changes nothing leaves every key as stored, the port too, byte for byte. A port the
// user chooses is stored.
TEST_F(DialogTest, AStoredModemPortThatCannotBeOpenedIsNotChosenAndStaysStored)
{
    const QByteArray table = "Well 7\t9,5551234\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device7"), QStringLiteral("/dev/simport7"));
    env.ports.openable << QStringLiteral("/dev/simport7");
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral("2"));
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemSettings"), QStringLiteral("9600,n,8,1"));
    env.setSetting(QStringLiteral("COM"), QStringLiteral("ModemVolume"), QStringLiteral("3"));
    const QByteArray stored = readFile(env.places->settingsFile());
    ASSERT_TRUE(stored.contains("ModemPort=2\n"));
    {
        frmConnection dialog(main.get());
        dialog.Timer1_Timer();
        auto* com = child<QComboBox>(dialog, QStringLiteral("cboCOM"));
        EXPECT_EQ(items(com), (QStringList{"COM 3", "COM 7"}));
        EXPECT_EQ(com->currentIndex(), -1);
        EXPECT_EQ(com->currentText(), QString());
        EXPECT_TRUE(dialog.cmdOK_Click());
    }
    EXPECT_EQ(readFile(env.places->settingsFile()), stored);
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemPort")), QStringLiteral("2"));
    frmConnection dialog(main.get());
    dialog.Timer1_Timer();
    child<QComboBox>(dialog, QStringLiteral("cboCOM"))->setCurrentIndex(1);
    EXPECT_TRUE(dialog.cmdOK_Click());
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemPort")), QStringLiteral(" 7"));
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemSettings")), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemVolume")), QStringLiteral("3"));
}

TEST_F(DialogTest, AnOkThatChangesNothingLeavesTheSettingsFileAsItWas)
{
    env.writeProgramFile(QStringLiteral("connections.inf"), "Well 7\t9,5551234\t8\t1200\t5\t\r\n");
    env.setSetting(QStringLiteral("COM"), QStringLiteral("Device2"), QStringLiteral("/dev/simport2"));
    env.ports.openable << QStringLiteral("/dev/simport2");
    // The modem's port as written by hand, its speed and volume not stored (their defaults).
    const QString settings = env.places->settingsFile();
    const QByteArray text = readFile(settings).replace("[COM]\n", "[COM]\nModemPort=2\n");
    ASSERT_TRUE(text.contains("[COM]\nModemPort=2\n"));
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
    }
    frmConnection dialog(main.get());
    dialog.Timer1_Timer();
    ASSERT_EQ(child<QComboBox>(dialog, QStringLiteral("cboCOM"))->currentText(), QStringLiteral("COM 2"));
    EXPECT_TRUE(dialog.cmdOK_Click());
    EXPECT_EQ(readFile(settings), text);
}

TEST_F(DialogTest, AMachineWithOnePortKeepsTheModemOnItAndDialsThere)
{
    // The machine's one port, COM 3, is the instrument line chosen in the port chooser. The
    // technician plugs the modem into the same adapter to dial out: the editor stores the modem on
    // COM 3, and choosing the connection in the port chooser dials on COM 3.
    frmConnectionDialogs::Install();
    ASSERT_EQ(main->ComPort(), 3);
    const QString file = program(QStringLiteral("connections.inf"));
    const QByteArray table = "Well 7\t9,5551234\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);
    QStringList ports;
    bool closed = false;
    ASSERT_TRUE(testsupport::whileShown<frmConnection>(
        [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
        [&](frmConnection& dialog) {
            dialog.Timer1_Timer();
            ASSERT_TRUE(testsupport::activate(dialog));
            auto* com = child<QComboBox>(dialog, QStringLiteral("cboCOM"));
            ports = items(com);
            retype(dialog.box(ConnectionEditor::Dial), QStringLiteral("5551234"));
            // No modem port stored: its default, COM 1, is not on this machine, so none is chosen
            // until the user picks the one there is (Alt+C, Down).
            EXPECT_EQ(com->currentIndex(), -1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
            turns();
            EXPECT_EQ(QApplication::focusWidget(), com);
            QTest::keyClick(com, Qt::Key_Down);
            EXPECT_EQ(com->currentText(), QStringLiteral("COM 3"));
            QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdOK")), Qt::LeftButton);
            closed = !dialog.isVisible();
        }));
    EXPECT_EQ(ports, QStringList{QStringLiteral("COM 3")});
    EXPECT_EQ(env.prompts.texts(), QStringList());
    EXPECT_TRUE(closed);
    EXPECT_EQ(readFile(file), QByteArray("Well 7\t5551234\t8\t1200\t5\t\r\n"));
    EXPECT_EQ(readFile(program(QStringLiteral("connections.bak"))), table);
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("ModemPort")), QStringLiteral(" 3"));

    // The connection chosen in the port chooser: the Sensor window opens COM 3 for the modem, with
    // the modem's handshaking, and dials.
    add(1, 3);
    sim::Modem modem{env.bus};
    sim::ModemLine modemLine{modem, env.clock};
    platform::setSerial(&modemLine);
    QComboBox* chooser = main->cboCommSelect();
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Well 7")));
    main->cboCommSelect_Click();
    frmSensor::Display(0, 999);
    EXPECT_EQ(modemLine.device(), QStringLiteral("/dev/simport3"));
    EXPECT_EQ(modemLine.handshake(), platform::Handshake::Rts);
    EXPECT_TRUE(modemLine.written().startsWith("AT\rAT\rATI3\rATL1X4\rATDT5551234\r"));
    EXPECT_TRUE(gAccess.gbConnected);
    EXPECT_EQ(env.prompts.texts(), QStringList());
    EXPECT_EQ(window().tree().roots().size(), 1u);  // the site's instrument, found through the modem
    window().Timer1_Timer();
    EXPECT_TRUE(window().CloseWindow());
    settle();
    platform::setSerial(&env.line);
}

TEST_F(DialogTest, ASaveThatFailsLeavesTheTableAndItsBackupAsTheyWere)
{
    // Saved once, so the backup holds the table before. Then OK with connections.inf unwritable,
    // and OK on a full disk: each time the message tells it in whole sentences, the editor stays
    // open, and the table and its backup keep their bytes. With room again OK saves.
    frmConnectionDialogs::Install();
    const QString file = program(QStringLiteral("connections.inf"));
    const QString backup = program(QStringLiteral("connections.bak"));
    const QByteArray first = "Well 7\t9,5551234\t8\t1200\t5\t\r\n";
    const QByteArray second = "Well 7\t5551234\t8\t1200\t5\t\r\n";
    const QString init = QStringLiteral("AT&F") + QString(2000, QLatin1Char('E'));
    const QByteArray third = "Well 7\t5550000\t8\t1200\t5\t" + init.toLatin1() + "\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), first);
    QFile::remove(backup);
    const auto okShows = [&](frmConnection& dialog) {
        env.prompts.shown.clear();
        QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdOK")), Qt::LeftButton);
        return env.prompts.texts();
    };
    const auto message = [&](const QString& reason) {
        return QStringLiteral("The connection table could not be saved. \"%1\" could not be written: %2 The table in "
                              "place is unchanged.")
            .arg(file, reason);
    };
    ASSERT_TRUE(testsupport::whileShown<frmConnection>(
        [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
        [&](frmConnection& dialog) {
            dialog.Timer1_Timer();
            ASSERT_TRUE(testsupport::activate(dialog));
            retype(dialog.box(ConnectionEditor::Dial), QStringLiteral("5551234"));
            EXPECT_EQ(okShows(dialog), QStringList());
        }));
    ASSERT_EQ(readFile(file), second);
    ASSERT_EQ(readFile(backup), first);
    const qint64 settingsSize = QFileInfo(env.places->settingsFile()).size();

    ASSERT_TRUE(testsupport::whileShown<frmConnection>(
        [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
        [&](frmConnection& dialog) {
            dialog.Timer1_Timer();
            ASSERT_TRUE(testsupport::activate(dialog));
            retype(dialog.box(ConnectionEditor::Dial), QStringLiteral("5550000"));
            {
                testsupport::UnwritableFile unwritable(file);
                ASSERT_TRUE(unwritable.active());
                EXPECT_EQ(okShows(dialog),
                          QStringList{message(QStringLiteral("Existing file %1 is not writable.").arg(file))});
            }
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(readFile(file), second);
            EXPECT_EQ(readFile(backup), first);

            // A long initialisation pasted in: the new table is more than the disk has room for,
            // though the settings and the table in place would fit.
            QGuiApplication::clipboard()->setText(init);
            QLineEdit* modemInit = dialog.box(ConnectionEditor::ModemInit);
            QTest::mouseClick(modemInit, Qt::LeftButton);
            QTest::keyClick(modemInit, Qt::Key_V, Qt::ControlModifier);
            ASSERT_EQ(modemInit->text(), init);
            QStringList shown;
            {
                testsupport::FileSizeLimit full(std::max<qint64>(settingsSize, second.size()) + 256);
                ASSERT_TRUE(full.active());
                ASSERT_GT(third.size(), std::max<qint64>(settingsSize, second.size()) + 256);
                shown = okShows(dialog);
            }
            EXPECT_EQ(shown, QStringList{message(testsupport::FileSizeLimit::reason() + QLatin1Char('.'))});
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(readFile(file), second);
            EXPECT_EQ(readFile(backup), first);

            // Room again.
            EXPECT_EQ(okShows(dialog), QStringList());
            EXPECT_FALSE(dialog.isVisible());
        }));
    EXPECT_EQ(readFile(file), third);
    EXPECT_EQ(readFile(backup), second);
    EXPECT_EQ(QDir(env.places->programDir()).entryList({QStringLiteral(".connections*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// The second names of older backups in a folder.
QStringList keptNames(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".connections-kept-*")}, QDir::Files | QDir::Hidden);
}

// The program folder of a save that is killed (the child's) and how many second names it held
// before: the child's sync stops it dead once the save has given the older backup another,
// while the backup is written.
QString gKilledIn;
qsizetype gKeptBefore = 0;

int syncUntilKeptAside(int descriptor)
{
    if (keptNames(gKilledIn).size() > gKeptBefore)
        testsupport::KilledChild::waitForKill();
    return ::fsync(descriptor);
}

TEST_F(DialogTest, TheNextSaveRemovesWhatSavesKilledWhileWritingTheBackupLeft)
{
    // OK in the editor with the dial string changed, the program killed while it writes the
    // backup: the table and its backup keep their bytes, and the older backup keeps a second name
    // beside them. Killed twice, twice such a name. The next OK saves and leaves neither.
    const auto okWithDial = [this](const QString& dial) {
        ASSERT_TRUE(testsupport::whileShown<frmConnection>(
            [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
            [&](frmConnection& dialog) {
                dialog.Timer1_Timer();
                ASSERT_TRUE(testsupport::activate(dialog));
                retype(dialog.box(ConnectionEditor::Dial), dial);
                QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdOK")), Qt::LeftButton);
            }));
    };
    frmConnectionDialogs::Install();
    if (const QString folder = testsupport::KilledChild::folder(); !folder.isEmpty()) {
        platform::FixedPlaces places(folder, env.places->documentsDir(), env.places->settingsFile(),
                                     env.places->userDataDir());
        platform::setPlaces(&places);
        gKilledIn = folder;
        gKeptBefore = keptNames(folder).size();
        platform::SetFileSync(syncUntilKeptAside);
        okWithDial(QStringLiteral("5551234"));
        FAIL() << "The save ended before it was killed.";
    }
    const QString folder = env.places->programDir();
    const QByteArray table = "Well 7\t9,5551234\t8\t1200\t5\t\r\n";
    const QByteArray older = "Well 7\t9,5550000\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);
    env.writeProgramFile(QStringLiteral("connections.bak"), older);
    const auto kept = [&] { return keptNames(folder); };
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        QString why;
        ASSERT_TRUE(testsupport::KilledChild::runAndKill(folder, &why)) << why.toStdString();
        EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))), table);
        EXPECT_EQ(readFile(program(QStringLiteral("connections.bak"))), older);
        ASSERT_EQ(kept().size(), n);
        EXPECT_EQ(readFile(QDir(folder).filePath(kept().constLast())), older);
    }

    okWithDial(QStringLiteral("5551234"));
    EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))), QByteArray("Well 7\t5551234\t8\t1200\t5\t\r\n"));
    EXPECT_EQ(readFile(program(QStringLiteral("connections.bak"))), table);
    EXPECT_EQ(kept(), QStringList());
}

TEST_F(DialogTest, AByteOrderMarkIsNoPartOfTheFirstNameAndIsWrittenBack)
{
    // A table another editor saved as UTF-8 with the byte-order mark: the names show as written
    // there, and OK after an edit writes the mark and UTF-8 again; the lines left alone keep their
    // bytes.
    frmConnectionDialogs::Install();
    const QString file = program(QStringLiteral("connections.inf"));
    const QByteArray table = "\xEF\xBB\xBFSite A\t5551234\t8\t1200\t5\t\r\nZ\xC3\xBCrich\t5550100\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);
    QStringList names;
    ASSERT_TRUE(testsupport::whileShown<frmConnection>(
        [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
        [&](frmConnection& dialog) {
            dialog.Timer1_Timer();
            ASSERT_TRUE(testsupport::activate(dialog));
            auto* list = child<QTreeWidget>(dialog, QStringLiteral("ListView1"));
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                names << list->topLevelItem(i)->text(ConnectionEditor::Name);
            EXPECT_EQ(dialog.box(ConnectionEditor::Name)->text(), QStringLiteral("Site A"));
            // A name beyond Western European text fits a UTF-8 table.
            retype(dialog.box(ConnectionEditor::Name), QStringLiteral(u"Łódź"));
            EXPECT_EQ(list->topLevelItem(0)->text(ConnectionEditor::Name), QStringLiteral(u"Łódź"));
            QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdOK")), Qt::LeftButton);
        }));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Site A"), QStringLiteral(u"Zürich")}));
    EXPECT_EQ(env.prompts.texts(), QStringList());
    EXPECT_EQ(readFile(file),
              QByteArray("\xEF\xBB\xBF\xC5\x81\xC3\xB3" "d\xC5\xBA\t5551234\t8\t1200\t5\t\r\nZ\xC3\xBCrich\t5550100\t8\t1200\t5\t\r\n"));
    EXPECT_EQ(readFile(program(QStringLiteral("connections.bak"))), table);
    // The chooser names the connections as the file does.
    EXPECT_NE(main->cboCommSelect()->findText(QStringLiteral(u"Zürich")), -1);
    EXPECT_NE(main->cboCommSelect()->findText(QStringLiteral(u"Łódź")), -1);
}

TEST_F(DialogTest, TheEditorChecksABoxWhenTheUserLeavesIt)
{
    const QByteArray table = "A\t1\t8\t1200\t5\t\r\nB\t2\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmConnection*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Timer1_Timer();
        dialog->activateWindow();
        QLineEdit* name = dialog->box(ConnectionEditor::Name);
        QLineEdit* maxSensor = dialog->box(ConnectionEditor::MaxSensor);
        QLineEdit* dial = dialog->box(ConnectionEditor::Dial);

        // The name emptied, then Tab: "Must enter a name." and the focus back in the name box.
        name->setFocus(Qt::MouseFocusReason);
        turns();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(name, Qt::Key_Backspace);
        EXPECT_EQ(name->text(), QString());
        env.prompts.shown.clear();
        QTest::keyClick(name, Qt::Key_Tab);
        turns();
        ASSERT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Must enter a name.")});
        EXPECT_EQ(QApplication::focusWidget(), name);

        // The other row's name, regardless of case: "Duplicate name" when the box is left.
        QTest::keyClicks(name, QStringLiteral("b "));
        env.prompts.shown.clear();
        dial->setFocus(Qt::MouseFocusReason);
        turns();
        EXPECT_EQ(env.prompts.texts(), QStringList{QStringLiteral("Duplicate name")});
        EXPECT_EQ(QApplication::focusWidget(), name);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("Well 9"));

        // Entering Max selects its text; a letter typed there is dropped with a beep; 0 is refused
        // (light red) and leaving the box names its range and brings the focus back.
        maxSensor->setFocus(Qt::MouseFocusReason);
        turns();
        EXPECT_EQ(maxSensor->selectedText(), QStringLiteral("8"));
        const int beeps = env.desktop.beeps;
        QTest::keyClicks(maxSensor, QStringLiteral("x0"));
        EXPECT_EQ(maxSensor->text(), QStringLiteral("0"));
        EXPECT_EQ(env.desktop.beeps, beeps + 2);
        EXPECT_EQ(maxSensor->palette().color(QPalette::Base), QColor(255, 192, 192));
        env.prompts.shown.clear();
        QTest::keyClick(maxSensor, Qt::Key_Tab);
        turns();
        ASSERT_EQ(env.prompts.shown.size(), 1u);
        EXPECT_TRUE(env.prompts.texts().last().contains(QStringLiteral("1 to 255")));
        EXPECT_EQ(QApplication::focusWidget(), maxSensor);

        // Cancel with the refused box still in front: no check, the dialog closes, nothing stored.
        // (The button goes down, the events of the focus change run, the button comes up.)
        env.prompts.shown.clear();
        auto* cancel = child<QPushButton>(*dialog, QStringLiteral("cmdCancel"));
        QTest::mousePress(cancel, Qt::LeftButton);
        turns();
        QTest::mouseRelease(cancel, Qt::LeftButton);
        turns();
        EXPECT_TRUE(env.prompts.shown.empty());
        checked = true;
    });
    frmConnection::Display();
    EXPECT_TRUE(checked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))), table);
    EXPECT_FALSE(QFile::exists(program(QStringLiteral("connections.bak"))));
}

TEST_F(DialogTest, TheModemInitButtonShowsTheShippedPage)
{
    QFile shipped(QDir(testpaths::DataDir()).filePath(QStringLiteral("modem_init.htm")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    env.writeProgramFile(QStringLiteral("modem_init.htm"), shipped.readAll());
    frmConnection dialog(main.get());
    dialog.Timer1_Timer();

    env.prompts.answer(platform::Answer::No);
    dialog.cmdInit_Click();
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Go to VQK's web site for more information and samples?"));

    QString shown;
    env.prompts.answer(platform::Answer::Yes);
    QTimer::singleShot(0, [&] {
        if (QWidget* page = QApplication::activeModalWidget()) {
            if (auto* text = page->findChild<QTextBrowser*>(QStringLiteral("rtfHelp")))
                shown = text->toPlainText();
            page->close();
        }
    });
    dialog.cmdInit_Click();
    EXPECT_TRUE(shown.contains(QStringLiteral("Modem initialisation strings")));
    EXPECT_TRUE(shown.contains(QStringLiteral("AT&F")));
    EXPECT_TRUE(env.desktop.opened.isEmpty());  // no web address

    // Without the page: a message that says which file is missing.
    QFile::remove(program(QStringLiteral("modem_init.htm")));
    env.prompts.answer(platform::Answer::Yes);
    dialog.cmdInit_Click();
    EXPECT_TRUE(env.prompts.texts().last().contains(QStringLiteral("modem_init.htm")));

    // A pipe under the page's name would hold the window for ever: it is refused as a missing page.
    ASSERT_TRUE(testsupport::MakeFifo(program(QStringLiteral("modem_init.htm"))));
    const auto before = env.prompts.texts().size();
    env.prompts.answer(platform::Answer::Yes);
    {
        testsupport::TimeBound bound(std::chrono::seconds(60), "Reading the help page from a pipe");
        dialog.cmdInit_Click();
    }
    ASSERT_EQ(env.prompts.texts().size(), before + 2);
    EXPECT_EQ(env.prompts.texts().last(),
              QStringLiteral("The help page \"%1\" could not be read.")
                  .arg(QDir::toNativeSeparators(program(QStringLiteral("modem_init.htm")))));
}

TEST_F(DialogTest, TheEditorsEditsAddAndDelete)
{
    env.writeProgramFile(QStringLiteral("connections.inf"), "A\t1\t8\t1200\t5\t\r\nB\t2\t8\t1200\t5\t\r\n");
    frmConnection dialog(main.get());
    dialog.Timer1_Timer();
    auto* list = child<QTreeWidget>(dialog, QStringLiteral("ListView1"));
    QLineEdit* name = dialog.box(ConnectionEditor::Name);
    QLineEdit* maxSensor = dialog.box(ConnectionEditor::MaxSensor);

    // Add with the second row selected: the new row becomes the second.
    dialog.ListView1_Click(1);
    dialog.cmdAdd_Click();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("B"));
    EXPECT_EQ(maxSensor->text(), QStringLiteral("8"));
    name->setText(QStringLiteral("  Well 9  "));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("Well 9"));
    dialog.box(ConnectionEditor::Dial)->setText(QStringLiteral("5550199"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("5550199"));

    // A refused number: light red, a beep, the cell unchanged, and OK refuses with the range.
    const int beeps = env.desktop.beeps;
    maxSensor->setText(QStringLiteral("256"));
    EXPECT_EQ(maxSensor->palette().color(QPalette::Base), QColor(255, 192, 192));
    EXPECT_EQ(env.desktop.beeps, beeps + 1);
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("8"));
    EXPECT_FALSE(dialog.cmdOK_Click());
    EXPECT_TRUE(env.prompts.texts().last().contains(QStringLiteral("1 to 255")));
    maxSensor->setText(QStringLiteral("40"));
    EXPECT_NE(maxSensor->palette().color(QPalette::Base), QColor(255, 192, 192));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("40"));
    // A dial string is stored as typed (dialling checks it); a tab, which would split the file's
    // line, is refused.
    dialog.box(ConnectionEditor::Dial)->setText(QStringLiteral("555;ATZ"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("555;ATZ"));
    dialog.box(ConnectionEditor::Dial)->setText(QStringLiteral("555\t1"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("555;ATZ"));
    EXPECT_FALSE(dialog.cmdOK_Click());
    dialog.box(ConnectionEditor::Dial)->setText(QStringLiteral("5550199"));

    // A name another row has (regardless of case and blanks) stops OK.
    name->setText(QStringLiteral(" b"));
    EXPECT_FALSE(dialog.cmdOK_Click());
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Duplicate name"));
    name->setText(QStringLiteral("Well 9"));

    // Delete the last row: the new last one is selected; deleting all disables Delete.
    dialog.ListView1_Click(2);
    dialog.cmdDelete_Click();
    EXPECT_EQ(dialog.list().selected, 1);
    EXPECT_EQ(name->text(), QStringLiteral("Well 9"));
    EXPECT_TRUE(dialog.cmdOK_Click());
    EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))),
              QByteArray("A\t1\t8\t1200\t5\t\r\nWell 9\t5550199\t40\t1200\t5\t\r\n"));
}

TEST_F(DialogTest, TheEditorWithoutATableOrWhileConnected)
{
    // No table: an empty list; OK writes an empty file and makes no backup.
    {
        frmConnection dialog(main.get());
        dialog.Timer1_Timer();
        EXPECT_FALSE(child<QPushButton>(dialog, QStringLiteral("cmdDelete"))->isEnabled());
        EXPECT_TRUE(dialog.cmdOK_Click());
    }
    EXPECT_TRUE(QFile::exists(program(QStringLiteral("connections.inf"))));
    EXPECT_EQ(readFile(program(QStringLiteral("connections.inf"))), QByteArray());
    EXPECT_FALSE(QFile::exists(program(QStringLiteral("connections.bak"))));

    // While the Sensor window is connected: the refusal and nothing else.
    gAccess.gbConnected = true;
    frmConnection::Display();
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Can only edit connections when not gbConnected!"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    gAccess.gbConnected = false;
}

TEST_F(DialogTest, TheEditorNeverReplacesATableItCannotReadNorWritesOneTooLargeToRead)
{
    // The table in each state a user may leave it in: what Options > Connections... tells when it
    // opens and when OK is clicked, and the bytes of the table and its backup afterwards.
    frmConnectionDialogs::Install();
    const QString file = program(QStringLiteral("connections.inf"));
    const QString backup = program(QStringLiteral("connections.bak"));
    const QByteArray older = "Older\t1\t8\t1200\t5\t\r\n";
    QByteArray overLimit;
    for (int i = 0; overLimit.size() <= Connections::MaxTableBytes; ++i)
        overLimit += "Site\t" + QByteArray::number(i) + "\t32\t1200\r\n";
    // Rewritten with six fields (and CR LF) they would pass the limit, but a table left alone is
    // not rewritten: 62,000 short lines (868,000 bytes, 1,054,000 rewritten) and 105 long dial
    // strings. A table 16 bytes short of the limit passes it when a connection of 17 bytes is added.
    QByteArray shortLines;
    for (int i = 0; i < 62000; ++i)
        shortLines += QStringLiteral("N%1\t1\t8\t1\r\n").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
    QByteArray longDials;
    for (int i = 0; i < 105; ++i)
        longDials += QStringLiteral("Site%1\t").arg(i, 3, 10, QLatin1Char('0')).toLatin1() + QByteArray(9970, '5') +
                     "\t8\t1200\n";
    ASSERT_LE(longDials.size(), Connections::MaxTableBytes);
    QByteArray nearLimit;
    for (int i = 0; i < 52428; ++i)
        nearLimit += QStringLiteral("N%1\t1\t8\t1200\t5\t\r\n").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
    ASSERT_EQ(nearLimit.size(), Connections::MaxTableBytes - 16);

    const QString limit = QLocale().toString(Connections::MaxTableBytes);
    const QString unreadable = QStringLiteral("The dial-out connection table \"%1\" could not be read. %2\r\n\r\nThe list "
                                              "starts empty, and OK will not replace the table or its backup. "
                                              "Correct or move the file, then open Edit Connections again.");
    const QString notReplaced = QStringLiteral("The dial-out connection table \"%1\" could not be read when Edit "
                                               "Connections opened. %2 It is not replaced, and nothing was saved.");
    const QString tooLarge = QStringLiteral("The table would take %1 bytes, more than the %2 bytes a connection table "
                                            "may hold, and could not be read back. Delete connections or shorten "
                                            "their texts, then press OK again. Nothing was saved.");
    struct Case {
        const char* what;
        std::function<bool()> make;
        QString reason;   // why it cannot be read; empty: it can
        int rows;         // listed when the editor opens
        QString atOk;     // told at OK; empty: nothing, the table is written
        QByteArray table; // the table's bytes after OK (for a readable file)
        QByteArray kept;  // the backup's bytes after OK
        bool add = false; // a connection is added before OK
    };
    const Case cases[] = {
        {"missing", [] { return true; }, QString(), 0, QString(), QByteArray(), older},
        {"empty", [&] { env.writeProgramFile(QStringLiteral("connections.inf"), {}); return true; }, QString(), 0,
         QString(), QByteArray(), older},
        {"over the limit", [&] { env.writeProgramFile(QStringLiteral("connections.inf"), overLimit); return true; },
         QStringLiteral("It holds %1 bytes, more than the %2 bytes a connection table may hold.")
             .arg(QLocale().toString(overLimit.size()), limit),
         0, QString(), overLimit, older},
        {"a folder", [&] { return QDir().mkpath(file); }, QStringLiteral("It is a folder, not a file."), 0, QString(),
         QByteArray(), older},
        // Every read fails, for the superuser too.
        {"a read error", [&] { return QFile::link(QStringLiteral("/proc/self/mem"), file); },
         QStringLiteral("Input/output error."), 0, QString(), QByteArray(), older},
        {"62,000 short lines", [&] { env.writeProgramFile(QStringLiteral("connections.inf"), shortLines); return true; },
         QString(), 62000, QString(), shortLines, older},
        {"105 long dial strings", [&] { env.writeProgramFile(QStringLiteral("connections.inf"), longDials); return true; },
         QString(), 105, QString(), longDials, older},
        {"16 bytes short, one added", [&] { env.writeProgramFile(QStringLiteral("connections.inf"), nearLimit); return true; },
         QString(), 52428, tooLarge.arg(QLocale().toString(Connections::MaxTableBytes + 1), limit), nearLimit, older,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        QDir(file).removeRecursively();
        env.writeProgramFile(QStringLiteral("connections.bak"), older);
        ASSERT_TRUE(c.make());
        const bool canRead = c.reason.isEmpty();
        env.prompts.shown.clear();
        QStringList atOpen, atOk;
        int rows = -1;
        const bool shown = testsupport::whileShown<frmConnection>(
            [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
            [&](frmConnection& dialog) {
                dialog.Timer1_Timer();  // the first tick reads the table
                atOpen = env.prompts.texts();
                env.prompts.shown.clear();
                rows = child<QTreeWidget>(dialog, QStringLiteral("ListView1"))->topLevelItemCount();
                if (c.add) {
                    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdAdd")), Qt::LeftButton);
                    QTest::keyClicks(dialog.box(ConnectionEditor::Name), QStringLiteral("News"));
                }
                QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdOK")), Qt::LeftButton);
                atOk = env.prompts.texts();
            });
        ASSERT_TRUE(shown);
        EXPECT_EQ(rows, c.rows);
        if (canRead) {
            EXPECT_EQ(atOpen, QStringList());
            EXPECT_EQ(atOk, c.atOk.isEmpty() ? QStringList() : QStringList{c.atOk});
        } else {
            EXPECT_EQ(atOpen, QStringList{unreadable.arg(file, c.reason)});
            EXPECT_EQ(atOk, QStringList{notReplaced.arg(file, c.reason)});
        }
        if (QFileInfo(file).isFile() && !QFileInfo(file).isSymLink())
            EXPECT_EQ(readFile(file), c.table);
        else
            EXPECT_FALSE(canRead);  // the folder or the link is still there
        EXPECT_TRUE(QFileInfo::exists(file) || QFileInfo(file).isSymLink());
        EXPECT_EQ(readFile(backup), c.kept);
    }
    QFile::remove(file);

    // The main window's chooser says once, each time it is filled, which table it cannot offer.
    QDir().mkpath(file);
    env.prompts.shown.clear();
    EXPECT_TRUE(main->LoadCOM(true));
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("The dial-out connection table \"%1\" could not be read. It is a folder, not a "
                                         "file.\r\n\r\nIts connections are not offered in the port chooser, and the "
                                         "file is left as it is.")
                              .arg(file)});
    EXPECT_EQ(items(main->cboCommSelect()), (QStringList{"COM 3", "<more ports>"}));
    QDir(file).removeRecursively();

    // OK clicked before the dialog has read the table (its first tick) takes the table, not the
    // empty list of a dialog still loading: the table is left as it is.
    const QByteArray table = "Well 7\t9,5551234\t8\t1200\t5\t\r\n";
    env.writeProgramFile(QStringLiteral("connections.inf"), table);
    env.prompts.shown.clear();
    ASSERT_TRUE(testsupport::whileShown<frmConnection>(
        [&] { main->RunCommand(QStringLiteral("mnuConnections")); },
        [&](frmConnection& dialog) { QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("cmdOK")), Qt::LeftButton); }));
    EXPECT_EQ(env.prompts.texts(), QStringList());
    EXPECT_EQ(readFile(file), table);
    EXPECT_EQ(readFile(backup), older);
    services::setConnectionDialogs(nullptr);
}

// ---- The communication options ---------------------------------------------------------------------

TEST_F(DialogTest, TheOptionsShowTheSettingsAndScaleTheTimeout)
{
    env.setSetting(QStringLiteral("Modbus"), QStringLiteral("MaxCOM"), QStringLiteral("20"));
    gComm.giTimeout = 5000;
    gComm.giMinAddress = 1;
    gComm.giMaxAddress = 32;
    frmModbusConfig dialog(main.get());
    auto* timeout = child<QSlider>(dialog, QStringLiteral("sldTimeout"));
    auto* x10 = child<QCheckBox>(dialog, QStringLiteral("chkTimeoutX10"));
    EXPECT_TRUE(x10->isChecked());
    EXPECT_EQ(timeout->maximum(), 20000);
    EXPECT_EQ(timeout->value(), 5000);
    EXPECT_EQ(timeout->toolTip(), QStringLiteral("  5000  "));
    EXPECT_EQ(child<QSpinBox>(dialog, QStringLiteral("udMaxCOM"))->value(), 15);

    x10->setChecked(false);
    dialog.chkTimeoutX10_Click();
    EXPECT_EQ(timeout->value(), 500);
    EXPECT_EQ(timeout->maximum(), 2000);
    timeout->setValue(125);
    x10->setChecked(true);
    dialog.chkTimeoutX10_Click();
    EXPECT_EQ(timeout->value(), 1250);
    timeout->setValue(1255);
    x10->setChecked(false);
    dialog.chkTimeoutX10_Click();
    EXPECT_EQ(timeout->value(), 126);

    // The address lists hold each other in check.
    auto* low = child<QComboBox>(dialog, QStringLiteral("cboMinSensor"));
    auto* high = child<QComboBox>(dialog, QStringLiteral("cboMaxSensor"));
    EXPECT_EQ(items(low), numbers(1, 32));
    high->setCurrentText(QStringLiteral("100"));
    EXPECT_EQ(items(low), numbers(1, 100));
    low->setCurrentText(QStringLiteral("40"));
    EXPECT_EQ(items(high), numbers(40, 255));
    EXPECT_EQ(high->currentText(), QStringLiteral("100"));

    // A packet size out of range stops OK with its message.
    auto* packet = child<QLineEdit>(dialog, QStringLiteral("txtPacketsize"));
    packet->setText(QStringLiteral("202"));
    EXPECT_FALSE(dialog.cmdOK_Click());
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Must be a numeric packetsize between 10 & 201"));
    packet->setText(QStringLiteral("57"));
    EXPECT_TRUE(dialog.cmdOK_Click());
    EXPECT_EQ(env.setting(QStringLiteral("Modbus"), QStringLiteral("MaxCOM")), QStringLiteral("15"));
    EXPECT_EQ(env.setting(QStringLiteral("Modbus"), QStringLiteral("MinAddress")), QStringLiteral("40"));
    EXPECT_EQ(env.setting(QStringLiteral("Modbus"), QStringLiteral("Timeout2")), QStringLiteral("126"));
    EXPECT_EQ(gComm.giMaxPacket, 57);
}

TEST_F(DialogTest, ThePacketSizeIsCheckedWhenItsBoxIsLeftForAnyControlButCancel)
{
    using testsupport::turns;
    const QStringList refusal{QStringLiteral("Must be a numeric packetsize between 10 & 201")};
    const qint16 packet = gComm.giMaxPacket;
    frmConnectionDialogs::Install();
    main->show();
    const auto display = [&] { main->RunCommand(QStringLiteral("mnuOptionsModbus")); };
    ASSERT_TRUE(testsupport::whileShown<frmModbusConfig>(display, [&](frmModbusConfig& d) {
        ASSERT_TRUE(testsupport::activate(d));
        auto* box = child<QLineEdit>(d, QStringLiteral("txtPacketsize"));
        auto* ok = child<QPushButton>(d, QStringLiteral("cmdOK"));
        auto* cancel = child<QPushButton>(d, QStringLiteral("cmdCancel"));
        const auto type = [&](const char* text) {
            box->setFocus(Qt::MouseFocusReason);
            turns();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QLatin1String(text));
            env.prompts.shown.clear();
        };

        // Tab and Shift+Tab move on: the size is refused at once and the box keeps the focus,
        // its text selected for the next try.
        for (const Qt::KeyboardModifier direction : {Qt::NoModifier, Qt::ShiftModifier}) {
            type("202");
            QTest::keyClick(box, Qt::Key_Tab, direction);
            turns();
            EXPECT_EQ(env.prompts.texts(), refusal) << direction;
            EXPECT_EQ(QApplication::focusWidget(), box) << direction;
            EXPECT_EQ(box->selectedText(), QStringLiteral("202")) << direction;
        }

        // A click on OK takes the focus and checks once: one message, nothing in force or stored.
        type("9");
        QTest::mouseClick(ok, Qt::LeftButton);
        turns();
        EXPECT_EQ(env.prompts.texts(), refusal);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(gComm.giMaxPacket, packet);
        EXPECT_FALSE(env.hasSetting(QStringLiteral("Modbus"), QStringLiteral("MaxPacket")));

        // A fraction is no size, however OK is reached: never rounded, refused under the box's
        // caption.
        {
            testsupport::PinnedLocale german(QLocale(QLocale::German, QLocale::Germany));
            const QStringList fraction{QStringLiteral("Max Packet Send takes a whole number: \"57,5\" is 57,5.")};
            type("57,5");
            QTest::mouseClick(ok, Qt::LeftButton);
            turns();
            EXPECT_EQ(env.prompts.texts(), fraction);
            type("57,5");
            QTest::keyClick(box, Qt::Key_Return);
            turns();
            EXPECT_EQ(env.prompts.texts(), fraction);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(gComm.giMaxPacket, packet);
            EXPECT_FALSE(env.hasSetting(QStringLiteral("Modbus"), QStringLiteral("MaxPacket")));
        }

        // Another window taking the focus checks nothing.
        type("x");
        main->activateWindow();
        turns();
        EXPECT_TRUE(env.prompts.texts().isEmpty());
        ASSERT_TRUE(testsupport::activate(d));

        // A size in range goes on without a word.
        type("10");
        QTest::keyClick(box, Qt::Key_Tab);
        turns();
        EXPECT_TRUE(env.prompts.texts().isEmpty());
        EXPECT_NE(QApplication::focusWidget(), box);

        // Cancel checks nothing and closes.
        type("");
        QTest::mouseClick(cancel, Qt::LeftButton);
        turns();
        EXPECT_TRUE(env.prompts.texts().isEmpty());
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(gComm.giMaxPacket, packet);
    EXPECT_FALSE(env.hasSetting(QStringLiteral("Modbus"), QStringLiteral("MaxPacket")));
    services::setConnectionDialogs(nullptr);
}

TEST_F(DialogTest, TheOptionsSlidersShowTheirValuesInEveryNumberFormat)
{
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        LocaleScope scope(locale);
        gComm.giRetries = 3;
        gComm.giTimeout = 1250;
        frmModbusConfig dialog(main.get());
        dialog.show();
        turns();
        auto* retryValue = child<QLabel>(dialog, QStringLiteral("lblRetryValue"));
        auto* timeoutValue = child<QLabel>(dialog, QStringLiteral("lblTimeoutValue"));
        EXPECT_EQ(retryValue->text(), QStringLiteral("3"));
        EXPECT_EQ(timeoutValue->text(), QStringLiteral("1250 ms"));
        auto* retry = child<QSlider>(dialog, QStringLiteral("sldRetry"));
        retry->setFocus();
        QTest::keyClick(retry, Qt::Key_Right);
        EXPECT_EQ(retryValue->text(), QStringLiteral("4"));
        // "X 10" scales the value, and the label follows.
        auto* x10 = child<QCheckBox>(dialog, QStringLiteral("chkTimeoutX10"));
        QTest::mouseClick(x10, Qt::LeftButton);
        EXPECT_EQ(timeoutValue->text(), QStringLiteral("12500 ms"));
        EXPECT_EQ(child<QSlider>(dialog, QStringLiteral("sldTimeout"))->toolTip(), QStringLiteral("  12500  "));
        EXPECT_EQ(testsupport::clippedTextsWhenShown(&dialog), QStringList());
    }
}

TEST_F(DialogTest, ThePresetsOfTheFile)
{
    env.writeProgramFile(QStringLiteral("mboptions.inf"), "Name,Retries,Timeout,MaxSensor,SnF,Cell,Mapped\r\n"
                                                          "Radio,3,3000,16,#TRUE#,#FALSE#,#TRUE#\r\n"
                                                          "Broken,3\r\n");
    gComm.giRetries = 2;
    gComm.giTimeout = 125;
    gComm.giMinAddress = 5;
    gComm.giMaxAddress = 32;
    frmModbusConfig dialog(main.get());
    // The broken record is named; the dialog opens with what was read.
    EXPECT_TRUE(env.prompts.texts().last().contains(QStringLiteral("mboptions.inf")));
    auto* presets = child<QComboBox>(dialog, QStringLiteral("cboFactoryOptions"));
    EXPECT_EQ(items(presets), (QStringList{"Existing Settings", "Radio"}));
    auto* packet = child<QLineEdit>(dialog, QStringLiteral("txtPacketsize"));
    packet->setText(QStringLiteral("100"));

    dialog.cboFactoryOptions_Click(1);
    EXPECT_TRUE(child<QCheckBox>(dialog, QStringLiteral("chkTimeoutX10"))->isChecked());
    EXPECT_EQ(child<QSlider>(dialog, QStringLiteral("sldTimeout"))->value(), 3000);
    EXPECT_EQ(child<QSlider>(dialog, QStringLiteral("sldRetry"))->value(), 3);
    EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboMinSensor"))->currentText(), QStringLiteral("1"));
    EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboMaxSensor"))->currentText(), QStringLiteral("16"));
    EXPECT_TRUE(child<QCheckBox>(dialog, QStringLiteral("chkSnFWake"))->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, QStringLiteral("chkMappedScan"))->isChecked());
    EXPECT_EQ(packet->text(), QStringLiteral("100"));  // left alone

    // "Existing Settings" brings back what the dialog opened with, from the lowest address 1.
    dialog.cboFactoryOptions_Click(0);
    EXPECT_FALSE(child<QCheckBox>(dialog, QStringLiteral("chkTimeoutX10"))->isChecked());
    EXPECT_EQ(child<QSlider>(dialog, QStringLiteral("sldTimeout"))->value(), 125);
    EXPECT_EQ(child<QSlider>(dialog, QStringLiteral("sldRetry"))->value(), 2);
    EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboMinSensor"))->currentText(), QStringLiteral("1"));
    EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboMaxSensor"))->currentText(), QStringLiteral("32"));
    // OK then stores what differs from the opening: the lowest address and the packet size.
    const QString m = QStringLiteral("Modbus");
    ASSERT_TRUE(dialog.cmdOK_Click());
    EXPECT_EQ(env.setting(m, QStringLiteral("MinAddress")), QStringLiteral("1"));
    EXPECT_EQ(env.setting(m, QStringLiteral("MaxPacket")), QStringLiteral("100"));
    for (const char* key : {"Retries2", "Timeout2", "MaxAddress", "MaxCOM", "RFWakeEnable", "CellNet", "MappedScan"})
        EXPECT_FALSE(env.hasSetting(m, QLatin1String(key))) << key;

    // A preset is the user's choice of all it sets, a value equal to the one shown included
    // (its retries here): each of its keys is stored.
    gComm.giRetries = 3;
    frmModbusConfig again(main.get());
    again.cboFactoryOptions_Click(1);
    ASSERT_TRUE(again.cmdOK_Click());
    const QList<std::pair<const char*, const char*>> preset = {
        {"Retries2", "3"}, {"Timeout2", "3000"},     {"MaxAddress", "16"}, {"MinAddress", "1"},
        {"RFWakeEnable", "True"}, {"CellNet", "False"}, {"MappedScan", "True"}};
    for (const auto& [key, value] : preset)
        EXPECT_EQ(env.setting(m, QLatin1String(key)), QLatin1String(value)) << key;
    EXPECT_FALSE(env.hasSetting(m, QStringLiteral("MaxCOM")));
}

TEST_F(DialogTest, OptionsOkWithoutAPortInTheRangeStaysOpenWithTheValuesInForce)
{
    env.ports.openable.clear();
    frmModbusConfig dialog(main.get());
    child<QSlider>(dialog, QStringLiteral("sldRetry"))->setValue(4);
    EXPECT_FALSE(dialog.cmdOK_Click());
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("No COM ports available in the range selected."));
    EXPECT_EQ(gComm.giRetries, 4);
    EXPECT_EQ(main->cboCommSelect()->itemText(0), QStringLiteral("-None-"));

    // While connected the ports are not probed; a changed highest port is only announced.
    gAccess.gbConnected = true;
    env.ports.probed.clear();
    child<QSpinBox>(dialog, QStringLiteral("udMaxCOM"))->setValue(3);
    EXPECT_TRUE(dialog.cmdOK_Click());
    EXPECT_TRUE(env.ports.probed.isEmpty());
    EXPECT_EQ(env.prompts.texts().last(), QStringLiteral("Max COM port change will only take effect after restarting Quorvex."));
    gAccess.gbConnected = false;
}

// With a dial-out connection in force the options show the connection's retries, time-out and
// highest address. OK (Enter) without an edit stores none of the dialog's keys, so the direct
// line keeps its own; an edited box stores its key alone. The options are reached from the
// chooser's "<more ports>" (the only way to refill the chooser) and from the Options menu.
TEST_F(DialogTest, OptionsOkStoresOnlyTheBoxesTheUserChangedInEveryNumberFormat)
{
    frmConnectionDialogs::Install();
    add(12, 1);  // a KP40 beyond the connection's highest address
    env.writeProgramFile(QStringLiteral("connections.inf"), "Well 7\t9,5551234\t8\t1200\t5\t\r\n");
    const QString m = QStringLiteral("Modbus");
    const QList<std::pair<QString, QString>> direct = {
        {"Retries2", "1"},     {"Timeout2", "125"},  {"MaxAddress", "32"},  {"MinAddress", "2"},   {"MaxCOM", "9"},
        {"RFWakeEnable", "False"}, {"CellNet", "False"}, {"MappedScan", "False"}, {"MaxPacket", "150"},
    };
    for (const auto& [key, value] : direct)
        env.setSetting(m, key, value);
    gComm.giMinAddress = 2;
    gComm.giMaxPacket = 150;
    const auto stored = [&] {
        QList<std::pair<QString, QString>> out;
        for (const auto& entry : direct)
            out.append({entry.first, env.setting(m, entry.first)});
        return out;
    };
    main->show();
    ASSERT_TRUE(testsupport::activate(*main));
    QComboBox* chooser = main->cboCommSelect();
    main->LoadCOM(false);
    ASSERT_EQ(items(chooser), (QStringList{"COM 3", "Well 7", "<more ports>"}));
    chooser->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chooser, Qt::Key_Down);
    ASSERT_EQ(chooser->currentText(), QStringLiteral("Well 7"));
    ASSERT_EQ(gComm.giRetries, 5);

    // Keys go where the user's go: to the control with the focus in the options once they show.
    // The chooser lets events run before it opens them, so they are looked for on every turn.
    const auto inOptions = [&](const std::function<void()>& open, const std::function<void(QDialog&)>& act) {
        QString shown;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* options = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!options)
                return;
            poll.stop();
            shown = options->objectName();
            for (int i = 0; i < 3 && QApplication::activeWindow() != options; ++i) {
                testsupport::activate(*options);
                turns();
            }
            act(*options);
            if (QApplication::activeModalWidget() == options) {
                ADD_FAILURE() << "the options stayed open";
                options->reject();
            }
        });
        poll.start();
        open();
        poll.stop();
        settle();
        return shown;
    };
    const auto key = [](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : QApplication::activeModalWidget(), Qt::Key(k), modifiers);
        turns();
    };

    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        LocaleScope scope(locale);
        const QString opened = inOptions([&] { QTest::keyClick(chooser, Qt::Key_End); }, [&](QDialog& d) {
            EXPECT_EQ(child<QSlider>(d, QStringLiteral("sldRetry"))->value(), 5);
            EXPECT_EQ(child<QComboBox>(d, QStringLiteral("cboMaxSensor"))->currentText(), QStringLiteral("8"));
            key(Qt::Key_Return);
        });
        EXPECT_EQ(opened, QStringLiteral("frmModbusConfig"));
        EXPECT_EQ(stored(), direct);
        // The chooser is filled again with the connection chosen and in force.
        EXPECT_EQ(chooser->currentText(), QStringLiteral("Well 7"));
        EXPECT_EQ(gComm.giRetries, 5);
        EXPECT_EQ(gComm.giTimeout, 1200);
        EXPECT_EQ(gComm.giMaxAddress, 8);
    }

    // One more retry (Alt+R, Right) stores Retries2 alone.
    inOptions([&] { main->RunCommand(QStringLiteral("mnuOptionsModbus")); }, [&](QDialog&) {
        key(Qt::Key_R, Qt::AltModifier);
        key(Qt::Key_Right);
        key(Qt::Key_Enter);
    });
    auto expected = direct;
    expected[0].second = QStringLiteral("6");
    EXPECT_EQ(stored(), expected);

    // Back on the direct line, F5 scans its range with its time-out: the instrument at 12 is found.
    chooser->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chooser, Qt::Key_Home);
    ASSERT_EQ(chooser->currentText(), QStringLiteral("COM 3"));
    EXPECT_EQ(gComm.giRetries, 6);
    EXPECT_EQ(gComm.giTimeout, 125);
    EXPECT_EQ(gComm.giMaxAddress, 32);
    requests();
    ASSERT_TRUE(testsupport::activate(*main));
    QTest::keyClick(main.get(), Qt::Key_F5);
    settle();
    ASSERT_NE(frmSensor::Instance(), nullptr);
    EXPECT_NE(window().tree().find(QStringLiteral("P012")), nullptr);
    EXPECT_TRUE(requests().contains(frame({32, 17})));
    services::setConnectionDialogs(nullptr);
}

TEST_F(DialogTest, EscInTheOptionsOfMorePortsKeepsTheEarlierPortForF5)
{
    // "<more ports>" chosen in the toolbar's chooser opens the communication options; Esc there
    // leaves the port chosen before in force: the chooser shows it again and F5 scans it. The
    // same whether the Sensor window was never opened, was closed first, or is open (and the
    // user lets the choice close it).
    frmConnectionDialogs::Install();
    add(7, 5);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QComboBox* chooser = main->cboCommSelect();
    ASSERT_EQ(chooser->currentText(), QStringLiteral("COM 3"));

    // The user comes back to the main window (the offscreen platform activates no window by
    // itself when a dialog closes) and presses F5 there, or clicks View > Rescan Sensors.
    const auto scanWithF5 = [&](bool viaMenu = false) {
        requests();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        if (viaMenu) {
            QMenu* view = main->menu(QStringLiteral("mnuView"));
            view->popup(main->mapToGlobal(QPoint(0, 0)));
            QCoreApplication::processEvents();
            QAction* rescan = main->item(QStringLiteral("mnuViewScanSensors"));
            QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(rescan).center());
        } else {
            QTest::keyClick(main.get(), Qt::Key_F5);
        }
        settle();
    };
    enum class Before { NeverOpened, ClosedFirst, Open };
    for (const Before before : {Before::NeverOpened, Before::ClosedFirst, Before::Open}) {
        SCOPED_TRACE(static_cast<int>(before));
        if (before != Before::NeverOpened) {
            scanWithF5();
            ASSERT_NE(frmSensor::Instance(), nullptr);
            window().Timer1_Timer();
        }
        if (before == Before::ClosedFirst) {
            // The user closes the Sensor window's frame.
            ASSERT_FALSE(main->mdiArea()->subWindowList().isEmpty());
            main->mdiArea()->subWindowList().first()->close();
            settle();
            ASSERT_EQ(frmSensor::Instance(), nullptr);
        }
        env.prompts.shown.clear();
        env.prompts.answer(platform::Answer::Yes);

        // The last entry chosen with the keyboard in the chooser, Esc in the options.
        // The dialog is looked for on every turn of the event loop: the choice lets events run
        // before it opens the options (closing the Sensor window).
        QString shown;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* options = QApplication::activeModalWidget();
            if (!options)
                return;
            poll.stop();
            shown = options->objectName();
            // The key goes where the user's would: to the control that has the focus.
            testsupport::activate(*options);
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && options->isAncestorOf(focus) ? focus : options, Qt::Key_Escape);
            if (QApplication::activeModalWidget() == options) {
                ADD_FAILURE() << "Esc left the options open";
                options->close();
            }
        });
        poll.start();
        chooser->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chooser, Qt::Key_End);
        poll.stop();
        settle();
        EXPECT_EQ(shown, QStringLiteral("frmModbusConfig"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (before == Before::Open)
            EXPECT_EQ(env.prompts.texts(),
                      QStringList{QStringLiteral("Changing selection requires closing the Sensor Window. \r\n\r\nProceed?")});
        else
            EXPECT_TRUE(env.prompts.shown.empty());
        EXPECT_EQ(frmSensor::Instance(), nullptr);

        EXPECT_EQ(chooser->currentText(), QStringLiteral("COM 3"));
        EXPECT_EQ(main->ComPort(), 3);
        EXPECT_EQ(main->ChosenPort(), 3);
        EXPECT_TRUE(main->item(QStringLiteral("mnuDebugFind"))->isEnabled());
        EXPECT_EQ(env.setting(QStringLiteral("Connection"), QStringLiteral("Connection")), QStringLiteral("COM 3"));

        // F5 (View > Rescan Sensors after the closed Sensor window) scans the instruments on
        // COM 3.
        env.prompts.shown.clear();
        scanWithF5(before == Before::ClosedFirst);
        EXPECT_EQ(env.prompts.texts(), QStringList());
        if (!frmSensor::Instance()) {
            ADD_FAILURE() << "F5 opened no Sensor window";
            continue;
        }
        EXPECT_NE(window().tree().find(QStringLiteral("P007")), nullptr);
        EXPECT_TRUE(requests().contains(frame({7, 17})));
        window().Timer1_Timer();
        EXPECT_TRUE(window().CloseWindow());
        settle();
    }
    services::setConnectionDialogs(nullptr);
}

// ---- Port speed and scan range -------------------------------------------------------------------------

TEST_F(DialogTest, ThePortSpeed)
{
    const auto open = [this](const char* stored) {
        env.setSetting(QStringLiteral("COM"), QStringLiteral("PortSettings"), QString::fromLatin1(stored));
        return std::make_unique<frmBaudRate>(main.get());
    };
    auto dialog = open("19200,n,8,1");
    auto* speed = child<QComboBox>(*dialog, QStringLiteral("cboBaud"));
    EXPECT_EQ(speed->currentText(), QStringLiteral("19200"));

    // A speed of no entry shows the first; OK without a change stores nothing.
    dialog = open("57600,n,8,1");
    speed = child<QComboBox>(*dialog, QStringLiteral("cboBaud"));
    EXPECT_EQ(speed->currentText(), QStringLiteral("38400 (Default)"));
    EXPECT_TRUE(dialog->cmdOK_Click());
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("PortSettings")), QStringLiteral("57600,n,8,1"));
    EXPECT_TRUE(env.prompts.shown.empty());

    // A new speed: the warning (Cancel keeps the dialog), then the Sensor window's question.
    dialog = open("9600,n,8,1");
    speed = child<QComboBox>(*dialog, QStringLiteral("cboBaud"));
    speed->setCurrentIndex(0);
    env.prompts.answer(platform::Answer::Cancel);
    EXPECT_FALSE(dialog->cmdOK_Click());
    EXPECT_EQ(env.prompts.texts().last(),
              QStringLiteral("Before changing baud rate, be sure that the sensors have been set to 38400 (Default) baud."));
    frmSensor::Display(1, 1);
    env.prompts.shown.clear();
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answer(platform::Answer::No);
    EXPECT_FALSE(dialog->cmdOK_Click());
    EXPECT_TRUE(frmSensor::Loaded());
    env.prompts.answer(platform::Answer::OK);
    env.prompts.answer(platform::Answer::Yes);
    window().Timer1_Timer();
    EXPECT_TRUE(dialog->cmdOK_Click());
    settle();
    EXPECT_FALSE(frmSensor::Loaded());
    EXPECT_EQ(env.setting(QStringLiteral("COM"), QStringLiteral("PortSettings")), QStringLiteral("38400,n,8,1"));
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("BAUD"))->text(), QStringLiteral("38400,n,8,1"));
}

TEST_F(DialogTest, TheScanRangeListsAndTheRescan)
{
    {
        frmScanSelect dialog(0);
        EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboMinSensor"))->currentText(), QStringLiteral("1"));
        EXPECT_EQ(child<QComboBox>(dialog, QStringLiteral("cboMaxSensor"))->currentText(), QStringLiteral("1"));
    }
    frmScanSelect dialog(20);
    auto* first = child<QComboBox>(dialog, QStringLiteral("cboMinSensor"));
    auto* last = child<QComboBox>(dialog, QStringLiteral("cboMaxSensor"));
    EXPECT_EQ(items(first), numbers(1, 255));
    EXPECT_EQ(items(last), numbers(20, 255));
    EXPECT_EQ(first->currentText(), QStringLiteral("20"));
    first->setCurrentText(QStringLiteral("40"));  // above the end: the end follows
    EXPECT_EQ(last->currentText(), QStringLiteral("40"));
    EXPECT_EQ(items(last), numbers(40, 255));
    last->setCurrentText(QStringLiteral("45"));
    EXPECT_EQ(items(first), numbers(1, 45));
    EXPECT_EQ(first->currentText(), QStringLiteral("40"));

    add(42, 3);
    add(50, 6);
    dialog.cmdOK_Click();
    ASSERT_TRUE(frmSensor::Loaded());
    EXPECT_EQ(window().tree().roots().size(), 1u);
    EXPECT_EQ(window().tree().roots()[0].key, QStringLiteral("P042"));
}

// ---- The sensor address --------------------------------------------------------------------------------

TEST_F(DialogTest, TheAddressChangeMovesTheNode)
{
    add(1, 3);
    add(3, 6);
    add(5, 12);
    CSensor* sensor = selectRead(3);
    ASSERT_NE(sensor, nullptr);

    auto dialog = std::make_unique<frmAddress>(*sensor, main.get());
    ASSERT_TRUE(dialog->Ready());
    auto* list = child<QComboBox>(*dialog, QStringLiteral("cboAddress"));
    auto* ok = child<QPushButton>(*dialog, QStringLiteral("cmdOK"));
    QStringList offered = {QStringLiteral(" 2"), QStringLiteral(" 3"), QStringLiteral(" 4")};
    for (int a = 6; a <= 255; ++a)
        offered << QLatin1Char(' ') + QString::number(a);
    EXPECT_EQ(items(list), offered);
    EXPECT_EQ(list->currentText(), QStringLiteral(" 3"));
    EXPECT_FALSE(ok->isEnabled());
    list->setCurrentText(QStringLiteral(" 4"));
    list->setCurrentText(QStringLiteral(" 3"));
    EXPECT_FALSE(ok->isEnabled());  // its own address again
    list->setCurrentText(QStringLiteral(" 7"));
    EXPECT_TRUE(ok->isEnabled());

    requests();
    // The user's time in the dialog: the line no longer shows who answers, which is asked first.
    testsupport::leadMoveTakesTime(env.clock);
    EXPECT_TRUE(dialog->cmdOK_Click());
    EXPECT_EQ(requests().mid(0, 3), whoAnswers(3) + QStringList{writeFrame(3, 0xF600, 7)});
    EXPECT_EQ(env.prompts.texts().last(),
              QStringLiteral("Address Programmed Successfully. The Sensor will now respond at address 7."));
    EXPECT_EQ(env.prompts.shown.back().title, QStringLiteral("Set Sensor Address"));
    EXPECT_EQ(window().tree().find(QStringLiteral("P003")), nullptr);
    EXPECT_NE(window().tree().find(QStringLiteral("P007")), nullptr);
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("P007"));
    EXPECT_EQ(gAddress.glSensorCodes[3], 0);
    EXPECT_EQ(gAddress.glSensorCodes[7], 6);
    EXPECT_EQ(sensor->ModbusAddress(), 7);
    EXPECT_TRUE(window().findChild<QTreeWidget*>(QStringLiteral("Tree"))->isEnabled());
    dialog.reset();
    EXPECT_TRUE(main->isEnabled());
}

// A change the instrument acknowledged, whose identification at the new address then gets no
// reply on either try: its node stays, at the new address, marked as not found there yet, selected,
// with the panels saying it cannot be read (before: the node vanished without a word, the details
// still giving address 3); the address keeps its model code. A click once it answers reads it there.
TEST_F(DialogTest, AnInstrumentNotFoundAtItsNewAddressKeepsItsNodeThere)
{
    add(1, 3);
    add(5, 12);
    add(3, 6);
    CSensor* sensor = selectRead(3);
    ASSERT_NE(sensor, nullptr);

    auto dialog = std::make_unique<frmAddress>(*sensor, main.get());
    child<QComboBox>(*dialog, QStringLiteral("cboAddress"))->setCurrentText(QStringLiteral(" 4"));
    env.bus.pushFault(4, sim::Fault{sim::Fault::NoReply, 0, gComm.giRetries + 1, {}});
    env.prompts.shown.clear();
    EXPECT_TRUE(dialog->cmdOK_Click());
    ASSERT_EQ(env.bus.find(4) ? env.bus.find(4)->model() : 0, 6);  // it took the address
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Address Programmed Successfully. The Sensor will now respond at address 4.")});
    EXPECT_EQ(window().tree().find(QStringLiteral("P003")), nullptr);
    QStringList order;
    for (const SensorTreeNode& root : window().tree().roots())
        order << root.key;
    EXPECT_EQ(order, (QStringList{"P001", "P004", "P005"}));
    const SensorTreeNode* node = window().tree().find(QStringLiteral("P004"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text, QStringLiteral("KC40: Sensor 3 (not found at address 4 yet)"));
    EXPECT_EQ(node->color, Colors::RGB(255, 0, 0));
    EXPECT_EQ(node->tag, QStringLiteral("4"));
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("P004"));
    EXPECT_EQ(gAddress.glSensorCodes[3], 0);
    EXPECT_EQ(gAddress.glSensorCodes[4], 6);
    EXPECT_EQ(window().findChild<QLabel*>(QStringLiteral("lblNoSensor"))->text(),
              QStringLiteral("Can't read selected sensor"));
    EXPECT_TRUE(window().findChild<QTreeWidget*>(QStringLiteral("Tree"))->isEnabled());
    dialog.reset();

    window().Tree_NodeClick(QStringLiteral("P004"));
    window().Timer1_Timer();
    EXPECT_EQ(window().tree().find(QStringLiteral("P004"))->text, QStringLiteral("KC40: Sensor 3"));
    EXPECT_EQ(frmSensor::CurrentSensor()->ModbusAddress(), 4);
    EXPECT_EQ(frmSensor::CurrentSensor()->SerialNo(), 10003);
}

TEST_F(DialogTest, TheAddressOfAnInstrumentWithSessionsOrAFailedWrite)
{
    sim::addLogger(env.bus, 2, 3, 1, 10);
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    CSensor* sensor = frmSensor::CurrentSensor();
    ASSERT_NE(sensor, nullptr);

    frmAddress dialog(*sensor, main.get());
    auto* ok = child<QPushButton>(dialog, QStringLiteral("cmdOK"));
    auto* banner = child<QLabel>(dialog, QStringLiteral("lblNoSessions"));
    EXPECT_TRUE(banner->isVisibleTo(&dialog));
    EXPECT_FALSE(ok->isVisibleTo(&dialog));
    dialog.lblNoSessions_Click();  // without Ctrl and Alt: nothing
    EXPECT_FALSE(ok->isVisibleTo(&dialog));
    env.desktop.ctrl = env.desktop.alt = true;
    dialog.lblNoSessions_Click();
    env.desktop.ctrl = env.desktop.alt = false;
    EXPECT_TRUE(ok->isVisibleTo(&dialog));

    // The write's replies are lost, the instrument having taken the address: one read at the new
    // address finds it there, and the program follows it with one message (before: two boxes
    // "** Communications Failure **", and the instrument kept at 2 where nobody answered).
    child<QComboBox>(dialog, QStringLiteral("cboAddress"))->setCurrentText(QStringLiteral(" 9"));
    env.bus.pushFault(2, sim::Fault{sim::Fault::NoReply, 0, 10, {}}.onFunction(16));
    env.prompts.shown.clear();
    EXPECT_TRUE(dialog.cmdOK_Click());
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral("Address Programmed Successfully. The Sensor will now respond at address 9.")});
    EXPECT_EQ(sensor->ModbusAddress(), 9);
    EXPECT_EQ(window().tree().find(QStringLiteral("P002")), nullptr);
    EXPECT_NE(window().tree().find(QStringLiteral("P009")), nullptr);
    EXPECT_TRUE(window().findChild<QTreeWidget*>(QStringLiteral("Tree"))->isEnabled());
}

// An address change whose reply is lost (the relay loses it; the instrument has moved from 3 to
// 7), in the real dialog: the address is not sent again; the program looks for the instrument at
// 7 with a read of its serial number (10003 from 0x8004, low word first) and follows it, with the one
// message of a change that went through: the tree's node, the table of found instruments and the
// CSensor move to 7. When the read at the new address gets no answer either (the instrument at 4
// moving to 8), one message says where the instrument may be and that Rescan Sensors finds it;
// the dialog closes, the tree is left as it was, and a rescan then finds the instrument at 8.
TEST_F(DialogTest, TheAddressWhoseReplyIsLostIsLookedForAtTheNewAddress)
{
    add(1, 3);
    for (const bool answersThere : {true, false}) {
        SCOPED_TRACE(answersThere ? "found at the new address" : "no answer at the new address");
        const int from = answersThere ? 3 : 4;
        const int to = answersThere ? 7 : 8;
        const QString fromKey = QStringLiteral("P00%1").arg(from);
        const QString toKey = QStringLiteral("P00%1").arg(to);
        sim::ModelInstrument& kc = add(from, 6);
        frmSensor::Display(0, 999);
        window().Tree_NodeClick(fromKey);
        window().Timer1_Timer();
        CSensor* sensor = frmSensor::CurrentSensor();
        ASSERT_NE(sensor, nullptr);
        ASSERT_EQ(sensor->SerialNo(), 10000 + from);

        auto dialog = std::make_unique<frmAddress>(*sensor, main.get());
        child<QComboBox>(*dialog, QStringLiteral("cboAddress"))->setCurrentText(QLatin1Char(' ') + QString::number(to));
        const int tries = gComm.giRetries + 1;
        env.bus.pushFault(from, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onFunction(16));
        // Nothing answers at the new address: the address's read back, then the dialog's own look.
        if (!answersThere)
            env.bus.pushFault(to, sim::Fault{sim::Fault::NoReply, 0, 2 * tries, {}});
        requests();
        env.prompts.shown.clear();
        testsupport::leadMoveTakesTime(env.clock);
        EXPECT_EQ(dialog->cmdOK_Click(), answersThere);
        env.bus.clearFaults();
        const QStringList sent = requests();
        ASSERT_GT(sent.size(), 3);
        EXPECT_EQ(sent.mid(0, 2), whoAnswers(from));
        // The address is never sent twice: the serial number is read where it may now answer.
        EXPECT_EQ(sent[2], writeFrame(from, 0xF600, to));
        EXPECT_EQ(sent[3], readFrame(to, 0x8004, 2));
        EXPECT_EQ(sent.count(writeFrame(from, 0xF600, to)), 1);
        EXPECT_EQ(kc.address(), to);
        ASSERT_EQ(env.prompts.shown.size(), 1u) << env.prompts.texts().join(QLatin1Char('|')).toStdString();
        if (answersThere) {
            EXPECT_EQ(env.prompts.texts().constFirst(),
                      QStringLiteral("Address Programmed Successfully. The Sensor will now respond at address 7."));
            EXPECT_EQ(window().tree().find(fromKey), nullptr);
            EXPECT_EQ(window().tree().selectedKey(), toKey);
            EXPECT_EQ(gAddress.glSensorCodes[3], 0);
            EXPECT_EQ(gAddress.glSensorCodes[7], 6);
            EXPECT_EQ(sensor->ModbusAddress(), 7);
        } else {
            EXPECT_EQ(env.prompts.texts().constFirst(),
                      QStringLiteral("No reply came to the change of address from 4 to 8, and this sensor does not "
                                     "answer at address 8 either: it may still be at address 4, or it may have taken "
                                     "address 8.\r\n\r\nRescan Sensors (F5) finds it."));
            EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QStringLiteral(" - Changing Address")));
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_NE(window().tree().find(fromKey), nullptr);
            EXPECT_EQ(sensor->ModbusAddress(), 4);
            // As the message says: a rescan finds it.
            frmSensor::Display(0, 999);
            EXPECT_EQ(window().tree().find(fromKey), nullptr);
            EXPECT_NE(window().tree().find(toKey), nullptr);
        }
        EXPECT_TRUE(window().findChild<QTreeWidget*>(QStringLiteral("Tree"))->isEnabled());
        dialog.reset();
    }
}

// The same lost reply where another instrument, outside the range scanned, already answers at
// the new address (a KP44 at 20, serial number 10020; the KC40 at 3, serial 10003, has moved there
// too): the one read at 20 gets the other's serial number, so the program does not follow it
// (the CSensor, the tree and the table of found instruments stay at 3), and the one message says
// that the sensor may have moved where another answers (before: "does not answer at address 20
// either ... Rescan Sensors (F5) finds it", while a second sensor answered there).
TEST_F(DialogTest, TheAddressWhoseReplyIsLostIsNotFollowedToAnotherInstrumentThere)
{
    add(1, 3);
    add(20, 12);
    sim::ModelInstrument& kc = add(3, 6);
    frmSensor::Display(0, 10);
    window().Tree_NodeClick(QStringLiteral("P003"));
    window().Timer1_Timer();
    CSensor* sensor = frmSensor::CurrentSensor();
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(gAddress.glSensorCodes[20], 0);

    auto dialog = std::make_unique<frmAddress>(*sensor, main.get());
    child<QComboBox>(*dialog, QStringLiteral("cboAddress"))->setCurrentText(QStringLiteral(" 20"));
    const int tries = gComm.giRetries + 1;
    env.bus.pushFault(3, sim::Fault{sim::Fault::NoReply, 0, tries, {}}.onFunction(16));
    requests();
    env.prompts.shown.clear();
    testsupport::leadMoveTakesTime(env.clock);
    EXPECT_FALSE(dialog->cmdOK_Click());
    env.bus.clearFaults();
    const QStringList sent = requests();
    // The address once; then what answers at 20 and at 3 (nothing there: two tries), and the
    // dialog's own look at 20.
    ASSERT_EQ(sent.size(), 2 + 1 + 1 + tries + 1);
    EXPECT_EQ(sent.mid(0, 2), whoAnswers(3));
    EXPECT_EQ(sent[2], writeFrame(3, 0xF600, 20));
    EXPECT_EQ(sent[3], readFrame(20, 0x8004, 2));
    EXPECT_EQ(sent[4], readFrame(3, 0x8004, 2));
    EXPECT_EQ(sent.last(), readFrame(20, 0x8004, 2));
    EXPECT_EQ(kc.address(), 20);
    EXPECT_EQ(sensor->ModbusAddress(), 3);
    EXPECT_EQ(sensor->SerialNo(), 10003);
    EXPECT_EQ(env.prompts.texts(),
              QStringList{QStringLiteral(
                  "No reply came to the change of address from 3 to 20, and another sensor (serial number 10020) "
                  "answers at address 20: this sensor may still be at address 3, or it may have taken address 20 as "
                  "well, where two sensors answer together and cannot be told apart.\r\n\r\nTake one of them off "
                  "the line, then Rescan Sensors (F5).")});
    EXPECT_TRUE(env.prompts.shown[0].title.endsWith(QStringLiteral(" - Changing Address")));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_NE(window().tree().find(QStringLiteral("P003")), nullptr);
    EXPECT_EQ(window().tree().find(QStringLiteral("P020")), nullptr);
    EXPECT_EQ(gAddress.glSensorCodes[3], 6);
    EXPECT_EQ(gAddress.glSensorCodes[20], 0);
    EXPECT_TRUE(window().findChild<QTreeWidget*>(QStringLiteral("Tree"))->isEnabled());
    dialog.reset();
}

TEST_F(DialogTest, TheAddressOfAnOldLayoutInstrumentAndEnterThatDoesNothing)
{
    add(3, 1);  // the old register layout: the address goes in the high byte
    frmSensor::Display(0, 999);
    window().Timer1_Timer();
    CSensor* sensor = frmSensor::CurrentSensor();
    ASSERT_NE(sensor, nullptr);
    ASSERT_EQ(sensor->ModbusAddress(), 3);

    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmAddress*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = child<QComboBox>(*dialog, QStringLiteral("cboAddress"));
        list->setCurrentText(QStringLiteral(" 7"));
        dialog->activateWindow();
        list->setFocus();
        turns();
        requests();
        // Enter does nothing: the dialog stays, nothing is written (Esc closes it, as Cancel).
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(list), key);
            turns();
        }
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        EXPECT_TRUE(requests().isEmpty());
        testsupport::leadMoveTakesTime(env.clock);
        QTest::mouseClick(child<QPushButton>(*dialog, QStringLiteral("cmdOK")), Qt::LeftButton);
        checked = true;
    });
    frmAddress::Display(*sensor);
    EXPECT_TRUE(checked);
    EXPECT_EQ(requests().mid(0, 3), whoAnswers(3, false) + QStringList{writeFrame(3, 0xF600, 7 * 256)});
    EXPECT_NE(env.bus.find(7), nullptr);
    EXPECT_EQ(window().tree().selectedKey(), QStringLiteral("P007"));
    EXPECT_EQ(gAddress.glSensorCodes[7], 1);
}

// ---- The main window's commands reach the dialogs -----------------------------------------------------

TEST_F(DialogTest, TheMenuCommandsOpenTheDialogs)
{
    frmConnectionDialogs::Install();
    QStringList seen;
    const auto closeNext = [&] {
        QTimer::singleShot(0, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen << w->objectName();
                w->close();
            }
        });
    };
    for (const char* item : {"mnuConnections", "mnuOptionsModbus", "mnuOptionsBaud", "mnuViewScan1Address"}) {
        closeNext();
        main->RunCommand(QString::fromLatin1(item));
    }
    EXPECT_EQ(seen, (QStringList{"frmConnection", "frmModbusConfig", "frmBaudRate", "frmScanSelect"}));
    services::setConnectionDialogs(nullptr);
}

}  // namespace
