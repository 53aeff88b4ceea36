#pragma once

// Writing a file so that a failure is seen and told in the system's own words. Qt's file devices
// return a short count, or even report a commit as done, when the disk fills up part-way through
// a write ("Unknown error" for a full disk or a file grown past its limit); these calls write
// everything or fail, and give the reason the system gives ("No space left on device").

#include <QByteArray>
#include <QString>

class QFileDevice;
class QSaveFile;

namespace platform {

// Writes Bytes whole: a write that comes back short is continued with the rest, so the only way
// out short of the end is a write the system refused. False with the system's reason in Error.
bool WriteAll(QFileDevice& file, const QByteArray& bytes, QString& error);

// Puts a QSaveFile in place: whatever is still buffered is written first, so a failure there is
// never taken for success. False with the system's reason in Error; the temporary file is then
// removed and a file of that name keeps what it held.
bool CommitFile(QSaveFile& file, QString& error);

// The system's words for the last failed write or commit of File. A write that came back short
// leaves Qt without a reason; then what is still buffered, or one byte when nothing is, is written
// once more to hear the system's own. So call it only on a file whose contents are being thrown
// away (a QSaveFile that is then cancelled, a file that is then cut back).
QString WriteFailureText(QFileDevice& file);

// Writes Bytes as the whole new content of Path through a temporary file beside it (QSaveFile),
// so a failure anywhere leaves a file of that name as it was. False with the system's reason.
bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString& error);

}  // namespace platform
