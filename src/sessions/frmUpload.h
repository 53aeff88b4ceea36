#pragma once

// "Quorvex - Data Upload": copies one session of the selected instrument into a data file, with a
// CSV or workbook copy when asked for. The file choice and the writer are core
// (UploadSession, DataFileWriter); the window shows their progress and runs Start, Cancel and
// View.

#include "sessions/DataFileWriter.h"
#include "sessions/UploadSession.h"

#include <QDialog>

class CSensor;
class QLabel;
class QProgressBar;
class QPushButton;

class frmUpload : public QDialog, private DataFileWriter::Progress {
public:
    // Shows the window for session SessionIndex (from 1) of the instrument, after the file choice;
    // returns when it has closed.
    static void Display(CSensor& Sensor, int SessionIndex, const QString& SessionName);
    // The window while it is shown (for the tests), else nullptr.
    static frmUpload* Instance();

    explicit frmUpload(CSensor& sensor, QWidget* parent = nullptr);
    ~frmUpload() override;

    // The counter's line after an append that found no new record: Records in the file.
    static QString NothingAppendedText(qint64 records);

    void cmdStart_Click();
    void cmdCancel_Click();
    void cmdView_Click();
    // Esc and the window's close act as Cancel (an upload that runs stops after its record).
    void reject() override;

private:
    // DataFileWriter::Progress
    void Range(int minimum, int maximum) override;
    void Value(int value) override;
    void Count(const QString& text) override;
    bool Cancelled() override { return cancel_; }
    void RunEvents() override;

    void unload();

    CSensor& sensor_;
    int sessionIndex_ = 0;
    QString sessionName_;
    UploadSession::Target target_;
    bool cancel_ = false;
    bool running_ = false;

    QLabel* lblSensor = nullptr;
    QLabel* lblSession = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* pbUpload = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdView = nullptr;
};

// "Save Session Data to File": append to an earlier upload, replace it, or go back to the save
// dialog.
class frmOverwrite : public QDialog {
public:
    // 6 Append, 7 Replace, 2 Cancel. PartBytes: the length of a part-record the file ends with,
    // which an append cuts away (the question then says so).
    static int Display(const QString& Filename, qint64 PartBytes = 0);
    static QString MessageText(const QString& Filename, qint64 PartBytes);
    explicit frmOverwrite(const QString& filename, QWidget* parent = nullptr, qint64 partBytes = 0);
    int result_ = 2;
};
