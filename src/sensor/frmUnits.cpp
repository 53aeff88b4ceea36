/*
 * Lets the user pick the display unit of each parameter and whether thermistor values show as
 * resistance. The constructor sets up a hidden template row, the check box and the buttons, then
 * BuildRows adds a row per parameter from the Units tables and sizes the dialog to fit.
 * cmdOK_Click gathers the list positions and hands them to Units::ApplyChoices, while Cancel hands
 * over nothing. Position k in lblUnits and cboUnits is parameter k throughout, hidden rows
 * included.
 */
#include "sensor/frmUnits.h"

#include "platform/widgets/DialogButtons.h"
#include "platform/widgets/WindowTitle.h"
#include "sensor/Units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// The layout is measured in twips (1/1440 inch), 15 to a pixel.
constexpr int Px(int twips) { return (twips + 7) / 15; }

// Vertical positions add up in twips and become pixels only when a widget is placed, so rounding
// does not pile up: rows at 240, 740 and 1240 twips land at 16, 49 and 83 pixels.
constexpr int kFirstTop = 240;     // top of the first row
constexpr int kRowStep = 500;      // height of a shown row
constexpr int kButtonsGap = 700;   // from the check box to the buttons
constexpr int kBottomGap = 500;    // from the buttons' top to the inner bottom
constexpr int kLabelLeft = 240;
constexpr int kLabelWidth = 2640;
constexpr int kComboLeft = 3000;
constexpr int kComboWidth = 2880;
constexpr int kComboHeight = 315;
constexpr int kCheckLeft = 240;
constexpr int kCheckWidth = 6720;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;
constexpr int kOKLeft = 2085;
constexpr int kCancelLeft = 3900;
constexpr int kFormWidth = 7200;

QString Indexed(const char* name, int index) { return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index); }

}  // namespace

frmUnits::frmUnits(QWidget* parent)
    : QDialog(parent, widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint))
{
    setObjectName(QStringLiteral("frmUnits"));
    setWindowTitle(QStringLiteral("Select Display Units"));
    setModal(true);
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSizeF(9.75);
    setFont(font);

    // Row 0 must exist before BuildRows runs, which copies the alignment and tool tip from it. It
    // also keeps list positions equal to the parameter codes, which start at 1.
    auto* label = new QLabel(this);
    label->setObjectName(Indexed("lblUnits", 0));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(Px(kLabelLeft), Px(kFirstTop) + 3, Px(kLabelWidth), Px(kComboHeight));
    label->hide();
    lblUnits << label;

    auto* combo = new QComboBox(this);
    combo->setObjectName(Indexed("cboUnits", 0));
    combo->setEditable(false);
    combo->setToolTip(QStringLiteral("Select the desired units"));
    combo->setGeometry(Px(kComboLeft), Px(kFirstTop), Px(kComboWidth), Px(kComboHeight));
    combo->hide();
    cboUnits << combo;

    chkThermistor = new QCheckBox(QStringLiteral("Show thermistor values as resistance rather than temperature "), this);
    chkThermistor->setObjectName(QStringLiteral("chkThermistor"));

    const widgets::OkCancel buttons = widgets::MakeOkCancel(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;

    connect(cmdOK, &QPushButton::clicked, this, &frmUnits::cmdOK_Click);
    // Escape rejects the dialog, which is Cancel.
    connect(cmdCancel, &QPushButton::clicked, this, &frmUnits::cmdCancel_Click);

    BuildRows();
}

void frmUnits::BuildRows()
{
    const int count = Units::ParamCount();
    int top = kFirstTop;
    for (int k = 1; k <= count; ++k) {
        auto* label = new QLabel(gcolParamNames.at(k) + u':', this);
        label->setObjectName(Indexed("lblUnits", k));
        label->setAlignment(lblUnits.at(0)->alignment());
        label->setTextFormat(Qt::PlainText);  // the name "units.inf" gives the parameter
        auto* combo = new QComboBox(this);
        combo->setObjectName(Indexed("cboUnits", k));
        combo->setToolTip(cboUnits.at(0)->toolTip());
        combo->addItems(Units::UnitNames(k));
        // Set after the entries are added, since an empty list cannot hold a current index.
        combo->setCurrentIndex(Units::SelectedIndex(k));
        // Appended before the hidden test, so that a hidden row still takes its position and its
        // choice still goes out with OK.
        lblUnits << label;
        cboUnits << combo;
        // A hidden row leaves top unchanged, so the next shown row closes the gap.
        if (Units::IsHiddenRow(k)) {
            label->hide();
            combo->hide();
            continue;
        }
        combo->setGeometry(Px(kComboLeft), Px(top), Px(kComboWidth), Px(kComboHeight));
        label->setGeometry(Px(kLabelLeft), Px(top) + 3, Px(kLabelWidth), Px(kComboHeight));
        top += kRowStep;
    }
    chkThermistor->setGeometry(Px(kCheckLeft), Px(top), Px(kCheckWidth), Px(kComboHeight));
    chkThermistor->setChecked(gbThermistorAsOhms);
    // With two shown rows top ends at 1240: the buttons go to 1940 twips (129 pixels) and the
    // dialog is 2440 twips (163 pixels) high.
    const int buttonsTop = top + kButtonsGap;
    cmdOK->setGeometry(Px(kOKLeft), Px(buttonsTop), Px(kButtonWidth), Px(kButtonHeight));
    cmdCancel->setGeometry(Px(kCancelLeft), Px(buttonsTop), Px(kButtonWidth), Px(kButtonHeight));
    setFixedSize(Px(kFormWidth), Px(buttonsTop + kBottomGap));
    // The user starts at the top, in the first list shown.
    for (int k = 1; k < cboUnits.size(); ++k)
        if (!cboUnits.at(k)->isHidden()) {
            // isHidden is true only of rows hidden explicitly; isVisible would be false for every
            // row here, as the dialog is not shown yet.
            cboUnits.at(k)->setFocus();
            break;
        }
}

bool frmUnits::ReadUnits() { return Units::ReadUnits(); }

bool frmUnits::Display(QWidget* parent)
{
    frmUnits dialog(parent);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    return dialog.exec() == QDialog::Accepted;
}

void frmUnits::cmdOK_Click()
{
    QVector<int> selected(cboUnits.size(), -1);
    for (int k = 1; k < cboUnits.size(); ++k) {
        QComboBox* combo = cboUnits.at(k);
        if (combo->currentIndex() < 0 && combo->count() > 0)
            combo->setCurrentIndex(0);
        // Still -1 when the list has no entries; a list with entries but no current one was just
        // moved to its first.
        selected[k] = combo->currentIndex();
    }
    Units::ApplyChoices(selected, chkThermistor->isChecked());
    accept();
}

void frmUnits::cmdCancel_Click() { reject(); }
