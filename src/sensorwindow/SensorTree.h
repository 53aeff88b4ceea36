#pragma once

// The Sensor window's tree as data: one node per instrument found (key "P" and the address in
// three digits, the address as tag), below it one node per logging session (key "S", the
// session's number in three digits and the instrument's key). The scan, the selection and the
// status panels work on this model; the window draws it and reports the user's selection back.

#include "link/Colors.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct SensorTreeNode {
    QString key;
    QString text;
    QString image;  // image key: "SC" and the model code, "@0" to "@3" for the session states
    QString tag;    // an instrument's address; a session's state and record count
    std::uint32_t color = Colors::WindowText;
    bool expanded = false;
    std::vector<SensorTreeNode> children;
    // An instrument's serial number as its last whole read found it (nothing otherwise): what
    // the batch operations confirm before they write into it.
    std::optional<quint32> serial = std::nullopt;
    // An instrument's data file as its last whole read found it: the bytes before the records
    // (head, configuration block, session header) and of each record (0: not known). The batch
    // upload checks its folder against them before it reads any instrument.
    qint64 fileHeadBytes = 0;
    qint64 recordBytes = 0;
    // An instrument whose session list was not read (its children are then none of its own): how
    // many sessions it holds is not known.
    bool sessionsUnread = false;
};

class SensorTree : public QObject {
    Q_OBJECT
public:
    // "P005" for address 5; "S002P005" for the second session of that instrument.
    static QString SensorKey(int address);
    static QString SessionKey(int session, int address);
    // The numeric value of the key from its second character on (its leading digits): P012
    // gives 12, S003P012 gives 3.
    static int KeyNumber(const QString& key);
    static bool IsSessionKey(const QString& key) { return key.startsWith(QLatin1Char('S')); }
    // The record count a session node's tag holds (" Complete - 480 Records "); 0 for none.
    static qint64 RecordsOfTag(const QString& tag);

    // The kinds of instrument an instrument node's picture tells apart.
    enum class Kind { Level, Conductivity, PhIseRedox, Multi, Logger, RadioBox, RadioHost, RadioRemote, Unknown };
    // The kind of a model code; a code that is no known model is Unknown.
    static Kind KindOf(qint32 modelCode);
    // The mark a kind's picture shows: letters, never a number, which beside an instrument's
    // node would read as its address ("L" level and pressure, "C" conductivity, "pH" pH, ISE and
    // Redox, "M" multi-parameter, "D" data logger, "B" radio box, "H" radio host, "R" radio
    // remote, "?" unknown).
    static QString KindMark(Kind kind);

    // The instruments' nodes at the root level, in tree order.
    const std::vector<SensorTreeNode>& roots() const { return roots_; }
    // No node at all.
    bool empty() const { return roots_.empty(); }

    // The node with the key (root or child), nullptr when there is none.
    const SensorTreeNode* find(const QString& key) const;
    // The key of the node's parent, empty for a root node or an unknown key.
    QString parentKey(const QString& key) const;
    // The position of a root node, -1 when there is none.
    int rootIndex(const QString& key) const;

    // Inserts a root node at position (clamped; -1 or beyond the end appends). Returns its
    // position.
    int insertRoot(int position, SensorTreeNode node);
    // Appends a child to the root node with parentKey; false when there is no such node.
    bool addChild(const QString& parentKey, SensorTreeNode node);
    // Removes the node (with its children); false when there is none. A removed selected session
    // node leaves its instrument selected; a removed selected instrument leaves nothing selected.
    bool remove(const QString& key);
    // Removes every child of the node; a selected child leaves the node selected.
    void removeChildren(const QString& key);
    void clear();
    // Changes a node through fn; false when there is none.
    bool update(const QString& key, const std::function<void(SensorTreeNode&)>& fn);

    // The selected node's key, empty when none is selected.
    QString selectedKey() const { return selected_; }
    const SensorTreeNode* selected() const { return find(selected_); }
    // Selects a node (an unknown key or an empty one selects nothing).
    void select(const QString& key);

signals:
    // Nodes were added, removed or changed.
    void changed();
    // Another node was selected.
    void selectionChanged();

private:
    SensorTreeNode* findMutable(const QString& key);

    std::vector<SensorTreeNode> roots_;
    QString selected_;
};
