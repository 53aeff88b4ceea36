/*
 * Runs one operation (erase, upload or session start) over a list of sensors that the user ticks
 * in a modal dialog. The list is filled from the sensor window's tree and held twice, as rows_ and
 * as the list items of the same index; rows_ is what the operations read and write. OK clears old
 * results, asks for confirmation and then runs the operation inside the click handler, while the
 * operation reports back through RowChanged and Progress. Cancel during a run only asks it to
 * stop; the handler writes the closing text once the operation has returned. Form_Load has to
 * succeed and SetMode has to be called before OK can do anything.
 */
#include "sessions/frmBatchOperations.h"

#include "sessions/BatchErase.h"
#include "sessions/BatchList.h"
#include "sessions/frmBatchUpload.h"

#include "link/Colors.h"
#include "link/Modbus.h"
#include "platform/widgets/WaitGate.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/ui/StandardDialog.h"
#include "sensorwindow/SensorTree.h"
#include "sensorwindow/ui/ModelPictures.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"
#include "platform/widgets/WindowTitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Column numbers of the list. Status has to stay the last one: Form_Resize adds up the widths of
// the columns before it and gives Status the rest.
constexpr int kDescription = 0, kAddress = 1, kSessions = 2, kStatus = 3;

// Null while the sensor window is not loaded; Form_Load refuses a null tree, so the dialog then
// does not open.
SensorTree* sensorTree()
{
    services::SensorWindow& sensorWindow = services::sensorWindow();
    return sensorWindow.Loaded() ? sensorWindow.Tree() : nullptr;
}

void warn(const QString& text)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
}

// Common path of the three Display functions: load the list, set the mode, hand over the job (null
// except for a start), then block in exec until the dialog closes. The dialog lives on the stack,
// so rows_ and the results shown go with it.
void display(const QString& mode, CSensor* sensor, const sessions::BatchStartJob* job)
{
    frmBatchOperations window(services::mainWindow().Widget());
    // The order counts: the closed-line check and the tree are asked for only once the sensor
    // window is known to be loaded, and Form_Load comes last because it may itself show a message.
    if (!services::sensorWindow().Loaded() || services::sensorWindow().RefuseOnClosedLine() ||
        !window.Form_Load(sensor, sensorTree()))
        return;
    // Form_Load also succeeds with an empty list, for instance when the tree holds nothing but
    // models that batch processing leaves out.
    if (window.rows().empty()) {
        warn(QStringLiteral("No sensors available."));
        return;
    }
    window.SetMode(mode);
    if (job)
        window.SetStartJob(*job);
    // The user starts in the list of instruments, not on the buttons made before it.
    window.list()->setFocus();
    window.exec();
    platform::desktop().setPointer(platform::Pointer::Default);
}

}  // namespace

void frmBatchOperations::DisplayErase(CSensor* sensor) { display(QStringLiteral("ERASE"), sensor, nullptr); }

void frmBatchOperations::DisplayUpload(CSensor* sensor) { display(QStringLiteral("UPLOAD"), sensor, nullptr); }

void frmBatchOperations::DisplayStart(CSensor* sensor, const sessions::BatchStartJob& job)
{
    display(QStringLiteral("START"), sensor, &job);
}

frmBatchOperations::frmBatchOperations(QWidget* parent)
    : QDialog(parent, widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint))
{
    setObjectName(QStringLiteral("frmBatchOperations"));
    setWindowTitle(QStringLiteral("Batch Operations"));
    buildControls();
}

