#pragma once

// The batch upload: the last session of every ticked instrument of the Batch Operations list
// into one data file each, all in one folder, named after the instrument's description, the
// session's name and the serial number. A file of that name that holds an earlier upload of the
// same session gets the records logged since; one that holds anything else is left alone and the
// instrument skipped. Each row's outcome goes into its status.

#include "sessions/BatchRows.h"

#include <QString>

#include <vector>

class CSensor;

namespace BatchUpload {

// Folder + Description "_" SessionName "_" SerialNo ".tvd", the description and the session
// name made safe as file names. Empty when the result would not lie inside Folder.
QString DataFilePath(const QString& folder, const QString& description, const QString& sessionName, qint32 serial);

// The description of a list row: its text after the model name and ": ".
QString RowDescription(const QString& rowText);

// Why Folder cannot take what the batch upload would write into it, told before any instrument is
// read: the files of the ticked rows' last sessions as the Sensor window last read the
// instruments (a new file in full; for a file of that name already there, only what an append
// adds to it, in place), each row with its size, the room they take in all and the system's
// reason. Empty when the folder has the room, or when no row's size is known.
QString RoomRefusal(const QString& folder, const std::vector<sessions::BatchRow>& rows);

// Uploads every ticked row's instrument into Folder (a trailing separator is added when it has
// none), inside one operation bracket "Batch Upload", writing each row's status.
void UploadSelectedSensors(QString& folder, std::vector<sessions::BatchRow>& rows, sessions::BatchView& view);

}  // namespace BatchUpload
