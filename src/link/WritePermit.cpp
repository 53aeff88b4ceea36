/*
 * Makes the permits that need no confirmation: each factory passes a null confirmation, so Allows
 * returns true at once. Also keeps the latest refusal text.
 */
#include "link/WritePermit.h"

namespace Modbus {

namespace {
QString gNotConfirmed;
}  // namespace

WritePermit WritePermit::AddressRecovery(int address) { return WritePermit(address, nullptr); }

WritePermit WritePermit::RadioWakeup(int hostAddress) { return WritePermit(hostAddress, nullptr); }

WritePermit WritePermit::FlashPageForReading(int address) { return WritePermit(address, nullptr); }

WritePermit WritePermit::CommunicationTest(int address) { return WritePermit(address, nullptr); }

void NoteNotConfirmed(const QString& detail) { gNotConfirmed = detail; }

// Reading does not clear the text; it stays until the next note replaces it.
QString NotConfirmedDetail() { return gNotConfirmed; }

}  // namespace Modbus
