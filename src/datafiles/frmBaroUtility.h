#pragma once

// The modal window "Barometric Compensation": the user picks one or more sensor data files and
// one barometric data file; each sensor file is written as a compensated file (".tvb") beside
// it, with progress, a question before a file is replaced, and the outcome reported. After a
// single conversion the window offers to open the result in the File Display window.
//
// The writing itself is the core's (WriteCompensated); the window reads the files, asks and
// shows.

#include <QDialog>
#include <QStringList>

#include <memory>

class CSensor;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

class frmBaroUtility : public QDialog {
    Q_OBJECT
public:
    // Installs the window's entry point for the shell (services::baroUtility); once at start-up.
    static void Install();
    // Shows the window modally with the last uploaded file and the last barometric file chosen.
    static void Display();
    // The window while it is shown, nullptr otherwise (the tests drive it through this).
    static frmBaroUtility* Instance();

    frmBaroUtility();
    ~frmBaroUtility() override;

    // Converts one sensor file (its full path) into the compensated file beside it; true when the
    // file was written whole.
    bool WriteCompensatedFile(const QString& sourcePath);

    // The buttons' handlers.
    void cmdFiles_Click();
    void cmdBrowseBaro_Click();
    void cmdOK_Click();
    void cmdCancel1_Click() { mCancel = true; }

    // The chosen paths.
    QStringList SensorFiles() const { return files_; }
    QString BaroFile() const { return baroPath_; }
    void SetSensorFiles(const QStringList& files);
    void SetBaroFile(const QString& path);
    bool Running() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override;

private:
    void buildControls();
    void onProgress(const CSensor* sensor, qint32 record, int divisor);
    void backToIdle();
    // The progress panel's file: Path, shortened in its middle where the label is too narrow.
    void showFile(const QString& path);
    void finish();

    std::unique_ptr<CSensor> mSensor;
    std::unique_ptr<CSensor> mSensorBaro;
    QString mBaroFileName;
    bool mCancel = false;
    bool mGapFound = false;
    bool done_ = false;
    QStringList files_;
    QString baroPath_;

    QLineEdit* txtFiles = nullptr;
    QLineEdit* txtBaro = nullptr;
    QPushButton* cmdFiles = nullptr;
    QPushButton* cmdBrowseBaro = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel2 = nullptr;
    QWidget* picProgress = nullptr;
    QLabel* lblFile = nullptr;
    QProgressBar* barFile = nullptr;
    QProgressBar* barTotal = nullptr;
    QPushButton* cmdCancel1 = nullptr;
};
