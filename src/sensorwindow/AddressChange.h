#pragma once

// Giving an instrument a new Modbus address, and knowing afterwards where it answers. An
// instrument takes the new address as it stores the write and answers from the address it was
// asked on; when that answer is lost, the program cannot tell from the write whether the
// instrument moved. It then looks once at the new address: the instrument's own serial number
// there means it moved. No widgets here.

#include "link/STS.h"
#include "link/WritePermit.h"

#include <QString>

class CSensor;
class SensorTree;
struct SensorTreeNode;

namespace AddressChange {

inline constexpr auto kOperation = "Changing Address";

enum class Outcome {
    Moved,    // the instrument answers at the new address; the object follows it
    Stayed,   // the instrument did not take the address (it refused, or nothing was sent)
    Unknown,  // the write may have been taken, and nothing answered as the instrument at the
              // new address: it may answer at either address
};

struct Result {
    Outcome outcome = Outcome::Stayed;
    StatusCode status = stsOK;  // the write's own
    bool foundAfterLostReply = false;  // moved, known only from the read at the new address
    // Unknown: the serial number of another instrument that answered at the new address, 0 when
    // none did. Two instruments at one address answer together, so neither can be reached there.
    quint32 otherSerial = 0;
    // Unknown: a reply came that does not tell whether the instrument took the write (another
    // write's echo, an exception an earlier request may have sent): what it names (empty when
    // no whole reply came).
    QString unmatched;
};

// Writes NewAddress to the instrument at its present address (CSensor::QueryAddressWrite).
// After a failure whose write may have been taken (WriteOutcome) on a line that is still open,
// reads the serial number once at NewAddress (with the link's retries): when the instrument
// answers there with its own serial number, the object takes the new address and the result is
// Moved.
// Permit: the instrument's, at its present address.
Result Write(CSensor& sensor, const Modbus::WritePermit& permit, int newAddress);

// What the user is told of an Unknown outcome: where the instrument may be and how to find it;
// with OtherSerial (not 0), that another instrument answers at the new address; with Unmatched,
// that a reply to the write came that does not tell whether it was taken (Result::unmatched),
// rather than that no reply came.
QString UnknownText(int oldAddress, int newAddress, quint32 otherSerial = 0, const QString& unmatched = {});

// After a change the instrument acknowledged, when the scan of the new address found nothing
// there: its node (Before, as it stood at the old address) stays in the tree at the new address,
// in address order, marked as not found there yet, and NewAddress keeps its model code (the
// instrument took it). Returns the node's key. Reading the node again (selecting it) shows what
// answers there.
QString KeepNodeNotFound(SensorTree& tree, const SensorTreeNode& before, int newAddress, qint32 model);
// The mark of such a node: " (not found at address 4 yet)".
QString NotFoundYetText(int newAddress);

}  // namespace AddressChange
