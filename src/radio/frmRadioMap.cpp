/*
 * Shows and edits a tree of a radio network's host, radios and sensors, and exchanges it with map
 * files and with the host radio. The map itself is tree_; the tree widget is only a view rebuilt
 * from it, each item carrying its node's key, and currentKey_ names the node that the commands act
 * on. For a delete or a write to the host the tree is compiled into the routes of table_, and
 * after a delete or a read a new tree is built from routes. Each change of the map is followed by
 * showTree, selectItem and SelectNode in that order. mapChanged_ decides whether the user is asked
 * before the map is replaced or the window closed.
 */
#include "radio/frmRadioMap.h"

#include "link/Globals.h"
#include "link/UtilsHelpers.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/Named.h"
#include "radio/RadioFiles.h"
#include "sensor/InstrumentGate.h"
#include "shell/CommPorts.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDevice>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

// Becomes null by itself when the window is deleted on closing, so the next Display creates a new
// window instead of using a dead pointer.
QPointer<frmRadioMap> gWindow;

const QString kFilter = QStringLiteral("Radio Map File (*.map)");
// The node selected after a new, opened or read map, and the fallback when the node chosen after a
// delete no longer exists.
const QString kHostKey = QStringLiteral("N001");

QIcon imageOf(const QString& image)
{
    QStyle* s = QApplication::style();
    if (image == QLatin1String("HOST"))
        return s->standardIcon(QStyle::SP_ComputerIcon);
    if (image == QLatin1String("RADIO"))
        return s->standardIcon(QStyle::SP_DriveNetIcon);
    return s->standardIcon(QStyle::SP_FileIcon);
}

}  // namespace

// True when the port is open on return, whoever opened it. PortOpenedHere is set only if this call
// did, so that the destructor leaves alone a port that was already in use.
bool frmRadioMap::OpenPortIfClosed()
{
    services::MainWindow& main = services::mainWindow();
    CommControl* port = main.Port();
    if (!port)
        return false;
    if (port->PortOpen())
        return true;
    // Number and settings are given before Open. Without a stored setting the port runs at 38400
    // baud, no parity, 8 data bits and 1 stop bit.
    port->setCommPort(main.ChosenPort());
    port->setSettings(
        AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("38400,n,8,1")));
    port->Handshaking = platform::Handshake::None;
    if (!port->Open())
        return false;
    PortOpenedHere = true;
    return true;
}

frmRadioMap* frmRadioMap::Instance() { return gWindow; }

frmRadioMap* frmRadioMap::Display()
{
    if (!gWindow) {
        gWindow = new frmRadioMap;
        // An accepted close thereby also runs the destructor, which gives back the port, and
        // clears gWindow.
        gWindow->setAttribute(Qt::WA_DeleteOnClose);
        gWindow->adjustSize();
        Utils::CentreOnScreen(gWindow);
    }
    Utils::ShowInFront(gWindow);
    return gWindow;
}

