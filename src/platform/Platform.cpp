#include "platform/Platform.h"

#include "platform/QtSerialLine.h"

namespace platform {

namespace {
SerialLine* gSerial = nullptr;
Clock* gClock = nullptr;
Prompts* gPrompts = nullptr;
Desktop* gDesktop = nullptr;
Places* gPlaces = nullptr;
SerialPorts* gSerialPorts = nullptr;
}  // namespace

SerialLine& serial()
{
    if (!gSerial) {
        static QtSerialLine line;
        return line;
    }
    return *gSerial;
}

Clock& clock()
{
    if (!gClock) {
        static SystemClock systemClock;
        return systemClock;
    }
    return *gClock;
}

Prompts& prompts()
{
    if (!gPrompts) {
        static ConsolePrompts console;
        return console;
    }
    return *gPrompts;
}

Desktop& desktop()
{
    if (!gDesktop) {
        static NullDesktop none;
        return none;
    }
    return *gDesktop;
}

Places& places()
{
    if (!gPlaces) {
        static SystemPlaces system;
        return system;
    }
    return *gPlaces;
}

SerialPorts& serialPorts()
{
    if (!gSerialPorts) {
        static SystemSerialPorts system;
        return system;
    }
    return *gSerialPorts;
}

void setSerial(SerialLine* line) { gSerial = line; }
void setClock(Clock* clock) { gClock = clock; }
void setPrompts(Prompts* prompts) { gPrompts = prompts; }
void setDesktop(Desktop* desktop) { gDesktop = desktop; }
void setPlaces(Places* places) { gPlaces = places; }
void setSerialPorts(SerialPorts* ports) { gSerialPorts = ports; }

QString appTitle() { return QStringLiteral("Quorvex"); }

}  // namespace platform
