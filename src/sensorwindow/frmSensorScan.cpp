// The Sensor window: connecting, the scan, the tree, the selection and the refresh of the
// selected instrument.

#include "sensorwindow/frmSensor.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/SensorComm.h"
#include "link/UtilsGuard.h"
#include "link/UtilsLog.h"
#include "link/frmLog.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensorwindow/ui/OwnPort.h"
#include "shell/CommPorts.h"
#include "shell/MenuRules.h"
#include "shell/Services.h"
#include "shell/ShellGlobals.h"
#include "shell/ui/Look.h"
#include "platform/FileWrite.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QMdiArea>
#include <QPointer>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <exception>

namespace {
const QString kRealTimeData = QStringLiteral("Real Time Data");

// Why Rescan Sensors could not open the chosen port, as the user can act on it: a device that is
// not there (its adapter unplugged: the system's error, whatever its words in the desktop's
// language) is named with what to do; any other reason as the system gives it.
QString openFailureText(const QString& reason)
{
    const CommControl* port = services::mainWindow().Port();
    if (!port || port->CommPort() < 1 || !port->DeviceNotThere())
        return reason;
    return QStringLiteral("%1 (%2) is not there: its adapter may have been unplugged.\r\n\r\nPlug the adapter in again, "
                          "or choose another port in the port chooser; then press Rescan Sensors (F5).")
        .arg(CommPorts::EntryText(port->CommPort()), QDir::toNativeSeparators(port->device()));
}
}  // namespace

// ---- Connecting --------------------------------------------------------------------------------

void frmSensor::display(qint16 StartAt, qint16 EndAt)
{
    platform::Desktop& desktop = platform::desktop();
    services::MainWindow& main = services::mainWindow();

    // A fresh start: no repeated scans counted, no call's progress to go on from, the log window
    // when asked for.
    scan_.ScanCount = 0;
    lineClosed_ = false;  // connected again below, or the window closes
    notAsRead_ = -1;
    callProgress_ = 0;
    callMaximum_ = 0;
    busy_ = true;
    if (desktop.altDown())
        gLogging.gbLogToWindow = true;
    if (gLogging.gbLogToWindow)
        frmLog::Display();
    rtfLog->hide();
    RTFrame->setTitle(kRealTimeData);

    // The window in front; the connection stays as it is while the window is open.
    if (QMdiSubWindow* frame = subWindow()) {
        frame->show();
        frame->raise();
        main.SetActiveChild(frame);
    } else {
        show();
        raise();
    }
    main.ApplyMenuState(MenuRules::SensorWindowMenus(MenuRules::SensorWindowStep::Opened));
    desktop.setPointer(platform::Pointer::Hourglass);
    newSensor();
    platform::clock().processEvents();
    loaded_ = true;

    // Connect, unless the connection is open already (a port that failed while idle closed
    // itself and is opened again).
    if (gAccess.gbConnected && !gbConnectionSelected && !platform::serial().isOpen())
        gAccess.gbConnected = false;
    if (!gAccess.gbConnected) {
        QString error;
        if (gbConnectionSelected) {
            // The dial leaves gbConnected set only when the modem answered CONNECT; a modem port
            // that cannot be opened ends like a direct port that cannot.
            if (DialConnection(error) == ModemDialer::Outcome::PortFailed) {
                failPathA(error);
                return;
            }
        } else {
            if (!openDirectPort(error)) {
                failPathA(openFailureText(error));
                return;
            }
            gAccess.gbConnected = true;
        }
    }

    // 12. No connection resulted (the dial-out has said why): the window closes.
    if (!gAccess.gbConnected) {
        if (!gLogging.gbLogToWindow)
            Utils::LogErrorLine(QStringLiteral("---------- not connected -----------"));
        failPathB(QString());
        return;
    }

    // Wake the radio network when asked, then scan.
    try {
        if (gComm.gbRFWakeEnable)
            SensorComm::RadioWakeup(0);
        setFocus();
        SensorScan(StartAt, EndAt);
        rtfLog->hide();
        RTFrame->setTitle(kRealTimeData);
        desktop.setPointer(platform::Pointer::Default);
        busy_ = false;
        Utils::EndCommand();
        platform::clock().processEvents();
    } catch (const std::exception& e) {
        failPathB(QString::fromLocal8Bit(e.what()));
    }
}