frmRadioMap::frmRadioMap(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmRadioMap"));
    setWindowTitle(QStringLiteral("Radio Sensor Map"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The smallest outer size the window keeps: 7170 by 4590 twips.
    setMinimumSize(look::Px(7170), look::Px(4590));
    BuildMenu();

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* row = new QHBoxLayout(central);
    TreeRadioMap = widgets::named<QTreeWidget>(central, "TreeRadioMap");
    TreeRadioMap->setHeaderHidden(true);
    row->addWidget(TreeRadioMap, 1);
    row->addLayout(BuildCommands(central));
    BuildProgressPanel(central);
    ConnectControls();

    // Loading: a new map, nothing changed, no file.
    PortOpenedHere = false;
    table_.clear();
    tree_.NewMap();
    showTree();
    // selectItem only moves the highlight in the widget; SelectNode has to follow, as it sets
    // currentKey_ and the state of the buttons.
    selectItem(kHostKey);
    SelectNode(kHostKey);
    mapChanged_ = false;
    mapFileName_.clear();
}

void frmRadioMap::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    const auto item = [this, file](const char* name, const QString& text, void (frmRadioMap::*slot)()) {
        QAction* a = file->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnuFileNew = item("mnuFileNew", QStringLiteral("&New"), &frmRadioMap::mnuFileNew_Click);
    mnuFileOpen = item("mnuFileOpen", QStringLiteral("&Open"), &frmRadioMap::mnuFileOpen_Click);
    mnuFileSave = item("mnuFileSave", QStringLiteral("&Save"), &frmRadioMap::mnuFileSave_Click);
    mnuFileSaveAs = item("mnuFileSaveAs", QStringLiteral("Save &As"), &frmRadioMap::mnuFileSaveAs_Click);
    file->addSeparator();
    // In these names "Upload" means from the host into this window; the opposite direction is
    // mnuFileWriteHost.
    mnuFileUpload = item("mnuFileUpload", QStringLiteral("&Read from Host"), &frmRadioMap::mnuFileUpload_Click);
    mnuFileWriteHost = item("mnuFileWriteHost", QStringLiteral("&Write to Host"), &frmRadioMap::mnuFileWriteHost_Click);
    file->addSeparator();
    // Not made by the helper above, which takes only members of this class returning void, while
    // Exit goes to QWidget::close and so through closeEvent.
    mnuFileExit = file->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    Utils::CloseByWindowKeys(this);
}

// The address to add and the commands beside the tree.
QVBoxLayout* frmRadioMap::BuildCommands(QWidget* central)
{
    auto* side = new QVBoxLayout;
    auto* label = new QLabel(QStringLiteral("Select &Address:"), central);
    cbAddress = widgets::named<QComboBox>(central, "cbAddress");
    cbAddress->setToolTip(QStringLiteral("Select New Address"));
    // Entries run upwards without gaps, which lets nextAddress move to the next address by raising
    // the index by one. addNode reads the number back from the text, leading space included.
    for (int a = MapTree::MinAddress; a <= MapTree::MaxAddress; ++a)
        cbAddress->addItem(QStringLiteral(" %1").arg(a));
    cbAddress->setCurrentIndex(0);
    // Lets the label's Alt+A put the focus on the address list.
    label->setBuddy(cbAddress);
    const auto button = [central](const char* name, const QString& text, const QString& tip) {
        auto* b = widgets::named<QPushButton>(central, name, text);
        b->setToolTip(tip);
        return b;
    };
    cmdAddRadio = button("cmdAddRadio", QStringLiteral("Add &Radio"), QStringLiteral("Add radio to selected radio or host"));
    cmdAddSensor = button("cmdAddSensor", QStringLiteral("Add &Sensor"), QStringLiteral("Add sensor to selected radio"));
    cmdDelete = button("cmdDelete", QStringLiteral("&Delete"), QStringLiteral("Delete selected item"));
    side->addWidget(label);
    side->addWidget(cbAddress);
    side->addWidget(cmdAddRadio);
    side->addWidget(cmdAddSensor);
    side->addWidget(cmdDelete);
    side->addStretch();
    return side;
}

// The progress panel over the window while the host is read or written.
void frmRadioMap::BuildProgressPanel(QWidget* central)
{
    // The panel is in no layout, so it can lie over the other controls; showProgress sizes and
    // places it by hand.
    picProgress = widgets::named<QFrame>(central, "picProgress");
    picProgress->setFrameStyle(QFrame::Box | QFrame::Plain);
    picProgress->setAutoFillBackground(true);
    auto* panel = new QVBoxLayout(picProgress);
    lblOperation = widgets::named<QLabel>(picProgress, "Label1");
    // Both labels share the name Label1, and the index tells them apart.
    look::SetIndex(lblOperation, 0);
    auto* wait = widgets::named<QLabel>(picProgress, "Label1", QStringLiteral("Please wait..."));
    look::SetIndex(wait, 1);
    QFont bold = wait->font();
    bold.setBold(true);
    lblOperation->setFont(bold);
    wait->setFont(bold);
    panel->addWidget(lblOperation);
    panel->addWidget(wait);
    picProgress->hide();
}

void frmRadioMap::ConnectControls()
{
    connect(cmdAddRadio, &QPushButton::clicked, this, &frmRadioMap::cmdAddRadio_Click);
    connect(cmdAddSensor, &QPushButton::clicked, this, &frmRadioMap::cmdAddSensor_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmRadioMap::cmdDelete_Click);
    // itemClicked reports the user's clicks, not a selection made in code, so rebuilding the tree
    // does not call SelectNode through here.
    connect(TreeRadioMap, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) {
        if (it)
            SelectNode(it->data(0, Qt::UserRole).toString());
    });
    // The window sees keys before its controls.
    for (QWidget* w : {static_cast<QWidget*>(TreeRadioMap), static_cast<QWidget*>(cbAddress),
                       static_cast<QWidget*>(cmdAddRadio), static_cast<QWidget*>(cmdAddSensor),
                       static_cast<QWidget*>(cmdDelete)})
        w->installEventFilter(this);
}

frmRadioMap::~frmRadioMap()
{
    // The port goes back to how the window found it.
    if (PortOpenedHere && platform::serial().isOpen()) {
        // Without a port object in the main window the serial port beneath it is closed directly,
        // so the port does not stay open after this window.
        if (CommControl* port = services::mainWindow().Port())
            port->Close();
        else
            platform::serial().close();
    }
    PortOpenedHere = false;
}

void frmRadioMap::showTree()
{
    // Deletes all items, and with them the current selection, so callers select an item again
    // afterwards.
    TreeRadioMap->clear();
    std::map<QString, QTreeWidgetItem*> items;
    for (const MapNode& n : tree_.nodes()) {
        // A parent has to come before its children in nodes(): looking up a key not yet seen
        // yields a null pointer, and the child would then land at the top level.
        QTreeWidgetItem* parent = n.ParentKey.isEmpty() ? nullptr : items[n.ParentKey];
        auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeRadioMap);
        it->setText(0, n.Text);
        it->setIcon(0, imageOf(n.Image));
        it->setData(0, Qt::UserRole, n.Key);
        items[n.Key] = it;
    }
    TreeRadioMap->expandAll();
}

