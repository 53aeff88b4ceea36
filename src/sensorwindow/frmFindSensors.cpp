#include "sensorwindow/frmFindSensors.h"

#include "link/Globals.h"
#include "link/Modbus.h"
#include "link/STS.h"
#include "link/UtilsPositions.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/Platform.h"
#include "platform/widgets/WaitGate.h"
#include "sensor/CSensor.h"
#include "sensor/InstrumentGate.h"
#include "sensor/SensorUtils.h"
#include "sensorwindow/ui/OwnPort.h"
#include "shell/Services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
frmFindSensors* gWindow = nullptr;
constexpr char kCaption[] = "Search for Sensors";
constexpr int kMinHeightTwips = 2200;
}  // namespace

void frmFindSensors::Display()
{
    auto* window = new frmFindSensors;
    gWindow = window;
    window->exec();
    gWindow = nullptr;
    delete window;
}

frmFindSensors* frmFindSensors::Instance() { return gWindow; }

// A sizable tool window with a title and a close button: CustomizeWindowHint makes the frame show
// the buttons named and no others (no minimise or maximise).
frmFindSensors::frmFindSensors()
    : QDialog(services::mainWindow().Widget(),
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmFindSensors"));
    setWindowTitle(QLatin1String(kCaption));
    setSizeGripEnabled(true);

    grid = new QTableWidget(0, 3, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Address "), QStringLiteral("Type                "),
                                     QStringLiteral(" Description                                           ")});
    grid->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A grid that only shows values is one stop of the Tab order: Tab moves on to the window's
    // other controls instead of from cell to cell (which wraps round and never leaves the grid);
    // the arrow keys move within it.
    grid->setTabKeyNavigation(false);
    grid->horizontalHeader()->setStretchLastSection(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(SensorSearch::FirstAddress, SensorSearch::LastAddress);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->installEventFilter(this);

    buttons_ = new QWidget(this);
    cmdStop = new QPushButton(QStringLiteral("Stop"), buttons_);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdSetAddress = new QPushButton(QStringLiteral("Reset to address"), buttons_);
    cmdSetAddress->setObjectName(QStringLiteral("cmdSetAddress"));
    cmdSetAddress->setEnabled(false);
    txtAddress = new QLineEdit(QStringLiteral("1"), buttons_);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setAlignment(Qt::AlignRight);
    txtAddress->setMaximumWidth(60);
    txtAddress->installEventFilter(this);
    cmdInitialize = new QPushButton(QStringLiteral("(Re)Initialize Sensor"), buttons_);
    cmdInitialize->setObjectName(QStringLiteral("cmdInitialize"));
    cmdInitialize->setEnabled(false);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cmdStop);
    row->addStretch(1);
    row->addWidget(cmdSetAddress);
    row->addWidget(txtAddress);
    row->addWidget(cmdInitialize);
    // Its Stop (the button, a click on the bar), Esc and its closing are taken while a probe of
    // the search waits for its reply: the probe ends then, and no other goes out.
    widgets::TakeStopWhileLineWaits(this, {cmdStop, ProgressBar1});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(buttons_);
    resize(520, 320);

    connect(cmdStop, &QPushButton::clicked, this, &frmFindSensors::cmdStop_Click);
    connect(cmdSetAddress, &QPushButton::clicked, this, &frmFindSensors::cmdSetAddress_Click);
    connect(cmdInitialize, &QPushButton::clicked, this, &frmFindSensors::cmdInitialize_Click);
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { grid_SelChange(); });

    // Display: the flags cleared, only the header row, the factory-mode button.
    cmdInitialize->setVisible(gMode.gbFactoryMode);
    QString error;
    switch (OwnPort::OpenIfClosed(error)) {
    case OwnPort::Result::OpenedHere:
        portOpenedHere_ = true;
        break;
    case OwnPort::Result::AlreadyOpen:
        break;
    case OwnPort::Result::Failed:
        // Every probe would fail: say why once; the window still opens and finds nothing.
        OwnPort::ShowOpenError(error);
        break;
    }
}

