#include "sensorwindow/frmConnection.h"

#include "link/Globals.h"
#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "platform/widgets/DialogButtons.h"
#include "platform/widgets/LiteralText.h"
#include "shell/CommPorts.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ConnectionEditor;

namespace {
const QString kCom = QStringLiteral("COM");
const QColor kRefused(255, 192, 192);
// The page on modem initialisation strings, beside the program.
const QString kModemInitPage = QStringLiteral("modem_init.htm");
constexpr qint64 kMaxHelpBytes = 1 << 20;

// The page in a window of its own, over the editor.
void showModemInitPage(QWidget* parent)
{
    const QString path = QDir(platform::places().programDir()).filePath(kModemInitPage);
    QByteArray bytes;
    if (!platform::ReadWholeFile(path, kMaxHelpBytes, bytes)) {
        platform::prompts().warning(QStringLiteral("The help page \"%1\" could not be read.")
                                        .arg(QDir::toNativeSeparators(path)),
                                    platform::appTitle());
        return;
    }
    QDialog page(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    page.setObjectName(QStringLiteral("frmModemInitHelp"));
    page.setWindowTitle(QStringLiteral("Modem Initialization"));
    auto* text = new QTextBrowser(&page);
    text->setObjectName(QStringLiteral("rtfHelp"));
    text->setOpenLinks(false);
    text->setHtml(QString::fromUtf8(bytes));
    auto* close = new QPushButton(QStringLiteral("Close"), &page);
    close->setObjectName(QStringLiteral("cmdClose"));
    QObject::connect(close, &QPushButton::clicked, &page, &QDialog::accept);
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(text, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    page.resize(look::Px(8400), look::Px(7200));
    page.exec();
}
}  // namespace

void frmConnection::Display()
{
    if (gAccess.gbConnected) {
        platform::prompts().message(QStringLiteral("Can only edit connections when not gbConnected!"), platform::Icon::None,
                                    platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        return;
    }
    frmConnection dialog(services::mainWindow().Widget());
    dialog.exec();
}

frmConnection::frmConnection(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmConnection"));
    setWindowTitle(QStringLiteral("Edit Connections"));
    setFont(look::SansFont(8.25));
    platform::desktop().setPointer(platform::Pointer::Hourglass);

    buildList();
    QGroupBox* selected = buildSelectedBoxes();
    QGroupBox* modem = buildModemBox();

    cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdDelete = new QPushButton(QStringLiteral("&Delete"), this);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdDelete->setEnabled(false);
    const widgets::OkCancel buttons = widgets::MakeOkCancel(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    connect(cmdAdd, &QPushButton::clicked, this, &frmConnection::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmConnection::cmdDelete_Click);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(ListView1, 0, 0, 1, 4);
    layout->addWidget(selected, 1, 0, 3, 2);
    layout->addWidget(modem, 1, 2, 1, 2);
    layout->addWidget(cmdAdd, 2, 2);
    layout->addWidget(cmdDelete, 2, 3);
    layout->addWidget(cmdOK, 3, 2);
    layout->addWidget(cmdCancel, 3, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The modem's stored speed and volume; an unknown speed shows the default 14400.
    const QString speed =
        AppSettings::GetText(kCom, QStringLiteral("ModemSettings"), QStringLiteral("14400,n,8,1")).section(QLatin1Char(','), 0, 0).trimmed();
    const int at = cboBaud->findText(speed);
    cboBaud->setCurrentIndex(at >= 0 ? at : cboBaud->findText(QStringLiteral("14400")));
    Slider1->setValue(std::clamp(AppSettings::GetInt16(kCom, QStringLiteral("ModemVolume"), 1), 0, 3));
    speedShown_ = cboBaud->currentText();
    volumeShown_ = Slider1->value();

    // The table and the ports come on the first tick, so the dialog shows at once.
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &frmConnection::Timer1_Timer);
    Timer1->start();
}

// The list of connections, one row each, its six columns in view.
void frmConnection::buildList()
{
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Dial (phone)"), QStringLiteral("Max"),
                                QStringLiteral("Time Out"), QStringLiteral("Retry"), QStringLiteral("Modem Init")});
    ListView1->setMinimumSize(look::Px(7200), look::Px(1800));
    // All six columns in view: the numbers as wide as their headings, the texts sharing the
    // rest (a longer text is in its cell's tooltip and in the box below when its row is chosen).
    QHeaderView* headings = ListView1->header();
    headings->setStretchLastSection(false);
    for (int c = 0; c < ColumnCount; ++c)
        headings->setSectionResizeMode(c, c == Name || c == Dial || c == ModemInit ? QHeaderView::Stretch
                                                                                   : QHeaderView::ResizeToContents);
    connect(ListView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ListView1_Click(ListView1->indexOfTopLevelItem(item)); });
}

// "Selected Connection": a box for each column of the row shown.
QGroupBox* frmConnection::buildSelectedBoxes()
{
    auto* selected = new QGroupBox(QStringLiteral("Selected Connection"), this);
    auto* grid = new QGridLayout(selected);
    const QString labels[ColumnCount] = {QStringLiteral("&Name:"),    QStringLiteral("Dia&l:"),
                                         QStringLiteral("Max &Sensor:"), QStringLiteral("&Timeout:"),
                                         QStringLiteral("&Retries:"), QStringLiteral("Modem &Init:")};
    const QString tips[ColumnCount] = {
        QStringLiteral("Text to display in connections drop-down."),
        QStringLiteral("Use a ',' to add a pause; W to wait for dial tone"),
        QStringLiteral("Maximum modbus address for this connection."), QString(), QString(),
        QStringLiteral("Special Initialization for this connection. Not needed in most cases, (include leading AT if needed)")};
    const int maxLength[ColumnCount] = {0, 0, 3, 5, 2, 0};
    for (int c = 0; c < ColumnCount; ++c) {
        auto* edit = new QLineEdit(selected);
        edit->setObjectName(c == Name ? QStringLiteral("txtName") : QStringLiteral("txtSetting"));
        if (c != Name)
            edit->setProperty("index", c - 1);
        edit->setToolTip(tips[c]);
        if (maxLength[c] > 0)
            edit->setMaxLength(maxLength[c]);
        edit->installEventFilter(this);
        auto* label = new QLabel(labels[c], selected);
        label->setBuddy(edit);
        grid->addWidget(label, c, 0);
        grid->addWidget(edit, c, 1);
        connect(edit, &QLineEdit::textChanged, this, [this, c] { boxChanged(c); });
        boxes_[c] = edit;
    }
    cmdInit = new QPushButton(QStringLiteral("..."), selected);
    cmdInit->setObjectName(QStringLiteral("cmdInit"));
    cmdInit->setToolTip(QStringLiteral("Open VQK's web page for explanation and sample values"));
    grid->addWidget(cmdInit, ModemInit, 2);
    connect(cmdInit, &QPushButton::clicked, this, &frmConnection::cmdInit_Click);
    return selected;
}

// "Modem": its port, its speed and its dialling volume.
QGroupBox* frmConnection::buildModemBox()
{
    auto* modem = new QGroupBox(QStringLiteral("Modem"), this);
    auto* modemGrid = new QGridLayout(modem);
    cboCOM = new QComboBox(modem);
    cboCOM->setObjectName(QStringLiteral("cboCOM"));
    cboCOM->setToolTip(QStringLiteral("Select the modems COM Port #"));
    cboBaud = new QComboBox(modem);
    cboBaud->setObjectName(QStringLiteral("cboBaud"));
    cboBaud->setToolTip(QStringLiteral("Set the baud rate the computer talks to the modem."));
    cboBaud->addItems({QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("38400"),
                       QStringLiteral("56000")});
    Slider1 = new QSlider(Qt::Horizontal, modem);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setToolTip(QStringLiteral("Set the modems value during dialing (if supported by modem)"));
    Slider1->setRange(0, 3);
    Slider1->setTickPosition(QSlider::TicksBelow);
    const auto addRow = [&](int row, const QString& text, QWidget* w) {
        auto* label = new QLabel(text, modem);
        label->setBuddy(w);
        modemGrid->addWidget(label, row, 0);
        modemGrid->addWidget(w, row, 1);
    };
    addRow(0, QStringLiteral("&COM Port:"), cboCOM);
    addRow(1, QStringLiteral("&Baud:"), cboBaud);
    addRow(2, QStringLiteral("Dialing &Volume:"), Slider1);
    return modem;
}

void frmConnection::Timer1_Timer()
{
    if (!Timer1->isActive())
        return;
    Timer1->stop();
    tableRead_ = Connections::ReadConnections();
    // A table that cannot be read is not shown from an older copy in memory: OK will not
    // replace it, and the list is what OK would write.
    source_ = tableRead_.Unreadable() ? Source() : SourceOf(tableRead_.content);
    list_.rows = source_.rows;
    list_.selected = list_.rows.empty() ? -1 : 0;
    drawList();
    showRow();

    // The stored modem port is chosen when it can be opened; otherwise nothing is (a combo box
    // would choose its first entry by itself, and OK would move the modem there).
    const int wanted = Utils::LeadingNumber(AppSettings::GetText(kCom, QStringLiteral("ModemPort"), QStringLiteral("1")));
    const int limit = CommPorts::ProbeLimit();
    int chosen = -1;
    for (int n = 1; n <= limit; ++n) {
        const QString device = CommPorts::DeviceForPort(n);
        if (device.isEmpty() || !platform::serialPorts().canOpen(device))
            continue;
        cboCOM->addItem(CommPorts::EntryText(n));
        if (n == wanted)
            chosen = cboCOM->count() - 1;
    }
    cboCOM->setCurrentIndex(chosen);
    portShown_ = chosen;
    platform::desktop().setPointer(platform::Pointer::Default);
    if (tableRead_.Unreadable())
        platform::prompts().warning(Connections::UnreadableText(tableRead_) +
                                        QStringLiteral("\r\n\r\nThe list starts empty, and OK will not replace the table "
                                                       "or its backup. Correct or move the file, then open Edit "
                                                       "Connections again."),
                                    platform::appTitle());
}

void frmConnection::drawList()
{
    ListView1->clear();
    for (const Row& row : list_.rows) {
        auto* item = new QTreeWidgetItem(ListView1);
        for (int c = 0; c < ColumnCount; ++c)
            item->setText(c, row.cells[c]);
        // The tips show the names and strings as they stand.
        item->setToolTip(Name, widgets::LiteralTip(row.toolTip));
        item->setToolTip(Dial, widgets::LiteralTip(row.cells[Dial]));
        item->setToolTip(ModemInit, widgets::LiteralTip(row.cells[ModemInit]));
    }
    if (QTreeWidgetItem* item = ListView1->topLevelItem(list_.selected))
        ListView1->setCurrentItem(item);
}

void frmConnection::showRow()
{
    const Row* row = list_.current();
    cmdDelete->setEnabled(row != nullptr);
    if (!row)
        return;
    filling_ = true;
    for (int c = 0; c < ColumnCount; ++c) {
        boxes_[c]->setText(row->cells[c]);
        setRefused(c, false);
    }
    filling_ = false;
}

void frmConnection::setRefused(int column, bool refused)
{
    refused_[column] = refused;
    QPalette palette = boxes_[column]->palette();
    palette.setColor(QPalette::Base, refused ? kRefused : QApplication::palette().color(QPalette::Base));
    boxes_[column]->setPalette(palette);
}

void frmConnection::ListView1_Click(int row)
{
    list_.selected = row >= 0 && row < static_cast<int>(list_.rows.size()) ? row : -1;
    showRow();
}

void frmConnection::boxChanged(int column)
{
    if (filling_)
        return;
    Row* row = list_.current();
    const QString text = boxes_[column]->text();
    QTreeWidgetItem* item = ListView1->topLevelItem(list_.selected);
    const bool accepted = ConnectionEditor::Accepted(column, text, source_.coding);
    if (!row || !item) {
        setRefused(column, !accepted);
        return;
    }
    if (column == Name) {
        if (!accepted) {
            setRefused(column, true);
            platform::desktop().beep();
            return;
        }
        setRefused(column, false);
        if (text != row->cells[Name]) {
            row->cells[Name] = text.trimmed();
            row->toolTip = row->cells[Name];
            item->setText(Name, row->cells[Name]);
            item->setToolTip(Name, widgets::LiteralTip(row->toolTip));
        }
        return;
    }
    if (IsNumberColumn(column) && text == row->cells[column]) {
        setRefused(column, false);
        return;
    }
    if (!accepted) {
        // The cell keeps its value; the box shows that its text is not taken.
        setRefused(column, true);
        platform::desktop().beep();
        return;
    }
    setRefused(column, false);
    row->cells[column] = IsNumberColumn(column) ? *AcceptNumber(column, text) : text;
    item->setText(column, row->cells[column]);
    if (column == Dial || column == ModemInit)
        item->setToolTip(column, widgets::LiteralTip(row->cells[column]));
}

bool frmConnection::leaveCheck(int column)
{
    QString warning;
    if (refused_[column])
        warning = RefusalText(column);
    else if (column == Name)
        warning = NameError(list_.rows, list_.selected);
    if (warning.isEmpty())
        return true;
    platform::prompts().warning(warning, platform::appTitle());
    boxes_[column]->setFocus();
    return false;
}

bool frmConnection::eventFilter(QObject* watched, QEvent* event)
{
    for (int c = 0; c < ColumnCount; ++c) {
        if (watched != boxes_[c])
            continue;
        if (event->type() == QEvent::FocusIn) {
            QTimer::singleShot(0, boxes_[c], &QLineEdit::selectAll);
        } else if (event->type() == QEvent::KeyPress && IsNumberColumn(c)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->text().isEmpty() && key->text().at(0).isPrint() && !TypingAllowed(key->text().at(0))) {
                platform::desktop().beep();
                return true;  // the key is dropped
            }
        } else if (event->type() == QEvent::FocusOut && isVisible()) {
            QWidget* next = QApplication::focusWidget();
            if (next == cmdCancel) {
                if (refused_[c])
                    QTimer::singleShot(0, this, &QDialog::reject);
            } else if (!(c == Name && next == cmdDelete) && next != cmdOK) {
                // Checked once the focus has settled (OK checks for itself).
                QTimer::singleShot(0, this, [this, c] {
                    if (isVisible() && list_.current())
                        leaveCheck(c);
                });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmConnection::cmdAdd_Click()
{
    list_.Add();
    drawList();
    showRow();
    boxes_[Name]->setFocus();
}

void frmConnection::cmdDelete_Click()
{
    list_.Delete();
    drawList();
    showRow();
}

void frmConnection::cmdInit_Click()
{
    if (platform::prompts().message(QStringLiteral("Go to VQK's web site for more information and samples?"),
                                    platform::Icon::Question, platform::Buttons::YesNo, platform::appTitle(),
                                    platform::Answer::Yes) == platform::Answer::Yes)
        showModemInitPage(this);
}

bool frmConnection::cmdOK_Click()
{
    // OK before the first tick: the table is read first, so that what OK writes is the table
    // and not the empty list of a dialog still loading.
    if (Timer1->isActive())
        Timer1_Timer();
    if (tableRead_.Unreadable()) {
        platform::prompts().warning(QStringLiteral("The dial-out connection table \"%1\" could not be read when Edit "
                                                   "Connections opened. %2 It is not replaced, and nothing was "
                                                   "saved.")
                                        .arg(QDir::toNativeSeparators(tableRead_.path), tableRead_.reason),
                                    platform::appTitle());
        return false;
    }

    // A refused box of the row shown, then every row's name.
    if (list_.current())
        for (int c = 0; c < ColumnCount; ++c)
            if (refused_[c] && !leaveCheck(c))
                return false;
    if (const NameProblem problem = FirstNameError(list_.rows); problem.row >= 0) {
        if (problem.row != list_.selected) {
            list_.selected = problem.row;
            drawList();
            showRow();
        }
        return leaveCheck(Name);
    }

    // The modem's port as chosen, also the port of the instrument line: a machine with one serial
    // port takes the modem or the instrument cable on it. The port chooser decides which is used;
    // a dial-out closes the instrument line's port before it opens the modem's.
    const QString port = cboCOM->currentIndex() >= 0 ? cboCOM->currentText().right(2) : QString();
    // Only a table that can be read back is written.
    const QByteArray table = FileText(source_, list_.rows);
    if (const QString refusal = Connections::ContentRefusal(table); !refusal.isEmpty()) {
        platform::prompts().warning(refusal + QStringLiteral(" Delete connections or shorten their texts, then "
                                                             "press OK again. Nothing was saved."),
                                    platform::appTitle());
        return false;
    }
    // A table left as it was read is not written: neither the file nor its backup changes.
    const bool unchanged = tableRead_.state == Connections::ReadResult::State::Read && table == tableRead_.content;
    // A changed line that would lose what the editor does not show is written only when the user
    // says so.
    if (const std::vector<LeftOut> leftOut = WhatIsLeftOut(source_, list_.rows); !unchanged && !leftOut.empty()) {
        const QString question = LeftOutQuestion(leftOut, list_.rows, QDir::toNativeSeparators(tableRead_.path));
        if (platform::prompts().message(question, platform::Icon::Question, platform::Buttons::YesNo,
                                        platform::appTitle(), platform::Answer::No) != platform::Answer::Yes)
            return false;
    }
    // The modem's keys in one save (the settings file is read and written once), each only where
    // the user changed it and it changes what the file says: an OK that changes nothing leaves the
    // file's text as it is (a port stored as "2" stays so, a key the file lacks is not added with
    // the default it means, and a stored port that cannot be opened now, shown as none, stays).
    QList<std::pair<QString, QString>> modem;
    const QString storedPort = AppSettings::GetText(kCom, QStringLiteral("ModemPort"), QStringLiteral("1")).trimmed();
    if (cboCOM->currentIndex() != portShown_ &&
        (port.isEmpty() != storedPort.isEmpty() || Utils::LeadingNumber(port) != Utils::LeadingNumber(storedPort)))
        modem.append({QStringLiteral("ModemPort"), port});
    if (cboBaud->currentText() != speedShown_)
        modem.append({QStringLiteral("ModemSettings"), cboBaud->currentText() + QStringLiteral(",n,8,1")});
    if (Slider1->value() != volumeShown_)
        modem.append({QStringLiteral("ModemVolume"), QString::number(Slider1->value())});
    AppSettings::SaveTexts(kCom, modem);

    QString reason;
    if (!unchanged && !Connections::WriteConnectionsFile(table, &reason)) {
        platform::prompts().warning(QStringLiteral("The connection table could not be saved. %1 The table in place "
                                                   "is unchanged.")
                                        .arg(reason),
                                    platform::appTitle());
        return false;
    }
    services::mainWindow().LoadCOM(true);
    accept();
    return true;
}
