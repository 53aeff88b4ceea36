// The port and connection chooser on the main window's toolbar.

#include "shell/Main.h"

#include "link/Connections.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "shell/CommPorts.h"
#include "shell/ShellGlobals.h"
#include "shell/Startup.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {
const QString kNone = QStringLiteral("-None-");
// cboCommSelect_Click recognises this entry by its place at the end of the list, not by its text,
// so nothing may be added after it.
const QString kMorePorts = QStringLiteral("<more ports>");

// The dial-out connections' names in table order (index 1 first), when the table file exists.
// A table that exists but cannot be read offers none, and the user is told which file and why
// (once for each filling of the chooser).
QStringList connectionNames()
{
    QStringList names;
    if (!Connections::Exists())
        return names;
    const Connections::ReadResult read = Connections::ReadConnections();
    if (read.Unreadable()) {
        platform::prompts().warning(Connections::UnreadableText(read) +
                                        QStringLiteral("\r\n\r\nIts connections are not offered in the port "
                                                       "chooser, and the file is left as it is."),
                                    platform::appTitle());
        return names;
    }
    // The order matters: LoadCOM stores each name's place plus one as its item data, and
    // applyConnection uses that number as the index into gtConnections.
    for (const ConnectionEntry& entry : gtConnections.Entries())
        names << entry.Name;
    return names;
}

// The communication settings of connection `index` (from 1).
void applyConnection(int index)
{
    // An index the table does not hold leaves the settings in gComm as they are.
    if (!gtConnections.Has(index))
        return;
    const ConnectionEntry& entry = gtConnections[index];
    gComm.giRetries = entry.Retries;
    gComm.giTimeout = entry.Timeout;
    gComm.giMaxAddress = entry.MaxAddress;
    Startup::BoundConnectionSettings();
}
}  // namespace

// Builds the list with signals blocked, then applies the resulting choice once through
// cboCommSelect_Click. The result speaks of serial ports only, whatever entry ends up selected.
bool Main::LoadCOM(bool showError)
{
    // This is the text cboCommSelect_Click saved for the last port or connection applied. It is
    // read before the refill because applying the new choice can overwrite it.
    const QString remembered =
        AppSettings::GetText(QStringLiteral("Connection"), QStringLiteral("Connection"), QStringLiteral("COM 1"));
    const int limit = CommPorts::ProbeLimit();

    int select = -1;
    bool found = false;
    {
        // Clearing and filling move the current index; without the block the handler could run on
        // a half-filled list.
        const QSignalBlocker block(cboCommSelect_);
        cboCommSelect_->clear();
        for (int n = 1; n <= limit; ++n) {
            MSComm1.setCommPort(n);
            const QString device = CommPorts::DeviceForPort(n);
            // Skipped numbers leave no gap in the list, so an entry's index is not its port
            // number: with only ports 3 and 5 usable, they stand at indexes 0 and 1.
            if (device.isEmpty() || !platform::serialPorts().canOpen(device))
                continue;
            const QString text = CommPorts::EntryText(n);
            // Item data 0 marks an entry that is not a connection; connections carry 1 and up.
            cboCommSelect_->addItem(text, 0);
            cboCommSelect_->setItemData(cboCommSelect_->count() - 1, widgets::LiteralTip(device), Qt::ToolTipRole);
            if (text == remembered)
                select = cboCommSelect_->count() - 1;
            found = true;
        }
        if (!found) {
            platform::desktop().setPointer(platform::Pointer::Default);
            if (showError)
                platform::prompts().critical(QStringLiteral("No COM ports available. Check to see if they are in use."),
                                             platform::appTitle());
            cboCommSelect_->addItem(kNone, 0);
        } else {
            const QStringList connections = connectionNames();
            for (int i = 0; i < connections.size(); ++i) {
                // With two ports and three connections, the connections take indexes 2 to 4 with
                // item data 1 to 3, and "<more ports>" takes index 5.
                cboCommSelect_->addItem(connections.at(i), i + 1);
                if (connections.at(i) == remembered)
                    select = cboCommSelect_->count() - 1;
            }
        }
        cboCommSelect_->addItem(kMorePorts, 0);
        // When the remembered entry is no longer offered, the first one is taken: the lowest
        // usable port, or "-None-".
        cboCommSelect_->setCurrentIndex(select < 0 ? 0 : select);
    }
    cboCommSelect_Click();
    return found;
}

int Main::ChosenPort() const { return CommPorts::NumberOfEntry(cboCommSelect_->currentText()); }

int Main::ChosenConnection() const { return cboCommSelect_->currentData().toInt(); }