bool frmSensor::openDirectPort(QString& error)
{
    services::MainWindow& main = services::mainWindow();
    if (!main.Port()) {
        error = QStringLiteral("The program has no serial port.");
        return false;
    }
    CommControl& port = *main.Port();
    if (port.PortOpen())
        port.Close();
    port.setCommPort(main.ChosenPort());
    port.setSettings(AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"),
                                          QStringLiteral("38400,n,8,1")));
    port.Handshaking = platform::Handshake::None;
    if (!port.Open()) {
        error = port.errorString();
        return false;
    }
    return true;
}

bool frmSensor::RefuseOnClosedLine()
{
    if (!loaded_)
        return false;
    if (!lineClosed_) {
        // A port that failed while idle has closed itself, keeping its reason: that is the loss,
        // told now in its own words (which closes the line here too).
        platform::SerialLine& line = platform::serial();
        const QString reason = line.isOpen() ? QString() : line.errorString();
        if (reason.isEmpty())
            return false;
        Modbus::LineLost(reason);
        return true;
    }
    platform::prompts().warning(Modbus::LineClosedText(), platform::appTitle());
    return true;
}

bool frmSensor::LineReopens() const { return loaded_ && !gbConnectionSelected; }

bool frmSensor::ReopenLine(QString* errorOut)
{
    if (!loaded_)
        return false;
    if (!lineClosed_)
        return platform::serial().isOpen();
    // A dial-out's call ended with its port; only a direct port opens again by itself.
    QString error;
    if (gbConnectionSelected) {
        error = QStringLiteral("The line is a dial-out connection: Rescan Sensors (F5) dials it again.");
    } else if (openDirectPort(error)) {
        lineClosed_ = false;
        gAccess.gbConnected = true;
        // Nothing has been read on it yet. The instrument selected, when it was read before the
        // loss, is shown as then (caption, panels, Refresh), as the caller that reopened the
        // port (a calibration dialog) reads and shows it again; otherwise the panels say that
        // it could not be read.
        const SensorTreeNode* node = tree_.selected();
        const QString sensorKey = node && SensorTree::IsSessionKey(node->key) ? tree_.parentKey(node->key)
                                  : node                                      ? node->key
                                                                              : QString();
        const SensorTreeNode* sensorNode = sensorKey.isEmpty() ? nullptr : tree_.find(sensorKey);
        if (sensorNode && mSensor && mSensor->ModbusAddress() == SensorTree::KeyNumber(sensorKey)) {
            setCaption(QStringLiteral("Sensors - ") + sensorNode->text);
            ShowPanels(false);
            DisplayStatus();
        } else {
            ShowPanels(true);
        }
        configureMenus(false);
        return true;
    }
    if (errorOut)
        *errorOut = error;
    else
        OwnPort::ShowOpenError(error);
    return false;
}

void frmSensor::NotAsRead(int address, qint32 model, const QString& found)
{
    const QString key = SensorTree::SensorKey(address);
    if (!loaded_ || !tree_.find(key))
        return;
    notAsRead_ = address;
    // Its sessions were the instrument's read there.
    tree_.removeChildren(key);
    tree_.update(key, [&](SensorTreeNode& node) {
        if (!found.isEmpty()) {
            node.text = found;
            node.image = BusScan::ImageKey(model);
        }
        node.color = Colors::RGB(255, 0, 0);
        node.sessionsUnread = true;
    });
    if (tree_.selectedKey() == key) {
        sessionIndex_ = 0;
        ShowPanels(true);
    }
}

void frmSensor::FoundAsRead(int address)
{
    if (!loaded_ || notAsRead_ != address || !shownNotAsRead())
        return;
    nodeAsRead();
    SessionsChanged();
    if (tree_.selectedKey() == SensorTree::SensorKey(address)) {
        ShowPanels(false);
        DisplayStatus();
    }
}

bool frmSensor::shownNotAsRead() const
{
    return mSensor && notAsRead_ >= 0 && mSensor->ModbusAddress() == notAsRead_;
}