void frmRadioMap::selectItem(const QString& key)
{
    // The wildcard with the recursive flag lists the items of every depth. If none carries the
    // key, the selection stays as it is.
    const QList<QTreeWidgetItem*> all = TreeRadioMap->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem* it : all) {
        if (it->data(0, Qt::UserRole).toString() == key) {
            TreeRadioMap->setCurrentItem(it);
            TreeRadioMap->scrollToItem(it);
            return;
        }
    }
}

// Makes a node the target of the commands and enables those that suit it: the host cannot be
// deleted, a radio takes radios and sensors, and a sensor takes neither. For a key not in the tree
// the tag is empty and the three buttons keep their state.
void frmRadioMap::SelectNode(const QString& key)
{
    currentKey_ = key;
    const MapNode* n = tree_.find(key);
    const QString tag = n ? n->Tag : QString();
    if (tag == QLatin1String("Host")) {
        cmdAddRadio->setEnabled(true);
        cmdAddSensor->setEnabled(false);
        cmdDelete->setEnabled(false);
    } else if (tag == QLatin1String("Radio")) {
        cmdAddRadio->setEnabled(true);
        cmdAddSensor->setEnabled(true);
        cmdDelete->setEnabled(true);
    } else if (tag == QLatin1String("Sensor")) {
        cmdAddRadio->setEnabled(false);
        cmdAddSensor->setEnabled(false);
        cmdDelete->setEnabled(true);
    }
    mnuFileWriteHost->setEnabled(tree_.size() > 0);
}

// Stops at the last address instead of wrapping round to the first.
void frmRadioMap::nextAddress()
{
    if (cbAddress->currentIndex() < cbAddress->count() - 1)
        cbAddress->setCurrentIndex(cbAddress->currentIndex() + 1);
}

