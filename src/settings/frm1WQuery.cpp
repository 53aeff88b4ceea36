/*
 * Builds the 1-Wire window and connects its two grids and five buttons with the instrument's table
 * and the list file. Display creates the window, Form_Load prepares the table, the gate for writes
 * and the list, and only then does the dialog run. Selecting a cell stores a channel or list row
 * counted from 1, which the buttons use later. Assign and Query ask for a usable line, let
 * SensorTable do the exchange, report its result and show the table again; the save buttons take
 * their IDs from the grid's text and reload the list.
 */
#include "settings/frm1WQuery.h"

#include "link/STS.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "shell/DialogWrites.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The grid starts without rows; the caller sets their number, and the headers decide the number of
// columns.
QTableWidget* makeGrid(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    grid->setTabKeyNavigation(false);
    return grid;
}

// The item has no owner until setItem hands it to a grid.
QTableWidgetItem* centred(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

// Only widgets and connections are made here. The table, the gate and the list stay null until
// Form_Load, which has to run before the window is used.
frm1WQuery::frm1WQuery(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frm1WQuery"));
    setWindowTitle(QLatin1String(OneWire::kCaption));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* panes = new QHBoxLayout;
    outer->addLayout(panes);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("1-Wire IDs Assigned to the Sensor"), this));
    fgSensorID = makeGrid(this, QStringLiteral("fgSensorID"), {QStringLiteral("Channel"), QStringLiteral("Probe ID")});
    fgSensorID->setRowCount(OneWire::kChannels);
    // Every cell gets an item now, blank in the ID column, so ShowTable and the save buttons can
    // use item() without testing for null.
    for (int c = 1; c <= OneWire::kChannels; ++c) {
        fgSensorID->setItem(c - 1, 0, centred(QString::number(c)));
        fgSensorID->setItem(c - 1, 1, centred(QString()));
    }
    fgSensorID->setColumnWidth(0, 60);
    fgSensorID->setColumnWidth(1, 150);
    fgSensorID->setMinimumWidth(240);
    left->addWidget(fgSensorID);
    panes->addLayout(left);

    auto* buttons = new QVBoxLayout;
    // Each button joins the column in the order of the calls, so the calls below also fix the
    // layout from top to bottom.
    const auto button = [&](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    btAdd = button(QStringLiteral("btAdd"), QStringLiteral("<< Assign"), QStringLiteral("Assign selected 1-Wire ID to selected channel"));
    btSave = button(QStringLiteral("btSave"), QStringLiteral("Save >>"),
                    QStringLiteral("Save 1-Wire ID from selected channel to 1-Wire ID list"));
    btSaveAll = button(QStringLiteral("btSaveAll"), QStringLiteral("Save >> All"),
                       QStringLiteral("Save 1-Wire IDs from all channels to 1-Wire ID list"));
    btQuery = button(QStringLiteral("btQuery"), QStringLiteral("Query"),
                     QStringLiteral("Query ID of attached 1-Wire device and assign to selected channel (Only one device may be "
                                    "connected for this operation)."));
    buttons->addStretch(1);
    btExit = button(QStringLiteral("btExit"), QStringLiteral("Close"), QStringLiteral("Close 1-Wire Configuration"));
    panes->addLayout(buttons);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("1-Wire ID List"), this));
    fgSelect = makeGrid(this, QStringLiteral("fgSelect"), {QStringLiteral("Probe ID")});
    fgSelect->setColumnWidth(0, 150);
    fgSelect->setMinimumWidth(180);
    right->addWidget(fgSelect);
    panes->addLayout(right);

    const QStringList help{QStringLiteral("The Query button is used to determine the ID of a particular 1-Wire device. "),
                           QStringLiteral("(1) Connect that device (and ONLY that device) to the sensor. "),
                           QStringLiteral("(2) Select a channel in the panel above."),
                           QStringLiteral("(3) Click the Query button. The ID for the device will appear for that channel."),
                           QStringLiteral("(If FFFFFFFFFFFFFFFF appears, no ID was read.) "),
                           QStringLiteral("(4) Click the Save button to save the ID to the file.")};
    // The bound matches both the help texts and the label array. The labels share one object name
    // and are told apart by their "index" property; they stay hidden unless query mode shows them.
    for (int i = 0; i < 6; ++i) {
        lblQueryHelp[i] = new QLabel(help[i], this);
        lblQueryHelp[i]->setObjectName(QStringLiteral("lblQueryHelp"));
        lblQueryHelp[i]->setProperty("index", i);
        lblQueryHelp[i]->hide();
        outer->addWidget(lblQueryHelp[i]);
    }

    // The row is -1 when the grid loses its current cell; the test keeps that from being stored as
    // channel 0.
    connect(fgSensorID, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0)
            fgSensorID_EnterCell();
    });
    // Emptying the list grid also reports row -1. Ignoring it lets listRow_ survive the reload in
    // LoadIdList.
    connect(fgSelect, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0)
            fgSelect_EnterCell();
    });
    connect(btAdd, &QPushButton::clicked, this, &frm1WQuery::btAdd_Click);
    connect(btSave, &QPushButton::clicked, this, &frm1WQuery::btSave_Click);
    connect(btSaveAll, &QPushButton::clicked, this, &frm1WQuery::btSaveAll_Click);
    connect(btQuery, &QPushButton::clicked, this, &frm1WQuery::btQuery_Click);
    connect(btExit, &QPushButton::clicked, this, &frm1WQuery::btExit_Click);
}

