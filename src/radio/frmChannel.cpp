/*
 * Shows a modal dialog that reads the channel of the radio on the serial port and sets another
 * one. Display asks for consent, fills the list and starts a timer; the first tick with the dialog
 * visible opens the port and queries the radio, so the window is there before the blocking
 * dialogue begins. Cancel is disabled during that reading and again while a channel is set, and
 * reject obeys it, so Esc cannot close the dialog in the middle of an exchange. On leaving, the
 * port is closed unless gbConnected is set.
 */
#include "radio/frmChannel.h"

#include "link/Globals.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/WindowTitle.h"
#include "radio/RadioSettings.h"
#include "shell/CommPorts.h"
#include "shell/Services.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

frmChannel::frmChannel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChannel"));
    setWindowTitle(QStringLiteral("Radio Channel"));
    // No control box: the dialog closes only through its buttons.
    setWindowFlags(widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint));
    auto* top = new QVBoxLayout(this);
    auto* chooser = new QLabel(QStringLiteral("Select Radio &Channel:"), this);
    cboAddress = new QComboBox(this);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    chooser->setBuddy(cboAddress);
    auto* response = new QLabel(QStringLiteral("&Response:"), this);
    txtResponse = new QPlainTextEdit(this);
    txtResponse->setObjectName(QStringLiteral("txtResponse"));
    txtResponse->setReadOnly(true);
    txtResponse->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    response->setBuddy(txtResponse);
    top->addWidget(chooser);
    top->addWidget(cboAddress);
    top->addWidget(response);
    top->addWidget(txtResponse);
    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setToolTip(QStringLiteral("Click to set a new channel"));
    // Both buttons start disabled: OK needs a chosen entry, Cancel the end of the first reading.
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    top->addLayout(buttons);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);

    connect(Timer1, &QTimer::timeout, this, &frmChannel::Timer1_Timer);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so Timer1_Timer
    // calls the slot itself after selecting an entry.
    connect(cboAddress, &QComboBox::activated, this, &frmChannel::cboAddress_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmChannel::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmChannel::cmdCancel_Click);
}

frmChannel::~frmChannel() { firstReading_ = false; }

void frmChannel::Display()
{
    const platform::Answer a = platform::prompts().message(
        QStringLiteral("To change a radio channel, the radio unit must be directly connected to the PC.\r\n"
                       "Channel changing cannot be done over the air or via a modem.\r\n\r\n"
                       "Note that radios will only communicate with other radios on the same channel, so be sure "
                       "to change all associated radios.\r\n\r\n"
                       "Warning: If more than one radio is directly connected to the PC, all radios so connected "
                       "will be changed!"),
        platform::Icon::Information, platform::Buttons::OKCancel, platform::appTitle(), platform::Answer::OK);
    // Refusing here ends the matter before the port is touched.
    if (a != platform::Answer::OK)
        return;
    frmChannel dialog;
    // Entries are added in channel order from 0, so the list index is the channel number;
    // Timer1_Timer and cmdOK_Click depend on that.
    for (int c = 0; c < RadioChannel::Channels; ++c)
        dialog.cboAddress->addItem(RadioChannel::EntryText(c));
    // A combo box selects its first item when it is filled; clearing this keeps channel 0 from
    // looking like a reading before the radio has answered.
    dialog.cboAddress->setCurrentIndex(-1);
    dialog.cmdOK->setEnabled(false);
    dialog.txtResponse->setPlainText(QStringLiteral("--waiting---\r\n"));
    dialog.Timer1->start();
    // The hourglass stays until Timer1_Timer sets the default pointer back, whether or not the
    // port opens.
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    dialog.exec();
}

void frmChannel::append(const QString& text)
{
    // insertPlainText writes at the cursor, which the user may have moved, so it goes to the end
    // first. No line break is added; the texts bring their own.
    txtResponse->moveCursor(QTextCursor::End);
    txtResponse->insertPlainText(text);
    txtResponse->verticalScrollBar()->setValue(txtResponse->verticalScrollBar()->maximum());
    // Paints at once, because the dialogue's waits run no window events and the text would
    // otherwise appear only afterwards.
    txtResponse->repaint();
}

bool frmChannel::openPort()
{
    // A port that is open already is used with the settings it has.
    if (platform::serial().isOpen())
        return true;
    services::MainWindow& main = services::mainWindow();
    QString error;
    if (CommControl* port = main.Port()) {
        // Port number, settings and handshake are put in place before Open, which is to use them.
        port->setCommPort(main.ChosenPort());
        port->setSettings(
            AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("PortSettings"), QStringLiteral("38400,n,8,1")));
        port->Handshaking = platform::Handshake::None;
        if (port->Open())
            return true;
        // Without a port control the error stays empty, and the message then consists of its first
        // sentence alone.
        error = port->errorString();
    }
    platform::prompts().warning(QStringLiteral("Unable to open the serial port.") +
                                    (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error),
                                platform::appTitle());
    return false;
}

