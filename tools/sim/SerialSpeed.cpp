/*
 * Ties the simulated instruments to serial speeds. One part turns a write to the baud-rate
 * register into a new instrument speed, the other reads the speed a terminal is set to. In both, 0
 * means unknown.
 */
#include "SerialSpeed.h"

#include "ModelInstrument.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <termios.h>

namespace sim {

int BaudOfIndex(int index)
{
    switch (index) {
    case RegisterMap::BaudRate::Baud38400: return 38400;
    case RegisterMap::BaudRate::Baud19200: return 19200;
    case RegisterMap::BaudRate::Baud9600: return 9600;
    default: return 0;
    }
}

void FollowSpeedRegister(ModelInstrument& instrument, int start, const std::vector<std::uint16_t>& values)
{
    const int r = RegisterMap::BaudRate::Register;
    // Passes only writes that cover the register: three values starting at r - 2 reach it, and
    // values[2] is then the index.
    if (start > r || start + static_cast<int>(values.size()) <= r)
        return;
    const bool digitalOut =
        Models::Is(instrument.model(), Model::Pelagix) && Firmware::PelagixDigitalOutput(instrument.state.firmware);
    if (digitalOut || Models::IsRadio(instrument.model()))
        return;
    // An unknown index gives 0 and leaves the speed unchanged.
    if (const int baud = BaudOfIndex(values[static_cast<std::size_t>(r - start)]))
        instrument.baud = baud;
}

int LineBaud(int fd)
{
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) != 0)
        return 0;
    // The B constants are codes that need not equal the speed, hence the table.
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

}  // namespace sim
