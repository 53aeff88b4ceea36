/*
 * Keeps the radio network as a flat list of nodes and translates it to and from the host's route
 * table and the map file. The list holds each parent before its children; add() enforces this, and
 * the file format relies on it, since a record may only name a parent already read. Compile turns
 * ancestor chains into rows of hops, and BuildTreeFromMap rebuilds the chains from such rows. Both
 * readers fill a tree of their own and assign it to the caller's only after the last check, so a
 * refused input changes nothing.
 */
#include "radio/MapTree.h"

#include "platform/Platform.h"

#include <QList>

#include <set>

namespace {

// The tags decide a node's kind throughout and are also written to the map file, so changing one
// makes existing files unreadable.
const QString kHost = QStringLiteral("Host");
const QString kRadio = QStringLiteral("Radio");
const QString kSensor = QStringLiteral("Sensor");

bool validAddress(int a) { return a >= MapTree::MinAddress && a <= MapTree::MaxAddress; }

}  // namespace

// Pads to three digits, so 5 gives "N005"; AddressOf reads back exactly those three.
QString MapTree::KeyOf(int address) { return QStringLiteral("N%1").arg(address, 3, 10, QLatin1Char('0')); }

int MapTree::AddressOf(const QString& key)
{
    bool ok = false;
    const int a = key.right(3).toInt(&ok);
    // 0 stands for an unreadable key and lies outside the valid range, so validAddress refuses it.
    return ok ? a : 0;
}

MapNode MapTree::HostNode() { return {KeyOf(Radio::HostAddress), QStringLiteral("Host 1"), kHost, QStringLiteral("HOST"), {}}; }

MapNode MapTree::RadioNode(int address, const QString& parentKey)
{
    return {KeyOf(address), QStringLiteral("Radio %1").arg(address), kRadio, QStringLiteral("RADIO"), parentKey};
}

MapNode MapTree::SensorNode(int address, const QString& parentKey)
{
    return {KeyOf(address), QStringLiteral("Sensor %1").arg(address), kSensor, QStringLiteral("SENSOR"), parentKey};
}

void MapTree::NewMap()
{
    nodes_.clear();
    // The host goes in directly because add() refuses a node without a parent.
    nodes_.push_back(HostNode());
}

int MapTree::indexOf(const QString& key) const
{
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

// The pointer leads into the node vector: adding a node or resetting the tree can invalidate it,
// so callers finish with it before they call add().
const MapNode* MapTree::find(const QString& key) const
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &nodes_[static_cast<std::size_t>(i)];
}

int MapTree::depth(const QString& key) const
{
    const MapNode* n = find(key);
    if (!n)
        return -1;
    int d = 0;
    // Parents precede their children, so the walk ends at the host within size() steps.
    for (int guard = 0; n && !n->ParentKey.isEmpty() && guard < size(); ++guard) {
        n = find(n->ParentKey);
        ++d;
    }
    return d;
}

// Climbs from the node to the host, putting each radio in front of those found before. For sensor
// 120 under radio 7 under radio 5 the result is 5, 7. The node itself is not included, and an
// unknown key gives an empty path.
std::vector<int> MapTree::radioPath(const QString& key) const
{
    std::vector<int> path;
    const MapNode* n = find(key);
    for (int guard = 0; n && !n->ParentKey.isEmpty() && guard < size(); ++guard) {
        n = find(n->ParentKey);
        if (n && n->Tag != kHost)
            path.insert(path.begin(), AddressOf(n->Key));
    }
    return path;
}

std::vector<QString> MapTree::children(const QString& key) const
{
    std::vector<QString> out;
    for (const MapNode& n : nodes_)
        if (n.ParentKey == key)
            out.push_back(n.Key);
    return out;
}

// Checks only the key and the parent's presence; the kind of parent and the depth are left to
// AddNode, Compile and the readers.
bool MapTree::add(const MapNode& node)
{
    if (contains(node.Key) || node.ParentKey.isEmpty() || !contains(node.ParentKey))
        return false;
    nodes_.push_back(node);
    return true;
}

