#include "sensor/ui/StandardDialog.h"

#include "platform/Platform.h"
#include "sensor/CSensor.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>

bool StandardDialogStart(const CSensor& Sensor, QLabel* DialogLabel, QAbstractButton* OKButton,
                         QLabel* NoSessionsLabel)
{
    const CSensor::DialogStart start = Sensor.StandardDialogState();
    if (DialogLabel) {
        QFont font = DialogLabel->font();
        font.setBold(true);
        font.setPointSize(12);
        DialogLabel->setFont(font);
        DialogLabel->setTextFormat(Qt::PlainText);  // the instrument's description as it stands
        DialogLabel->setText(start.title);
    }
    if (start.refuse)
        platform::desktop().beep();
    if (OKButton) {
        OKButton->setVisible(start.okVisible);
        OKButton->setEnabled(start.okVisible);
    }
    if (NoSessionsLabel) {
        if (start.bannerVisible) {
            QFont font = NoSessionsLabel->font();
            font.setBold(true);
            NoSessionsLabel->setFont(font);
        }
        NoSessionsLabel->setVisible(start.bannerVisible);
    }
    return !start.refuse;
}