void frmBatchOperations::buildControls()
{
    setFont(look::SansFont(9.75));
    resize(look::Px(10770), look::Px(4320));

    Label1 = new QLabel(QStringLiteral("Sensors:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    const char* captions[] = {"&Select All", "&Deselect All"};
    const char* tips[] = {"Select all sensors in list", "Deselect all sensors in list"};
    // The index captured here is what cmdSelect_Click goes by: 0 ticks the whole list, 1 clears
    // it.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), this);
        b->setObjectName(QStringLiteral("cmdSelect"));
        look::SetIndex(b, i);
        b->setToolTip(QString::fromLatin1(tips[i]));
        connect(b, &QPushButton::clicked, this, [this, i] { cmdSelect_Click(i); });
        cmdSelect[static_cast<std::size_t>(i)] = b;
    }
    lv = new QTreeWidget(this);
    lv->setObjectName(QStringLiteral("lv"));
    lv->setRootIsDecorated(false);
    lv->setColumnCount(4);
    lv->setHeaderLabels({QString(17, QLatin1Char(' ')) + QStringLiteral("Description"), QStringLiteral("Address"),
                         QStringLiteral("Sessions"), QStringLiteral("Status")});
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setColumnWidth(kDescription, look::Px(3600));
    lv->setColumnWidth(kSessions, look::Px(900));
    // itemChanged comes for a change of text, colour or tool tip as well as of a tick. The tick
    // box sits in the description column, so changes in the other columns are dropped here, and
    // filling_ holds back those the code makes itself.
    connect(lv, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == kDescription)
            lv_ItemCheck(item);
    });

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFixedHeight(look::Px(795));
    lblPleaseWait = new QLabel(QStringLiteral("Please wait."), Picture1);
    lblPleaseWait->setObjectName(QStringLiteral("lblPleaseWait"));
    lblProgress = new QLabel(Picture1);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setTextFormat(Qt::PlainText);  // names the instrument by its description
    QFont big = look::SansFont(12);
    big.setBold(true);
    lblPleaseWait->setFont(big);
    lblProgress->setFont(big);
    lblPleaseWait->hide();
    lblProgress->hide();
    cmdOK = new QPushButton(QStringLiteral("&OK"), Picture1);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Start operation"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), Picture1);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Cancel operation and close box"));
    connect(cmdOK, &QPushButton::clicked, this, &frmBatchOperations::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmBatchOperations::cmdCancel_Click);
    // Cancel (the button, Esc, the window's closing) is taken while a request of the run waits for
    // its reply: that request ends then, and nothing more is sent.
    widgets::TakeStopWhileLineWaits(this, {cmdCancel});
    lblSensor = new QLabel(this);
    lblSensor->setObjectName(QStringLiteral("lblSensor"));
    lblSensor->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(cmdSelect[0]);
    top->addWidget(cmdSelect[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lv, 1);
    layout->addWidget(Picture1);
    layout->setContentsMargins(look::Px(120), look::Px(120), look::Px(120), 0);
}

// ---- Loading ------------------------------------------------------------------------------------

bool frmBatchOperations::Form_Load(CSensor* sensor, SensorTree* tree)
{
    // StandardDialogStart stands last because it takes the sensor by reference. On a false return
    // sensor_ and tree_ are left unset and the list stays empty.
    if (!sensor || !tree || !StandardDialogStart(*sensor, lblSensor))
        return false;
    sensor_ = sensor;
    tree_ = tree;
    lv->setColumnWidth(kAddress, fontMetrics().horizontalAdvance(QStringLiteral("Address")) + look::Px(200));

    const sessions::BatchList list = sessions::ListFromTree(*tree);
    rows_ = list.rows;
    {
        // Each call that sets up an item fires itemChanged; without the guard lv_ItemCheck would
        // run on an item that is only half set up.
        const QScopedValueRollback<bool> quiet(filling_, true);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const sessions::BatchRow& row = rows_[i];
            auto* item = new QTreeWidgetItem(lv);
            item->setData(kDescription, Qt::UserRole, SensorTree::SensorKey(row.address));
            item->setData(kAddress, Qt::UserRole, QString::number(row.model));  // the tag: the model code
            item->setIcon(kDescription, ModelPictures::Picture(row.model));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Item i was just appended as the list's last one, so it stands for rows_[i]. showRow
            // and lv_ItemCheck rely on these equal indexes, so the list must not be sorted or have
            // items removed on its own.
            showRow(static_cast<int>(i));
        }
    }
    // Models left out do not make the load fail. If they were the only ones, display finds the
    // rows empty and gives its own warning.
    if (list.leftOut) {
        platform::prompts().message(QStringLiteral("Batch processing not implemented for MVQ's, MVQE's or KXR's.\n"
                                                   "Will not be added to batch list."),
                                    platform::Icon::Information, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        return true;
    }
    if (!rows_.empty()) {
        lv->setCurrentItem(lv->topLevelItem(0));
        lblProgress->hide();
        lblPleaseWait->hide();
        Form_Resize();
    }
    return true;
}

void frmBatchOperations::SetMode(const QString& mode)
{
    // The mode is compared in upper case from here on. A mode other than ERASE or UPLOAD gets the
    // start title, but cmdOK_Click acts only on the three modes it has texts for.
    mode_ = mode.toUpper();
    if (mode_ == QLatin1String("ERASE")) {
        setWindowTitle(QStringLiteral("Batch Erase"));
    } else if (mode_ == QLatin1String("UPLOAD")) {
        setWindowTitle(QStringLiteral("Batch Upload"));
    } else {
        setWindowTitle(QStringLiteral("Batch Session Start"));
        cmdOK->setText(QStringLiteral("Start"));
    }
}

