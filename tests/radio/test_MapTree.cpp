// The mapper's tree: its translation to the host's route table and back, removing a branch from
// the table, and the radio map file.

#include "radio/MapTree.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

using Node = MapNode;

// Adds radios and sensors as the mapper's commands would: (address, parent address, radio?).
struct Add {
    int address;
    // 1 names the host, which a new MapTree already holds, so no list adds it.
    int parent;
    bool radio;
};

// The lists put a parent before its children, because a node is added under the key of a node that
// is already there. A refused add is reported with its address but does not stop the build, so a
// test that goes on after one works with a smaller tree.
MapTree makeTree(const std::vector<Add>& adds)
{
    MapTree t;
    for (const Add& a : adds) {
        const QString parent = MapTree::KeyOf(a.parent);
        const MapNode n = a.radio ? MapTree::RadioNode(a.address, parent) : MapTree::SensorNode(a.address, parent);
        EXPECT_TRUE(t.add(n)) << a.address;
    }
    return t;
}

// Each node as "key<parent text tag image".
QStringList describe(const MapTree& t)
{
    // The host has an empty parent key, so its entry reads "N001< Host 1 Host HOST", with nothing
    // between the '<' and the blank.
    QStringList out;
    for (const MapNode& n : t.nodes())
        out << n.Key + QLatin1Char('<') + n.ParentKey + QLatin1Char(' ') + n.Text + QLatin1Char(' ') + n.Tag +
                   QLatin1Char(' ') + n.Image;
    return out;
}

// Gives all eight levels, so a comparison also checks the zeros behind the last hop.
std::vector<int> route(const RouteTable& m, int r)
{
    std::vector<int> out;
    for (int l = 0; l < RouteTable::Levels; ++l)
        out.push_back(m.at(r, l));
    return out;
}

// Overwrites the whole route: levels the list does not give become 0, so nothing of an earlier,
// longer route stays behind. {42} becomes 42 and seven zeros.
void setRoute(RouteTable& m, int r, const std::vector<int>& levels)
{
    for (int l = 0; l < RouteTable::Levels; ++l)
        m.set(r, l, l < static_cast<int>(levels.size()) ? levels[static_cast<std::size_t>(l)] : 0);
}

}  // namespace

