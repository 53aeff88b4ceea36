/*
 * Takes one reference reading in a modal window: Display builds the window, powers up the
 * measurement, runs the modal loop and switches the power off once the window is gone. A timer
 * asks for live readings each second. The values do not arrive here by themselves: the calibration
 * dialog hands them over through the static DisplayValue, which finds the window through a
 * file-level pointer. OK and Cancel both stop the timer and leave their answer in a flag, which
 * Display reads before the window is destroyed.
 */
#include "calibration/frmCalMeasure.h"

#include "calibration/CalibrationRegisters.h"
#include "link/Modbus.h"
#include "platform/Platform.h"
#include "platform/widgets/LiteralText.h"
#include "sensor/CSensor.h"
#include "platform/widgets/WindowTitle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {
// Set by the constructor and cleared by the destructor; it does not own the window, which lives on
// Display's stack.
frmCalMeasure* gInstance = nullptr;
}  // namespace

frmCalMeasure::frmCalMeasure()
{
    gInstance = this;
    setObjectName(QStringLiteral("frmCalMeasure"));
    setWindowFlags(widgets::WithoutMinMaxButtons(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint));
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));

    auto* grid = new QGridLayout;
    const char* captions[] = {"Measured:", "at", "Click OK when readings have stabilized"};
    for (int i = 0; i < 3; ++i) {
        lblCalc[i] = new QLabel(QString::fromLatin1(captions[i]), this);
        lblCalc[i]->setObjectName(QStringLiteral("lblCalc(%1)").arg(i));
    }
    for (int i = 0; i < 2; ++i) {
        txtCalc[i] = new QLineEdit(this);
        txtCalc[i]->setObjectName(QStringLiteral("txtCalc(%1)").arg(i));
        txtCalc[i]->setReadOnly(true);
        txtCalc[i]->setAlignment(Qt::AlignRight);
        QPalette pal = txtCalc[i]->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        txtCalc[i]->setPalette(pal);
        lblCalcUnits[i] = new QLabel(this);
        lblCalcUnits[i]->setObjectName(QStringLiteral("lblCalcUnits(%1)").arg(i));
        lblCalcUnits[i]->setTextFormat(Qt::PlainText);  // the channel's units as they stand
        grid->addWidget(lblCalc[i], i, 0);
        grid->addWidget(txtCalc[i], i, 1);
        grid->addWidget(lblCalcUnits[i], i, 2);
    }
    grid->addWidget(lblCalc[2], 2, 0, 1, 3);

    Shape1 = new QLabel(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFixedSize(12, 12);
    Shape1->setStyleSheet(QStringLiteral("background: #00c000; border-radius: 6px;"));
    Shape1->hide();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Shape1);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(283, 145)));

    connect(cmdOK, &QPushButton::clicked, this, &frmCalMeasure::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCalMeasure::cmdCancel_Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmCalMeasure::Timer1_Timer);
    Timer1->start();
}

frmCalMeasure::~frmCalMeasure()
{
    // Only the window the pointer names may clear it, so the end of an older window cannot hide a
    // newer one.
    if (gInstance == this)
        gInstance = nullptr;
}

frmCalMeasure* frmCalMeasure::Instance() { return gInstance; }

bool frmCalMeasure::Loaded() { return gInstance != nullptr; }

bool frmCalMeasure::Display(const QString& Title, const QString& Units, CSensor& Sensor)
{
    bool result = false;
    // Declared outside the inner block so that it outlives the window. On the refused path both go
    // at the return, the window first.
    std::optional<Calibration::MeasurementPower> power;
    {
        frmCalMeasure dialog;
        dialog.lblCalc[1]->hide();
        dialog.txtCalc[1]->hide();
        dialog.lblCalcUnits[1]->clear();
        dialog.lblCalcUnits[0]->setText(Units);
        dialog.Timer1->start();
        dialog.setWindowTitle(widgets::LiteralTitle(QStringLiteral("Reading ") + Title));
        // A reading that came from another instrument at the address (the lead moved) ends the
        // measurement: the Sensor window has said what answers there, and nothing is measured.
        connect(&Sensor, &CSensor::RealTimeReading, &dialog, [&dialog](StatusCode code) {
            // The connection has the dialog as its context object, so it ends with the dialog and
            // the captured reference is not used afterwards.
            if (code == stsNotConfirmed)
                dialog.cmdCancel_Click();
        });
        // A logger switches its measurement power on and counts its warm-up down first; another
        // instrument at the address takes no power switch (one box has said what answers), and
        // nothing is measured.
        power.emplace(Sensor);
        if (power->Refused())
            return false;
        dialog.exec();
        // Still false when the window was closed with Escape, which reaches reject without either
        // button's handler.
        result = dialog.result_;
    }
    // Switched off once the dialog has gone.
    power.reset();
    return result;
}

void frmCalMeasure::DisplayValue(int Index, const QString& Value, const QString& Units)
{
    frmCalMeasure* d = gInstance;
    // A reading can come in after the window has closed; its value is then dropped.
    if (!d)
        return;
    d->Shape1->hide();
    if (Index == 0) {
        d->txtCalc[0]->setText(Value);
    } else if (Index == 1) {
        d->txtCalc[1]->setText(Value);
        d->lblCalc[1]->show();
        d->txtCalc[1]->show();
        d->lblCalcUnits[1]->setText(Units);
    }
}

// Lights the dot and paints it at once with repaint, since the event loop gets no turn before the
// pause. DisplayValue puts the dot out again, so a dot that stays lit means that no value has come
// back since the last request.
void frmCalMeasure::Timer1_Timer()
{
    Shape1->show();
    Shape1->repaint();
    platform::clock().sleep(100);
    Modbus::RequestReadings();
}

void frmCalMeasure::cmdOK_Click()
{
    result_ = true;
    Timer1->stop();
    accept();
}

void frmCalMeasure::cmdCancel_Click()
{
    result_ = false;
    Timer1->stop();
    reject();
}
