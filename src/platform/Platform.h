#pragma once

// The seams of the program over the operating system, reached through one place so that the
// program installs the real implementations and a test installs its doubles.

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/Places.h"
#include "platform/Prompts.h"
#include "platform/SerialLine.h"
#include "platform/SerialPorts.h"

#include <QString>

namespace platform {

SerialLine& serial();
Clock& clock();
Prompts& prompts();
Desktop& desktop();
Places& places();
// The computer's serial ports, as the port chooser probes them.
SerialPorts& serialPorts();

// Installs an implementation; nullptr puts the default back. The caller keeps ownership.
void setSerial(SerialLine* line);
void setClock(Clock* clock);
void setPrompts(Prompts* prompts);
void setDesktop(Desktop* desktop);
void setPlaces(Places* places);
void setSerialPorts(SerialPorts* ports);

// The application title, used as the caption of message boxes.
QString appTitle();

}  // namespace platform
