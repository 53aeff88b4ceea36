/*
 * Lets the user choose the serial speed for direct connections and stores it as a settings text
 * such as "19200,n,8,1". The constructor selects the entry that matches the stored speed and
 * remembers its index, and cmdOK_Click compares against that index to tell whether anything
 * changed. A changed speed is saved only after the user has accepted the warning and, if the
 * Sensor window is loaded, agreed to close it. The status bar is refreshed from the stored text
 * when the dialog opens and again after a save.
 */
#include "sensorwindow/frmBaudRate.h"

#include "link/UtilsHelpers.h"
#include "platform/AppSettings.h"
#include "platform/Platform.h"
#include "platform/widgets/DialogButtons.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {
const QString kCom = QStringLiteral("COM");
const QString kPortSettings = QStringLiteral("PortSettings");

// Read anew on each call, so the status bar shows a speed just saved; "38400,n,8,1" stands in when
// nothing is stored.
QString storedSettings() { return AppSettings::GetText(kCom, kPortSettings, QStringLiteral("38400,n,8,1")); }

void showInStatusBar() { services::mainWindow().ShowLineSettings(storedSettings()); }
}  // namespace

void frmBaudRate::Display()
{
    showInStatusBar();
    frmBaudRate dialog(services::mainWindow().Widget());
    dialog.exec();
}

frmBaudRate::frmBaudRate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmBaudRate"));
    setWindowTitle(QStringLiteral("Set Baud Rate"));
    setFont(look::SansFont(8.25));
    cboBaud = new QComboBox(this);
    cboBaud->setObjectName(QStringLiteral("cboBaud"));
    cboBaud->addItems({QStringLiteral("38400 (Default)"), QStringLiteral("19200"), QStringLiteral("9600")});
    auto* label = new QLabel(QStringLiteral("&Baud Rate:"), this);
    label->setBuddy(cboBaud);
    const widgets::OkCancel buttons = widgets::MakeOkCancel(this);
    connect(buttons.ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(cboBaud, 0, 1, 1, 2);
    grid->addWidget(buttons.ok, 1, 1);
    grid->addWidget(buttons.cancel, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The entry of the stored speed; the first when none matches.
    const int speed = Utils::LeadingNumber(storedSettings().section(QLatin1Char(','), 0, 0));
    // Compares numbers, not texts, because the first entry carries a suffix: "38400 (Default)" and
    // a stored "38400,n,8,1" both give 38400, hence index 0, while "9600,n,8,1" gives index 2.
    for (int i = 0; i < cboBaud->count(); ++i)
        if (Utils::LeadingNumber(cboBaud->itemText(i)) == speed)
            openedWith_ = i;
    cboBaud->setCurrentIndex(openedWith_);
}

bool frmBaudRate::cmdOK_Click()
{
    // The same entry as at opening asks nothing, writes nothing and leaves the Sensor window open.
    if (cboBaud->currentIndex() == openedWith_) {
        accept();
        return true;
    }
    const QString text = cboBaud->currentText();
    platform::Prompts& prompts = platform::prompts();
    if (prompts.message(QStringLiteral("Before changing baud rate, be sure that the sensors have been set to ") + text +
                            QStringLiteral(" baud."),
                        platform::Icon::Warning, platform::Buttons::OKCancel, platform::appTitle(),
                        platform::Answer::OK) != platform::Answer::OK)
        return false;
    services::SensorWindow& sensor = services::sensorWindow();
    if (sensor.Loaded()) {
        if (prompts.message(QStringLiteral("Changing selection requires closing the Sensor Window. \r\n\r\nProceed?"),
                            platform::Icon::Warning, platform::Buttons::YesNo, platform::appTitle(),
                            platform::Answer::Yes) != platform::Answer::Yes)
            return false;
        // Comes after both questions and before the save, so declining either one leaves the
        // window and the stored speed untouched.
        sensor.Unload();
    }
    // Only the leading number of the entry is kept, so "38400 (Default)" is stored as
    // "38400,n,8,1"; whatever followed the speed before is replaced by "n,8,1".
    AppSettings::SaveText(kCom, kPortSettings, QString::number(Utils::LeadingNumber(text)) + QStringLiteral(",n,8,1"));
    showInStatusBar();
    accept();
    return true;
}
