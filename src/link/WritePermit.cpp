#include "link/WritePermit.h"

namespace Modbus {

namespace {
quint64 gUnansweredTries = 0;
QString gNotConfirmed;
}  // namespace

WritePermit WritePermit::AddressRecovery(int address) { return WritePermit(address, nullptr); }

WritePermit WritePermit::RadioWakeup(int hostAddress) { return WritePermit(hostAddress, nullptr); }

WritePermit WritePermit::FlashPageForReading(int address) { return WritePermit(address, nullptr); }

WritePermit WritePermit::CommunicationTest(int address) { return WritePermit(address, nullptr); }

quint64 UnansweredTries() { return gUnansweredTries; }

void NoteUnansweredTry() { ++gUnansweredTries; }

void NoteNotConfirmed(const QString& detail) { gNotConfirmed = detail; }

QString NotConfirmedDetail() { return gNotConfirmed; }

}  // namespace Modbus