namespace RadioMap {

// A row holds the destination at level 0 and the hops from level 1. With radio 7 under radio 5,
// radio 7 becomes 7, 5, 7, 0 and a sensor 120 below it becomes 120, 5, 7, 0.
CompileResult Compile(const MapTree& tree, RouteTable& map)
{
    int n = 0;
    for (const MapNode& node : tree.nodes()) {
        if (node.Tag == kHost)
            continue;
        const bool radio = node.Tag == kRadio;
        const MapNode* parent = tree.find(node.ParentKey);
        // A sensor directly under the host is reached without a hop: it gets no route.
        if (!radio && (!parent || parent->Tag == kHost))
            continue;
        const std::vector<int> path = tree.radioPath(node.Key);
        // The path leaves out the radio itself, so seven ancestors mean depth 8. A radio at depth
        // 7 has six and still fits with its own address at level 7.
        if (radio && static_cast<int>(path.size()) >= MapTree::MaxRadioDepth)
            return CompileResult::TooManyLevels;
        // Tested before writing, so n never passes MaxRoutes and the row for the terminating route
        // stays free.
        if (n >= MaxRoutes)
            return CompileResult::TooManyRoutes;
        const int address = MapTree::AddressOf(node.Key);
        map.set(n, 0, address);
        int level = 1;
        for (const int hop : path)
            map.set(n, level++, hop);
        if (radio)
            map.set(n, level++, address);
        // Clears the unused levels, or hops left from the table's earlier content would lengthen
        // this route.
        for (; level < RouteTable::Levels; ++level)
            map.set(n, level, 0);
        ++n;
    }
    // A destination of 0 is what routeCount takes as the end of the table.
    for (int level = 0; level < RouteTable::Levels; ++level)
        map.set(n, level, 0);
    return CompileResult::Ok;
}

bool CompileMap(const MapTree& tree, RouteTable& map)
{
    switch (Compile(tree, map)) {
    case CompileResult::Ok:
        return true;
    case CompileResult::TooManyLevels:
        platform::prompts().message(QStringLiteral("Too many levels in the map."), platform::Icon::Critical,
                                    platform::Buttons::OK, QStringLiteral("Compile Map"), platform::Answer::OK);
        return false;
    case CompileResult::TooManyRoutes:
        platform::prompts().message(QStringLiteral("Too many radios and sensors in the map: the host holds at most %1 "
                                                   "routes.")
                                        .arg(MaxRoutes),
                                    platform::Icon::Critical, platform::Buttons::OK, QStringLiteral("Compile Map"),
                                    platform::Answer::OK);
        return false;
    }
    // Reached only by a value outside the three enumerators.
    return false;
}

namespace {

// The routes up to the terminating route (all 64 when there is none).
int routeCount(const RouteTable& map)
{
    for (int r = 0; r < RouteTable::Routes; ++r)
        if (map.at(r, 0) == 0)
            return r;
    return RouteTable::Routes;
}

// The last non-zero level among 1 to 7 before the first 0; 0 when the route has no hop.
int lastHop(const RouteTable& map, int r)
{
    int last = 0;
    // Stops at the first 0, so anything stored after a gap is ignored: 120, 5, 7, 0, 9 gives 2.
    for (int level = 1; level < RouteTable::Levels && map.at(r, level) != 0; ++level)
        last = level;
    return last;
}

// The tree's radio path of Key matches levels 1 to Count of the route.
bool pathMatches(const MapTree& tree, const QString& key, const RouteTable& map, int r, int count)
{
    const std::vector<int> path = tree.radioPath(key);
    // Comparing the lengths first keeps the index below within the path.
    if (static_cast<int>(path.size()) != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (path[static_cast<std::size_t>(i)] != map.at(r, i + 1))
            return false;
    return true;
}

}  // namespace

bool BuildTreeFromMap(const RouteTable& map, MapTree& tree)
{
    const int routes = routeCount(map);
    MapTree out;
    std::set<int> seen;
    // Every destination and hop lies within 2 to 250; no destination repeats.
    for (int r = 0; r < routes; ++r) {
        const int last = lastHop(map, r);
        for (int level = 0; level <= last; ++level)
            if (!validAddress(map.at(r, level)))
                return false;
        // Only routes with a hop count as repeats; one without is left out of the tree later,
        // though its destination must still be in range.
        if (last > 0 && !seen.insert(map.at(r, 0)).second)
            return false;
    }
    // Radios by depth: a route whose level d is its destination.
    std::vector<bool> placed(static_cast<std::size_t>(routes), false);
    // Going by depth makes the row order irrelevant: if 7, 5, 7 stands before 5, 5, radio 5 is
    // still placed first, at depth 1, and radio 7 finds its parent at depth 2.
    for (int d = 1; d <= MapTree::MaxRadioDepth; ++d) {
        for (int r = 0; r < routes; ++r) {
            const int address = map.at(r, 0);
            // The second test skips a match that lies behind the route's first 0.
            if (map.at(r, d) != address || lastHop(map, r) < d)
                continue;
            // A radio's route ends with the radio itself.
            if (lastHop(map, r) != d || placed[static_cast<std::size_t>(r)])
                return false;
            // The host is not written in a route, so a radio at level 1 hangs under it.
            const QString parent = d == 1 ? MapTree::KeyOf(Radio::HostAddress) : MapTree::KeyOf(map.at(r, d - 1));
            const MapNode* p = out.find(parent);
            if (!p || p->Tag == kSensor || !out.add(MapTree::RadioNode(address, parent)))
                return false;
            // The parent's existence alone is not enough: 9, 5, 7, 9 is refused when radio 7 was
            // placed under radio 6, since the path is then 6, 7.
            if (!pathMatches(out, MapTree::KeyOf(address), map, r, d - 1))
                return false;
            placed[static_cast<std::size_t>(r)] = true;
        }
    }
    // Sensors: under the radio of their last hop.
    for (int r = 0; r < routes; ++r) {
        const int last = lastHop(map, r);
        if (last == 0 || placed[static_cast<std::size_t>(r)])
            continue;
        const QString parent = MapTree::KeyOf(map.at(r, last));
        const MapNode* p = out.find(parent);
        if (!p || p->Tag != kRadio || !out.add(MapTree::SensorNode(map.at(r, 0), parent)))
            return false;
        // Compares all the hops, not one fewer as for a radio, because a sensor's route does not
        // end with its own address.
        if (!pathMatches(out, MapTree::KeyOf(map.at(r, 0)), map, r, last))
            return false;
    }
    tree = out;
    return true;
}

// Address must not be 0, which also fills the unused levels of shorter routes and would match
// them.
void RemoveRoutesThrough(RouteTable& map, int address)
{
    // Works from the last row up, so the rows that move into place r have already been tested.
    for (int r = RouteTable::Routes - 1; r >= 0; --r) {
        bool mentions = false;
        for (int level = 0; level < RouteTable::Levels; ++level)
            mentions = mentions || map.at(r, level) == address;
        if (!mentions)
            continue;
        for (int k = r; k < RouteTable::Routes - 1; ++k)
            map.level[static_cast<std::size_t>(k)] = map.level[static_cast<std::size_t>(k + 1)];
        // The last place keeps what it held, as a move up leaves it.
    }
}

AddResult AddNode(MapTree& tree, const QString& parentKey, int address, bool radio)
{
    const QString key = MapTree::KeyOf(address);
    // Tested first, so an address in use is reported as such even when the parent is unsuitable
    // too.
    if (tree.contains(key))
        return AddResult::AddressExists;
    const MapNode* parent = tree.find(parentKey);
    if (!parent)
        return AddResult::NotUnderRadio;
    if (radio) {
        if (parent->Tag == kSensor)
            return AddResult::NotUnderRadio;
        // A parent at depth 6 still takes a radio, which then stands at depth 7; a parent at depth
        // 7 does not.
        if (tree.depth(parentKey) >= MapTree::MaxRadioDepth)
            return AddResult::TooManyLevels;
        tree.add(MapTree::RadioNode(address, parentKey));
    } else {
        if (parent->Tag != kRadio)
            return AddResult::NotUnderRadio;
        tree.add(MapTree::SensorNode(address, parentKey));
    }
    return AddResult::Added;
}

// Has to run before the deletion, as it looks up the node and its siblings in the tree. Among
// N005, N007 and N009, deleting N007 selects N009, and deleting N009 selects N007.
QString NodeAfterDelete(const MapTree& tree, const QString& key)
{
    const MapNode* node = tree.find(key);
    if (!node)
        return MapTree::KeyOf(Radio::HostAddress);
    const std::vector<QString> siblings = tree.children(node->ParentKey);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] != key)
            continue;
        if (i + 1 < siblings.size())
            return siblings[i + 1];
        if (i > 0)
            return siblings[i - 1];
    }
    // The host has no parent, so it stays selected itself.
    return node->ParentKey.isEmpty() ? key : node->ParentKey;
}

