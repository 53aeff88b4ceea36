#pragma once

// The radio network as the mapper draws it: the host at the root, radios under the host or under
// other radios, sensors under radios. The tree's order is the order in which the nodes were
// added; a node always follows its parent. This file holds the tree, its translation to and from
// the host's route table, and the radio map file (".map"), all without widgets.

#include "link/RadioHost.h"
#include "sensor/RouteTable.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct MapNode {
    QString Key;        // "N" and the address in three digits ("N001" for the host)
    QString Text;       // "Host 1", "Radio 5", "Sensor 120"
    QString Tag;        // "Host", "Radio" or "Sensor"
    QString Image;      // "HOST", "RADIO" or "SENSOR"
    QString ParentKey;  // empty for the host
    bool operator==(const MapNode&) const = default;
};

class MapTree {
public:
    static constexpr int MinAddress = 2;
    static constexpr int MaxAddress = 250;
    // A radio may stand at most this many steps below the host.
    static constexpr int MaxRadioDepth = 7;

    static QString KeyOf(int address);
    // The numeric value of the key's last three characters.
    static int AddressOf(const QString& key);
    static MapNode HostNode();
    static MapNode RadioNode(int address, const QString& parentKey);
    static MapNode SensorNode(int address, const QString& parentKey);

    MapTree() { NewMap(); }

    // Removes every node and adds the host.
    void NewMap();

    const std::vector<MapNode>& nodes() const { return nodes_; }
    int size() const { return static_cast<int>(nodes_.size()); }
    // Index of the node with the key, -1 when none.
    int indexOf(const QString& key) const;
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    const MapNode* find(const QString& key) const;
    // Steps from the host (host 0); -1 for a key not in the tree.
    int depth(const QString& key) const;
    // The addresses of the node's radio ancestors, from the host side outward (host excluded).
    std::vector<int> radioPath(const QString& key) const;
    // The keys of the node's children, in tree order.
    std::vector<QString> children(const QString& key) const;

    // Appends a node; its parent must already be in the tree and its key must be new.
    bool add(const MapNode& node);

    bool operator==(const MapTree&) const = default;

private:
    std::vector<MapNode> nodes_;
};

namespace RadioMap {

// The table holds 63 routes and the terminating route.
constexpr int MaxRoutes = RouteTable::Routes - 1;

enum class CompileResult { Ok, TooManyLevels, TooManyRoutes };

// Builds the route table from the tree: one route per radio and per sensor that hangs under a
// radio, in tree order, then the terminating route. Routes after it keep what they held. A radio
// more than seven steps below the host, or more routes than the table holds, fail: the table
// keeps what was written up to there (never anything past its last route).
CompileResult Compile(const MapTree& tree, RouteTable& map);
// Compile, with its message box on failure ("Too many levels in the map." and so on, title
// "Compile Map"); true on success.
bool CompileMap(const MapTree& tree, RouteTable& map);

// The tree a route table describes: the host, the radios by depth (depth 1 first) in route
// order, then the sensors in route order. The table is checked on the way: a destination or hop
// outside 2 to 250, an address that appears twice, a route whose radios are not the path of a
// radio already placed, or a sensor route whose last hop is no radio make it invalid, and the
// result is false with Tree untouched. A route without any hop (a sensor under the host) is left
// out.
bool BuildTreeFromMap(const RouteTable& map, MapTree& tree);

// Removes from the table every route that mentions Address at any level (the node's own route
// and the routes of everything below it), moving the later routes up.
void RemoveRoutesThrough(RouteTable& map, int address);

// ---- The mapper's editing commands ----

enum class AddResult { Added, AddressExists, TooManyLevels, NotUnderRadio };
// Adds a radio (Radio true) or a sensor with the address as the last child of the node ParentKey.
// An address already in the tree is refused; so is a radio under a node at the deepest radio
// level, and a sensor anywhere but under a radio.
AddResult AddNode(MapTree& tree, const QString& parentKey, int address, bool radio);

// The node to select after Key is deleted: its next sibling, else its previous sibling, else its
// parent.
QString NodeAfterDelete(const MapTree& tree, const QString& key);

// ---- The radio map file ----

// One record per node except the host, in tree order: five double-quoted fields separated by
// commas (parent key, key, text, tag, image), each line ended by CR LF. The host alone is one
// empty line: a file of no bytes at all is what a copy or a disk cut short leaves, and is refused.
QByteArray ComposeMapFile(const MapTree& tree);

struct MapFileResult {
    bool ok = false;
    // The file holds no bytes at all.
    bool empty = false;
    // The line (from 1) that made the file invalid; 0 when the file is valid or empty.
    int line = 0;
};
// Reads the records of a map file into a new tree. The file is refused as a whole (Tree untouched)
// when it holds no bytes, when a record is not five quoted fields, a key is not "N" and a
// three-digit address from 2 to 250, a key repeats, a parent is not in the tree yet or is a
// sensor, or a tag is not "Radio" or "Sensor". Empty lines are passed over: a file of nothing else
// gives the host alone.
MapFileResult ParseMapFile(const QByteArray& bytes, MapTree& tree);

}  // namespace RadioMap
