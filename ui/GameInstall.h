#pragma once
// The installed game: where the machine-wide installation record says it is,
// and starting it to join a server.

#include <QByteArray>
#include <QString>

#include <optional>

// The longest install path the record may hold; a longer one counts as none.
constexpr int MAX_INSTALL_PATH = 259;

// The machine-wide record of the game: Id/Quake III Arena.conf in the first
// system configuration folder ($XDG_CONFIG_DIRS, else /etc/xdg).
QString GameRecordFile();

// "INSTALLPATH" of the record's general section, the text as written (a
// comma in it is part of the path). Nothing when there is no record, no
// value, the value is longer than MAX_INSTALL_PATH bytes, or it is not an
// absolute path.
std::optional<QString> ReadGameInstallPath();

// Starts <install path>/quake3.exe detached, in the install path, with the
// arguments "connect" and the address (none when it is empty). Every failure
// is silent.
void LaunchInstalledGame(const QByteArray& address);