void frmBatchOperations::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmBatchOperations::Form_Resize()
{
    if (!lv || !Picture1)
        return;
    // The panel has no layout, so its buttons are placed by hand from the right edge: first
    // Cancel, then OK to the left of it.
    const int right = Picture1->width();
    cmdCancel->move(right - look::Px(120) - cmdCancel->width(), (Picture1->height() - cmdCancel->height()) / 2);
    cmdOK->move(cmdCancel->x() - look::Px(120) - cmdOK->width(), cmdCancel->y());
    // Has to follow the moves above, since the room for the text is measured up to the buttons'
    // new positions.
    placeProgress();
    int used = 0;
    for (int c = 0; c < kStatus; ++c)
        used += lv->columnWidth(c);
    lv->setColumnWidth(kStatus, std::max(look::Px(600), lv->viewport()->width() - used - look::Px(300)));
}

// ---- The list -------------------------------------------------------------------------------------

void frmBatchOperations::showRow(int row)
{
    QTreeWidgetItem* item = lv->topLevelItem(row);
    if (!item || row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return;
    // The rollback restores the former value rather than false, so a call from within Form_Load's
    // loop leaves that loop's guard in place.
    const QScopedValueRollback<bool> quiet(filling_, true);
    const sessions::BatchRow& r = rows_[static_cast<std::size_t>(row)];
    item->setText(kDescription, r.text);
    item->setText(kAddress, QString::number(r.address));
    item->setText(kSessions, r.sessionsRead ? QString::number(r.sessions) : QStringLiteral("not read"));
    item->setText(kStatus, r.status);
    item->setToolTip(kStatus, r.statusTip);
    item->setCheckState(kDescription, r.checked ? Qt::Checked : Qt::Unchecked);
    const QBrush brush = r.red ? QBrush(QColor(255, 0, 0)) : QBrush(palette().color(QPalette::WindowText));
    for (int c = 0; c < 4; ++c)
        item->setForeground(c, brush);
}

// Changes only the tick on screen. The itemChanged signal this causes leads to lv_ItemCheck, which
// copies the tick into rows_, so a call made while filling_ is set would leave rows_ behind the
// list.
void frmBatchOperations::setTicked(int row, bool ticked)
{
    if (QTreeWidgetItem* item = lv->topLevelItem(row))
        item->setCheckState(kDescription, ticked ? Qt::Checked : Qt::Unchecked);
}

void frmBatchOperations::lv_ItemCheck(QTreeWidgetItem* item)
{
    if (filling_)
        return;
    const int row = lv->indexOfTopLevelItem(item);
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size())
        return;
    // While an operation runs or after it completed, the ticks stay as they are.
    if (cmdOK->isHidden()) {
        // The tick on screen has already changed; this writes the stored one back. showRow sets
        // filling_, so the correction does not call this method again.
        showRow(row);
        return;
    }
    rows_[static_cast<std::size_t>(row)].checked = item->checkState(kDescription) == Qt::Checked;
}

void frmBatchOperations::cmdSelect_Click(int index)
{
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        setTicked(i, index == 0);
}

// Report from the running operation that it changed a row. The first report of an upload also
// switches the window to its running state, which cmdOK_Click leaves out for that mode.
void frmBatchOperations::RowChanged(int row)
{
    if (!running_)
        showRunning();
    showRow(row);
    // Paints at once instead of queueing the update: the operation runs inside the click handler,
    // so the event loop may not get to it until much later.
    lv->viewport()->repaint();
}

void frmBatchOperations::Progress(const QString& text)
{
    if (!running_)
        showRunning();
    showProgress(text);
}

void frmBatchOperations::showProgress(const QString& text)
{
    // The full text is kept apart from the label, which may hold a shortened one, so that a later
    // resize can fit it afresh.
    progress_ = text;
    placeProgress();
}

