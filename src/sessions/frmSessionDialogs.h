#pragma once

// The shell's session dialogs (services::sessionDialogs): the upload of one session and the
// batch windows (start, upload, erase).

#include "shell/Services.h"

class frmSessionDialogs : public services::SessionDialogs {
public:
    // Installs the one instance as services::sessionDialogs.
    static void Install();

    // frmUpload::Display.
    void Upload(CSensor& sensor, int sessionIndex, const QString& sessionName) override;
    void BatchStart() override;
    void BatchUpload(CSensor* sensor) override;
    void BatchErase(CSensor* sensor) override;
};