bool frmFindSensors::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(this, &frmFindSensors::StartSearch, Qt::QueuedConnection);
    if (e->type() == QEvent::Show && search_.Rows.empty() && !search_.Running && !search_.StopRequested)
        QMetaObject::invokeMethod(this, &frmFindSensors::StartSearch, Qt::QueuedConnection);
    return QDialog::event(e);
}

void frmFindSensors::StartSearch()
{
    if (search_.Running || closed_)
        return;
    repaint();
    setWindowTitle(QLatin1String(kCaption));
    cmdStop->setText(QStringLiteral("Stop"));
    layoutControls();
    SensorSearch::Outcome outcome;
    {
        const Modbus::CancellableRun run;
        outcome = search_.Search(*this);
    }
    if (outcome == SensorSearch::Outcome::Closed)
        return;
    // A close asked while the search ran stopped it: the window closes now.
    if (closeAsked_) {
        close();
        return;
    }
    const bool found = !search_.Rows.empty();
    cmdSetAddress->setEnabled(found);
    cmdInitialize->setEnabled(found);
    if (found)
        grid_SelChange();
    // A search stopped part-way says so, with the addresses it searched and those it did not.
    setWindowTitle(search_.StoppedAt < 0 ? QLatin1String(kCaption)
                                         : QLatin1String(kCaption) + QStringLiteral(" - ") +
                                               SensorSearch::StoppedText(search_.StoppedAt));
    cmdStop->setEnabled(false);
    layoutControls();
    platform::clock().processEvents();
    cmdStop->setText(QStringLiteral("Rescan"));
    cmdStop->setEnabled(true);
}

bool frmFindSensors::Visible() { return !closed_ && isVisible(); }

void frmFindSensors::Probing(int address)
{
    setWindowTitle(QLatin1String(kCaption) + QStringLiteral(" - ") + QString::number(address));
}

void frmFindSensors::RowAdded(const SearchRow& row)
{
    const int r = grid->rowCount();
    grid->insertRow(r);
    const QStringList cells{row.first, row.type, row.description};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setData(Qt::UserRole, row.model);
        grid->setItem(r, c, item);
    }
    if (r == 0)
        grid->setCurrentCell(0, 0);
}

void frmFindSensors::Probed(int address) { ProgressBar1->setValue(address); }

void frmFindSensors::stopSearch()
{
    search_.StopRequested = true;
    // The probe under way ends at once, without its further tries.
    Modbus::CancelRun();
}

void frmFindSensors::cmdStop_Click()
{
    if (search_.Running) {
        stopSearch();
        return;
    }
    // Rescan starts nothing while another request of this window waits for its reply.
    if (platform::LineWaits()) {
        platform::desktop().beep();
        return;
    }
    search_.StopRequested = false;
    search_.Rows.clear();
    grid->setRowCount(0);
    cmdSetAddress->setEnabled(false);
    cmdInitialize->setEnabled(false);
    StartSearch();
}

const SearchRow* frmFindSensors::currentRow() const
{
    const int r = grid->currentRow();
    if (r < 0 || r >= static_cast<int>(search_.Rows.size()))
        return nullptr;
    return &search_.Rows[static_cast<std::size_t>(r)];
}

void frmFindSensors::grid_SelChange()
{
    const SearchRow* row = currentRow();
    cmdInitialize->setEnabled(row && Utils::InterfaceClass(row->model) == 1);
}

void frmFindSensors::unloadAndRescan()
{
    close();
    platform::clock().processEvents();
    if (services::sensorWindow().Loaded())
        services::sensorWindow().Display(0, 999);
}

