#include "platform/widgets/SettingsDialog.h"

#include "platform/widgets/BoxChecks.h"
#include "platform/widgets/WindowTitle.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {
// The first control of Dialog, in its tab order, that the user types into or chooses with: a box,
// a list, a check or option box, a tab strip; not a button. Nullptr when it has none.
QWidget* firstInput(QWidget* dialog)
{
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
        if (!w->isVisibleTo(dialog) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))
            continue;
        return w;
    }
    return nullptr;
}
}  // namespace

SettingsDialog::SettingsDialog(const QString& objectName, const QString& caption, const QString& bannerText, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    widgets::FitTitle(this);  // the frame shows the whole title
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    lblSensor = new QLabel(this);
    lblSensor->setObjectName(QStringLiteral("lblSensor"));
    outer->addWidget(lblSensor);

    body_ = new QVBoxLayout;
    outer->addLayout(body_);
    outer->addStretch(1);

    panel_ = new QHBoxLayout;
    lblNoSessions = new QLabel(bannerText, this);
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
    connect(cmdCancel, &QPushButton::clicked, this, &SettingsDialog::cmdCancel_Click);
    panel_->addWidget(cmdCancel);
    outer->addLayout(panel_);
    checks_ = new BoxChecks(this, cmdCancel);
}

SettingsDialog::~SettingsDialog() = default;

QPushButton* SettingsDialog::addButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    panel_->insertWidget(panel_->indexOf(cmdCancel), button);
    return button;
}

void SettingsDialog::ShowModal()
{
    for (QLineEdit* box : selectAll_)
        if (box->isVisible() || !isVisible())
            box->selectAll();
    // The user starts in the dialog's own controls: the one the dialog gave the focus, else its
    // first input. The frame's buttons come first in the tab order, made before the body, and
    // would otherwise take the focus (Cancel, or the default button).
    QWidget* start = focusWidget();
    if (!start || start == this || qobject_cast<QPushButton*>(start))
        start = firstInput(this);
    if (start)
        start->setFocus(Qt::OtherFocusReason);
    exec();
}

void SettingsDialog::reject() { cmdCancel_Click(); }

void SettingsDialog::cmdCancel_Click() { done(QDialog::Rejected); }

void SettingsDialog::SelectAllOnFocus(QLineEdit* box)
{
    selectAll_.push_back(box);
    box->installEventFilter(this);
}

void SettingsDialog::AddCheck(QLineEdit* box, std::function<bool()> check) { checks_->Add(box, std::move(check)); }

void SettingsDialog::NoCheckOn(QWidget* control) { checks_->NoCheckOn(control); }

bool SettingsDialog::CheckAll() { return checks_->CheckAll(); }

void SettingsDialog::SetBoxValue(QLineEdit* box, const QString& text, double value)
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

std::optional<double> SettingsDialog::KeptValue(const QLineEdit* box) const
{
    for (const Kept& k : kept_)
        if (k.box == box && !box->isModified() && box->text() == k.text)
            return k.value;
    return std::nullopt;
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblNoSessions && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            lblNoSessions_Click();
        return false;
    }
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (auto* combo = qobject_cast<QComboBox*>(watched))
        box = combo->lineEdit();
    if (!box)
        return QDialog::eventFilter(watched, event);
    const bool selects = std::find(selectAll_.begin(), selectAll_.end(), box) != selectAll_.end();
    if (event->type() == QEvent::FocusIn && selects) {
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (event->type() == QEvent::FocusOut && selects) {
        box->selectAll();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace widgets