TEST(MapTree, CompilePackUnpackAndRebuildGivesTheTreeInRebuiltOrder)
{
    // Radios 5 and 9 under the host, radio 7 under 5, sensors on 7 and 5, added in an order
    // that is not the rebuilt one.
    const MapTree tree = makeTree({{5, 1, true}, {120, 5, false}, {7, 5, true}, {17, 7, false}, {9, 1, true}});
    RouteTable table;
    ASSERT_TRUE(RadioMap::CompileMap(tree, table));
    // Level 0 is the destination and the levels after it are the radios on the way, from the host
    // outwards. A radio's route ends with the radio itself, a sensor's with its parent: radio 7
    // under 5 gives 7, 5, 7 and sensor 17 under 7 gives 17, 5, 7. That last hop is what tells the
    // two kinds apart when the tree is rebuilt.
    EXPECT_EQ(route(table, 0), (std::vector<int>{5, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(route(table, 1), (std::vector<int>{120, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(route(table, 2), (std::vector<int>{7, 5, 7, 0, 0, 0, 0, 0}));
    EXPECT_EQ(route(table, 3), (std::vector<int>{17, 5, 7, 0, 0, 0, 0, 0}));
    EXPECT_EQ(route(table, 4), (std::vector<int>{9, 9, 0, 0, 0, 0, 0, 0}));
    // A destination of 0 ends the table; five nodes fill routes 0 to 4, so the end is here.
    EXPECT_EQ(route(table, 5), (std::vector<int>(8, 0)));

    MapTree rebuilt;
    // Going through the packed form as well means that a value lost in packing shows up as a wrong
    // tree.
    ASSERT_TRUE(RadioMap::BuildTreeFromMap(RadioMap::UnpackRouteTable(RadioMap::PackRouteTable(table)), rebuilt));
    // The order is no longer that of the routes: radios 5 and 9 come before the deeper 7, and
    // sensor 120 now follows 7 although its route was written first.
    EXPECT_EQ(describe(rebuilt), (QStringList{"N001< Host 1 Host HOST", "N005<N001 Radio 5 Radio RADIO",
                                              "N009<N001 Radio 9 Radio RADIO", "N007<N005 Radio 7 Radio RADIO",
                                              "N120<N005 Sensor 120 Sensor SENSOR",
                                              "N017<N007 Sensor 17 Sensor SENSOR"}));

    // The rebuilt order is stable: compiling it again and rebuilding gives the same tree.
    RouteTable again;
    ASSERT_TRUE(RadioMap::CompileMap(rebuilt, again));
    MapTree twice;
    ASSERT_TRUE(RadioMap::BuildTreeFromMap(again, twice));
    EXPECT_EQ(twice, rebuilt);
}

// The limit comes from the eight levels of a route: one holds the destination, which leaves seven
// for hops, and a radio needs a hop for itself too.
TEST(MapTree, DepthSevenCompilesAndDepthEightIsRefused)
{
    testsupport::SimEnv env;
    // A chain of radios 2 .. 8 (depth 1 .. 7) with a sensor on the deepest.
    std::vector<Add> chain;
    // Radio a hangs under a - 1, and 2 under the host, so radio a is at depth a - 1 and its route
    // has index a - 2.
    for (int a = 2; a <= 8; ++a)
        chain.push_back({a, a == 2 ? 1 : a - 1, true});
    chain.push_back({100, 8, false});
    MapTree tree = makeTree(chain);
    EXPECT_EQ(tree.depth(MapTree::KeyOf(8)), 7);
    RouteTable table;
    ASSERT_TRUE(RadioMap::CompileMap(tree, table));
    EXPECT_EQ(route(table, 6), (std::vector<int>{8, 2, 3, 4, 5, 6, 7, 8}));
    // The sensor is one step below the deepest radio and still fits, because its own address takes
    // level 0 and no hop. This route uses all eight levels.
    EXPECT_EQ(route(table, 7), (std::vector<int>{100, 2, 3, 4, 5, 6, 7, 8}));
    MapTree rebuilt;
    ASSERT_TRUE(RadioMap::BuildTreeFromMap(table, rebuilt));
    EXPECT_EQ(rebuilt, tree);

    // A radio below depth 7 (only a file can hold one) fails the compile after its ancestors'
    // routes were written.
    ASSERT_TRUE(tree.add(MapTree::RadioNode(9, MapTree::KeyOf(8))));
    RouteTable partial;
    // The eight valid nodes take routes 0 to 7, so 42 marks the place where the next route or the
    // end of the table would be written.
    setRoute(partial, 8, {42});
    EXPECT_FALSE(RadioMap::CompileMap(tree, partial));
    // The list holds the messages since the start of the test, so this also shows that the first
    // compile gave none.
    EXPECT_EQ(env.prompts.texts(), (QStringList{"Too many levels in the map."}));
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Compile Map"));
    EXPECT_EQ(env.prompts.shown[0].icon, platform::Icon::Critical);
    // A refused compile has already changed the table it was given, so a caller must not use that
    // table afterwards.
    EXPECT_EQ(route(partial, 7), (std::vector<int>{100, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(route(partial, 8)[0], 42);  // no terminating route was written
}

TEST(MapTree, HostAloneAndASensorUnderTheHost)
{
    MapTree host;
    RouteTable table;
    // Leftovers of an earlier map: the compile must end the table at route 0 and need not clear
    // what lies behind.
    setRoute(table, 0, {9, 9});
    setRoute(table, 1, {33, 33});
    ASSERT_TRUE(RadioMap::CompileMap(host, table));
    EXPECT_EQ(route(table, 0), (std::vector<int>(8, 0)));
    EXPECT_EQ(route(table, 1), (std::vector<int>{33, 33, 0, 0, 0, 0, 0, 0}));  // after the end: left alone
    MapTree rebuilt = makeTree({{5, 1, true}});
    // The build has to stop at route 0; reading on, it would take 33, 33 for a radio under the
    // host. Starting from a tree with radio 5 shows that a successful build replaces the tree and
    // does not add to it.
    ASSERT_TRUE(RadioMap::BuildTreeFromMap(table, rebuilt));
    EXPECT_EQ(rebuilt, MapTree{});

    // A sensor directly under the host gets no route and is gone after a rebuild.
    const MapTree withSensor = makeTree({{40, 1, false}, {5, 1, true}});
    ASSERT_TRUE(RadioMap::CompileMap(withSensor, table));
    EXPECT_EQ(route(table, 0), (std::vector<int>{5, 5, 0, 0, 0, 0, 0, 0}));
    // The table still held 33, 33 in route 1 before this compile. That no radio 33 appears shows
    // that the end was written behind radio 5's route.
    ASSERT_TRUE(RadioMap::BuildTreeFromMap(table, rebuilt));
    EXPECT_EQ(rebuilt, makeTree({{5, 1, true}}));
}

// The table has 64 routes, and the last is kept for the zero route that ends it, which leaves 63
// for nodes.
TEST(MapTree, MoreThanSixtyThreeRoutesAreRefusedWithoutWritingPastTheTable)
{
    testsupport::SimEnv env;
    std::vector<Add> adds;
    // Radio a gets route a - 2, so 64 lands in route 62, the last one a node may use.
    for (int a = 2; a <= 64; ++a)  // 63 radios: the table is full
        adds.push_back({a, 1, true});
    MapTree tree = makeTree(adds);
    RouteTable table;
    ASSERT_TRUE(RadioMap::CompileMap(tree, table));
    EXPECT_EQ(route(table, 62)[0], 64);
    EXPECT_EQ(route(table, 63), (std::vector<int>(8, 0)));

    ASSERT_TRUE(tree.add(MapTree::SensorNode(200, MapTree::KeyOf(64))));
    RouteTable over;
    // Route 63 is filled beforehand so that a 64th route, or an end written after the refusal,
    // would be seen.
    setRoute(over, 63, {77, 77});
    EXPECT_FALSE(RadioMap::CompileMap(tree, over));
    ASSERT_EQ(env.prompts.shown.size(), 1u);
    EXPECT_EQ(env.prompts.shown[0].title, QStringLiteral("Compile Map"));
    EXPECT_EQ(route(over, 62)[0], 64);
    EXPECT_EQ(route(over, 63), (std::vector<int>{77, 77, 0, 0, 0, 0, 0, 0}));
}

TEST(MapTree, TablesThatMakeNoTreeAreRefusedAndChangeNothing)
{
    struct Case {
        const char* what;
        // Routes from index 0 on, each with its destination first and then its hops; setRoute
        // fills up the rest with zeros.
        std::vector<std::vector<int>> routes;
    };
    // In the last case 7 hangs under 5 while the route to 17 reaches 7 through 6, so the two
    // disagree about the parent of 7 though every address is known. In {5, 9} the last hop is not
    // the destination, which makes 5 a sensor under 9 and clashes with radio 5.
    const std::vector<Case> cases{
        {"a hop names no radio", {{5, 5}, {17, 6}}},
        {"a radio's parent is missing", {{7, 5, 7}}},
        {"an address repeats", {{5, 5}, {5, 5}}},
        {"a sensor repeats a radio's address", {{5, 5}, {9, 9}, {5, 9}}},
        {"an address above 250", {{251, 251}}},
        {"the host's address as a destination", {{1, 1}}},
        {"a hop outside the range", {{5, 5}, {17, 5, 1}}},
        {"a radio route that goes on past the radio", {{5, 5}, {9, 9, 5}}},
        {"a path that differs from the tree", {{5, 5}, {6, 6}, {7, 5, 7}, {17, 6, 7}}},
    };
    for (const Case& c : cases) {
        // A new table for each case keeps routes of a longer case from causing the refusal.
        RouteTable table;
        for (std::size_t r = 0; r < c.routes.size(); ++r)
            setRoute(table, static_cast<int>(r), c.routes[r]);
        // Radio 3 is in none of the cases, so both a half-built tree and one reset to the host
        // would differ from this.
        const MapTree before = makeTree({{3, 1, true}});
        MapTree tree = before;
        EXPECT_FALSE(RadioMap::BuildTreeFromMap(table, tree)) << c.what;
        EXPECT_EQ(tree, before) << c.what;
    }
}

TEST(MapTree, RemovingRoutesThroughARadioTakesItsBranch)
{
    const MapTree tree = makeTree({{5, 1, true}, {7, 5, true}, {17, 7, false}, {120, 5, false}, {9, 1, true},
                                   {30, 9, false}});
    RouteTable table;
    ASSERT_TRUE(RadioMap::CompileMap(tree, table));
    // Takes the route to 7 itself and the one to 17, which has 7 as a hop. The routes behind them
    // must still be reached before the first zero destination, or 9 and 30 would be missing from
    // the rebuilt tree.
    RadioMap::RemoveRoutesThrough(table, 7);
    MapTree rebuilt;
    ASSERT_TRUE(RadioMap::BuildTreeFromMap(table, rebuilt));
    EXPECT_EQ(describe(rebuilt), (QStringList{"N001< Host 1 Host HOST", "N005<N001 Radio 5 Radio RADIO",
                                              "N009<N001 Radio 9 Radio RADIO", "N120<N005 Sensor 120 Sensor SENSOR",
                                              "N030<N009 Sensor 30 Sensor SENSOR"}));
    // Works on the table as the first removal left it; now 5 and sensor 120 go, and the branch of
    // 9 stays.
    RadioMap::RemoveRoutesThrough(table, 5);
    ASSERT_TRUE(RadioMap::BuildTreeFromMap(table, rebuilt));
    EXPECT_EQ(rebuilt, makeTree({{9, 1, true}, {30, 9, false}}));
}

TEST(MapFile, WritesOneQuotedRecordPerNodeAndReadsItBack)
{
    const MapTree tree = makeTree({{5, 1, true}, {17, 5, false}});
    const QByteArray bytes = RadioMap::ComposeMapFile(tree);
    // The parent's key comes first, then the node's own. The host has no record and appears here
    // just as a parent.
    EXPECT_EQ(bytes, QByteArray("\"N001\",\"N005\",\"Radio 5\",\"Radio\",\"RADIO\"\r\n"
                                "\"N005\",\"N017\",\"Sensor 17\",\"Sensor\",\"SENSOR\"\r\n"));
    // Begins with a radio the file does not have, to show that reading replaces the tree.
    MapTree read = makeTree({{9, 1, true}});
    ASSERT_TRUE(RadioMap::ParseMapFile(bytes, read).ok);
    EXPECT_EQ(read, tree);

    // The host alone is one empty line, read back as the host alone. A file of no bytes is no
    // map: it is refused and the tree stays as it was.
    EXPECT_EQ(RadioMap::ComposeMapFile(MapTree{}), QByteArray("\r\n"));
    ASSERT_TRUE(RadioMap::ParseMapFile("\r\n", read).ok);
    EXPECT_EQ(read, MapTree{});
    read = tree;
    const RadioMap::MapFileResult none = RadioMap::ParseMapFile(QByteArray(), read);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.empty);
    EXPECT_EQ(read, tree);

    // Line ends without CR, blanks around fields, a radio at depth 8 and a sensor under the
    // host are taken as they stand (the compile deals with the last two).
    QByteArray loose = " \"N001\" , \"N040\",\"Sensor 40\",\"Sensor\",\"SENSOR\"\n";
    // The radios form a chain in which a is at depth a - 1, so 9 is at depth 8, one more than a
    // compile takes.
    for (int a = 2; a <= 9; ++a)
        loose += QStringLiteral("\"%1\",\"%2\",\"Radio %3\",\"Radio\",\"RADIO\"\n")
                     .arg(MapTree::KeyOf(a == 2 ? 1 : a - 1), MapTree::KeyOf(a))
                     .arg(a)
                     .toLatin1();
    ASSERT_TRUE(RadioMap::ParseMapFile(loose, read).ok);
    // The host, sensor 40 and the eight radios 2 to 9.
    EXPECT_EQ(read.size(), 10);
    EXPECT_EQ(read.depth(MapTree::KeyOf(9)), 8);
}

TEST(MapFile, DamagedFilesAreRefusedWholeAndNameTheirLine)
{
    // A valid first record: a reader that changed the tree as it went would leave radio 5 behind
    // when the second record fails.
    const QByteArray good = "\"N001\",\"N005\",\"Radio 5\",\"Radio\",\"RADIO\"\r\n";
    struct Case {
        const char* what;
        QByteArray second;
    };
    const std::vector<Case> cases{
        {"parent not in the tree", "\"N006\",\"N017\",\"Sensor 17\",\"Sensor\",\"SENSOR\""},
        {"key repeats", "\"N001\",\"N005\",\"Radio 5\",\"Radio\",\"RADIO\""},
        {"the host's key", "\"N005\",\"N001\",\"Sensor 1\",\"Sensor\",\"SENSOR\""},
        {"address above 250", "\"N005\",\"N251\",\"Sensor 251\",\"Sensor\",\"SENSOR\""},
        {"key without N", "\"N005\",\"X017\",\"Sensor 17\",\"Sensor\",\"SENSOR\""},
        {"key with four digits", "\"N005\",\"N0017\",\"Sensor 17\",\"Sensor\",\"SENSOR\""},
        {"unknown tag", "\"N005\",\"N017\",\"Sensor 17\",\"Probe\",\"SENSOR\""},
        {"the host's tag", "\"N005\",\"N017\",\"Host 17\",\"Host\",\"HOST\""},
        {"unknown image", "\"N005\",\"N017\",\"Sensor 17\",\"Sensor\",\"PROBE\""},
        {"four fields", "\"N005\",\"N017\",\"Sensor 17\",\"Sensor\""},
        {"six fields", "\"N005\",\"N017\",\"Sensor 17\",\"Sensor\",\"SENSOR\",\"x\""},
        {"unquoted field", "\"N005\",N017,\"Sensor 17\",\"Sensor\",\"SENSOR\""},
        {"unclosed quote", "\"N005\",\"N017"},
        {"child of a sensor", "\"N005\",\"N017\",\"Sensor 17\",\"Sensor\",\"SENSOR\"\r\n"
                              "\"N017\",\"N018\",\"Sensor 18\",\"Sensor\",\"SENSOR\""},
    };
    for (const Case& c : cases) {
        MapTree tree = makeTree({{9, 1, true}});
        const MapTree before = tree;
        const RadioMap::MapFileResult r = RadioMap::ParseMapFile(good + c.second + "\r\n", tree);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_GE(r.line, 2) << c.what;
        EXPECT_EQ(tree, before) << c.what;
    }
}
