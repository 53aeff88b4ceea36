#pragma once

// The per-user settings store (platform::places().settings(): INI, one group per section). Values
// are texts: numbers as decimal text, flags as "True" or "False".

#include <QString>

namespace AppSettings {

bool Contains(const QString& section, const QString& key);
// The stored text, or defaultValue when the key is absent.
QString GetText(const QString& section, const QString& key, const QString& defaultValue = {});
void SaveText(const QString& section, const QString& key, const QString& value);

// "True" or "False" in any letter case; anything else (or nothing) gives defaultValue.
bool GetBool(const QString& section, const QString& key, bool defaultValue);
void SaveBool(const QString& section, const QString& key, bool value);

// A whole decimal number within -32768 to 32767 (blanks around it allowed); anything else (or
// nothing) gives defaultValue.
int GetInt16(const QString& section, const QString& key, int defaultValue);

// "True" / "False".
QString BoolText(bool value);

}  // namespace AppSettings
