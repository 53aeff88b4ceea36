#include "sessions/frmSessionDialogs.h"

void frmSessionDialogs::Install()
{
    static frmSessionDialogs instance;
    services::setSessionDialogs(&instance);
}