void frmSensor::nodeAsRead()
{
    if (!shownNotAsRead())
        return;
    const int address = notAsRead_;
    notAsRead_ = -1;
    std::optional<int> after;
    const QString key = scan_.AddSensorNode(after, stsOK);
    gAddress.glSensorCodes[static_cast<std::size_t>(address)] = mSensor->SensorCode();
    const SensorTreeNode* node = tree_.find(key);
    const QString selected = tree_.selectedKey();
    if (node && (selected == key || tree_.parentKey(selected) == key))
        setCaption(QStringLiteral("Sensors - ") + node->text);
}

void frmSensor::failPathA(const QString& description)
{
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().message(QStringLiteral("Error Opening Communications Port:\r\n") + description,
                                platform::Icon::Warning, platform::Buttons::OK, QStringLiteral("Quorvex"),
                                platform::Answer::OK);
    busy_ = false;
    Utils::EndCommand();
    if (CommControl* port = services::mainWindow().Port(); port && port->PortOpen())
        port->Close();
    CloseWindow();
}

void frmSensor::failPathB(const QString& description)
{
    platform::desktop().setPointer(platform::Pointer::Default);
    if (!description.isEmpty())
        platform::prompts().message(QStringLiteral("Error Displaying Sensor Window:\r\n") + description,
                                    platform::Icon::Warning, platform::Buttons::OK, QStringLiteral("Quorvex"),
                                    platform::Answer::OK);
    busy_ = false;
    Utils::EndCommand();
    CloseWindow();
}

void frmSensor::newSensor()
{
    auto* next = new CSensor(this);
    connect(next, &CSensor::StatusUpdated, this, &frmSensor::mSensor_StatusUpdated);
    connect(next, &CSensor::DescriptionChanged, this, &frmSensor::mSensor_DescriptionChanged);
    connect(next, &CSensor::RealTimeReadingsAquired, this,
            [this](StatusCode& code, RegisterWords&) { mSensor_RealTimeReadingsAquired(code); });
    connect(next, &CSensor::RealTimeReading, this, &frmSensor::mSensor_RealTimeReading);
    connect(next, &CSensor::SessionsChanged, this, &frmSensor::mSensor_SessionsChanged);
    // A dialog's read-back reads the instrument too: its node follows that read as well.
    connect(next, &CSensor::FullReadEnded, this, &frmSensor::fullReadEnded);
    CSensor* previous = mSensor;
    mSensor = next;
    scan_.SetSensor(*next);
    if (previous) {
        previous->disconnect(this);
        previous->deleteLater();
    }
}

// ---- The scan ------------------------------------------------------------------------------------

void frmSensor::SensorScan(qint16 StartAt, qint16 EndAt)
{
    platform::Desktop& desktop = platform::desktop();
    services::MainWindow& main = services::mainWindow();
    try {
        // The window emptied of the previous instrument while the scan runs.
        desktop.setPointer(platform::Pointer::Hourglass);
        setCaption(QStringLiteral("Sensors"));
        main.SetEnabled(false);
        gridData->hide();
        gridData->clear();
        gridData->setRowCount(0);
        gridData->setColumnCount(0);
        cmdSingle->setEnabled(false);
        cmdStop->setEnabled(false);
        cmdStop->hide();
        cmdStart->setEnabled(false);
        cmdClear->setEnabled(false);
        timerRealTime->stop();
        picPanelExtra->hide();
        picPanelKoro->hide();
        picPanelSensor->hide();
        platform::clock().processEvents();

        // The walk.
        FindSensors(StartAt, EndAt);
        cmdStop->setToolTip(QString());
        cmdStop->setEnabled(false);
        cmdStop->hide();

        // The first instrument of the range is selected and clicked.
        if (tree_.empty()) {
            desktop.setPointer(platform::Pointer::Default);
        } else {
            desktop.setPointer(platform::Pointer::Hourglass);
            mSensor->Clear(true);
            bool found = false;
            for (int a = StartAt; a <= EndAt; ++a) {
                const QString key = SensorTree::SensorKey(a);
                if (!tree_.find(key))
                    continue;
                selectNode(key);
                Tree_NodeClick(key);
                found = true;
                break;
            }
            if (!found) {
                sessionIndex_ = 0;
                tree_.select(QString());
                DisplayStatus();
                desktop.setPointer(platform::Pointer::Default);
            }
        }

        // The window and the main window usable again; the keys walk the instruments found.
        busy_ = false;
        main.SetEnabled(true);
        focusTreeInFront();
        Utils::EndCommand();
        dumpTree();
    } catch (const std::exception&) {
        main.SetEnabled(true);
        busy_ = false;
        Utils::EndCommand();
    }
}

