/*
 * Builds the wording that tells how much of a session a data file holds. Text joins up to three
 * parts: the whole records, the bytes of a record cut short, and the step that completes the file.
 * Count gives the short form, and both take their numbers through Grouped. StoppedWords stands
 * apart and turns a status code into a reason.
 */
#include "sensor/PartialFile.h"

#include <QLocale>

namespace PartialFile {

namespace {

QString records(qint64 n, const char* one, const char* many)
{
    return Grouped(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

}  // namespace

QString Grouped(qint64 value)
{
    // A copy of the default locale, so the option changed below holds for this call alone.
    QLocale locale;
    // The C locale leaves out its separator unless asked: a count reads the same in every place.
    QLocale::NumberOptions options = locale.numberOptions();
    options.setFlag(QLocale::OmitGroupSeparator, false);
    locale.setNumberOptions(options);
    return locale.toString(value);
}

QString Text(const QString& subject, const Held& held, Next next)
{
    QString text = subject + QStringLiteral(" holds ");
    // The session's count is named only when it exceeds the whole records: 20 held of 20, or a
    // total of 0, gives a text without it.
    const bool known = held.total > held.whole;
    if (held.whole < 1)
        text += known ? QStringLiteral("no whole record of the session's %1").arg(Grouped(held.total))
                      : QStringLiteral("no whole record");
    else if (known)
        text += QStringLiteral("%1 of the session's %2").arg(records(held.whole, "whole record", "whole records"),
                                                              Grouped(held.total));
    else
        text += records(held.whole, "whole record", "whole records");
    if (held.partBytes > 0)
        text += QStringLiteral(", and %1 of the next, which %2 not read")
                    .arg(records(held.partBytes, "byte", "bytes"), held.partBytes == 1 ? QStringLiteral("is")
                                                                                        : QStringLiteral("are"));
    text += QStringLiteral(". ");
    // Decided before the check for whole records, so a batch file with none gets the same advice.
    if (next == Next::BatchAgain)
        return text + QStringLiteral("Run the batch upload again: it appends the rest to this file.");
    if (held.whole < 1)
        return text + QStringLiteral("Upload the session again into this file: it is written anew.");
    return text + (known ? QStringLiteral("To add the rest, upload the session again into this file and choose Append.")
                         : QStringLiteral("To complete it, upload the session again into this file and choose Append."));
}

QString Count(const Held& held)
{
    // Unlike in Text, a total that does not exceed the whole records is still shown, as in "20 of
    // 20".
    if (held.total > 0)
        return QStringLiteral("%1 of %2").arg(Grouped(held.whole), Grouped(held.total));
    return Grouped(held.whole);
}

QString StoppedWords(StatusCode code, bool portLost)
{
    // A lost port outranks the status code, whichever one the failed read left.
    if (portLost)
        return QStringLiteral("the port was lost (the adapter pulled out or the line cut)");
    switch (code) {
    case stsCommFailure: return QStringLiteral("no reply came from the sensor");
    case stsErrorResponse: return QStringLiteral("the sensor refused a request");
    case stsUnmatchedResponse:
    case stsTooFewBytes:
    case stsTooManyBytes:
    case stsCRCError: return QStringLiteral("a reply came damaged or did not fit the request");
    case stsException: return QStringLiteral("the port failed");
    case stsUserAbort: return QStringLiteral("it was cancelled");
    default: return QStringLiteral("a read failed");
    }
}

}  // namespace PartialFile
