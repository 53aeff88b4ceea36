#include "platform/widgets/PrintOutput.h"

#include <QDir>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace platform {

namespace {

const QString kNoEngineReason =
    QStringLiteral("The printer's engine did not write the file whole, and the system gave no reason.");

QString cannotWrite(const QString& target, const QString& reason)
{
    return QStringLiteral("The printout could not be written to \"%1\":\r\n%2").arg(QDir::toNativeSeparators(target), reason);
}

// Whether a file of Size bytes that starts with Head and ends with Tail (At reads its bytes from an
// offset on) is a whole PDF as the printer's engine writes one, judged after the engine closed it.
// The engine writes the file front to back and its closing part last:
// the cross-reference table, the trailer, "startxref", the table's offset and "%%EOF". A write the
// system refused loses its bytes and every later one (a full disk stays full, a size limit stays),
// so a printout cut short lacks that end. The offset given after "startxref" must also point at
// the table itself ("xref", or an object for a cross-reference stream), which a file that lost
// bytes in its middle and got its end after all would fail. Nothing here depends on what was
// painted or on the sizes of the fonts.
bool wholePdf(const QByteArray& head, qint64 size, const QByteArray& tail, const std::function<QByteArray(qint64)>& at)
{
    if (size <= 0 || !head.startsWith("%PDF-"))
        return false;
    const QByteArray end = tail.trimmed();
    if (!end.endsWith("%%EOF"))
        return false;
    const qsizetype start = end.lastIndexOf("startxref");
    if (start < 0)
        return false;
    const QByteArray number = end.mid(start + 9, end.size() - 5 - (start + 9)).trimmed();
    bool ok = false;
    const qint64 offset = number.toLongLong(&ok);
    if (!ok || offset <= 0 || offset >= size)
        return false;
    const QByteArray table = at(offset);
    return table.startsWith("xref") ||
           QRegularExpression(QStringLiteral("^\\d+\\s+\\d+\\s+obj\\b")).match(QString::fromLatin1(table)).hasMatch();
}

}  // namespace

PrintOutput::PrintOutput(QPrinter& printer) : printer_(printer), target_(printer.outputFileName()) {}

PrintOutput::~PrintOutput()
{
    file_.reset();
    restore();
}

void PrintOutput::restore()
{
    if (!target_.isEmpty() && printer_.outputFileName() != target_)
        printer_.setOutputFileName(target_);
}

bool PrintOutput::open(QString& error)
{
    if (target_.isEmpty())
        return true;
    if (const QString refusal = WriteTargetRefusal(target_); !refusal.isEmpty()) {
        error = refusal;
        return false;
    }
    file_.emplace(target_);
    QString reason;
    if (!file_->open(reason)) {
        file_.reset();
        error = cannotWrite(target_, reason);
        return false;
    }
    // The working file's name has no suffix, so the printer keeps the output format it has.
    printer_.setOutputFileName(file_->writePath());
    return true;
}

bool PrintOutput::commit(QString& error)
{
    if (!file_)
        return true;
    SaveFileByName& file = *file_;
    QString reason;
    const bool ok = file.commitIfWhole(
        [&file] {
            const qint64 size = file.writtenSize();
            const qsizetype tailLength = 1024;
            return wholePdf(file.readWritten(0, 16), size,
                            file.readWritten(std::max<qint64>(0, size - tailLength), tailLength),
                            [&file](qint64 offset) { return file.readWritten(offset, 32); });
        },
        kNoEngineReason, reason);
    file_.reset();
    restore();
    if (!ok)
        error = cannotWrite(target_, reason);
    return ok;
}

QString PrintOutput::finish(bool printed, const QString& printerFailure)
{
    if (!printed)
        return failure(printerFailure);
    QString error;
    commit(error);
    return error;
}

QString PrintOutput::failure(const QString& printerFailure)
{
    if (!file_)
        return printerFailure;
    const QString reason = file_->drop(kNoEngineReason);
    file_.reset();
    restore();
    return cannotWrite(target_, reason);
}

}  // namespace platform