frm1WQuery::~frm1WQuery() = default;

void frm1WQuery::Display(CSensor* sensor, bool queryMode)
{
    // The window lives on the stack until exec returns, so its table, gate and list end with it.
    // Without an instrument it is never shown.
    frm1WQuery window;
    if (window.Form_Load(sensor, queryMode))
        window.exec();
}

bool frm1WQuery::Form_Load(CSensor* sensor, bool queryMode)
{
    queryMode_ = queryMode;
    list_ = std::make_unique<OneWire::IdList>(QDir(OneWire::ListFolder()).filePath(QLatin1String(OneWire::kListFile)));
    btQuery->setEnabled(false);
    btQuery->hide();
    if (!sensor)
        return false;
    // The table holds a reference to the instrument, not a copy, so the instrument must outlive
    // the window.
    table_ = std::make_unique<OneWire::SensorTable>(*sensor);
    // Binds later writes to this instrument: the permits for Assign and Query come from this gate.
    gate_ = DialogWrites::OpenedFor(*sensor);
    // Set before the loads, because LoadIdList selects the row that listRow_ names.
    channel_ = 0;
    listRow_ = 1;
    EnsureIdList();
    LoadIdList();
    LoadSensorTable();
    EnableButtons();
    // No signal comes when this cell is already the current one, so the handler is also called
    // directly to set channel_ and the query controls.
    fgSensorID->setCurrentCell(0, 0);
    fgSensorID_EnterCell();
    return true;
}

