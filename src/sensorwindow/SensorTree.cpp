/*
 * Keeps a tree of exactly two levels, instruments as roots and sessions as their children,
 * together with the key of the selected node. The selection is stored as a key and looked up again
 * on each use, because pointers into the node vectors do not survive insertions and removals. The
 * changing methods first bring nodes and selection into their final state and then emit changed,
 * followed by selectionChanged where the selection moved, so a slot never sees a selection that
 * points at a node just removed. The static helpers build and read keys and tags and sort model
 * codes into kinds.
 */
#include "sensorwindow/SensorTree.h"

#include "link/UtilsHelpers.h"
#include "sensor/Models.h"

QString SensorTree::SensorKey(int address)
{
    return QStringLiteral("P%1").arg(address, 3, 10, QLatin1Char('0'));
}

QString SensorTree::SessionKey(int session, int address)
{
    // The instrument's key is the suffix, so the same session number on two instruments gives
    // different keys, such as S002P005 and S002P012.
    return QStringLiteral("S%1").arg(session, 3, 10, QLatin1Char('0')) + SensorKey(address);
}

int SensorTree::KeyNumber(const QString& key) { return Utils::LeadingNumber(key.mid(1)); }

qint64 SensorTree::RecordsOfTag(const QString& tag)
{
    // "<state> - <records> Records", as the scan and the session windows write it.
    const qsizetype dash = tag.indexOf(QLatin1String(" - "));
    if (dash < 0)
        return 0;
    bool ok = false;
    // The three characters of the separator are skipped and the text up to the next blank is read:
    // "Complete - 480 Records" gives "480". Text that is no number, and negative counts, end as 0.
    const qint64 records = tag.mid(dash + 3).section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
    return ok && records > 0 ? records : 0;
}

SensorTree::Kind SensorTree::KindOf(qint32 modelCode)
{
    // The radio role is asked first and wins over the family; only a model without a role goes on
    // to the second switch.
    switch (Models::RadioOf(modelCode)) {
    case Models::RadioRole::RadioBox:
        return Kind::RadioBox;
    case Models::RadioRole::Host:
        return Kind::RadioHost;
    case Models::RadioRole::Remote:
        return Kind::RadioRemote;
    case Models::RadioRole::None:
        break;
    }
    switch (Models::FamilyOf(modelCode)) {
    case Models::Family::Level:
        return Kind::Level;
    case Models::Family::Conductivity:
        return Kind::Conductivity;
    case Models::Family::PhIseRedox:
        return Kind::PhIseRedox;
    case Models::Family::Multi:
        return Kind::Multi;
    case Models::Family::Logger:
        return Kind::Logger;
    case Models::Family::None:
        break;
    }
    return Kind::Unknown;
}

QString SensorTree::KindMark(Kind kind)
{
    switch (kind) {
    case Kind::Level:
        return QStringLiteral("L");
    case Kind::Conductivity:
        return QStringLiteral("C");
    case Kind::PhIseRedox:
        return QStringLiteral("pH");
    case Kind::Multi:
        return QStringLiteral("M");
    case Kind::Logger:
        return QStringLiteral("D");
    case Kind::RadioBox:
        return QStringLiteral("B");
    case Kind::RadioHost:
        return QStringLiteral("H");
    case Kind::RadioRemote:
        return QStringLiteral("R");
    case Kind::Unknown:
        break;
    }
    return QStringLiteral("?");
}

const SensorTreeNode* SensorTree::find(const QString& key) const
{
    // The cast lets both lookups share one walk. findMutable itself changes nothing, and the
    // result goes out as const again.
    return const_cast<SensorTree*>(this)->findMutable(key);
}

SensorTreeNode* SensorTree::findMutable(const QString& key)
{
    // An empty key stands for "nothing selected", so it must not match any node.
    if (key.isEmpty())
        return nullptr;
    for (SensorTreeNode& root : roots_) {
        if (root.key == key)
            return &root;
        for (SensorTreeNode& child : root.children)
            if (child.key == key)
                return &child;
    }
    return nullptr;
}

QString SensorTree::parentKey(const QString& key) const
{
    for (const SensorTreeNode& root : roots_)
        for (const SensorTreeNode& child : root.children)
            if (child.key == key)
                return root.key;
    return {};
}

int SensorTree::rootIndex(const QString& key) const
{
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i].key == key)
            return static_cast<int>(i);
    return -1;
}

// Keys are not checked for duplicates. The lookups return the first match, so the caller has to
// keep keys unique.
int SensorTree::insertRoot(int position, SensorTreeNode node)
{
    const int size = static_cast<int>(roots_.size());
    // With three roots, -1 and 4 both become 3, which appends.
    if (position < 0 || position > size)
        position = size;
    roots_.insert(roots_.begin() + position, std::move(node));
    emit changed();
    return position;
}

bool SensorTree::addChild(const QString& parentKey, SensorTreeNode node)
{
    const int i = rootIndex(parentKey);
    if (i < 0)
        return false;
    roots_[static_cast<std::size_t>(i)].children.push_back(std::move(node));
    emit changed();
    return true;
}

bool SensorTree::remove(const QString& key)
{
    bool selectionMoved = false;
    bool removed = false;
    for (auto root = roots_.begin(); root != roots_.end() && !removed; ++root) {
        if (root->key == key) {
            // parentKey searches the tree, so it has to be asked before the erase below, while the
            // selected session can still be found under this root.
            if (selected_ == key || parentKey(selected_) == key) {
                selected_.clear();
                selectionMoved = true;
            }
            // The erase invalidates the iterator, so the loop is left at once without another
            // step.
            roots_.erase(root);
            removed = true;
            break;
        }
        for (auto child = root->children.begin(); child != root->children.end(); ++child) {
            if (child->key == key) {
                // A removed session node hands the selection to its instrument.
                if (selected_ == key) {
                    selected_ = root->key;
                    selectionMoved = true;
                }
                // Only the child vector changes here, so the root iterator stays valid; the
                // removed flag then ends the outer loop.
                root->children.erase(child);
                removed = true;
                break;
            }
        }
    }
    if (!removed)
        return false;
    emit changed();
    if (selectionMoved)
        emit selectionChanged();
    return true;
}

void SensorTree::removeChildren(const QString& key)
{
    const int i = rootIndex(key);
    if (i < 0 || roots_[static_cast<std::size_t>(i)].children.empty())
        return;
    // A removed session node hands the selection to its instrument.
    const bool selectionMoved = parentKey(selected_) == key;
    roots_[static_cast<std::size_t>(i)].children.clear();
    if (selectionMoved)
        selected_ = key;
    emit changed();
    if (selectionMoved)
        emit selectionChanged();
}

void SensorTree::clear()
{
    const bool hadSelection = !selected_.isEmpty();
    roots_.clear();
    selected_.clear();
    // Emitted even when the tree was already empty, whereas selectionChanged needs a selection
    // that was really lost.
    emit changed();
    if (hadSelection)
        emit selectionChanged();
}

bool SensorTree::update(const QString& key, const std::function<void(SensorTreeNode&)>& fn)
{
    SensorTreeNode* node = findMutable(key);
    if (!node)
        return false;
    // fn works on the stored node itself, and changed follows whatever fn did. It must not give
    // the selected node another key, since selected_ would keep the old one and find nothing.
    fn(*node);
    emit changed();
    return true;
}

void SensorTree::select(const QString& key)
{
    // An unknown key is turned into the empty key, so it clears the selection instead of leaving
    // the old one; selecting the current node again emits nothing.
    const QString next = find(key) ? key : QString();
    if (next == selected_)
        return;
    selected_ = next;
    emit selectionChanged();
}