StatusCode frmSensor::FindSensors(qint16 StartAt, qint16 EndAt)
{
    // A node the walk reads again shows what answers.
    if (notAsRead_ >= StartAt && notAsRead_ <= EndAt)
        notAsRead_ = -1;
    const StatusCode result = scan_.FindSensors(StartAt, EndAt);
    sessionIndex_ = 0;
    return result;
}

void frmSensor::Rescan(qint16 First, qint16 Last)
{
    frmSensor* w = Instance();
    if (w) {
        w->busy_ = true;
        // The pop-up's "Rescan this sensor" rescans the node it was opened on.
        if (w->popupActive_) {
            if (const SensorTreeNode* node = w->tree_.selected()) {
                bool ok = false;
                const int tag = node->tag.trimmed().toInt(&ok);
                if (ok) {
                    Last = static_cast<qint16>(tag);
                    First = Last;
                }
            }
        }
    }
    // A window whose line was lost (or whose port closed itself after a failure) connects again
    // before it scans, as a freshly opened one does.
    const bool lineGone = !gAccess.gbConnected || (!gbConnectionSelected && !platform::serial().isOpen());
    if (!Loaded() || lineGone) {
        Display(First, Last);
        return;
    }
    services::mainWindow().ApplyMenuState(MenuRules::SensorWindowMenus(MenuRules::SensorWindowStep::RescanStarted));
    w->setFocus();
    w->scan_.ForgetRange(First, Last);
    w->SensorScan(First, Last);
}

void frmSensor::cmdRefresh_Click()
{
    if (busy_ || RefuseOnClosedLine())
        return;
    if (Utils::BeginCommand(QStringLiteral("cmdRefresh_Click")))
        return;
    if (platform::desktop().altDown()) {
        // A repeated scan of the whole range: nothing is emptied, the nodes count their hits.
        ++scan_.ScanCount;
        Modbus::WaitModbusIdle();
        setFocus();
        SensorScan(0, 999);
    } else {
        busy_ = true;
        RefreshSelectedSensor();
        platform::clock().processEvents();
        busy_ = false;
    }
    Utils::EndCommand();
    platform::desktop().setPointer(platform::Pointer::Default);
}

void frmSensor::dumpTree() const
{
    // For checks from outside the program: the tree after every scan, one node a line.
    const QString path = qEnvironmentVariable("QUORVEX_TREE_DUMP");
    if (path.isEmpty())
        return;
    QString text;
    for (const SensorTreeNode& node : tree_.roots()) {
        text += node.key + QLatin1Char('\t') + node.text + QLatin1Char('\n');
        for (const SensorTreeNode& child : node.children)
            text += child.key + QLatin1Char('\t') + child.text + QLatin1Char('\n');
    }
    QString reason;
    platform::SaveWholeFile(path, text.toUtf8(), reason);
}

// ---- The tree ----------------------------------------------------------------------------------

void frmSensor::drawTree()
{
    const QSignalBlocker block(Tree);
    Tree->clear();
    QTreeWidgetItem* current = nullptr;
    const auto make = [&](const SensorTreeNode& node, QTreeWidgetItem* item) {
        item->setText(0, node.text);
        item->setIcon(0, ImageList1.value(node.image));
        item->setData(0, Qt::UserRole, node.key);
        if (node.color != Colors::WindowText)
            item->setForeground(0, Utils::ToQColor(node.color, Tree->palette()));
        if (node.key == tree_.selectedKey())
            current = item;
    };
    for (const SensorTreeNode& node : tree_.roots()) {
        auto* item = new QTreeWidgetItem(Tree);
        make(node, item);
        for (const SensorTreeNode& child : node.children)
            make(child, new QTreeWidgetItem(item));
        item->setExpanded(node.expanded);
    }
    Tree->setCurrentItem(current);
    if (!current)
        Tree->clearSelection();
}

void frmSensor::drawSelection()
{
    const QSignalBlocker block(Tree);
    const QString key = tree_.selectedKey();
    QTreeWidgetItem* current = nullptr;
    for (QTreeWidgetItemIterator it(Tree); *it && !current; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key && !key.isEmpty())
            current = *it;
    if (Tree->currentItem() != current)
        Tree->setCurrentItem(current);
    if (!current)
        Tree->clearSelection();
}

