#pragma once

#include "shell/frmSettingsDialog.h"

#include <QVector>

#include <array>

class QCheckBox;
class QTabBar;

// "KXR SDI-12 Report Descriptors": which channels each of the logger's four SDI-12 reports
// carries. Opens on any logger, also one that is not initialised or holds sessions.
class frmKXRSDIDesc : public frmSettingsDialog {
    Q_OBJECT
public:
    static void Display(CSensor& sensor);

    explicit frmKXRSDIDesc(QWidget* parent = nullptr);
    bool Load(CSensor& sensor);
    void ReportTabs_Click();
    void tbBase_Click();
    void btSave_Click();

    // The masks as they stand (the current report's taken from its boxes).
    std::array<quint16, 4> Masks() const { return masks_; }

    QTabBar* ReportTabs = nullptr;
    QVector<QCheckBox*> tbBase;
    QLabel* lblNParams = nullptr;
    QLabel* lblWarning = nullptr;
    QPushButton* btSave = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void showCount(int count);

    int channels_ = 0;
    int current_ = 0;
    bool loading_ = false;
    std::array<quint16, 4> masks_{};
};