void Main::cboCommSelect_Click()
{
    const int index = cboCommSelect_->currentIndex();
    // An empty chooser has index -1 and nothing to apply.
    if (index < 0)
        return;
    if (hooks::sensorWindow().Loaded()) {
        // Choosing the applied entry again must not cost the user the open Sensor window. Without
        // that window the entry is applied afresh.
        if (index == chooserTag_)
            return;
        const platform::Answer answer = platform::prompts().message(
            QStringLiteral("Changing selection requires closing the Sensor Window. \r\n\r\nProceed?"),
            platform::Icon::Question, platform::Buttons::YesNo, platform::appTitle(), platform::Answer::Yes);
        if (answer != platform::Answer::Yes) {
            // Putting the old entry back must not run this handler again. The range check covers a
            // chooser with no entry applied yet (-1) and a list that has become shorter.
            const QSignalBlocker block(cboCommSelect_);
            if (chooserTag_ >= 0 && chooserTag_ < cboCommSelect_->count())
                cboCommSelect_->setCurrentIndex(chooserTag_);
            platform::clock().processEvents();
            return;
        }
        hooks::sensorWindow().Unload();
        platform::clock().processEvents();
    }

    // Port number and commands are reset first, so each early return below leaves no port in
    // force.
    comPort_ = 0;
    for (const char* name : {"mnuDebugFind", "mnuUtiltyTestCom", "mnuDiagnosticTestComm", "mnuUtilitiesRadioChannel",
                             "mnuUtilityDefaultAddress"})
        item(QString::fromLatin1(name))->setEnabled(false);

    if (index == cboCommSelect_->count() - 1) {
        // "<more ports>": the communication options, whose OK refills the chooser and applies
        // the remembered entry. Left any other way (Esc, Cancel, or not opened because another
        // command runs) they refill nothing, and the chooser would show "<more ports>" with no
        // port in force: the entry applied before is shown and applied again instead, so the
        // earlier choice stays as it was.
        item(QStringLiteral("mnuOptionsModbus"))->trigger();
        // Counted again, since the dialog's OK may have refilled the list with a different number
        // of entries.
        const int last = cboCommSelect_->count() - 1;
        if (cboCommSelect_->currentIndex() == last && chooserTag_ >= 0 && chooserTag_ < last) {
            {
                const QSignalBlocker block(cboCommSelect_);
                cboCommSelect_->setCurrentIndex(chooserTag_);
            }
            // The nested call goes one level deep at most through here: chooserTag_ is below the
            // last index, so it takes the ordinary path.
            cboCommSelect_Click();
        }
        return;
    }

    // Set only once a refusal and "<more ports>" are behind, so it holds the entry to return to in
    // both cases.
    chooserTag_ = index;
    gTicks.glRadioAwakeCountdown = 0;
    // The line is closed while the control still has the old port number; the number changes
    // below.
    if (MSComm1.PortOpen())
        MSComm1.Close();

    const int itemData = cboCommSelect_->itemData(index).toInt();
    gbConnectionSelected = itemData != 0;
    const QString text = cboCommSelect_->itemText(index);
    if (gbConnectionSelected) {
        // A connection has no port of its own in the list: it uses the modem port from the
        // settings, 1 by default.
        MSComm1.setCommPort(Utils::LeadingNumber(
            AppSettings::GetText(QStringLiteral("COM"), QStringLiteral("ModemPort"), QStringLiteral("1"))));
        applyConnection(itemData);
        gComm.giMinAddress = LinkDefaults::MinAddress;
    } else {
        const int n = CommPorts::NumberOfEntry(text);
        // "-None-" stops here, before the save below, so the remembered choice survives a start
        // with no usable port.
        if (n == 0)
            return;
        comPort_ = n;
        MSComm1.setCommPort(n);
        const QString m = QStringLiteral("Modbus");
        gComm.giRetries = AppSettings::GetInt16(m, QStringLiteral("Retries2"), LinkDefaults::Retries);
        gComm.giTimeout = AppSettings::GetInt16(m, QStringLiteral("Timeout2"), LinkDefaults::TimeoutMs);
        gComm.giMaxAddress = AppSettings::GetInt16(m, QStringLiteral("MaxAddress"), LinkDefaults::MaxAddress);
        Startup::BoundCommSettings();
    }
    // LoadCOM compares this text with the entries exactly, so it must be the entry's own text.
    AppSettings::SaveText(QStringLiteral("Connection"), QStringLiteral("Connection"), text);
    MSComm1.RThreshold = 0;
    // A connection leaves comPort_ at 0, so these commands stay greyed for it.
    if (comPort_ > 0) {
        for (const char* name : {"mnuDebugFind", "mnuUtiltyTestCom", "mnuDiagnosticTestComm", "mnuUtilityDefaultAddress"})
            item(QString::fromLatin1(name))->setEnabled(true);
    }
}
