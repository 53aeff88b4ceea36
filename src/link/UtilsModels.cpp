#include "link/Globals.h"
#include "link/Utils.h"

// What tells the instrument models apart, by model code:
//   1 KP40, 2 KORO, 3 Pelagix, 4 MVQ, 5 KXR, 6 KC40, 7 ZKXR, 8 Halcyne, 9 Orvalle, 10 KC44,
//   11 MVQE, 12 KP44. 2, 8 and 9 are radio products; 8 and 9 are radio hosts and remotes.

namespace Utils {

namespace {
constexpr qint32 kVersion1 = 256;  // firmware 1.0
constexpr qint32 kVersion2 = 512;  // firmware 2.0
}  // namespace

bool IsSensorModel(qint32 code)
{
    switch (code) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 12:
        return true;
    default:
        return false;
    }
}

bool IsRadioModel(qint32 code)
{
    return code == 2 || code == 8 || code == 9;
}

bool IsRadioHostOrRemote(qint32 code)
{
    return code == 8 || code == 9;
}

bool IsSwitchController(qint32 code)
{
    return IsRadioHostOrRemote(code) && gbHasSwitches;
}

int InterfaceClass(qint32 code)
{
    switch (code) {
    case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 12:
        return 1;
    case 1: case 2: case 8: case 9:
        return 2;
    default:
        return 0;
    }
}

bool CanLoadFirmwareByModbus(qint32 code, qint32 firmwareVersion)
{
    switch (code) {
    case 1: case 3: case 5: case 7: case 10:
        return firmwareVersion >= kVersion1;
    case 8: case 9: case 11: case 12:
        return true;
    default:
        return false;
    }
}

int FlashSizeKB(qint32 code, qint32 firmwareVersion)
{
    if (firmwareVersion >= kVersion2)
        return 32;
    switch (code) {
    case 1: case 3: case 10:
        return firmwareVersion >= kVersion1 ? 16 : 8;
    case 8: case 9: case 11: case 12:
        return 16;
    default:
        return 8;
    }
}

}  // namespace Utils
