#include "shell/frmSettingsDialog.h"

#include "link/Globals.h"
#include "link/Utils.h"
#include "platform/Platform.h"
#include "sensor/CSensor.h"
#include "sensor/ui/StandardDialog.h"
#include "shell/frmPassword.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

frmSettingsDialog::frmSettingsDialog(const QString& objectName, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    lblSensor = new QLabel(this);
    lblSensor->setObjectName(QStringLiteral("lblSensor"));
    outer->addWidget(lblSensor);

    body_ = new QVBoxLayout;
    outer->addLayout(body_);
    outer->addStretch(1);

    panel_ = new QHBoxLayout;
    lblNoSessions = new QLabel(CSensor::NoSessionsText(), this);
    lblNoSessions->setObjectName(QStringLiteral("lblNoSessions"));
    lblNoSessions->setAlignment(Qt::AlignCenter);
    lblNoSessions->setWordWrap(true);
    lblNoSessions->setAutoFillBackground(true);
    QPalette banner = lblNoSessions->palette();
    banner.setColor(QPalette::Window, QColor(255, 0, 0));
    banner.setColor(QPalette::WindowText, QColor(255, 255, 255));
    lblNoSessions->setPalette(banner);
    lblNoSessions->hide();
    lblNoSessions->installEventFilter(this);
    panel_->addWidget(lblNoSessions, 1);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSettingsDialog::cmdCancel_Click);
    panel_->addWidget(cmdCancel);
    outer->addLayout(panel_);
}

frmSettingsDialog::~frmSettingsDialog() = default;

QPushButton* frmSettingsDialog::addButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    panel_->insertWidget(panel_->indexOf(cmdCancel), button);
    return button;
}

bool frmSettingsDialog::Start(CSensor& sensor, QAbstractButton* commit, Guard guard)
{
    guard_ = guard;
    commit_ = commit;
    const bool banner = guard != Guard::TitleOnly;
    if (!StandardDialogStart(sensor, lblSensor, banner ? commit : nullptr, banner ? lblNoSessions : nullptr))
        return false;
    sensor_ = &sensor;
    return true;
}

void frmSettingsDialog::ShowModal()
{
    for (QLineEdit* box : selectAll_)
        if (box->isVisible() || !isVisible())
            box->selectAll();
    exec();
    sensor_ = nullptr;
}

void frmSettingsDialog::done(int result)
{
    QDialog::done(result);
    sensor_ = nullptr;
}

void frmSettingsDialog::reject() { cmdCancel_Click(); }

void frmSettingsDialog::cmdCancel_Click() { done(QDialog::Rejected); }

QString frmSettingsDialog::OverrideLogLine(const QString& caption, const CSensor& sensor)
{
    return QStringLiteral("Sessions guard overridden in \"%1\" on %2: %3 at address %4")
        .arg(caption, sensor.SensorTypeText(), sensor.Description())
        .arg(sensor.ModbusAddress());
}

void frmSettingsDialog::lblNoSessions_Click()
{
    if (guard_ != Guard::BannerWithOverride || !commit_ || !sensor_)
        return;
    platform::Desktop& desktop = platform::desktop();
    if (!(desktop.ctrlDown() && desktop.altDown()))
        return;
    // Writing to an instrument that logs a session can spoil the session: only a user who has
    // given the advanced password (or a factory set-up) may do it.
    if (!gbAdvancedUnlocked && !gbFactoryMode) {
        frmPassword::VerifyPassword(QString());
        if (!gbAdvancedUnlocked)
            return;
    }
    commit_->setVisible(true);
    commit_->setEnabled(true);
    Utils::LogErrorLine(OverrideLogLine(windowTitle(), *sensor_));
    Utils::CloseErrorLog();
    OverrideRevealed();
}

void frmSettingsDialog::SelectAllOnFocus(QLineEdit* box)
{
    selectAll_.push_back(box);
    box->installEventFilter(this);
}

void frmSettingsDialog::AddCheck(QLineEdit* box, std::function<bool()> check)
{
    checks_.push_back({box, std::move(check)});
    box->installEventFilter(this);
}

bool frmSettingsDialog::runCheck(const Check& check)
{
    checking_ = true;
    const bool ok = check.check();
    checking_ = false;
    if (!ok) {
        check.box->setFocus();
        check.box->selectAll();
    }
    return ok;
}

bool frmSettingsDialog::CheckAll()
{
    for (const Check& check : checks_)
        if (!runCheck(check))
            return false;
    return true;
}

void frmSettingsDialog::SetBoxValue(QLineEdit* box, const QString& text, double value)
{
    box->setText(text);  // not a user's edit: clears the box's modified flag
    for (Kept& k : kept_)
        if (k.box == box) {
            k.text = text;
            k.value = value;
            return;
        }
    kept_.push_back({box, text, value});
}

std::optional<double> frmSettingsDialog::KeptValue(const QLineEdit* box) const
{
    for (const Kept& k : kept_)
        if (k.box == box && !box->isModified() && box->text() == k.text)
            return k.value;
    return std::nullopt;
}

bool frmSettingsDialog::Failed(const QString& operation, StatusCode code)
{
    if (code == stsOK)
        return false;
    STS::ShowStatusError(operation, code);
    return true;
}

bool frmSettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblNoSessions && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            lblNoSessions_Click();
        return false;
    }
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box)
        return QDialog::eventFilter(watched, event);
    const bool selects = std::find(selectAll_.begin(), selectAll_.end(), box) != selectAll_.end();
    if (event->type() == QEvent::FocusIn && selects) {
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (event->type() == QEvent::FocusOut) {
        if (selects)
            box->selectAll();
        // Moving on to another input checks the box left; a button checks nothing here (a
        // commit checks every box itself, Cancel none).
        QWidget* next = QApplication::focusWidget();
        const bool toInput = next && next != box && isAncestorOf(next) && !qobject_cast<QAbstractButton*>(next);
        if (toInput && !checking_) {
            for (const Check& check : checks_) {
                if (check.box != box)
                    continue;
                const Check copy = check;
                QTimer::singleShot(0, this, [this, copy] {
                    if (!checking_ && isVisible())
                        runCheck(copy);
                });
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
