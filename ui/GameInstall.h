#pragma once
// The installed game: where the machine-wide installation record says it is,
// and starting it to join a server.

#include <QByteArray>
#include <QString>

#include <optional>

// The longest install path the record may hold; a longer one counts as none.
constexpr int MAX_INSTALL_PATH = 259;

// "INSTALLPATH" of the machine-wide record of organisation "Id", application
// "Quake III Arena" (on Linux the file Id/Quake III Arena.conf in the system
// configuration directories). Nothing when there is no record, no value, the
// value is longer than MAX_INSTALL_PATH bytes, or it is not an absolute path.
std::optional<QString> ReadGameInstallPath();

// Starts <install path>/quake3.exe detached, in the install path, with the
// arguments "connect" and the address (none when it is empty). Every failure
// is silent.
void LaunchInstalledGame(const QByteArray& address);
