#pragma once

// "Radio Sensor Map": the user draws the network behind the radio host as a tree (host, radios
// down to depth 7, sensors under radios), keeps it in ".map" files, loads it into the host as its
// route table and reads it back. The host access (the table's read, the host check, the port)
// also serves the bus scan, through the static members.

#include "radio/MapTree.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class frmRadioMap : public QMainWindow {
    Q_OBJECT
public:
    // Reads the host's route table into Map (see RadioMap::UploadMap).
    static bool UploadMap(RouteTable& Map) { return RadioMap::UploadMap(Map); }
    // True when a radio host answers at address 1 (see RadioMap::CheckHost).
    static bool CheckHost() { return RadioMap::CheckHost(); }
    // Opens the program's serial port when it is closed: the port of the chooser's entry (the
    // numeric value of its last two characters), the stored port settings, no handshaking. Sets
    // PortOpenedHere when it opened the port; gbConnected is not changed. False when the port
    // could not be opened (it stays closed).
    static bool OpenPortIfClosed();
    // The port was opened by OpenPortIfClosed; the mapper closes it again when it unloads.
    static inline bool PortOpenedHere = false;

    // The one window: shown (created with a new map when there is none) and brought forward.
    static frmRadioMap* Display();
    static frmRadioMap* Instance();

    explicit frmRadioMap(QWidget* parent = nullptr);
    ~frmRadioMap() override;

    QTreeWidget* TreeRadioMap = nullptr;
    QComboBox* cbAddress = nullptr;
    QPushButton* cmdAddRadio = nullptr;
    QPushButton* cmdAddSensor = nullptr;
    QPushButton* cmdDelete = nullptr;
    QFrame* picProgress = nullptr;
    QLabel* lblOperation = nullptr;  // Label1(0)
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileUpload = nullptr;
    QAction* mnuFileWriteHost = nullptr;
    QAction* mnuFileExit = nullptr;

    const MapTree& tree() const { return tree_; }
    const RouteTable& table() const { return table_; }
    bool MapChanged() const { return mapChanged_; }
    QString MapFileName() const { return mapFileName_; }
    QString CurrentNodeKey() const { return currentKey_; }

    void SelectNode(const QString& key);
    // The answer of the box, or nullopt when the map has not changed and nothing was asked.
    std::optional<int> PromptWriteToHost(const QString& title);
    void cmdAddRadio_Click();
    void cmdAddSensor_Click();
    void cmdDelete_Click();
    void mnuFileNew_Click();
    void mnuFileOpen_Click();
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileUpload_Click();
    void mnuFileWriteHost_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    QVBoxLayout* BuildCommands(QWidget* central);
    void BuildProgressPanel(QWidget* central);
    void ConnectControls();

    void addNode(bool radio);
    void showTree();
    void selectItem(const QString& key);
    void nextAddress();
    void showProgress(const QString& text);
    void hideProgress();
    // "Map is invalid", with Where (the file and its line) below it when the map came from a file.
    void invalid(const QString& title, const QString& where = {});

    MapTree tree_;
    RouteTable table_;
    bool mapChanged_ = false;
    QString mapFileName_;
    QString currentKey_;
};