void frmRadioMap::addNode(bool radio)
{
    mapChanged_ = true;
    const int address = Utils::LeadingNumber(cbAddress->currentText());
    // This node serves the message title and the selection afterwards; the tree itself is changed
    // by RadioMap::AddNode.
    const MapNode node = radio ? MapTree::RadioNode(address, currentKey_) : MapTree::SensorNode(address, currentKey_);
    const QString title = QStringLiteral("Add new ") + node.Text;
    // Each refusal returns before the view is rebuilt, so the selection and the offered address
    // stay put for another try.
    switch (RadioMap::AddNode(tree_, currentKey_, address, radio)) {
    case RadioMap::AddResult::AddressExists:
        platform::prompts().message(QStringLiteral("Address already exists in the network"), platform::Icon::None,
                                    platform::Buttons::OK, title, platform::Answer::OK);
        return;
    case RadioMap::AddResult::TooManyLevels:
        platform::prompts().message(QStringLiteral("Too many levels in the map."), platform::Icon::Critical,
                                    platform::Buttons::OK, title, platform::Answer::OK);
        return;
    case RadioMap::AddResult::NotUnderRadio:
        return;  // the button is disabled for such a node
    case RadioMap::AddResult::Added:
        break;
    }
    showTree();
    // A new radio becomes the selected node, so two radios added in a row from the host form a
    // chain, the second under the first. Two sensors added in a row become siblings under one
    // radio.
    if (radio) {
        selectItem(node.Key);
        SelectNode(node.Key);
    } else {
        // Further sensors go to the same radio.
        selectItem(node.ParentKey);
        SelectNode(node.ParentKey);
    }
    TreeRadioMap->setFocus();
    nextAddress();
}

void frmRadioMap::cmdAddRadio_Click() { addNode(true); }

void frmRadioMap::cmdAddSensor_Click() { addNode(false); }

// Deletes by way of the routes instead of cutting the node out of the tree: the map is compiled,
// the routes through the node's address are removed, and a new tree is built from what remains.
void frmRadioMap::cmdDelete_Click()
{
    mapChanged_ = true;
    const MapNode* n = tree_.find(currentKey_);
    // An unknown key is answered like the host, so the code below can rely on a node that exists
    // and may be deleted.
    if (!n || n->Tag == QLatin1String("Host")) {
        platform::prompts().message(QStringLiteral("Can't Delete Host Node"), platform::Icon::None,
                                    platform::Buttons::OK, QStringLiteral("Delete Node"), platform::Answer::OK);
        return;
    }
    if (!RadioMap::CompileMap(tree_, table_))
        return;
    RadioMap::RemoveRoutesThrough(table_, MapTree::AddressOf(currentKey_));
    // Has to be worked out while tree_ still holds the node being deleted.
    QString next = RadioMap::NodeAfterDelete(tree_, currentKey_);
    // Built apart from tree_, so a failure leaves the shown map whole. The routes already removed
    // from table_ do no harm then, as it is compiled again from tree_ before its next use.
    MapTree rebuilt;
    if (!RadioMap::BuildTreeFromMap(table_, rebuilt)) {
        invalid(QStringLiteral("Delete Node"));
        return;
    }
    tree_ = rebuilt;
    if (!tree_.contains(next))
        next = kHostKey;
    showTree();
    selectItem(next);
    SelectNode(next);
}

// Returns the answer given, or nothing when the map is unchanged and no question was needed.
// Callers compare the result with Cancel; an empty optional equals no number, so an unchanged map
// lets them go on. On Yes the write has already been tried when this returns.
std::optional<int> frmRadioMap::PromptWriteToHost(const QString& title)
{
    if (!mapChanged_)
        return std::nullopt;
    const platform::Answer a = platform::prompts().message(
        QStringLiteral("The current map has changed. Do you want to write it to the Host?"), platform::Icon::Question,
        platform::Buttons::YesNoCancel, title, platform::Answer::Yes);
    // Redraws at once where the box stood, without waiting for the event loop, which a write to
    // the host would hold up.
    repaint();
    if (a == platform::Answer::Yes)
        mnuFileWriteHost_Click();
    return static_cast<int>(a);
}

void frmRadioMap::mnuFileNew_Click()
{
    if (PromptWriteToHost(QStringLiteral("Create New Map")) == static_cast<int>(platform::Answer::Cancel))
        return;
    tree_.NewMap();
    cbAddress->setCurrentIndex(0);
    showTree();
    selectItem(kHostKey);
    SelectNode(kHostKey);
    mapFileName_.clear();
    mapChanged_ = false;
}

