#pragma once

#include "sensorwindow/ConnectionEditor.h"

#include <QDialog>

#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class QTreeWidget;

// "Edit Connections": the table of dial-out connections ("connections.inf") and the modem's
// port, speed and dialling volume. OK keeps the previous table as "connections.bak", writes the
// new one and refills the port and connection chooser; nothing is stored before OK. The file's
// lines that the list does not show, and the rows the user leaves alone, are written back as
// they stand; a table left alone is not written at all.
class frmConnection : public QDialog {
    Q_OBJECT
public:
    // Refuses while a connection is open; otherwise shows the dialog modally.
    static void Display();

    explicit frmConnection(QWidget* parent = nullptr);

    // The first tick after loading: the table read, the first row shown, the ports probed.
    void Timer1_Timer();
    // A row clicked (-1: none).
    void ListView1_Click(int row);
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdInit_Click();
    // OK: false when a check failed and the dialog stays open.
    bool cmdOK_Click();

    // The edit box of a column (txtName for Name, txtSetting 0 to 4 for the others).
    QLineEdit* box(int column) const { return boxes_[column]; }
    const ConnectionEditor::List& list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the dialog, made in the order the Tab key walks them.
    void buildList();
    QGroupBox* buildSelectedBoxes();
    QGroupBox* buildModemBox();
    void boxChanged(int column);
    // The check of a box that is left; false (after its warning, the focus back in the box) when
    // it fails.
    bool leaveCheck(int column);
    void showRow();
    void drawList();
    void setRefused(int column, bool refused);

    // How the table read when the dialog opened: one that could not be read is not replaced.
    Connections::ReadResult tableRead_;
    // The modem's speed and volume as the dialog showed them from the settings when it opened.
    QString speedShown_;
    int volumeShown_ = 0;
    // The modem port's entry chosen when the ports were listed (-1: none, as for a stored port that
    // cannot be opened now): the stored port changes only when the user chooses another.
    int portShown_ = -1;
    // The file as read, which OK writes back around the user's changes.
    ConnectionEditor::Source source_;
    ConnectionEditor::List list_;
    std::array<QLineEdit*, ConnectionEditor::ColumnCount> boxes_{};
    std::array<bool, ConnectionEditor::ColumnCount> refused_{};
    bool filling_ = false;
    QTreeWidget* ListView1 = nullptr;
    QComboBox* cboCOM = nullptr;
    QComboBox* cboBaud = nullptr;
    QSlider* Slider1 = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdInit = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer* Timer1 = nullptr;
};
