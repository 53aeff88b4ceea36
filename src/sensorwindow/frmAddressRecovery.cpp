/*
 * Shows one modeless window that, once the user confirms, sends the address recovery command to a
 * chosen address or to all. Display creates the window when there is none and reuses the open one.
 * Closing deletes the window, and its destructor clears the shared pointer so that the next
 * Display builds a fresh one. The whole job runs inside cmdOK_Click: confirm, swap the controls
 * for a running text, stop live readings, lock this window and the main one, send, report. The
 * sending_ flag spans the job from the confirmation on, and a second ReAddress, Cancel, Escape or
 * a close is refused while it is set.
 */
#include "sensorwindow/frmAddressRecovery.h"

#include "link/Hooks.h"
#include "link/ui/UtilsWidgets.h"
#include "platform/FileKind.h"
#include "platform/Platform.h"
#include "sensorwindow/AddressRecovery.h"
#include "sensorwindow/frmSensor.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
frmAddressRecovery* gWindow = nullptr;
constexpr int kMinWidthTwips = 7000;
constexpr int kMinHeightTwips = 3500;
// 1,048,576 bytes, the limit handed to ReadWholeFile for the help page.
constexpr qint64 kMaxHelpBytes = 1 << 20;
}  // namespace

void frmAddressRecovery::Display()
{
    if (!gWindow)
        gWindow = new frmAddressRecovery;
    frmAddressRecovery* w = gWindow;
    w->cboAddress->clear();
    // The index in this list is the address that cmdOK_Click sends to: "ALL" must stay at 0 and
    // the numbers must follow in order without gaps, so that choosing "17" gives index 17. Sorting
    // the list or leaving out an address would send to the wrong one.
    w->cboAddress->addItem(QStringLiteral("ALL"));
    for (int a = 1; a <= 255; ++a)
        w->cboAddress->addItem(QString::number(a));
    w->cboAddress->setCurrentIndex(0);
    w->loadHelp();
    Utils::ShowInFront(w);
}

frmAddressRecovery* frmAddressRecovery::Instance() { return gWindow; }

frmAddressRecovery::frmAddressRecovery() : QWidget(services::mainWindow().Widget(), Qt::Window)
{
    setObjectName(QStringLiteral("frmAddressRecovery"));
    // Every accepted close destroys the object, so no pointer from Instance() may be kept across
    // one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QLatin1String(AddressRecovery::Title));
    setMinimumSize(look::Px(kMinWidthTwips), look::Px(kMinHeightTwips));

    rtfHelp = new QTextBrowser(this);
    rtfHelp->setObjectName(QStringLiteral("rtfHelp"));
    // A click on a link does not navigate, so the help text stays in place.
    rtfHelp->setOpenLinks(false);
    Label1 = new QLabel(QStringLiteral("Sensor Address:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cboAddress = new QComboBox(this);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setToolTip(QStringLiteral("Select New Sensor Address"));
    cmdOK = new QPushButton(QStringLiteral("ReAddress"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    lblRunning = new QLabel(this);
    lblRunning->setObjectName(QStringLiteral("lblRunning"));
    lblRunning->setFont(look::SansFont(14.25));
    lblRunning->hide();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1);
    bottom->addWidget(cboAddress);
    bottom->addWidget(cmdOK);
    bottom->addWidget(lblRunning, 1);
    bottom->addStretch(0);
    bottom->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rtfHelp, 1);
    layout->addLayout(bottom);
    resize(look::Px(kMinWidthTwips), look::Px(kMinHeightTwips) + 120);

    connect(cmdOK, &QPushButton::clicked, this, &frmAddressRecovery::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddressRecovery::cmdCancel_Click);
}

frmAddressRecovery::~frmAddressRecovery()
{
    if (gWindow == this)
        gWindow = nullptr;
}

void frmAddressRecovery::loadHelp()
{
    const QString path = QDir(platform::places().programDir()).filePath(QLatin1String(AddressRecovery::HelpFile));
    QByteArray bytes;
    if (platform::ReadWholeFile(path, kMaxHelpBytes, bytes)) {
        rtfHelp->setHtml(QString::fromUtf8(bytes));
        return;
    }
    rtfHelp->setPlainText(QStringLiteral("The help text \"") + QLatin1String(AddressRecovery::HelpFile) +
                          QStringLiteral("\" could not be read.\n\nReAddress sends the chosen address (or ALL "
                                         "addresses) the command that returns the instruments to their default "
                                         "addresses."));
}

void frmAddressRecovery::cmdOK_Click()
{
    if (sending_)
        return;
    // Taken before the question, so the address confirmed is the one sent. With nothing chosen the
    // index is -1, which becomes 0, the value for "ALL".
    const int address = std::max(0, cboAddress->currentIndex());
    const QString listText = cboAddress->currentText();
    const platform::Answer answer = platform::prompts().message(
        AddressRecovery::ConfirmText(address), platform::Icon::Question, platform::Buttons::OKCancel,
        QLatin1String(AddressRecovery::Title), platform::Answer::OK);
    if (answer != platform::Answer::OK)
        return;

    // Set only after the user agreed: a declined question leaves the window as it was.
    sending_ = true;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    Label1->hide();
    cboAddress->hide();
    cmdOK->hide();
    lblRunning->setText(AddressRecovery::RunningText(address, listText));
    lblRunning->show();
    // Paints at once instead of waiting for the event loop, so the running text is drawn before
    // the sending starts.
    repaint();
    // Live readings stop (the instruments are about to change their addresses); nothing else may
    // be started until the last frame is out.
    if (frmSensor* sensorWindow = frmSensor::Instance(); sensorWindow && sensorWindow->ReadingsRunning())
        sensorWindow->cmdStop_Click();
    setEnabled(false);
    hooks::mainWindow().SetEnabled(false);
    const int sent = AddressRecovery::Send(address);
    // Both windows must be enabled again on every path; a return added between the locking and
    // here would leave them dead.
    hooks::mainWindow().SetEnabled(true);
    setEnabled(true);

    lblRunning->hide();
    // The list and ReAddress stay hidden after a run, so closing is all that is left to do here.
    cmdCancel->setText(QStringLiteral("Close"));
    platform::desktop().setPointer(platform::Pointer::Default);
    platform::prompts().message(AddressRecovery::OutcomeText(sent),
                                sent > 0 ? platform::Icon::None : platform::Icon::Warning, platform::Buttons::OK,
                                QLatin1String(AddressRecovery::Title), platform::Answer::OK);
    // Cleared only after the outcome box is gone: a close while it is open would delete the window
    // that this method still uses.
    sending_ = false;
}

void frmAddressRecovery::cmdCancel_Click()
{
    if (!sending_)
        close();
}

void frmAddressRecovery::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cmdCancel_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmAddressRecovery::closeEvent(QCloseEvent* event)
{
    if (sending_) {
        event->ignore();
        return;
    }
    hooks::mainWindow().StatusBar(QString(), QString());
    QWidget::closeEvent(event);
}
