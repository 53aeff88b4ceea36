// Modbus::QueryR: one request with its time-out, wake-ups, retries and log lines.

#include "link/Modbus.h"

#include "link/Colors.h"
#include "link/Globals.h"
#include "link/Hooks.h"
#include "link/ModbusReply.h"
#include "link/Numeric.h"
#include "link/RadioHost.h"
#include "link/SensorComm.h"
#include "link/UtilsLog.h"
#include "platform/Platform.h"

#include <exception>

namespace Modbus {

namespace {
constexpr qint64 kQuietBeforeWakeupMs = 9000;
constexpr std::uint32_t kLightRetry = Colors::RGB(255, 255, 0);
constexpr std::uint32_t kLightFailed = Colors::RGB(255, 0, 0);

// The request bytes of the log's lines: "." before the 1st, 3rd, 5th ... byte, then Separator
// before every byte, then the byte in upper-case hexadecimal without a leading zero. The header
// line shows 30 bytes with " ", the summary line 32 with ". ".
QString requestDump(const QByteArray& request, qsizetype maxBytes, QLatin1String separator)
{
    QString text;
    const qsizetype n = qMin(request.size(), maxBytes);
    for (qsizetype i = 0; i < n; ++i) {
        if (i % 2 == 0)
            text += QLatin1Char('.');
        text += separator;
        text += QString::number(static_cast<std::uint8_t>(request.at(i)), 16).toUpper();
    }
    return text;
}

// The function-64 broadcast that wakes sleeping instruments; nobody answers it.
void SensorWakeup()
{
    double waitMs = 2000;
    if (gComm.giTimeout > 4000) {
        Utils::LogToWindow(Colors::LogOrange, QStringLiteral("[SensorWakeup-2000]"));
    } else {
        waitMs = gComm.giTimeout / 2.0 + 20;
        Utils::LogToWindow(Colors::LogOrange,
                           QStringLiteral("[SensorWakeup-%1]").arg(QString::number(waitMs, 'g', 12)));
    }
    QByteArray ignored;
    ModbusTransaction(0, FC::WakeUp, QByteArray(), ignored, 0, static_cast<qint32>(Numeric::RoundEvenInt(waitMs)));
}

// Before a try to an address that still owes a reply some other request could be answered by:
// one short request whose reply nobody else can send (LineAccount().lineCheckFor), with the
// request's own time-out. The slave answers in turn, so once its reply has come every earlier one
// has come or never will, and what came before it was put aside. Whatever the check got, the
// try's request goes out after it: a reply still owed is taken for the request it answers, in
// turn, never for this one.
void bringIntoStep(int address, int functionCode, const QByteArray& data, int replyLength, qint64 timeout,
                   double factor)
{
    OwedReplies& owed = LineAccount();
    TakeWaitingReplies();
    owed.expire(platform::clock().ms());
    // An address that owes nothing is in step (the request's frame is built only when it is not).
    if (!owed.owes(address))
        return;
    const OwedReply request{RequestFrame(address, functionCode, data), replyLength, 0, static_cast<qint32>(timeout),
                            factor};
    if (!owed.needsLineCheck(request))
        return;
    const OwedReply check = owed.lineCheckFor(request);
    const QByteArray checkData = check.frame.mid(2, check.frame.size() - 4);
    const auto checkTimeout = static_cast<qint32>(timeout);
    if (gLogging.gbLogToWindow)
        Utils::LogToWindow(Colors::LogBlue, QStringLiteral("Line check (ad %1, fn %2, sz %3, to %4, rt %5) ")
                                                .arg(address)
                                                .arg(check.function())
                                                .arg(check.frame.size())
                                                .arg(checkTimeout)
                                                .arg(check.replyLength) +
                                                requestDump(checkData, 30, QLatin1String(" ")));
    QByteArray ignored;
    Transaction(address, check.function(), checkData, ignored, check.replyLength, checkTimeout, factor);
}

// A try that failed got a whole reply all the same: a refusal, or another request's reply.
bool answered(const ExchangeReply& exchange) { return exchange.refusal || exchange.otherRequestsReply; }

bool userWantsAbort()
{
    platform::Desktop& desktop = platform::desktop();
    if (!(desktop.ctrlDown() && desktop.altDown()))
        return false;
    desktop.setPointer(platform::Pointer::Default);
    const platform::Answer answer =
        platform::prompts().message(QStringLiteral("Abort operation?"), platform::Icon::Question,
                                    platform::Buttons::YesNo, platform::appTitle(), platform::Answer::Yes);
    if (answer == platform::Answer::Yes)
        return true;
    desktop.setPointer(platform::Pointer::Hourglass);
    return false;
}

// Permit: the leave of a write, asked again before each try after the first (the caller asks it
// before the first); none for a read.
StatusCode query(const WritePermit* permit, int address, int functionCode, const QByteArray& request, QByteArray& reply,
                 int replyLength, int timeoutPercent, int retries, const QString& description, bool allowAbort)
{
    platform::Clock& clock = platform::clock();
    hooks::MainWindow& main = hooks::mainWindow();

    // The time-out for this kind of request, longer for long replies; then as much longer as
    // late replies of the address have taught (LateReplyFactor).
    qint64 timeout = Numeric::RoundEvenInt(double(timeoutPercent) * gComm.giTimeout / 100.0);
    if (replyLength > 100)
        timeout = Numeric::RoundEvenInt(double(replyLength + request.size()) * double(timeout) / 100.0);
    const qint64 baseTimeout = timeout;
    const auto learned = [&] { return LineAccount().factor(address, clock.ms()); };
    timeout = Numeric::RoundEvenInt(double(baseTimeout) * learned());

    // "(ad 7, fn 3, sz 8, to 125": description and names are joined, never used as patterns.
    const QString head = QStringLiteral("QueryR ") + description + QStringLiteral(" (ad ") + QString::number(address) +
                         QStringLiteral(", fn ") + QString::number(functionCode) + QStringLiteral(", sz ") +
                         QString::number(request.size() + 4) + QStringLiteral(", to ") + QString::number(timeout);
    if (gLogging.gbLogToWindow)
        Utils::LogToWindow(Colors::LogBlue, head + QStringLiteral(", rt ") + QString::number(replyLength) +
                                                QStringLiteral(") ") + requestDump(request, 30, QLatin1String(" ")));


    // Counted locally: a handler that runs during the radio wake-up may start a query of its own.
    int failedTries = 0;
    QueryReply outcome;
    outcome.address = address;
    outcome.function = functionCode;
    gQuery.giQueryTries = 0;
    const int losses = LineLosses();
    StatusCode status = stsOK;
    bool woken = false;
    bool silentTry = false;  // a try got no reply, or only part of one
    for (;;) {
        if ((allowAbort && userWantsAbort()) || OperationCancelled()) {
            outcome.status = stsUserAbort;
            NoteQuery(outcome);
            return stsUserAbort;
        }

        // A write's retry goes out only while its permit allows it: after a try that got no reply,
        // whatever answers now may not be the instrument (the permit asks who answers first).
        if (permit && failedTries > 0 && !permit->Allows(!answered(outcome))) {
            status = stsNotConfirmed;
            main.LED(2, 2, kLightFailed);
            break;
        }

        if (!gQuery.gbQueriedYet || clock.ms() - gQuery.glLastQueryTime >= kQuietBeforeWakeupMs)
            SensorWakeup();

        gQuery.glLastQueryTime = clock.ms();
        gQuery.gbQueriedYet = true;
        bringIntoStep(address, functionCode, request, replyLength, timeout, learned());
        // What the check showed of the address's pace counts for this try already.
        const double factor = learned();
        timeout = Numeric::RoundEvenInt(double(baseTimeout) * factor);
        status = Transaction(address, functionCode, request, reply, replyLength, static_cast<qint32>(timeout), factor);
        static_cast<ExchangeReply&>(outcome) = LastExchange();
        outcome.triesSent += outcome.sent ? 1 : 0;
        main.LED(0, 2, Colors::ButtonFace);
        if (status == stsOK)
            break;
        silentTry = silentTry || !answered(outcome);
        gQuery.giQueryTries = ++failedTries;
        // A line lost under this try takes no more: no radio wake-up, no retries; nor does an
        // operation the user cancelled.
        const bool lost = LineLosses() != losses;
        const bool cancelled = status == stsUserAbort || OperationCancelled();
        if (failedTries == 1 && gRadioState.gbRadioWakeOnFailure && !lost && !cancelled) {
            SensorComm::RadioWakeup(address);
            woken = true;
        }

        if (failedTries > retries || lost || cancelled) {
            main.LED(2, 2, kLightFailed);
            break;
        }
        if (address >= 0 && address <= 255)
            gAddress.gtModbusStats[static_cast<std::size_t>(address)].Retries += 1;
        main.LED(2, 2, kLightRetry);
        if (retries > 1 || timeout > 1000)
            Connections::IdleHook();
    }
    gQuery.giQueryTries = failedTries;
    outcome.status = status;
    // A write refused when sent again, after a try of it that got no reply: that try may have
    // been taken, so the refusal does not tell what the instrument holds.
    if (permit && silentTry && outcome.refusal) {
        outcome.refusal = false;
        outcome.otherRequestsReply = true;
        outcome.unmatched = QStringLiteral("an exception reply (code %1) to the write sent again, after a try of it "
                                           "that got no reply and may have been taken")
                                .arg(outcome.exceptionCode);
    }
    NoteQuery(outcome);
    // An instrument that answers once the radio host has woken it is reached through the host.
    if (woken && status == stsOK && address > Radio::HostAddress && address <= 255)
        gAddress.glRadioReach[static_cast<std::size_t>(address)] |= RadioReach::Woken;

    if (failedTries > 0) {
        Utils::LogErrorLine(head + QStringLiteral(") ") + requestDump(request, 32, QLatin1String(". ")));
        if (status == stsOK)
            Utils::LogErrorLine(gBusy.gsModbusOpName + QStringLiteral(" Succeeded on try ") + QString::number(failedTries) +
                                QStringLiteral(" of ") + QString::number(retries));
        else
            Utils::LogErrorLine(QStringLiteral("=== ") + gBusy.gsModbusOpName + QStringLiteral(" FAILED === with ") +
                                QString::number(failedTries) + QStringLiteral(" tries"));
        Utils::CloseErrorLog();
    }
    return status;
}
}  // namespace

StatusCode QueryR(int address, int functionCode, const QByteArray& request, QByteArray& reply, int replyLength,
                  int timeoutPercent, int retries, const QString& description, bool allowAbort)
{
    if (IsWriteFunction(functionCode)) {
        Utils::LogErrorLine(QStringLiteral("Write to address %1 without leave to write: not sent").arg(address));
        return stsUnrecognizedParameter;
    }
    try {
        return query(nullptr, address, functionCode, request, reply, replyLength, timeoutPercent, retries, description,
                     allowAbort);
    } catch (const std::exception&) {
        return stsException;
    }
}

StatusCode QueryR(const WritePermit& permit, int functionCode, const QByteArray& request, QByteArray& reply,
                  int replyLength, int timeoutPercent, int retries, const QString& description, bool allowAbort)
{
    const int address = permit.Address();
    try {
        if (!permit.Allows())
            return stsNotConfirmed;
        return query(&permit, address, functionCode, request, reply, replyLength, timeoutPercent, retries, description,
                     allowAbort);
    } catch (const std::exception&) {
        return stsException;
    }
}

}  // namespace Modbus
