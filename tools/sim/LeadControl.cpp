/*
 * Carries out one text command that changes which instrument answers at a bus address, and returns
 * a line of text with the outcome. The words are checked before the bus is touched, so a malformed
 * line changes nothing. After a successful change the reply is built by looking the address up on
 * the bus again, so it tells what answers there now.
 */
#include "LeadControl.h"

#include "Firmware.h"
#include "Profiles.h"
#include "RadioHost.h"

#include "sensor/DomainCodes.h"
#include "sensor/RegisterMap.h"

#include <QStringList>

namespace sim {

// The new layout holds the low word first, the old one the high word: 70000 is stored as 4464, 1
// in the former and as 1, 4464 in the latter.
quint32 SerialNumberOf(const Instrument& instrument)
{
    namespace RM = RegisterMap;
    if (Models::IsNewLayout(instrument.model()))
        return quint32(instrument.reg(RM::MemoryMap::SerialNumberRegister + 1)) << 16 |
               instrument.reg(RM::MemoryMap::SerialNumberRegister);
    return quint32(instrument.reg(RM::Legacy::SerialNumber)) << 16 | instrument.reg(RM::Legacy::SerialNumber + 1);
}

namespace {

QString answering(Bus& bus, int address)
{
    const Instrument* on = bus.find(address);
    if (!on)
        return QStringLiteral("lead at %1: nothing answers").arg(address);
    return QStringLiteral("lead at %1: %2, serial number %3")
        .arg(address)
        .arg(QLatin1String(Models::Name(on->model())))
        .arg(SerialNumberOf(*on), 10, 10, QLatin1Char('0'));
}

QString refused(const QString& line)
{
    return QStringLiteral("quorvex-sim: bad command '%1' (move ADDRESS MODEL [SERIAL], back ADDRESS, off ADDRESS)")
        .arg(line);
}

}  // namespace

QString LeadCommand(Bus& bus, const QString& line, const std::function<void(ModelInstrument&)>& prepare)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return refused(line);
    bool okAddress = false;
    // value(1) gives an empty string when the address is missing; that fails to convert, so a lone
    // word is refused.
    const int address = words.value(1).toInt(&okAddress);
    if (!okAddress || address < 1 || address > 255)
        return refused(line);
    if (words[0] == QLatin1String("back") && words.size() == 2) {
        if (!bus.moveLeadBack(address))
            return QStringLiteral("quorvex-sim: the lead was never moved at address %1").arg(address);
        return answering(bus, address);
    }
    if (words[0] == QLatin1String("off") && words.size() == 2) {
        if (!bus.takeLeadOff(address))
            return QStringLiteral("quorvex-sim: nothing answers at address %1").arg(address);
        return answering(bus, address);
    }
    if (words[0] != QLatin1String("move") || (words.size() != 3 && words.size() != 4))
        return refused(line);
    bool okModel = false;
    bool okSerial = true;
    const int model = words[2].toInt(&okModel);
    // Without a SERIAL word the number follows from the address: 7 gives 20007.
    const quint32 serial = words.size() == 4 ? words[3].toUInt(&okSerial) : 20000u + static_cast<quint32>(address);
    if (!okModel || !okSerial || model < 0 || model > 65535)
        return refused(line);
    ProfileOptions options;
    options.serial = serial;
    std::unique_ptr<ModelInstrument> made;
    if (Models::Is(model, Model::Halcyne)) {
        made = std::make_unique<RadioHost>(bus, address, model);
        applyProfile(*made, options);
    } else {
        made = makeServedInstrument(bus, address, model, options);
    }
    // Must come before the move below, which hands over ownership and leaves made empty.
    if (prepare)
        prepare(*made);
    bus.moveLead(std::move(made));
    return answering(bus, address);
}

}  // namespace sim
