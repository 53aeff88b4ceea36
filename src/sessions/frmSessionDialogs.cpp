#include "sessions/frmSessionDialogs.h"

#include "sessions/frmUpload.h"

void frmSessionDialogs::Install()
{
    static frmSessionDialogs instance;
    services::setSessionDialogs(&instance);
}

void frmSessionDialogs::Upload(CSensor& sensor, int sessionIndex, const QString& sessionName)
{
    frmUpload::Display(sensor, sessionIndex, sessionName);
}
