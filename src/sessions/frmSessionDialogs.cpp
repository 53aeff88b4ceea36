/*
 * Forwards the shell's requests for the upload and batch windows to those windows' static Display
 * functions; Install has to run first, since it registers the one static instance that the shell
 * then calls through.
 */
#include "sessions/frmSessionDialogs.h"

#include "sessions/frmBatchOperations.h"
#include "sessions/frmBatchStart.h"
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

void frmSessionDialogs::BatchStart() { frmBatchStart::Display(); }

void frmSessionDialogs::BatchUpload(CSensor* sensor) { frmBatchOperations::DisplayUpload(sensor); }

void frmSessionDialogs::BatchErase(CSensor* sensor) { frmBatchOperations::DisplayErase(sensor); }