void frmSensor::selectNode(const QString& key)
{
    tree_.update(key, [](SensorTreeNode& node) { node.expanded = true; });
    tree_.select(key);
}

void frmSensor::Tree_NodeClick(const QString& key)
{
    tree_.select(key);
    const SensorTreeNode* node = tree_.find(key);
    busy_ = true;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("[Tree_NodeClick: ") + (node ? node->text : QString()) +
                                            QLatin1Char(']'));
    cmdStop_Click();
    if (!Timer1->isActive())
        Timer1->start();
}

void frmSensor::Timer1_Timer()
{
    if (timer1Running_)
        return;
    if (Timer1->isActive()) {
        timer1Running_ = true;
        Timer1->stop();  // once per click
        services::mainWindow().ApplyMenuState(MenuRules::SensorWindowMenus(MenuRules::SensorWindowStep::Refreshed));
        RTFrame->setTitle(kRealTimeData);
        rtfLog->hide();
        RefreshSensorStatus();
    }
    timer1Running_ = false;
    busy_ = false;
    Utils::EndCommand();
}

void frmSensor::RefreshSensorStatus()
{
    const SensorTreeNode* node = tree_.selected();
    if (!node)
        return;
    services::MainWindow& main = services::mainWindow();
    platform::Desktop& desktop = platform::desktop();
    main.ApplyMenuState(MenuRules::SensorWindowMenus(MenuRules::SensorWindowStep::Refreshed));
    desktop.setPointer(platform::Pointer::Hourglass);
    main.SetEnabled(false);
    platform::clock().processEvents();

    // The events may have moved the selection on; the node selected now is read.
    node = tree_.selected();
    if (!node) {
        main.SetEnabled(true);
        desktop.setPointer(platform::Pointer::Default);
        return;
    }
    const QString key = node->key;
    QString sensorKey = key;
    if (SensorTree::IsSessionKey(key)) {
        sessionIndex_ = static_cast<qint16>(SensorTree::KeyNumber(key));
        sensorKey = tree_.parentKey(key);
    } else {
        sessionIndex_ = 0;
    }
    const int address = SensorTree::KeyNumber(sensorKey);
    const SensorTreeNode* sensorNode = tree_.find(sensorKey);
    const QString sensorText = sensorNode ? sensorNode->text : QString();
    if (lineClosed_) {
        // Nothing is read over a closed line: the panels say so, and no failure box comes.
        main.SetEnabled(true);
        ShowPanels(true);
        configureMenus(false);
        desktop.setPointer(platform::Pointer::Default);
        return;
    }

    Modbus::BeginModbusOp(QStringLiteral("Tree Update"));
    StatusCode r = stsOK;
    // The instrument last read costs only its status block, once that read got it whole; one
    // whose read stopped (the scan's, a refresh's), or where something else answered a dialog,
    // is read again in full.
    const bool full = address != mSensor->ModbusAddress() || address == notAsRead_ ||
                      !mSensor->WasRead(CSensor::ReadPart::Whole);
    if (!full) {
        r = mSensor->QuerySensorStatus();
    } else {
        timerRealTime->stop();
        setCaption(QStringLiteral("Sensors - ") + sensorText);
        tree_.select(key);
        ++ownReads_;
        r = mSensor->QueryInitialize(address);
        --ownReads_;
        if (r == stsOK)
            nodeAsRead();
        GridInit();
    }
    Modbus::EndModbusOp();
    main.SetEnabled(true);
    if (full)
        showNodeRead(r);

    if (r != stsOK) {
        ShowPanels(true);
    } else {
        ShowPanels(false);
        SessionSelected();
        DisplayStatus();
    }
    configureMenus(ReadingsRunning());
    desktop.setPointer(platform::Pointer::Default);

    // Only a whole configuration that says so makes the offer: never a read that failed.
    if (r == stsOK && !tree_.empty() && mSensor->FoundUninitialized())
        offerInitialisation();

    // The Debug Channel Math window follows when it shows this window's instrument.
    services::Diagnostics& diagnostics = services::diagnostics();
    if (mSensor && diagnostics.DebugMathSensor() == mSensor) {
        // The keys stay where they were in this window (the tree, walking the instruments).
        QWidget* focus = QApplication::focusWidget();
        const QPointer<QWidget> had(focus && isAncestorOf(focus) ? focus : static_cast<QWidget*>(this));
        diagnostics.DebugMath(mSensor);
        platform::clock().processEvents();
        if (had)
            had->setFocus();
    }
}

