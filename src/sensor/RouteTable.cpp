/*
 * Converts the radio route table between its in-memory levels and packed register words, and moves
 * those words to and from the radio host. A read goes through UnpackRouteTable and a write through
 * PackRouteTable, so the two must stay exact inverses. Neither transfer calls CheckHost; that
 * query stands apart.
 */
#include "sensor/RouteTable.h"

#include "link/Globals.h"
#include "link/RadioHost.h"
#include "platform/Platform.h"
#include "sensor/RegisterMap.h"

namespace RM = RegisterMap;

namespace RadioMap {

namespace {
constexpr int kWordsPerRoute = RouteTable::Levels / 2;
}  // namespace

RegisterWords PackRouteTable(const RouteTable& map)
{
    // The loop indexes without a bounds check, so this size must cover 64 routes x 4 words = 256.
    RegisterWords words(RM::RouteTable::Words, 0);
    // With level 0 = 5 and level 1 = 3, a route's first word is 256 x 3 + 5 = 773, which unpacks
    // as 773 & 0xFF = 5 and 773 >> 8 = 3.
    for (int r = 0; r < RouteTable::Routes; ++r)
        for (int k = 0; k < kWordsPerRoute; ++k)
            words[static_cast<std::size_t>(kWordsPerRoute * r + k)] = 256 * map.at(r, 2 * k + 1) + map.at(r, 2 * k);
    return words;
}

RouteTable UnpackRouteTable(const RegisterWords& words)
{
    RouteTable map;
    for (int r = 0; r < RouteTable::Routes; ++r) {
        for (int k = 0; k < kWordsPerRoute; ++k) {
            const std::size_t i = static_cast<std::size_t>(kWordsPerRoute * r + k);
            const qint32 w = i < words.size() ? words[i] : 0;
            map.set(r, 2 * k, w & 0xFF);
            map.set(r, 2 * k + 1, (w >> 8) & 0xFF);
        }
    }
    return map;
}

std::vector<int> ListedAddresses(const RouteTable& map)
{
    std::vector<int> out;
    for (int r = 0; r < RouteTable::Routes; ++r) {
        // Routes after the first gap are not listed, even if they are filled.
        if (map.at(r, 0) == 0)
            break;
        out.push_back(map.at(r, 0));
    }
    return out;
}

bool UploadMap(RouteTable& map)
{
    map.clear();
    RegisterWords words(RM::RouteTable::Words, 0);
    const StatusCode rc =
        Modbus::ReadRegisters(Radio::HostAddress, RM::RouteTable::Start, RM::RouteTable::Words, words, QString());
    // Returning before the unpacking drops any words that did arrive, so the caller never gets a
    // half-filled map.
    if (rc != stsOK) {
        platform::prompts().message(QStringLiteral("Map Read Failed"), platform::Icon::None, platform::Buttons::OK,
                                    QStringLiteral("Read Map from Host"), platform::Answer::OK);
        return false;
    }
    map = UnpackRouteTable(words);
    return true;
}

StatusCode DownloadMap(const Modbus::WritePermit& permit, const RouteTable& map)
{
    return Modbus::WriteWords(permit, RM::RouteTable::Start, RM::RouteTable::Words, PackRouteTable(map), QString(),
                              false);
}

InstrumentIdentity::Expected TheHost()
{
    InstrumentIdentity::Expected host;
    host.address = Radio::HostAddress;
    host.model = Models::Code(Model::Halcyne);
    host.anySerial = true;
    return host;
}

bool CheckHost()
{
    Modbus::SlaveId id;
    const StatusCode rc =
        Modbus::ReportSlaveId(Radio::HostAddress, id, gComm.giRetries, QString::fromLatin1(RM::OpQuerySensorID), false);
    // The identity words and model are consulted only once the reply succeeded and is complete.
    return rc == stsOK && id.complete && RM::IsFamilyIdentity(id.word0, id.word1) &&
           Models::RadioOf(id.model) == Models::RadioRole::Host;
}

}  // namespace RadioMap