void frmRadioMap::invalid(const QString& title, const QString& where)
{
    QString text = QStringLiteral("Map is invalid");
    if (!where.isEmpty())
        text += QStringLiteral("\r\n") + where;
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, title, platform::Answer::OK);
}

// The file is read and parsed into a local tree, and tree_ is replaced only after every check has
// passed, so a refused file leaves the current map, its name and its changed state alone.
void frmRadioMap::mnuFileOpen_Click()
{
    const QString title = QStringLiteral("Open Radio Map File");
    if (PromptWriteToHost(title) == static_cast<int>(platform::Answer::Cancel))
        return;
    const QString path = platform::prompts().getOpenFileName(title, gPrefs.gsDefaultPath, QStringLiteral("*.map"), kFilter);
    if (path.isEmpty())
        return;
    QByteArray bytes;
    RadioFiles::FileError error;
    const bool readWhole = RadioFiles::ReadWhole(path, RadioFiles::MaxFileBytes, bytes, error);
    MapTree read;
    // Only bytes read whole are parsed. After a failed read a default result takes their place,
    // and the test of readWhole below ends the command before parsed.ok is looked at.
    const RadioMap::MapFileResult parsed = readWhole ? RadioMap::ParseMapFile(bytes, read) : RadioMap::MapFileResult{};
    // A file of no bytes is refused as an unreadable one: the program writes none (Save writes the
    // host alone as one empty line), so it was cut short or never was a map.
    if (parsed.empty)
        error = {static_cast<int>(QFileDevice::ReadError),
                 RadioFiles::NamingFile(path, QStringLiteral("The file holds no map."))};
    if (!readWhole || parsed.empty) {
        platform::prompts().message(RadioFiles::ErrorText(QStringLiteral("Failed File Open"), error),
                                    platform::Icon::None, platform::Buttons::OK, title, platform::Answer::OK);
        return;
    }
    if (!parsed.ok) {
        invalid(title, QStringLiteral("%1, line %2").arg(QDir::toNativeSeparators(path)).arg(parsed.line));
        return;
    }
    tree_ = read;
    mapFileName_ = path;
    showTree();
    selectItem(kHostKey);
    SelectNode(kHostKey);
    mapChanged_ = false;
}

// Without a file name the work goes to mnuFileSaveAs_Click, which sets one and calls back here.
// mapChanged_ is cleared only after a complete write, so a failed save still counts as unsaved.
void frmRadioMap::mnuFileSave_Click()
{
    if (mapFileName_.isEmpty()) {
        mnuFileSaveAs_Click();
        return;
    }
    RadioFiles::FileError error;
    if (!RadioFiles::WriteWhole(mapFileName_, RadioMap::ComposeMapFile(tree_), error)) {
        platform::prompts().message(RadioFiles::ErrorText(QStringLiteral("Failed File Save As"), error),
                                    platform::Icon::None, platform::Buttons::OK,
                                    QStringLiteral("Save Radio Map File"), platform::Answer::OK);
        return;
    }
    mapChanged_ = false;
}

void frmRadioMap::mnuFileSaveAs_Click()
{
    const QString path = platform::prompts().getSaveFileName(QStringLiteral("Save Radio Map File"), gPrefs.gsDefaultPath,
                                                             QStringLiteral("*.map"), kFilter,
                                                             platform::ExistingFile::DialogAsks, {}, QStringLiteral("map"));
    if (path.isEmpty())
        return;
    // Set before the call, because mnuFileSave_Click writes to this name and would open the dialog
    // again if it were empty.
    mapFileName_ = path;
    mnuFileSave_Click();
}

// Also disables the window and sets the hourglass. hideProgress undoes neither, so each caller has
// to enable the window and reset the pointer itself.
void frmRadioMap::showProgress(const QString& text)
{
    lblOperation->setText(text);
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    // The text has just changed, so the panel is sized before it is centred: in an area 400 wide,
    // a panel 160 wide starts at (400 - 160) / 2 = 120.
    picProgress->adjustSize();
    picProgress->move((centralWidget()->width() - picProgress->width()) / 2,
                      (centralWidget()->height() - picProgress->height()) / 2);
    picProgress->show();
    picProgress->raise();
    // Draws the panel now, since the exchange that follows runs before control returns to the
    // event loop.
    picProgress->repaint();
    setEnabled(false);
}

