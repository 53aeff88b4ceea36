#pragma once

// A table of texts by key, keys compared without regard to letter case; a key occurs only once.

#include <QHash>
#include <QString>

class KeyedTexts {
public:
    // Adds Value under Key; false (and nothing changed) when the key is already there.
    bool add(const QString& key, const QString& value)
    {
        const QString folded = key.toCaseFolded();
        if (items_.contains(folded))
            return false;
        items_.insert(folded, value);
        return true;
    }
    bool contains(const QString& key) const { return items_.contains(key.toCaseFolded()); }
    // The text under Key; the empty text when the key is not there.
    QString value(const QString& key) const { return items_.value(key.toCaseFolded()); }
    qsizetype count() const { return items_.size(); }
    void clear() { items_.clear(); }

private:
    QHash<QString, QString> items_;
};