QByteArray ComposeMapFile(const MapTree& tree)
{
    QByteArray out;
    const auto field = [&out](const QString& s) { out += '"' + s.toLatin1() + '"'; };
    for (const MapNode& n : tree.nodes()) {
        if (n.Tag == kHost)
            continue;
        // The parent key comes first, unlike the order in MapNode: "N001","N005","Radio
        // 5","Radio","RADIO".
        field(n.ParentKey);
        out += ',';
        field(n.Key);
        out += ',';
        field(n.Text);
        out += ',';
        field(n.Tag);
        out += ',';
        field(n.Image);
        out += "\r\n";
    }
    // Keeps the host alone from giving a file of no bytes, which ParseMapFile refuses.
    if (out.isEmpty())
        out = "\r\n";
    return out;
}

namespace {

// Five double-quoted fields separated by commas, blanks allowed around each field.
bool splitRecord(const QByteArray& line, QList<QString>& fields)
{
    fields.clear();
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        while (i < n && line[i] == ' ')
            ++i;
        // A field must follow each comma, so a trailing comma makes the record invalid.
        if (i >= n || line[i] != '"')
            return false;
        // A field runs to the next double quote, with no escape form; commas and blanks inside it
        // are kept.
        const qsizetype close = line.indexOf('"', i + 1);
        if (close < 0)
            return false;
        fields.append(QString::fromLatin1(line.mid(i + 1, close - i - 1)));
        i = close + 1;
        while (i < n && line[i] == ' ')
            ++i;
        if (i >= n)
            break;
        if (line[i] != ',')
            return false;
        ++i;
    }
    return fields.size() == 5;
}

