#pragma once
// Who the program is: its application name and where its preferences live.

#include <QString>

namespace fw {

// The base name of a module path: cut at its last full stop, then the part
// after the last slash ("/usr/bin/watcher.exe" gives "watcher").
QString ApplicationNameFromPath(const QString& modulePath);

// The application name of this process: the running executable's base name
// as it was started (read once).
QString ApplicationName();

// The preferences location handed over at start-up ("Vessick\\Brightmere");
// empty until it is set.
void SetProfileLocation(const QString& registryKey);
QString ProfileLocation();

} // namespace fw
