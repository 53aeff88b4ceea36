// Arbitrary bytes as a radio map file, a switch schedule file and a host's route table. A map
// file or table that is accepted makes a tree whose compile and rebuild give it back; an
// accepted schedule keeps its counts in range and is written back and read again alike.

#include "radio/MapTree.h"
#include "radio/SwitchSchedule.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkTree(const MapTree& tree)
{
    if (tree.size() < 1 || tree.size() > 250 || tree.nodes()[0] != MapTree::HostNode())
        __builtin_trap();
    for (const MapNode& n : tree.nodes()) {
        const int a = MapTree::AddressOf(n.Key);
        if (n.ParentKey.isEmpty() ? a != 1 : (a < 2 || a > 250 || tree.indexOf(n.ParentKey) >= tree.indexOf(n.Key)))
            __builtin_trap();
    }
}


void checkTable(const QByteArray& bytes)
{
    RegisterWords words(256, 0);
    for (qsizetype i = 0; i + 1 < bytes.size() && i / 2 < 256; i += 2)
        words[static_cast<std::size_t>(i / 2)] = static_cast<std::uint8_t>(bytes[i]) << 8 | static_cast<std::uint8_t>(bytes[i + 1]);
    const RouteTable table = RadioMap::UnpackRouteTable(words);
    MapTree fromTable;
    if (RadioMap::BuildTreeFromMap(table, fromTable)) {
        checkTree(fromTable);
        // A full table without its terminating route holds one route more than a compile writes.
        RouteTable compiled;
        const RadioMap::CompileResult r = RadioMap::Compile(fromTable, compiled);
        if (r == RadioMap::CompileResult::TooManyRoutes)
            return;
        if (r != RadioMap::CompileResult::Ok)
            __builtin_trap();
        MapTree rebuilt;
        if (!RadioMap::BuildTreeFromMap(compiled, rebuilt) || !(rebuilt == fromTable))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    MapTree tree;
    if (RadioMap::ParseMapFile(bytes, tree).ok) {
        checkTree(tree);
        MapTree again;
        if (!RadioMap::ParseMapFile(RadioMap::ComposeMapFile(tree), again).ok || !(again == tree))
            __builtin_trap();
    }

    checkTable(bytes);

    Schedule::Store store;
    if (Schedule::ParseFile(bytes, store) == Schedule::FileVerdict::Accepted) {
        if (store.count < 0 || store.count > Schedule::MaxEntries || store.words[0] != Schedule::HeaderTag ||
            store.words[static_cast<std::size_t>(store.count + 1)] != Schedule::EndTag)
            __builtin_trap();
        Schedule::Store again;
        if (Schedule::ParseFile(Schedule::ComposeFile(store), again) != Schedule::FileVerdict::Accepted ||
            again.count != store.count)
            __builtin_trap();
        for (int i = 0; i <= store.count + 1; ++i)
            if (again.words[static_cast<std::size_t>(i)] != store.words[static_cast<std::size_t>(i)])
                __builtin_trap();
    }
    return 0;
}