void frmChannel::closePortUnlessConnected()
{
    // An existing connection goes on using the port, so it is left open then.
    if (gAccess.gbConnected || !platform::serial().isOpen())
        return;
    // Closes through the port control when there is one, and directly on the line only when there
    // is none.
    if (CommControl* port = services::mainWindow().Port())
        port->Close();
    else
        platform::serial().close();
}

void frmChannel::Timer1_Timer()
{
    // While the dialog is not yet visible the timer runs on and the next tick tries again;
    // firstReading_ keeps the reading from being done twice.
    if (!isVisible() || firstReading_)
        return;
    // Stopped before the long work, since a message box shown below may run an event loop that
    // would deliver more ticks.
    Timer1->stop();
    firstReading_ = true;
    if (!openPort()) {
        platform::desktop().setPointer(platform::Pointer::Default);
        // Without a port there is nothing to read, but the user must be able to leave.
        cmdCancel->setEnabled(true);
        return;
    }
    RadioChannel::Dialogue dialogue([this](const QString& t) { append(t); });
    dialogue.Wake();
    const QByteArray reply = dialogue.Query();
    platform::desktop().setPointer(platform::Pointer::Default);
    if (reply.isEmpty())
        platform::prompts().warning(QStringLiteral("Unable to read channel!"), platform::appTitle());
    const int channel = RadioChannel::LeadingChannel(reply).value_or(0);
    // Only 0 to 6 have a list entry. For a reply of 9, say, nothing is selected and OK stays
    // disabled until the user picks a channel.
    if (channel >= 0 && channel < RadioChannel::Channels) {
        cboAddress->setCurrentIndex(channel);
        cboAddress_Click();
    } else {
        // No list entry stands for it: the user picks the channel to set.
        platform::prompts().warning(QStringLiteral("The radio reports channel %1, which is not one of the channels "
                                                   "0 to 6.")
                                        .arg(channel),
                                    platform::appTitle());
    }
    // Reached after a good reading and after a warning alike, so the dialog can be closed in both
    // cases.
    cmdCancel->setEnabled(true);
}

void frmChannel::cboAddress_Click() { cmdOK->setEnabled(cboAddress->currentIndex() >= 0); }

void frmChannel::cmdOK_Click()
{
    const int channel = cboAddress->currentIndex();
    if (channel < 0)
        return;
    // No is the preselected answer, so a hasty Enter changes no radio.
    if (platform::prompts().message(QStringLiteral("Warning: This will change the channel on all directly connected "
                                                   "radios. \r\nDo you want to continue?"),
                                    platform::Icon::Information, platform::Buttons::YesNo, platform::appTitle(),
                                    platform::Answer::No) != platform::Answer::Yes)
        return;
    platform::desktop().setPointer(platform::Pointer::Hourglass);
    // This also blocks Esc through reject while the channel is being set.
    cmdCancel->setEnabled(false);
    cmdOK->setEnabled(false);
    txtResponse->setPlainText(QStringLiteral("--- setting ---\r\n"));
    RadioChannel::Dialogue dialogue([this](const QString& t) { append(t); });
    const RadioChannel::Dialogue::Outcome out = dialogue.SetChannel(channel);
    platform::desktop().setPointer(platform::Pointer::Default);
    if (out.ok) {
        // Dereferencing readBack is valid only under out.ok, which SetChannel grants only when a
        // channel was read back.
        platform::prompts().information(QStringLiteral("Channel succesfully set to %1.").arg(*out.readBack),
                                        platform::appTitle());
        // The port is released before accept ends the dialog; after an error it stays open for
        // another attempt and is released by Cancel.
        closePortUnlessConnected();
        accept();
        return;
    }
    platform::prompts().warning(QStringLiteral("Error setting channel!"), platform::appTitle());
    cmdCancel->setEnabled(true);
    // OK waits for an entry to be chosen again.
}

void frmChannel::cmdCancel_Click()
{
    closePortUnlessConnected();
    // Calls the base class by name: the override below would call this method again, without end.
    QDialog::reject();
}

void frmChannel::reject()
{
    // Esc counts as Cancel only while Cancel is offered.
    if (cmdCancel->isEnabled())
        cmdCancel_Click();
}
