#pragma once

// The radio sensor mapper's host access, as the bus scan and the mapper use it. The mapper's
// window itself (the map tree and its commands) is not built yet; these members already work.

#include "radio/RouteTable.h"

class frmRadioMap {
public:
    // Reads the host's route table into Map (see RadioMap::UploadMap).
    static bool UploadMap(RouteTable& Map) { return RadioMap::UploadMap(Map); }
    // True when a radio host answers at address 1 (see RadioMap::CheckHost).
    static bool CheckHost() { return RadioMap::CheckHost(); }
    // Opens the program's serial port when it is closed: the port of the chooser's entry (the
    // numeric value of its last two characters), the stored port settings, no handshaking. Sets
    // PortOpenedHere when it opened the port; gbConnected is not changed. False when the port
    // could not be opened (it stays closed).
    static bool OpenPortIfClosed();
    // The port was opened by OpenPortIfClosed; the mapper closes it again when it unloads.
    static inline bool PortOpenedHere = false;
};
