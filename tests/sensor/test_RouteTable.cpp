// The radio host's route table: packing for a write, reading it from the host, the list a mapped
// scan takes from it, and the check that a radio host answers at address 1.

#include "WritePermitForTests.h"
#include "sensor/RouteTable.h"

#include "SensorFixture.h"

#include "link/Globals.h"

#include "Crc.h"
#include "Profiles.h"
#include "RadioHost.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

QString read(int address, int start, int count)
{
    QByteArray body;
    for (const int b : {address, 3, start >> 8, start & 0xFF, count >> 8, count & 0xFF})
        body.append(static_cast<char>(b));
    return testsupport::hex(sim::withCrc(body));
}

sim::RadioHost& addHost(testsupport::SimEnv& env)
{
    auto host = std::make_unique<sim::RadioHost>(env.bus, 1, 8);
    auto& ref = *host;
    env.bus.add(std::move(host));
    return ref;
}

}  // namespace

TEST(RouteTable, PackingPutsTheOddLevelOfAPairInTheHighByte)
{
    RouteTable map;
    // A sensor at 120 behind radios 5 and 7; a radio at depth 7.
    const std::vector<int> route0{120, 5, 7};
    const std::vector<int> route1{9, 2, 3, 4, 5, 6, 8, 9};
    for (std::size_t i = 0; i < route0.size(); ++i)
        map.set(0, static_cast<int>(i), route0[i]);
    for (std::size_t i = 0; i < route1.size(); ++i)
        map.set(1, static_cast<int>(i), route1[i]);

    const RegisterWords words = RadioMap::PackRouteTable(map);
    ASSERT_EQ(words.size(), 256u);
    EXPECT_EQ(words[0], 5 * 256 + 120);
    EXPECT_EQ(words[1], 7);
    EXPECT_EQ(words[4], 2 * 256 + 9);
    EXPECT_EQ(words[7], 9 * 256 + 8);
    EXPECT_EQ(words[8], 0);
    EXPECT_EQ(RadioMap::UnpackRouteTable(words), map);
    EXPECT_EQ(RadioMap::ListedAddresses(map), (std::vector<int>{120, 9}));

    // A table without a terminating route lists all 64 destinations.
    RouteTable full;
    for (int r = 0; r < RouteTable::Routes; ++r)
        full.set(r, 0, r + 2);
    EXPECT_EQ(RadioMap::ListedAddresses(full).size(), 64u);
}

TEST(RouteTable, UploadMapReadsTheHostsRegisters)
{
    testsupport::SimEnv env;
    sim::RadioHost& host = addHost(env);
    host.appendRoute({4, 4});
    host.appendRoute({12, 4, 6});
    host.setRoute(63, {200, 1, 2, 3, 4, 5, 6, 7});

    RouteTable map;
    map.set(10, 0, 99);  // whatever was there goes
    ASSERT_TRUE(RadioMap::UploadMap(map));
    EXPECT_EQ(map.at(0, 0), 4);
    EXPECT_EQ(map.at(0, 1), 4);
    EXPECT_EQ(map.at(1, 0), 12);
    EXPECT_EQ(map.at(1, 2), 6);
    EXPECT_EQ(map.at(10, 0), 0);
    EXPECT_EQ(map.at(63, 7), 7);
    EXPECT_EQ(RadioMap::ListedAddresses(map), (std::vector<int>{4, 12}));
    // 256 registers in the link's chunks of 96, from address 1; no bracket, no message.
    EXPECT_EQ(env.takeRequests().mid(1), (QStringList{read(1, 0x0200, 96), read(1, 0x0260, 96), read(1, 0x02C0, 64)}));
    EXPECT_TRUE(env.prompts.shown.empty());
    EXPECT_TRUE(env.log.texts(0xFF00FFu).isEmpty());

    // What a write of the packed table puts into the host reads back the same.
    EXPECT_EQ(Modbus::WriteWords(WritePermitForTests::At(1), 0x0200, 256, RadioMap::PackRouteTable(map), QStringLiteral("Map"), true), stsOK);
    EXPECT_EQ(host.routes()[1], (std::vector<int>{12, 4, 6, 0, 0, 0, 0, 0}));
}

