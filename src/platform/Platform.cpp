/*
 * Keeps one slot for each system service, so that callers reach the installed object without
 * knowing its type. The second type of a slot is its default. Getters and setters of a service
 * share that slot.
 */
#include "platform/Platform.h"

#include "platform/QtSerialLine.h"
#include "platform/Slot.h"

namespace platform {

namespace {
Slot<SerialLine, QtSerialLine> gSerial;
Slot<Clock, SystemClock> gClock;
Slot<Prompts, ConsolePrompts> gPrompts;
Slot<Desktop, NullDesktop> gDesktop;
Slot<Places, SystemPlaces> gPlaces;
Slot<SerialPorts, SystemSerialPorts> gSerialPorts;
}  // namespace

SerialLine& serial() { return gSerial.get(); }
Clock& clock() { return gClock.get(); }
Prompts& prompts() { return gPrompts.get(); }
Desktop& desktop() { return gDesktop.get(); }
Places& places() { return gPlaces.get(); }
SerialPorts& serialPorts() { return gSerialPorts.get(); }

// References taken from serial() before this call still name the former object, so fetch the line
// anew after a change.
void setSerial(SerialLine* line) { gSerial.set(line); }
void setClock(Clock* clock) { gClock.set(clock); }
void setPrompts(Prompts* prompts) { gPrompts.set(prompts); }
void setDesktop(Desktop* desktop) { gDesktop.set(desktop); }
void setPlaces(Places* places) { gPlaces.set(places); }
void setSerialPorts(SerialPorts* ports) { gSerialPorts.set(ports); }

QString appTitle() { return QStringLiteral("Quorvex"); }

}  // namespace platform
