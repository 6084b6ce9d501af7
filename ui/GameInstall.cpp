#include "GameInstall.h"

#include "framework/core/Application.h"
#include "framework/core/Desktop.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

QString GameRecordFile()
{
    // The first folder of the system's configuration folders (an absolute
    // one: a relative entry would name a folder below wherever we were
    // started), as QSettings takes it for a record of the whole machine.
    QString folder = QStringLiteral("/etc/xdg");
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            folder = dir;
            break;
        }
    }
    return folder + QStringLiteral("/Id/Quake III Arena.conf");
}

std::optional<QString> ReadGameInstallPath()
{
    // The record is read as the preferences store reads its own file, but
    // for one difference: the value is one text, also where it holds a comma
    // ("/opt/games/Quake III, Arena"), which QSettings would read as a list.
    QFile file(GameRecordFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QVariant value;
    for (const auto& [key, entry] : IniFile(file.readAll()).section(QString(), IniFile::Commas::AreText))
        if (key == u"INSTALLPATH")
            value = entry;
    if (!value.isValid())
        return std::nullopt;
    QByteArray path = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toLocal8Bit();
    // The value is text up to its first zero byte.
    if (const qsizetype zero = path.indexOf('\0'); zero >= 0)
        path.truncate(zero);
    if (path.size() > MAX_INSTALL_PATH)
        return std::nullopt;
    // A relative path in a record of the whole machine is relative to
    // nothing: taken from wherever the user happened to start us, it would
    // run some other folder's quake3.exe.
    QString installPath = QString::fromLocal8Bit(path);
    if (!QDir::isAbsolutePath(installPath))
        return std::nullopt;
    return installPath;
}

QStringList ClientNames(int protocol)
{
    switch (protocol) {
    case 71: return {QStringLiteral("openarena")};
    // "quake3" is the game of a user's own data (Debian's game-data-packager
    // makes it); ioquake3 plays the same protocol.
    case 68: return {QStringLiteral("quake3"), QStringLiteral("ioquake3")};
    default: return {};
    }
}

QStringList ClientFolders()
{
    QStringList folders;
    // An empty or relative entry would mean whatever folder we were started
    // from.
    for (const QString& dir : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            folders << dir;
    folders << QStringLiteral("/usr/games");
    return folders;
}

QString FindClient(int protocol, const QStringList& folders)
{
    for (const QString& name : ClientNames(protocol)) {
        for (const QString& folder : folders) {
            const QFileInfo file(folder + QLatin1Char('/') + name);
            if (file.isFile() && file.isExecutable())
                return file.filePath();
        }
    }
    return {};
}

std::optional<GameCommand> GameCommandFor(const QByteArray& address, int protocol,
                                          const QStringList& clientFolders)
{
    if (const std::optional<QString> installPath = ReadGameInstallPath()) {
        const QString parameters = QStringLiteral("connect ") + QString::fromLatin1(address);
        return GameCommand{*installPath + QStringLiteral("/quake3.exe"),
                           parameters.split(QLatin1Char(' '), Qt::SkipEmptyParts), *installPath};
    }
    if (address.isEmpty())
        return std::nullopt;
    const QString client = FindClient(protocol, clientFolders);
    if (client.isEmpty())
        return std::nullopt;
    return GameCommand{client, {QStringLiteral("+connect"), QString::fromLatin1(address)}, QDir::homePath()};
}

QByteArray NoGameLine(const QByteArray& address, int protocol)
{
    const QByteArray record = QFile::encodeName(GameRecordFile()) + " names no install folder";
    const QByteArray name = fw::ApplicationName().toLocal8Bit() + ": ";
    if (address.isEmpty())
        return name + "no server to join (the list is empty), and " + record;
    QByteArray reason;
    const QStringList clients = ClientNames(protocol);
    const QByteArray number = QByteArray::number(protocol);
    if (protocol == 0)
        reason = "its answers name no protocol";
    else if (clients.isEmpty())
        reason = "no game client is known for its protocol " + number;
    else if (clients.size() == 1)
        reason = clients[0].toLatin1() + " (protocol " + number + ") is neither on PATH nor in /usr/games";
    else
        reason = "neither " + clients.join(QStringLiteral(" nor ")).toLatin1() + " (protocol " + number
            + ") is on PATH or in /usr/games";
    return name + "no game to join " + address + " with: " + reason + ", and " + record;
}

void LaunchInstalledGame(const QByteArray& address, int protocol)
{
    const std::optional<GameCommand> command = GameCommandFor(address, protocol, ClientFolders());
    if (!command) {
        std::fprintf(stderr, "%s\n", NoGameLine(address, protocol).constData());
        std::fflush(stderr);
        return;
    }
    fw::desktop().startProgram(command->program, command->arguments, command->workingDirectory);
}