void frmBatchOperations::placeProgress()
{
    // The labels share the panel left of the buttons shown: "Please wait." follows the progress
    // text, which gives up its middle ("Uploading KC40: Lo…ame...") rather than run under it.
    const int gap = look::Px(240);
    int right = Picture1->width() - look::Px(120);
    for (const QPushButton* b : {cmdOK, cmdCancel})
        if (!b->isHidden())
            right = std::min(right, b->x() - look::Px(120));
    lblPleaseWait->adjustSize();
    const int wait = lblPleaseWait->isHidden() ? 0 : lblPleaseWait->width() + gap;
    // Example: with a right limit of 500, a left margin of 8 and 126 for "Please wait." with its
    // gap, the room is 366. With a label margin of 0, spare is 2, so a text 364 wide is shown
    // whole and one of 365 is shortened.
    const int room = std::max(right - look::Px(120) - wait, 0);
    const QFontMetrics metrics(lblProgress->font());
    // The label's own margin and a pixel of rounding besides the text.
    const int spare = 2 * lblProgress->margin() + 2;
    // Before the window is laid out (not shown yet) the panel has no width to go by.
    const bool fits = !Picture1->isVisible() || metrics.horizontalAdvance(progress_) + spare <= room;
    lblProgress->setText(fits ? progress_ : metrics.elidedText(progress_, Qt::ElideMiddle, room - spare));
    lblProgress->setToolTip(fits ? QString() : progress_);
    lblProgress->adjustSize();
    lblProgress->move(look::Px(120), (Picture1->height() - lblProgress->height()) / 2);
    // Placed last because it starts where the progress label ends, and that width is known only
    // after adjustSize.
    lblPleaseWait->move(lblProgress->x() + lblProgress->width() + gap, lblProgress->y());
}

// ---- OK and Cancel --------------------------------------------------------------------------------

bool frmBatchOperations::notSent(const sessions::BatchRow& row)
{
    // A row has no flag for this, so its status text is compared as a whole. If an operation words
    // its status differently, the row counts as sent to and cmdOK_Click refreshes the Sensor
    // window for it.
    return row.status == QLatin1String("Not uploaded: cancelled") || row.status == sessions::BatchStartText::CancelledNothingSent ||
           row.status == sessions::BatchEraseText::CancelledNotErased;
}

// Counts ticked rows that are not red as done: 5 ticked with 2 of them red gives "Cancelled: 3 of
// 5 sensors done". As cmdOK_Click clears red before the run, a ticked row the operation neither
// reached nor marked red would count as done too.
QString frmBatchOperations::CancelledText(const std::vector<sessions::BatchRow>& rows)
{
    int ticked = 0, done = 0;
    for (const sessions::BatchRow& row : rows) {
        if (!row.checked)
            continue;
        ++ticked;
        done += row.red ? 0 : 1;
    }
    return QStringLiteral("Cancelled: %1 of %2 sensors done").arg(done).arg(ticked);
}

void frmBatchOperations::showRunning()
{
    running_ = true;
    // Hiding OK also freezes the ticks, because lv_ItemCheck takes a hidden OK as the sign of a
    // running or completed operation.
    cmdOK->hide();
    // Cancel stays while the operation runs: it stops it.
    cmdCancel->setText(QStringLiteral("&Cancel"));
    cmdCancel->setToolTip(QStringLiteral("Cancel operation"));
    cmdCancel->show();
    lblProgress->show();
    lblPleaseWait->show();
    showProgress(QStringLiteral("In progress..."));
    Form_Resize();
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    // Lets the new state be drawn before the operation takes over the thread. running_ is already
    // true here, so a Cancel handled in this call stops the run instead of closing the window.
    platform::clock().processEvents();
}

// The operations work on rows_ in place and report through this window. An upload counts as
// successful whatever came of it, so its outcome shows in the rows and in cancelled_, not in the
// return value.
bool frmBatchOperations::runOperation()
{
    if (mode_ == QLatin1String("ERASE"))
        return sessions::BatchErase(rows_, *this, tree_);
    if (mode_ == QLatin1String("START")) {
        sessions::BatchStart batch(rows_, *this, tree_, job_);
        return batch.Run();
    }
    sessions::UploadSelectedSensors(this, rows_, *this);
    return true;
}

