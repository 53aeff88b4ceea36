// A serial line that failed under a request.

#include "link/Modbus.h"

#include "link/Globals.h"
#include "link/Hooks.h"
#include "platform/Platform.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>

namespace Modbus {

namespace {
int gLineLosses = 0;
int gHolds = 0;
QString gLastReason;
bool gJustTold = false;
QMetaObject::Connection gUntilIdle;
}  // namespace

QString LineLostText(const QString& reason, const QString& kept)
{
    return QStringLiteral("The communications port failed and has been closed:\r\n") + reason +
           (kept.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + kept) +
           QStringLiteral("\r\n\r\nRescan Sensors (F5) opens it again.");
}

QString LineClosedText()
{
    return QStringLiteral("The communications port failed and was closed: the sensors cannot be reached.\r\n\r\n"
                          "Rescan Sensors (F5) opens it again.");
}

QString LastLineLossReason() { return gLastReason; }

void LineLost(const QString& reason)
{
    ++gLineLosses;
    gLastReason = reason;
    // Closing ends the system's retries on the dead device; it also clears the line's reason, so
    // the requests that follow see a closed port and tell nobody again.
    platform::serial().close();
    gAccess.gbConnected = false;
    hooks::sensorWindow().LineLost();
    platform::desktop().setPointer(platform::Pointer::Default);
    if (gHolds > 0)
        return;
    platform::prompts().warning(LineLostText(reason), platform::appTitle());
    LineLossTold();
}

int LineLosses() { return gLineLosses; }

LineLossHold::LineLossHold() : losses_(gLineLosses) { ++gHolds; }

LineLossHold::~LineLossHold() { --gHolds; }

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
