#pragma once
// The installed game: where the machine-wide installation record says it is,
// or else the client of the server's protocol that the system has installed,
// and starting it to join a server.

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// What is started to join a server: a program file, its arguments, and the
// folder it runs in.
struct GameCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    bool operator==(const GameCommand&) const = default;
};

// The game clients that speak a protocol, by program name, in the order they
// are looked for: 71 (OpenArena) "openarena"; 68 (Quake III 1.32, and
// ioquake3 with its data) "quake3", then "ioquake3"; none for another.
QStringList ClientNames(int protocol);

// Where clients are looked for: the absolute folders of $PATH in order, then
// /usr/games.
QStringList ClientFolders();

// The first of the protocol's clients found in the folders (by name first,
// then by folder), as a path: an executable regular file. Empty when none is.
QString FindClient(int protocol, const QStringList& folders);

// How the game joins the server at address ("address" or "address:port", as
// the list shows it; empty when the list is empty), whose answers give
// protocol (0: none):
// - with a record that names an install folder, <install path>/quake3.exe in
//   that folder, with the arguments "connect" and the address (none when it
//   is empty);
// - else the protocol's client found in the folders, in the user's home
//   folder, with "+connect" and the address: Debian's game wrappers put
//   their own "+set" words first, after which a bare "connect" is read as
//   more words of the last of them;
// - else nothing (also for an empty address: there is nothing to join).
std::optional<GameCommand> GameCommandFor(const QByteArray& address, int protocol,
                                          const QStringList& clientFolders);

// The one line that tells a user on the terminal why nothing was started.
QByteArray NoGameLine(const QByteArray& address, int protocol);

// Starts the game of GameCommandFor (with ClientFolders()) detached, without
// a shell; a failure to start is silent. When there is no game to start,
// says so in one line on standard error.
void LaunchInstalledGame(const QByteArray& address, int protocol);