void frmRadioMap::hideProgress() { picProgress->hide(); }

void frmRadioMap::mnuFileUpload_Click()
{
    const QString title = QStringLiteral("Read Map from Host");
    // Offers to save to a file, not to write to the host as PromptWriteToHost does, because such a
    // write would replace the very map about to be read.
    if (mapChanged_) {
        const platform::Answer a = platform::prompts().message(
            QStringLiteral("The current map has changed. Do you want to save it?"), platform::Icon::Question,
            platform::Buttons::YesNoCancel, title, platform::Answer::Yes);
        repaint();
        if (a == platform::Answer::Cancel)
            return;
        if (a == platform::Answer::Yes)
            mnuFileSave_Click();
    }
    showProgress(QStringLiteral("Reading from Host"));
    OpenPortIfClosed();
    const bool host = CheckHost();
    // The window and pointer are restored once the host check is over, on success and failure
    // alike, and before any box is shown. The panel stays up until the command ends.
    setEnabled(true);
    platform::desktop().setPointer(platform::Pointer::Default);
    // A failed read leaves the map, its file name and its changed state as they were.
    if (!host) {
        platform::prompts().message(QStringLiteral("Host Radio Doesn't Respond at Address 1"), platform::Icon::None,
                                    platform::Buttons::OK, title, platform::Answer::OK);
        hideProgress();
        return;
    }
    RouteTable read;
    if (!UploadMap(read)) {
        hideProgress();
        return;
    }
    // The routes and the tree made from them are kept in locals until both are good; only then do
    // they replace table_ and tree_ together.
    MapTree rebuilt;
    if (!RadioMap::BuildTreeFromMap(read, rebuilt)) {
        hideProgress();
        invalid(title);
        return;
    }
    table_ = read;
    tree_ = rebuilt;
    showTree();
    selectItem(kHostKey);
    SelectNode(kHostKey);
    mapChanged_ = false;
    // The map now comes from the host and not from a file, so the next Save asks for a name
    // instead of overwriting the file opened earlier.
    mapFileName_.clear();
    hideProgress();
}

void frmRadioMap::mnuFileWriteHost_Click()
{
    // Compiled before the panel appears and the port is touched, so a map that cannot be turned
    // into routes never reaches the host.
    if (!RadioMap::CompileMap(tree_, table_))
        return;
    const QString title = QStringLiteral("Write Map to Host");
    showProgress(QStringLiteral("Writing to Host"));
    OpenPortIfClosed();
    // Whichever radio host answers at address 1 takes the map: asked as before any write.
    InstrumentGate host(RadioMap::TheHost());
    // Any verdict other than Same is treated as a host that doesn't respond.
    const bool found = host.Confirm() == InstrumentIdentity::Verdict::Same;
    setEnabled(true);
    platform::desktop().setPointer(platform::Pointer::Default);
    // The permit is asked for only once the host is confirmed. All three outcomes run on to
    // hideProgress, so the panel cannot be left standing.
    if (!found) {
        platform::prompts().warning(QStringLiteral("Host Radio Doesn't Respond at Address 1"), title);
    } else if (RadioMap::DownloadMap(host.Permit(), table_) != stsOK) {
        platform::prompts().warning(QStringLiteral("Map Write Failed"), title);
    } else {
        // After a failed write the map still counts as changed, and closing the window asks about
        // it again.
        mapChanged_ = false;
    }
    hideProgress();
}

// Cancel keeps the window open. Any other answer, or an unchanged map, lets it close, which also
// deletes it.
void frmRadioMap::closeEvent(QCloseEvent* event)
{
    if (PromptWriteToHost(QStringLiteral("Exit Mapper")) == static_cast<int>(platform::Answer::Cancel)) {
        event->ignore();
        return;
    }
    event->accept();
}

// Makes the plain Delete key work like the Delete button from any of the controls this filter is
// installed on. Returning true keeps the key from the control; with Shift, Ctrl or Alt held, or
// with the button disabled as it is for the host, the control gets the key as usual.
bool frmRadioMap::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) && cmdDelete->isEnabled()) {
            cmdDelete_Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
