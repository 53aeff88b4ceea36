#include "platform/widgets/PrintOutput.h"

#include <QDir>
#include <QPrinter>

namespace platform {

namespace {

QString cannotWrite(const QString& target, const QString& reason)
{
    return QStringLiteral("The printout could not be written to \"%1\":\r\n%2").arg(QDir::toNativeSeparators(target), reason);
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
    QString reason;
    const bool ok = file_->commit(reason);
    file_.reset();
    restore();
    if (!ok)
        error = cannotWrite(target_, reason);
    return ok;
}

}  // namespace platform
