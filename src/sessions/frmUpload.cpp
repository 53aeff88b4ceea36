/*
 * Runs one session upload as a modal dialog, from the choice of the file to the finished copy.
 * Display checks that there are records, gets a target from UploadSession and then blocks in exec.
 * Start passes the target to a SessionFileWriter, which calls back into the window for the bar,
 * the counter, the cancel flag and event processing, so clicks arrive while the write is still on
 * the stack. running_ and cancel_ carry the state between those nested calls. A second dialog asks
 * whether an earlier upload is appended to or replaced.
 */
#include "sessions/frmUpload.h"

#include "link/Hooks.h"
#include "link/Modbus.h"
#include "link/UtilsFormats.h"
#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/WaitGate.h"
#include "platform/widgets/WindowTitle.h"
#include "sensor/CSensor.h"
#include "sensor/ui/StandardDialog.h"
#include "sessions/SessionStart.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Set only while exec runs in Display, so Instance() gives nullptr during the file choice and the
// append question, although the window object already exists by then.
frmUpload* gShown = nullptr;

// Qt::CustomizeWindowHint turns off the default title bar hints, so the title has to be asked for
// by name. Both dialogs use these flags.
const Qt::WindowFlags kFixedDialog = widgets::WithoutMinMaxButtons(
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);

void normalPointer() { platform::desktop().setPointer(platform::Pointer::Default); }
void hourglass() { platform::desktop().setPointer(platform::Pointer::Hourglass); }

// A dialog opened over another modal one has to be its child, or it could end up behind a window
// that blocks it; the main window is the parent only when no modal window is up.
QWidget* owner()
{
    if (QWidget* active = QApplication::activeModalWidget())
        return active;
    return services::mainWindow().Widget();
}

}  // namespace

// ---- The upload window ------------------------------------------------------------------------------

frmUpload* frmUpload::Instance() { return gShown; }

// The window is built first because StandardDialogStart needs its label to write into, but it
// stays unseen until exec. Each early return before that leaves without a trace: the local window
// is destroyed and gShown was never set.
void frmUpload::Display(CSensor& Sensor, int SessionIndex, const QString& SessionName)
{
    frmUpload window(Sensor, owner());
    if (!StandardDialogStart(Sensor, window.lblSensor))
        return;
    hourglass();
    window.sessionIndex_ = SessionIndex;
    window.sessionName_ = SessionName;
    services::sensorWindow().RefreshSensorStatus();

    // An empty session ends here, before the user is asked for a file. The pointer goes back to
    // normal ahead of the message, as it does on each way out from here on.
    if (Sensor.RecordsInSession(SessionIndex) == 0) {
        normalPointer();
        platform::prompts().message(QStringLiteral("The are no records to upload!"), platform::Icon::Warning,
                                    platform::Buttons::OK, platform::appTitle(), platform::Answer::OK);
        return;
    }
    window.lblSession->setText(SessionName);
    window.pbUpload->setVisible(false);

    // The callback's number is cast straight to AppendAnswer, so the results of frmOverwrite (6, 7
    // and 2) have to stay equal to that enum's values. No target means the user gave up the
    // choice.
    const auto target =
        UploadSession::ChooseTarget(Sensor, SessionIndex, SessionName, [](const QString& base, qint64 partBytes) {
            return static_cast<UploadSession::AppendAnswer>(frmOverwrite::Display(base, partBytes));
        });
    if (!target) {
        normalPointer();
        return;
    }
    window.target_ = *target;
    window.lblDate->setText(QStringLiteral("First record: ") + Utils::FormatDateTime(target->startDate));
    window.lblCount->setVisible(false);

    // The operation spans the whole life of the dialog, not just the write, and is ended
    // explicitly once exec has returned.
    Modbus::ModbusOp op(QStringLiteral("Upload Session"));
    normalPointer();
    window.Label1->setText(QStringLiteral("Click Start to begin upload"));
    gShown = &window;
    window.exec();
    gShown = nullptr;
    op.end();
    normalPointer();
}