void frmBatchOperations::cmdOK_Click()
{
    int ticked = 0;
    // Results of an earlier run are wiped before the checks and the question, so they are gone
    // even if the user then answers No.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].red = false;
        rows_[i].status.clear();
        rows_[i].statusTip.clear();
        ticked += rows_[i].checked ? 1 : 0;
        showRow(static_cast<int>(i));
    }
    struct Texts {
        const char* mode;
        const char* nothing;
        const char* question;
    };
    static const Texts texts[] = {
        {"ERASE", "No sensors are selected. Nothing to erase.", "Are you sure you want to delete all sessions from selected sensors?"},
        {"UPLOAD", "No sensors are selected. Nothing to upload.", "Are you sure you want to upload sessions from selected sensors?"},
        {"START", "No sensors are selected. Nothing to start.", "Are you sure you want to start sessions on the selected sensors?"},
    };
    const Texts* t = nullptr;
    for (const Texts& candidate : texts)
        if (mode_ == QLatin1String(candidate.mode))
            t = &candidate;
    if (!t)
        return;
    if (ticked == 0) {
        warn(QString::fromLatin1(t->nothing));
        list()->setFocus(Qt::OtherFocusReason);  // where sensors are ticked
        return;
    }
    if (platform::prompts().message(QString::fromLatin1(t->question), platform::Icon::Question, platform::Buttons::YesNo,
                                    platform::appTitle(), platform::Answer::No) != platform::Answer::Yes)
        return;

    // The upload asks for its folder first: the window shows the running state only once the
    // operation reports its first step, so a cancelled folder choice leaves it as it was.
    running_ = false;
    cancelled_ = false;
    if (mode_ != QLatin1String("UPLOAD"))
        showRunning();
    bool ok = false;
    {
        // Lives only for the operation: the block ends the cancellable run before the Sensor
        // window is refreshed below.
        const Modbus::CancellableRun run;
        ok = runOperation();
    }
    // False only for an upload that ended without reporting a step, such as one whose folder
    // choice was cancelled. The window then keeps its OK button and can be used again. With
    // running_ cleared, Cancel closes the window from here on.
    const bool ran = running_;
    running_ = false;
    if (ran) {
        cmdCancel->setText(QStringLiteral("&Close"));
        cmdCancel->setToolTip(QStringLiteral("Close"));
    }

    services::SensorWindow& sensorWindow = services::sensorWindow();
    // An upload skips this refresh. For an erase or a start, the current instrument is read again
    // only if its row is in the list, is ticked and was not cancelled before anything was sent.
    if (mode_ != QLatin1String("UPLOAD") && sensor_ && sensorWindow.Loaded()) {
        // The Sensor window shows its current instrument anew when it took part.
        // (A row that Cancel left before anything was sent to it is not read again.)
        const int row = sessions::RowOfAddress(rows_, sensor_->ModbusAddress());
        if (row >= 0 && rows_[static_cast<std::size_t>(row)].checked && !notSent(rows_[static_cast<std::size_t>(row)])) {
            sensorWindow.RefreshSelectedSensor();
            sensorWindow.SessionsChanged();
        }
    }
    platform::desktop().setPointer(platform::Pointer::Default);
    if (!ran)
        return;
    // Tested before ok, so a cancelled run shows its count whatever the operation returned.
    if (cancelled_) {
        // What was done and what was not: the rows say it one by one.
        lblPleaseWait->hide();
        cmdCancel->show();
        showProgress(CancelledText(rows_));
    } else if (!ok) {
        // A failed run brings OK back, which also lets ticks be changed again for another try.
        // After "Done!" or a cancelled run OK stays hidden and only Close is left.
        cmdOK->show();
        cmdCancel->show();
        lblProgress->hide();
        lblPleaseWait->hide();
    } else {
        lblPleaseWait->hide();
        cmdCancel->show();
        showProgress(QStringLiteral("Done!"));
    }
    cmdCancel->setFocus();
}

// Asks for the stop and returns at once. running_ stays true until the operation has returned to
// cmdOK_Click, which then replaces "Cancelling..." with the final count.
void frmBatchOperations::cancelRun()
{
    cancelled_ = true;
    // The request under way ends now, without its further tries.
    Modbus::CancelRun();
    showProgress(QStringLiteral("Cancelling..."));
}

void frmBatchOperations::cmdCancel_Click()
{
    // The window must stay open here, since the operation further up the call stack still uses
    // rows_ and reports to this window.
    if (running_) {
        cancelRun();
        return;
    }
    hide();
    done(QDialog::Rejected);
}

// QDialog brings both Escape and the closing of the window here. Returning without the base call
// keeps the dialog open, so during a run either one works as Cancel does.
void frmBatchOperations::reject()
{
    // Escape closes only where Cancel or Close could be pressed.
    if (running_) {
        cancelRun();
        return;
    }
    if (cmdCancel->isHidden()) {
        cancelled_ = true;
        return;
    }
    QDialog::reject();
}
