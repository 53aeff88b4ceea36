// A serial line that failed under a request.

#include "link/Modbus.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "platform/Platform.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>

#include <vector>

namespace Modbus {

namespace {
int gLineLosses = 0;
int gHolds = 0;
QString gLastReason;
QString gLastPort;
bool gJustTold = false;
QMetaObject::Connection gUntilIdle;
// The notes of the changes under way, the outermost (the job the user started) first.
std::vector<QString> gChanges;
int gNothingSentYet = 0;

// The port as the user chose it: "COM 3" for a direct port, else the device the line has open.
QString portNow()
{
    const int number = hooks::mainWindow().ComPort();
    if (number > 0)
        return QStringLiteral("COM %1").arg(number);
    return platform::serial().device();
}

QString changeNote(const QString& change)
{
    return QStringLiteral("The sensor may or may not have taken %1. Rescan Sensors (F5) opens the port again and "
                          "shows what the sensor holds.")
        .arg(change);
}
}  // namespace

QString LineLostSentence(const QString& port)
{
    return (port.isEmpty() ? QStringLiteral("The communications port")
                           : QStringLiteral("The communications port %1").arg(port)) +
           QStringLiteral(" went away or stopped answering, and the program closed it.");
}

QString LineLostText(const QString& kept)
{
    QString text = LineLostSentence(LastLineLossPort());
    if (!kept.isEmpty())
        text += QStringLiteral("\r\n\r\n") + kept;
    if (!gChanges.empty() && gNothingSentYet == 0)
        return text + QStringLiteral("\r\n\r\n") + gChanges.front();
    // Lost while the instrument was asked who it is, before the first write of the change.
    if (gNothingSentYet > 0)
        text += QStringLiteral("\r\n\r\nNothing was written to the sensor.");
    return text + QStringLiteral("\r\n\r\nRescan Sensors (F5) opens the port again.");
}

QString LineClosedText()
{
    return QStringLiteral("The communications port failed and was closed: the sensors cannot be reached.\r\n\r\n"
                          "Rescan Sensors (F5) opens it again.");
}

QString LastLineLossReason() { return gLastReason; }

QString LastLineLossPort() { return gLastPort; }

void LineLost(const QString& reason)
{
    ++gLineLosses;
    gLastReason = reason;
    gLastPort = portNow();
    // Closing ends the system's retries on the dead device; it also clears the line's reason, so
    // the requests that follow see a closed port and tell nobody again.
    platform::serial().close();
    gAccess.gbConnected = false;
    hooks::sensorWindow().LineLost();
    platform::desktop().setPointer(platform::Pointer::Default);
    if (gHolds > 0)
        return;
    platform::prompts().warning(LineLostText(), platform::appTitle());
    LineLossTold();
}

int LineLosses() { return gLineLosses; }

LineLossHold::LineLossHold() : losses_(gLineLosses) { ++gHolds; }

LineLossHold::~LineLossHold() { --gHolds; }

ChangeUnderWay::ChangeUnderWay(const QString& change, const QString& note)
{
    gChanges.push_back(note.isEmpty() ? changeNote(change) : note);
}

ChangeUnderWay::~ChangeUnderWay() { gChanges.pop_back(); }

NothingSentYet::NothingSentYet() { ++gNothingSentYet; }

NothingSentYet::~NothingSentYet() { --gNothingSentYet; }

void LineLossTold()
{
    // Set once the box is gone: the box's own wait for the user's click is not the end of the
    // operation that lost the line.
    gJustTold = true;
    if (gUntilIdle)
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        gUntilIdle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                                      [] { ForgetLineLossTold(); });
}

bool LineLossJustTold() { return gJustTold; }

void ForgetLineLossTold()
{
    gJustTold = false;
    if (gUntilIdle)
        QObject::disconnect(gUntilIdle);
    gUntilIdle = {};
}

}  // namespace Modbus