// "N" and three digits.
bool validKey(const QString& key)
{
    if (key.size() != 4 || key[0] != QLatin1Char('N'))
        return false;
    // isDigit also accepts digits of other scripts; the upper bound leaves only 0 to 9.
    for (int i = 1; i < 4; ++i)
        if (!key[i].isDigit() || key[i].unicode() > '9')
            return false;
    return true;
}

}  // namespace

MapFileResult ParseMapFile(const QByteArray& bytes, MapTree& tree)
{
    if (bytes.isEmpty())
        return {false, true, 0};
    MapTree out;
    const QList<QByteArray> lines = bytes.split('\n');
    QList<QString> f;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Lines ending in LF alone are read too. A CR left in place would fail in splitRecord as a
        // character after the closing quote.
        if (line.endsWith('\r'))
            line.chop(1);
        const int lineNo = static_cast<int>(i) + 1;
        // Also passes over the empty piece that split leaves after the final line end; skipped
        // lines still count in the line number.
        if (line.trimmed().isEmpty())
            continue;
        if (!splitRecord(line, f))
            return {false, false, lineNo};
        const QString& parentKey = f[0];
        const QString& key = f[1];
        const QString& tag = f[3];
        const QString& image = f[4];
        // The parent key is checked for form only, because the host's N001 is a proper parent but
        // lies below the address range.
        if (!validKey(key) || !validAddress(MapTree::AddressOf(key)) || !validKey(parentKey))
            return {false, false, lineNo};
        if (tag != kRadio && tag != kSensor)
            return {false, false, lineNo};
        if (image != QLatin1String("HOST") && image != QLatin1String("RADIO") && image != QLatin1String("SENSOR"))
            return {false, false, lineNo};
        // Looks only at records already read, so a child listed before its parent is refused.
        const MapNode* parent = out.find(parentKey);
        if (!parent || parent->Tag == kSensor)
            return {false, false, lineNo};
        // Fails here for a repeated key, the parent having been found above.
        if (!out.add({key, f[2], tag, image, parentKey}))
            return {false, false, lineNo};
    }
    tree = out;
    return {true, false, 0};
}

}  // namespace RadioMap
