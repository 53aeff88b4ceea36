/*
 * Lets the user pick a first and a last address from two combo boxes that constrain each other,
 * then hands the range to the Sensor window. A change in either box goes to its handler, which
 * remembers the new choice and refills the other box, so the first address never passes the last.
 * The remembered texts carry the choices across a refill, since clearing a box loses its
 * selection.
 */
#include "sensorwindow/frmScanSelect.h"

#include "platform/widgets/DialogButtons.h"
#include "platform/widgets/WindowTitle.h"
#include "shell/Services.h"
#include "shell/ui/Look.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

void frmScanSelect::Display(int SensorAddr)
{
    frmScanSelect dialog(SensorAddr, services::mainWindow().Widget());
    dialog.exec();
}

frmScanSelect::frmScanSelect(int SensorAddr, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmScanSelect"));
    setWindowTitle(QStringLiteral("Scan Selected Address Range"));
    widgets::FitTitle(this);  // the frame shows the whole title
    setFont(look::SansFont(8.25));
    cboMinSensor = new QComboBox(this);
    cboMinSensor->setObjectName(QStringLiteral("cboMinSensor"));
    cboMaxSensor = new QComboBox(this);
    cboMaxSensor->setObjectName(QStringLiteral("cboMaxSensor"));
    const widgets::OkCancel buttons = widgets::MakeOkCancel(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Starting Address:"), this), 0, 0);
    grid->addWidget(cboMinSensor, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ending Address:"), this), 1, 0);
    grid->addWidget(cboMaxSensor, 1, 1);
    grid->addWidget(buttons.ok, 2, 0);
    grid->addWidget(buttons.cancel, 2, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The end list begins at the start address, so the two boxes agree from the outset: 0 gives 1
    // to 255, and 300 gives 255 alone.
    const int start = std::clamp(SensorAddr, 1, 255);
    minRemembered_ = maxRemembered_ = QString::number(start);
    fill(cboMinSensor, 1, 255, minRemembered_);
    fill(cboMaxSensor, start, 255, maxRemembered_);

    connect(cboMinSensor, &QComboBox::currentIndexChanged, this, &frmScanSelect::cboMinSensor_Click);
    connect(cboMaxSensor, &QComboBox::currentIndexChanged, this, &frmScanSelect::cboMaxSensor_Click);
    connect(buttons.ok, &QPushButton::clicked, this, &frmScanSelect::cmdOK_Click);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmScanSelect::fill(QComboBox* list, int first, int last, const QString& select)
{
    // Clearing and filling a box changes its current index, which calls its handler; the flag
    // makes both handlers return at once.
    refilling_ = true;
    list->clear();
    for (int a = first; a <= last; ++a)
        list->addItem(QString::number(a));
    // A text not in the list gives -1, which falls back to the first entry.
    list->setCurrentIndex(std::max(0, list->findText(select)));
    refilling_ = false;
}

void frmScanSelect::cboMaxSensor_Click()
{
    if (refilling_ || cboMaxSensor->currentText() == maxRemembered_)
        return;
    maxRemembered_ = cboMaxSensor->currentText();
    fill(cboMinSensor, 1, maxRemembered_.toInt(), minRemembered_);
}

void frmScanSelect::cboMinSensor_Click()
{
    if (refilling_ || cboMinSensor->currentText() == minRemembered_)
        return;
    minRemembered_ = cboMinSensor->currentText();
    // With 5 to 5 chosen, a start of 9 lifts the end to 9 and its list becomes 9 to 255.
    if (minRemembered_.toInt() > maxRemembered_.toInt())
        maxRemembered_ = minRemembered_;
    fill(cboMaxSensor, minRemembered_.toInt(), 255, maxRemembered_);
}

void frmScanSelect::cmdOK_Click()
{
    hide();
    services::sensorWindow().Rescan(cboMinSensor->currentText().toInt(), cboMaxSensor->currentText().toInt());
    accept();
}
