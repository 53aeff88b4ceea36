/*
 * Requests one reading per timer tick and counts the run down.
 */
#include "sensorwindow/LiveReadings.h"

#include "link/Modbus.h"

bool LiveReadings::Tick()
{
    Modbus::RequestReadings();
    if (TicksLeft > 0)
        --TicksLeft;
    return TicksLeft < 1;
}