frmUpload::frmUpload(CSensor& sensor, QWidget* parent) : QDialog(parent, kFixedDialog), sensor_(sensor)
{
    setObjectName(QStringLiteral("frmUpload"));
    setWindowTitle(QStringLiteral("Quorvex - Data Upload"));
    // Its Cancel is taken while a read of the upload waits for its reply.
    widgets::TakeInputWhileLineWaits(this);
    widgets::FitTitle(this);  // the frame shows the whole title
    setFont(look::SansFont(8.25));
    // The instrument's description, the session's name and the counts, as they stand.
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        // Without this QLabel guesses the format, and a session name that looks like markup would
        // be rendered instead of shown.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblSensor = label("lblSensor");
    lblSession = label("lblSession");
    lblDate = label("lblDate");
    Label1 = label("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    lblCount = label("lblCount");
    lblCount->setAlignment(Qt::AlignCenter);
    lblCount->setVisible(false);
    pbUpload = new QProgressBar(this);
    pbUpload->setObjectName(QStringLiteral("pbUpload"));
    pbUpload->setTextVisible(false);
    pbUpload->setVisible(false);
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    cmdStart = button("cmdStart", QStringLiteral("Start"));
    // Enter starts the upload; after a complete one cmdStart_Click passes the default to View.
    cmdStart->setDefault(true);
    cmdCancel = button("cmdCancel", QStringLiteral("Cancel"));
    cmdView = button("cmdView", QStringLiteral("View"));
    cmdView->setVisible(false);
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdView, &QPushButton::clicked, this, [this] { cmdView_Click(); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(lblSensor);
    column->addWidget(lblSession);
    column->addWidget(lblDate);
    column->addSpacing(8);
    column->addWidget(Label1);
    column->addWidget(pbUpload);
    column->addWidget(lblCount, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // View takes Start's place once an upload is complete.
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdView);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    column->addLayout(buttons);
    // Has to precede the counter's sizing below, which reads minimumWidth() back.
    setMinimumWidth(look::Px(5400));
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The counter changes as the records go: a label of fixed size takes its texts without laying
    // the window out again each time.
    const QMargins margins = column->contentsMargins();
    // The sample text is there only to give sizeHint() the height of one line; it is cleared again
    // once the size is fixed.
    lblCount->setText(QStringLiteral("0 / 0"));
    lblCount->setFixedSize(minimumWidth() - margins.left() - margins.right(), lblCount->sizeHint().height());
    lblCount->clear();
}

frmUpload::~frmUpload()
{
    if (gShown == this)
        gShown = nullptr;
}

// Ends exec in Display, which ignores the dialog's result, so Rejected is used after a successful
// upload too. The object itself lives on until Display returns.
void frmUpload::unload()
{
    hooks::mainWindow().StatusBar(QString(), QString());
    done(QDialog::Rejected);
}

// Runs the whole upload inside the click. The writer calls RunEvents, so another click can arrive
// before Write returns; running_ turns a second start away. Start stays hidden afterwards,
// whatever the outcome, so another try needs a new window.
void frmUpload::cmdStart_Click()
{
    if (running_)
        return;
    cmdStart->setEnabled(false);
    cmdStart->setVisible(false);
    // Cleared before the write because the writer polls it through Cancelled(); a flag left set
    // would stop the new upload.
    cancel_ = false;
    Label1->setText(QStringLiteral("Uploading Session Data from Sensor"));

    DataFileWriter::SessionFileWriter writer(sensor_, DataFileWriter::BlockWordsForLink());
    DataFileWriter::Request request;
    request.sessionIndex = sessionIndex_;
    request.sessionName = sessionName_;
    request.path = target_.dataFile();
    request.append = target_.append;
    request.earlierCount = target_.earlierCount;
    request.earlierBytes = target_.earlierBytes;
    request.interactive = true;
    running_ = true;
    const DataFileWriter::Result result = writer.Write(request, this);
    // Has to be false before cmdCancel_Click is called below: with running_ still set that call
    // would only raise the flag again and leave the window open.
    running_ = false;
    pbUpload->setVisible(false);

    // Cancel pressed during the run only set the flag; the closing happens here, once the writer
    // has returned. It goes ahead of the result, so a cancelled upload shows neither failure nor
    // completion.
    if (cancel_) {
        cmdCancel_Click();
        return;
    }
    cmdCancel->setText(QStringLiteral("Done"));
    // The Sensor window no longer presents the instrument read as the one at the address.
    if (result.end == DataFileWriter::End::OtherInstrument)
        services::sensorWindow().NotAsRead(sensor_.ModbusAddress(), result.otherModel, result.otherNode);
    if (!result.ok()) {
        Label1->setText(QStringLiteral("** Upload Failed **"));
        Label1->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
        normalPointer();
        return;
    }
    // A plain data file keeps the window open and offers View. For a copy the data window opens
    // the file just written and exports it under the same base name: base "Run1" gives Run1.csv
    // with format 1, or Run1.xls with format 2.
    switch (target_.kind) {
    case UploadSession::DataFile:
        Label1->setText(QStringLiteral("** Upload Complete **"));
        if (result.nothingAppended()) {
            // The earlier upload already held the whole session: the counter says so rather than
            // count its records as uploaded now.
            lblCount->setText(NothingAppendedText(result.records));
            lblCount->setVisible(true);
        }
        AppSettings::SaveText(QStringLiteral("Upload"), QStringLiteral("LastFile"), target_.dataFile());
        cmdView->setVisible(true);
        cmdView->raise();
        cmdView->setDefault(true);
        cmdView->setFocus();
        break;
    case UploadSession::CsvCopy:
    case UploadSession::WorkbookCopy: {
        hide();
        services::DataWindow& data = services::dataWindow();
        data.Display(target_.dataFile());
        if (target_.kind == UploadSession::CsvCopy)
            data.Export(target_.base + QStringLiteral(".csv"), 1);
        else
            data.Export(target_.base + QStringLiteral(".xls"), 2);
        unload();
        break;
    }
    }
    normalPointer();
}

QString frmUpload::NothingAppendedText(qint64 records)
{
    return QStringLiteral("No new records: the file already holds all %1.").arg(SessionStart::Grouped(records));
}

// Serves three moments: before a start it closes the window, during a run it leaves the flag for
// the writer, and after a run it closes, as Done or when called by cmdStart_Click.
void frmUpload::cmdCancel_Click()
{
    cancel_ = true;
    // A running upload sees the flag after its record; pressed while a read of it waits for its
    // reply, it stops that read's tries at once.
    if (running_) {
        if (platform::LineWaits())
            Modbus::CancelOperation();
        return;
    }
    // Display sets the normal pointer again as soon as exec has returned.
    hourglass();
    unload();
}

// The path is taken first and the dialog ended before the data window is asked to show the file.
// This object still exists during that call, because done() only ends exec.
void frmUpload::cmdView_Click()
{
    const QString file = target_.dataFile();
    unload();
    services::dataWindow().Display(file);
}

// QDialog calls this for Esc and for closing the window. During a run cmdCancel_Click returns
// without done(), so the window stays up until the writer has stopped.
void frmUpload::reject() { cmdCancel_Click(); }

// A maximum below the minimum is raised to it, so Range(0, -1) becomes 0 to 0. The bar appears
// with the first range, not when Start is pressed.
void frmUpload::Range(int minimum, int maximum)
{
    pbUpload->setRange(minimum, std::max(minimum, maximum));
    pbUpload->setValue(minimum);
    pbUpload->setVisible(true);
}

// QProgressBar ignores a value outside its range. With a range of 0 to 100, 105 is taken as 100
// and fills the bar instead of leaving it at the last accepted value.
void frmUpload::Value(int value) { pbUpload->setValue(std::clamp(value, pbUpload->minimum(), pbUpload->maximum())); }

void frmUpload::Count(const QString& text)
{
    lblCount->setText(text);
    lblCount->setVisible(true);
}

// Lets Cancel, repaints and other input through while Write holds the thread; this is what makes
// the running_ checks necessary.
void frmUpload::RunEvents() { platform::clock().processEvents(); }

// ---- The append question ----------------------------------------------------------------------------

int frmOverwrite::Display(const QString& Filename, qint64 PartBytes)
{
    frmOverwrite dialog(Filename, owner(), PartBytes);
    dialog.exec();
    return dialog.result_;
}

// Filename comes without its extension, which is added here. PartBytes 0 leaves the middle
// paragraph out, 1 reads "1 byte" and 7 reads "7 bytes".
QString frmOverwrite::MessageText(const QString& Filename, qint64 PartBytes)
{
    QString text = QStringLiteral("The existing file ") + Utils::FileNameOf(Filename) +
                   QStringLiteral(".tvd is an earlier upload of this session.\r\n\r\n");
    // A file that ends inside a record: the append starts at the end of the last whole one.
    if (PartBytes > 0)
        text += QStringLiteral("It ends with %1 of a record that was not written whole; they are cut away "
                               "before the new records are appended.\r\n\r\n")
                    .arg(PartBytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(PartBytes));
    return text + QStringLiteral("Append new records to this file?");
}

frmOverwrite::frmOverwrite(const QString& filename, QWidget* parent, qint64 partBytes) : QDialog(parent, kFixedDialog)
{
    setObjectName(QStringLiteral("frmOverwrite"));
    setWindowTitle(QStringLiteral("Save Session Data to File"));
    setFont(look::SansFont(8.25));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* lblMessage = new QLabel(MessageText(filename, partBytes), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);  // the file's name as it stands
    lblMessage->setWordWrap(true);
    const auto button = [this](const char* name, const QString& text, const QString& tip, int result) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        // result_ is set before accept() ends exec. Display returns result_ and not exec's value,
        // which would be the same for all three buttons; Esc goes through reject and leaves the
        // initial 2.
        connect(b, &QPushButton::clicked, this, [this, result] {
            result_ = result;
            accept();
        });
        return b;
    };
    QPushButton* append = button("cmdAppend", QStringLiteral("Append"), QStringLiteral("Append new records to the existing file."), 6);
    QPushButton* replace = button("cmdReplace", QStringLiteral("Replace"),
                                  QStringLiteral("Replace the existing file with a full upload of this session."), 7);
    QPushButton* cancel = button("cmdCancel", QStringLiteral("Cancel"), QStringLiteral("Cancel back to the file save dialog."), 2);
    replace->setDefault(true);
    // Esc: Cancel (the result stays 2).
    (void)cancel;

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addWidget(lblMessage, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(append);
    buttons->addWidget(replace);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 1, 0, 1, 2);
    lblMessage->setMinimumWidth(look::Px(4200));
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