TEST(RouteTable, DownloadMapWritesThePackedTableIntoTheHost)
{
    testsupport::SimEnv env;
    gComm.giRetries = 0;
    sim::RadioHost& host = addHost(env);
    RouteTable map;
    const std::vector<int> route0{120, 5, 7};  // a sensor behind radios 5 and 7
    for (std::size_t i = 0; i < route0.size(); ++i)
        map.set(0, static_cast<int>(i), route0[i]);
    map.set(1, 0, 9);
    map.set(1, 1, 5);
    map.set(63, 7, 250);
    std::vector<int> words(256, 0);
    words[0] = 0x0578;  // 5 above 120
    words[1] = 0x0007;
    words[4] = 0x0509;
    words[255] = 0xFA00;
    const auto part = [&](int from, int count) { return std::vector<int>(words.begin() + from, words.begin() + from + count); };

    // The requests without the wake-up broadcast before the first.
    const auto requests = [&env] { return env.takeQueries(); };

    ASSERT_EQ(RadioMap::DownloadMap(WritePermitForTests::At(1), map), stsOK);
    EXPECT_EQ(requests(), (QStringList{sensortest::writeWords(1, 0x0200, part(0, 96)), sensortest::writeWords(1, 0x0260, part(96, 96)),
                                   sensortest::writeWords(1, 0x02C0, part(192, 64))}));
    EXPECT_EQ(host.routes()[0], (std::vector<int>{120, 5, 7, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host.routes()[1], (std::vector<int>{9, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(env.prompts.shown.empty());

    // A write the host does not answer stops there and is shown by the link.
    env.bus.pushFault(1, sim::Fault{sim::Fault::NoReply, 0, 1, {}}.onRegisters(0x0260, 0x0260));
    EXPECT_NE(RadioMap::DownloadMap(WritePermitForTests::At(1), RouteTable{}), stsOK);
    EXPECT_EQ(requests().size(), 2);
    EXPECT_EQ(env.prompts.shown.size(), 1u);
}

TEST(RouteTable, AFailedReadIsShownAndLeavesTheTableEmpty)
{
    testsupport::SimEnv env;
    gComm.giRetries = 0;
    addHost(env).appendRoute({4, 4});
    env.bus.pushFault(1, sim::Fault{sim::Fault::NoReply, 0, 1, {}}.onRegisters(0x02C0, 0x02FF));
    RouteTable map;
    map.set(0, 0, 7);
    EXPECT_FALSE(RadioMap::UploadMap(map));
    EXPECT_EQ(map, RouteTable{});
    ASSERT_EQ(env.prompts.texts(), (QStringList{"Map Read Failed"}));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Read Map from Host"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::None);
    EXPECT_EQ(env.prompts.shown[0].buttons, platform::Buttons::OK);
}

TEST(RouteTable, CheckHostWantsModelEightAtAddressOne)
{
    testsupport::SimEnv env;
    gComm.giRetries = 0;
    EXPECT_FALSE(RadioMap::CheckHost());  // nobody there

    env.bus.add(sim::makeInstrument(1, 9));
    EXPECT_FALSE(RadioMap::CheckHost());  // a radio remote is no host
    env.bus.remove(1);

    sim::RadioHost& host = addHost(env);
    env.bus.clearRequests();
    EXPECT_TRUE(RadioMap::CheckHost());
    QByteArray id;
    id.append('\x01').append('\x11');
    EXPECT_EQ(env.takeRequests().last(), testsupport::hex(sim::withCrc(id)));

    host.identity = {0x1234, 0x5678};  // a foreign device with model word 8
    EXPECT_FALSE(RadioMap::CheckHost());
}