void frmSensor::showNodeRead(StatusCode r)
{
    // The instrument's node shows what this full read found: a read that did not get as far as
    // an earlier one does not leave that one's marks (a name not read, say) as if they were all
    // that is missing; one that did not even get the configuration shows the model the scan
    // identified there, not read. A repeated scan's nodes keep their counts until the next scan.
    if (!mSensor || scan_.ScanCount != 0)
        return;
    const int address = mSensor->ModbusAddress();
    if (address < 1 || address > 255)
        return;
    const qint32 identified = gAddress.glSensorCodes[static_cast<std::size_t>(address)];
    const QString key = SensorTree::SensorKey(address);
    const QString text = BusScan::NodeText(*mSensor, r, identified);
    const std::uint32_t color = BusScan::NodeColor(*mSensor, r);
    const bool shown = tree_.update(key, [&](SensorTreeNode& node) {
        node.text = text;
        node.image = BusScan::ImageKey(BusScan::NodeModel(*mSensor, identified));
        node.color = color;
        node.sessionsUnread = !mSensor->SessionsKnown();
    });
    // A list that did not come leaves no session nodes standing for it: they showed the sessions
    // of an earlier read, and a command on one would act on what is not known to be there.
    if (shown && !mSensor->SessionsKnown()) {
        tree_.removeChildren(key);
        if (!SensorTree::IsSessionKey(tree_.selectedKey()))
            sessionIndex_ = 0;
    }
    if (shown && windowTitle().startsWith(QLatin1String("Sensors - ")))
        setCaption(QStringLiteral("Sensors - ") + text);
}

void frmSensor::fullReadEnded(StatusCode r)
{
    showNodeRead(r);
    if (ownReads_ > 0 || !loaded_ || !mSensor || busy_ || lineClosed_)
        return;
    const QString key = SensorTree::SensorKey(mSensor->ModbusAddress());
    const QString selected = tree_.selectedKey();
    if (selected != key && tree_.parentKey(selected) != key)
        return;
    // Read in full by another window (a dialog's OK): shown as the window's own read shows it.
    if (r == stsOK)
        nodeAsRead();
    if (r != stsOK) {
        ShowPanels(true);
        lblNoSensor->setText(QStringLiteral("Can't read selected sensor"));
        lblNoSensor->show();
    } else {
        ShowPanels(false);
        SessionSelected();
        DisplayStatus();
    }
    if (const SensorTreeNode* node = tree_.find(key))
        setCaption(QStringLiteral("Sensors - ") + node->text);
    cmdRefresh->setEnabled(true);
    configureMenus(ReadingsRunning());
}

void frmSensor::ShowReadFailed(const CSensor* sensor)
{
    if (!loaded_ || !mSensor || sensor != mSensor)
        return;
    mSensor->ForgetWholeRead();
    showNodeRead(stsUnknownError);
}

void frmSensor::focusTreeInFront()
{
    QMdiSubWindow* frame = subWindow();
    if (tree_.empty() || !frame || !frame->mdiArea() || frame->mdiArea()->activeSubWindow() != frame)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == this || !isAncestorOf(focus) || !focus->isEnabled())
        Tree->setFocus(Qt::OtherFocusReason);
}