void frm1WQuery::showError(const QString& text)
{
    platform::prompts().message(text, platform::Icon::Warning, platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
}

void frm1WQuery::EnsureIdList()
{
    // A failure is only reported. The window opens all the same, with an empty list grid, and the
    // instrument's table can still be read and queried.
    QString error;
    if (!list_->Ensure(&error))
        showError(QStringLiteral("The 1-Wire ID list %1 can neither be read nor created:\n%2")
                      .arg(QDir::toNativeSeparators(list_->path()), error));
}

void frm1WQuery::LoadIdList()
{
    QStringList entries;
    QString error;
    // Emptied before the read, so an unreadable file leaves no old entries that could be assigned.
    fgSelect->setRowCount(0);
    if (!list_->Entries(entries, &error))
        return;  // EnsureIdList or the save has told why
    fgSelect->setRowCount(static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i)
        fgSelect->setItem(i, 0, centred(entries[i]));
    if (listRow_ > fgSelect->rowCount())
        listRow_ = 1;
    // The row number is kept across a reload, not the ID: when an ID is inserted above the
    // selected row, the same row shows a different entry afterwards.
    if (fgSelect->rowCount() > 0)
        fgSelect->setCurrentCell(listRow_ - 1, 0);
}

// Shows the copy without asking whether it is valid, so callers come here only after a good read.
void frm1WQuery::ShowTable()
{
    for (int c = 1; c <= OneWire::kChannels; ++c)
        fgSensorID->item(c - 1, 1)->setText(table_->IdText(c));
}

void frm1WQuery::LoadSensorTable()
{
    // When this first read fails, the ID cells are still blank, and SaveIds leaves blank texts
    // out.
    const StatusCode rc = table_->Load();
    if (rc != stsOK) {
        // The grid keeps what it showed; assigning waits for a good read.
        STS::ShowStatusError(QLatin1String(OneWire::kReadOperation), rc);
        return;
    }
    ShowTable();
}

void frm1WQuery::fgSensorID_EnterCell()
{
    // Without a current row this gives -1 + 1 = 0, the value that the button handlers treat as no
    // channel.
    channel_ = fgSensorID->currentRow() + 1;
    fgSensorID->selectRow(fgSensorID->currentRow());
    if (channel_ >= 1) {
        btQuery->setVisible(queryMode_);
        btQuery->setEnabled(queryMode_);
        for (QLabel* label : lblQueryHelp)
            label->setVisible(queryMode_);
    }
}

void frm1WQuery::fgSelect_EnterCell()
{
    // The grid counts rows from 0 and listRow_ from 1, so btAdd_Click subtracts 1 again.
    listRow_ = fgSelect->currentRow() + 1;
    fgSelect->selectRow(fgSelect->currentRow());
}

void frm1WQuery::btAdd_Click()
{
    // Checked before the line is touched: an empty list has rowCount 0, so listRow_ = 1 is already
    // out of range and item() below is never asked for a missing row.
    if (!table_ || channel_ < 1 || listRow_ < 1 || listRow_ > fgSelect->rowCount())
        return;
    // A port lost while the window was open (nothing read since, so Assign is still usable) is
    // opened again by Assign once it is back: F5 is out of reach behind the window.
    if (!LineForWriting(btAdd))
        return;
    const QString id = fgSelect->item(listRow_ - 1, 0)->text();
    // Assign reads the table, writes it and reads it again before it returns, so Valid and
    // LastRead below speak of its last read.
    const OneWire::SensorTable::Result r = table_->Assign(gate_->Permit(), channel_, id);
    // One box for one failed step: a lost reply's box says whether the table read after it holds
    // the ID, or that it could not be read.
    if (r.noReply)
        STS::ShowOutcomeUnknown(r.operation, table_->AssignLostText(channel_, id));
    else if (r.status != stsOK)
        STS::ShowStatusError(r.operation, r.status);
    // A failed read gets a box here only if none has told of it yet. When the instrument refuses
    // the write and the reread fails too, the write's box comes first and this one second; when
    // reading was itself the failing step, its box has already been shown.
    if (table_->Valid())
        ShowTable();
    else if (r.operation != QLatin1String(OneWire::kReadOperation) && !r.noReply)
        STS::ShowStatusError(QLatin1String(OneWire::kReadOperation), table_->LastRead());
    // Greys << Assign if the last read failed, and enables it again after a good one.
    EnableButtons();
}

void frm1WQuery::SaveIds(const QStringList& ids)
{
    QStringList known;
    for (const QString& id : ids)
        if (!id.isEmpty())  // a channel never read has no ID to list
            known << id;
    QString error;
    // With nothing left to insert the result is Unchanged and the file is not written; no box
    // appears for that.
    if (list_->Insert(known, &error) == OneWire::IdList::Outcome::Failed)
        showError(QStringLiteral("The 1-Wire ID list %1 could not be saved; it is left as it was:\n%2")
                      .arg(QDir::toNativeSeparators(list_->path()), error));
    // Done after a failure too, so the grid shows what the file really holds.
    LoadIdList();
}

void frm1WQuery::btSave_Click()
{
    // Takes the text shown in the grid, which after a failed read can be older than the
    // instrument's table.
    if (channel_ >= 1)
        SaveIds({fgSensorID->item(channel_ - 1, 1)->text()});
}

void frm1WQuery::btSaveAll_Click()
{
    // Channels that share an ID need no filtering here: the insertion lists it once, however many
    // of the 32 channels show it.
    QStringList ids;
    for (int c = 1; c <= OneWire::kChannels; ++c)
        ids << fgSensorID->item(c - 1, 1)->text();
    SaveIds(ids);
}

void frm1WQuery::btQuery_Click()
{
    // The line is asked for last, so no port is opened and no box shown when there is no table or
    // channel.
    if (!table_ || channel_ < 1 || !LineForWriting(btQuery))
        return;
    // Query handles events while it waits, so clicks would get through. The disabled buttons keep
    // a second operation from starting, and the hidden grid keeps channel_ from changing before
    // the texts below use it.
    DisableButtons();
    fgSensorID->hide();
    const OneWire::SensorTable::Result r = table_->Query(gate_->Permit(), channel_);
    if (r.noReply)
        STS::ShowOutcomeUnknown(r.operation, table_->QueryLostText(channel_));
    else if (r.status != stsOK)
        STS::ShowStatusError(r.operation, r.status);
    // Asks for the last read, not the query's status: a refused query is still followed by a read,
    // and its table is worth showing.
    if (table_->LastRead() == stsOK)
        ShowTable();
    else if (!r.noReply)  // the lost reply's box said that the table could not be read
        STS::ShowStatusError(QLatin1String(OneWire::kReadOperation), table_->LastRead());
    EnableButtons();
    fgSensorID->show();
}

void frm1WQuery::btExit_Click() { done(QDialog::Accepted); }

// Uses the gate without a test, so callers check table_ first; Form_Load sets both together. The
// button texts are passed on so that the box can name the buttons as the user sees them.
bool frm1WQuery::LineForWriting(const QPushButton* button)
{
    return DialogWrites::LineForWriting(*gate_, button->text(), btExit->text());
}

// Close is disabled as well, so EnableButtons has to follow on every path.
void frm1WQuery::DisableButtons()
{
    for (QPushButton* b : {btExit, btAdd, btSave, btSaveAll, btQuery})
        b->setEnabled(false);
}

// Works out each state afresh instead of restoring an earlier one, so it serves both the opening
// and the end of an operation.
void frm1WQuery::EnableButtons()
{
    btExit->setEnabled(true);
    // Assigning writes the whole table back: only after the instrument's table was read.
    btAdd->setEnabled(table_ && table_->Valid());
    btSave->setEnabled(true);
    btSaveAll->setEnabled(true);
    btQuery->setEnabled(queryMode_);
    btQuery->setVisible(queryMode_);
    for (QLabel* label : lblQueryHelp)
        label->setVisible(queryMode_);
}