void frmFindSensors::cmdSetAddress_Click()
{
    search_.StopRequested = true;
    platform::clock().processEvents();
    const SearchRow* row = currentRow();
    if (!row)
        return;
    const SensorSearch::Reset reset = search_.ResetAddress(*row, txtAddress->text());
    wrote_ = wrote_ || reset.kind != SensorSearch::Reset::Refused;
    if (reset.kind == SensorSearch::Reset::Refused) {
        platform::prompts().message(reset.message, platform::Icon::None, platform::Buttons::OK, platform::appTitle(),
                                    platform::Answer::OK);
        return;
    }
    // Another instrument answers at the row's address, or none: nothing was written, and the box
    // said so; the window stays for a rescan of its list.
    if (reset.kind == SensorSearch::Reset::NotConfirmed)
        return;
    unloadAndRescan();
}

void frmFindSensors::cmdInitialize_Click()
{
    const SearchRow* row = currentRow();
    if (!row || !row->known() || row->address < 1)
        return;
    // Identification only: an instrument that needs initialising may fail every later read,
    // and the initialisation dialog reads what it needs itself.
    CSensor sensor;
    const StatusCode rc = sensor.QuerySensorID(row->address);
    if (rc != stsOK) {
        if (rc != stsUserAbort)
            STS::ShowStatusError(QStringLiteral("Identifying Sensor at Address ") + QString::number(row->address), rc);
        return;
    }
    // The answer may differ from the row's (another device now answers there, or one without the
    // identity words): only a model of the new register layout is initialised.
    if (Utils::InterfaceClass(sensor.SensorCode()) != 1) {
        platform::prompts().warning(QStringLiteral("The device at address %1 identified itself as model code %2, "
                                                   "which cannot be initialised.")
                                        .arg(row->address)
                                        .arg(sensor.SensorCode()),
                                    platform::appTitle());
        return;
    }
    wrote_ = true;
    // The dialog writes into the row's instrument only: the model and the serial number the
    // search read (the working object holds its identification alone).
    services::initialisation().DisplayListed(sensor, InstrumentGate::Listed(row->address, row->model, row->serial));
    unloadAndRescan();
}

void frmFindSensors::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // A key pressed to leave writes nothing into an instrument: it closes the window, as its
        // close button does (a running search ends before its next address). The address is
        // written by its own button only.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmFindSensors::leftForThisWindow(QEvent* focusOut) const
{
    // Another window (another program, a message box) or a pop-up taking the focus is no leaving
    // of the box: the user comes back to it as it was.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(focusOut)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    const QWidget* next = QApplication::focusWidget();
    return next && next != txtAddress && isAncestorOf(next);
}

bool frmFindSensors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ProgressBar1 && event->type() == QEvent::MouseButtonPress && search_.Running)
        stopSearch();
    if (watched == txtAddress && event->type() == QEvent::FocusOut && !closed_ && leftForThisWindow(event)) {
        if (const QString refusal = SensorSearch::NewAddressRefusal(txtAddress->text()); !refusal.isEmpty()) {
            platform::prompts().message(refusal, platform::Icon::Critical, platform::Buttons::OK, platform::appTitle(),
                                        platform::Answer::OK);
            QMetaObject::invokeMethod(txtAddress, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmFindSensors::closeEvent(QCloseEvent* event)
{
    // Closed while the search runs (Esc, its close button): the search stops, and the window
    // closes once the probe under way has ended (never under it, nor with the port under it).
    if (search_.Running) {
        closeAsked_ = true;
        stopSearch();
        event->ignore();
        return;
    }
    if (!closed_) {
        closed_ = true;
        search_.StopRequested = true;
        if (portOpenedHere_) {
            OwnPort::CloseIfOpenedHere(true);
        } else if (wrote_ && services::sensorWindow().Loaded()) {
            // The instrument is read again only when this window wrote into the line.
            if (CSensor* sensor = services::sensorWindow().CurrentSensor())
                sensor->Refresh();
        }
    }
    QDialog::closeEvent(event);
}

void frmFindSensors::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int minHeight = Utils::TwipsToPixels(kMinHeightTwips, Utils::DotsPerInchY(this));
    if (height() < minHeight)
        resize(width(), minHeight);
}

void frmFindSensors::layoutControls() { ProgressBar1->setVisible(!search_.StopRequested); }
