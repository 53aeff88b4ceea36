/*
 * Forwards each request for a radio tool to the static Display of its window, with the sensor
 * passed on by reference where the tool needs one, once Install has registered the object.
 */
#include "radio/ui/RadioService.h"

#include "radio/frmChannel.h"
#include "radio/frmKOROTimeouts.h"
#include "radio/frmKOROWakeup.h"
#include "radio/frmPowerSched.h"
#include "radio/frmRFConfig.h"
#include "radio/frmRadioMap.h"

namespace {
// Static storage keeps the pointer given to services valid between Install and Remove.
RadioService gService;
}

void RadioService::Install() { services::setRadioWindows(&gService); }

void RadioService::Remove() { services::setRadioWindows(nullptr); }

void RadioService::KOROTimeouts(CSensor& sensor) { frmKOROTimeouts::Display(sensor); }

void RadioService::RFConfig(CSensor& sensor) { frmRFConfig::Display(sensor); }

void RadioService::RadioMap() { frmRadioMap::Display(); }

void RadioService::PowerSched() { frmPowerSched::Display(); }

void RadioService::PowerSaver(CSensor& sensor) { frmKOROWakeup::Display(sensor); }

void RadioService::RadioChannel() { frmChannel::Display(); }
