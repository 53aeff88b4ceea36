#pragma once

// The Modbus function codes the program and the instruments speak, and the exception flag of a
// reply. Kept free of Qt so the instrument simulator shares them.

namespace Modbus::FC {

constexpr int ReadHoldingRegisters = 3;     // read a run of 16-bit registers
constexpr int ReadInputRegisters = 4;       // framed by the simulator, answered by no instrument
constexpr int WriteSingleRegister = 6;      // framed by the simulator, answered by no instrument
constexpr int WriteMultipleRegisters = 16;  // write a run of registers
constexpr int ReportSlaveId = 17;           // identification: identity words and model code
// The reply of function 17: a byte count of 6, then three words (two identity words and the
// model code).
constexpr int SlaveIdReplyBytes = 7;
constexpr int WakeUp = 64;                  // broadcast wake-up; no instrument answers it

// Set in a reply's function byte when the instrument answers with an exception code.
constexpr int ExceptionFlag = 0x80;

}  // namespace Modbus::FC

// The exception codes an instrument answers with (the byte after the flagged function byte).
namespace Modbus::Exception {

constexpr int None = 0;
constexpr int IllegalFunction = 1;
constexpr int IllegalDataAddress = 2;
constexpr int IllegalDataValue = 3;
constexpr int SlaveDeviceFailure = 4;

}  // namespace Modbus::Exception