void frmSensor::offerInitialisation()
{
    const QString head = QStringLiteral("Sensor Not Initialized, or an earlier version!\r\n");
    if (gComm.gbRepeater) {
        platform::prompts().message(head + QStringLiteral("Cannot do so in repeater mode!"), platform::Icon::Critical,
                                    platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        return;
    }
    if (platform::prompts().askYesNo(head + QStringLiteral("(Re)Initialize now?"), platform::appTitle()))
        services::initialisation().Display(*mSensor);
}

void frmSensor::RefreshSelectedSensor()
{
    if (!loaded_)
        return;
    if (lineClosed_) {
        // Asked for by a window that changed something of the program's own (the display units):
        // nothing can be read, and the panels keep saying why.
        ShowPanels(true);
        return;
    }
    if (cmdStop->isEnabled())
        cmdStop_Click();
    Modbus::WaitModbusIdle();
    Utils::LogToWindow(Colors::LogBlue, QStringLiteral("[Refresh_Click]"));
    cmdRefresh->setEnabled(false);
    // A selected session node comes back selected when the read rebuilds it.
    const QString selected = tree_.selectedKey();
    tree_.removeChildren(SensorTree::SensorKey(mSensor->ModbusAddress()));
    ++ownReads_;
    const StatusCode r = mSensor->Refresh();
    --ownReads_;
    if (r == stsOK)
        nodeAsRead();
    showNodeRead(r);
    if (tree_.find(selected))
        tree_.select(selected);
    if (r != stsOK) {
        lblNoSensor->setText(QStringLiteral("Can't read selected sensor"));
        lblNoSensor->show();
    } else {
        lblNoSensor->hide();  // read now: what an earlier failure said no longer holds
    }
    if (!SensorTree::IsSessionKey(tree_.selectedKey()))
        sessionIndex_ = 0;
    Clear();
    DisplayStatus();
    cmdRefresh->setEnabled(true);
}

void frmSensor::SessionsChanged()
{
    if (!mSensor)
        return;
    const bool none = SessionNodes::Rebuild(tree_, mSensor->ModbusAddress(), mSensor->Sessions(), mSensor->status(),
                                            [this](int i) { return mSensor->RecordsInSession(i); });
    if (none) {
        sessionIndex_ = 0;
        lblSessionRecordsLabel->hide();
        lblSessionRecords->hide();
    }
}

void frmSensor::SetTreeEnabled(bool enabled) { Tree->setEnabled(enabled); }

void frmSensor::SessionSelected()
{
    if (sessionIndex_ != 0 && mSensor) {
        lblSessionRecordsLabel->show();
        lblSessionRecords->setText(StatusPanels::FreeRecordsText(mSensor->RecordsInSession(sessionIndex_)));
        lblSessionRecords->show();
    } else if (mSensor && mSensor->SensorCode() > Models::Code(Model::None)) {
        lblSessionRecordsLabel->hide();
        lblSessionRecords->hide();
    }
}

// ---- The tree's mouse ---------------------------------------------------------------------------------

void frmSensor::Tree_MouseMove(const QPoint& position)
{
    QTreeWidgetItem* item = Tree->itemAt(position);
    const SensorTreeNode* node = item ? tree_.find(item->data(0, Qt::UserRole).toString()) : nullptr;
    QString tip;
    if (node) {
        if (SensorTree::IsSessionKey(node->key))
            tip = node->tag;
        else if (!node->tag.trimmed().isEmpty())
            tip = QStringLiteral(" Address ") + node->tag + QLatin1Char(' ');
    }
    Tree->setToolTip(tip);
}

void frmSensor::Tree_MouseUp(Qt::MouseButton button, bool altOnly, const QPoint& position)
{
    if (button != Qt::RightButton)
        return;
    if (!Tree->itemAt(position))
        return;
    Timer1_Timer();  // a pending refresh completes first
    if (altOnly) {
        DebugParams();
        return;
    }
    showPopup(Tree->viewport()->mapToGlobal(position + QPoint(0, look::Px(300))));
}

void frmSensor::Tree_ContextKey()
{
    QTreeWidgetItem* item = Tree->currentItem();
    if (!item)
        return;
    Timer1_Timer();  // a pending refresh completes first
    // Below the selected node's text, where the eye is; the refresh may have redrawn the tree.
    item = Tree->currentItem();
    const QRect r = item ? Tree->visualItemRect(item) : QRect();
    showPopup(Tree->viewport()->mapToGlobal(r.isValid() ? QPoint(r.left() + 16, r.bottom()) : QPoint(0, 0)), true);
}

void frmSensor::showPopup(const QPoint& globalPosition, bool fromKeyboard)
{
    popupActive_ = true;
    Timer1->stop();
    platform::desktop().setPointer(platform::Pointer::Default);
    if (tree_.selected())
        services::mainWindow().ShowSensorPopup(globalPosition, fromKeyboard);
    popupActive_ = false;
}
