// The program's identity: the application name comes from the running
// executable's file name, so a renamed copy is an application of its own.

#include "Application.h"

#include <QCoreApplication>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace fw {
namespace {

QString g_profileLocation;

// The path of the running executable as the kernel reports it. When the file
// was replaced while the program runs (a package upgrade) the kernel appends
// " (deleted)"; the name the user started is the one without it.
QString executablePath()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer))
        return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    QString path = QFile::decodeName(QByteArray(buffer, n));
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted) && !QFile::exists(path))
        path.chop(deleted.size());
    return path;
}

} // namespace

// On Linux only the slash separates folders: a backslash or a colon is part
// of a file name. The file name is cut, not the whole path, so that a full
// stop in a folder's name ("/home/a.b/brightmere") cannot cut into the
// folders. A name that is nothing but an extension (".brightmere") is kept
// whole rather than giving an empty application name.
QString ApplicationNameFromPath(const QString& modulePath)
{
    const QString fileName = modulePath.mid(modulePath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

QString ApplicationName()
{
    // The name the program was started under, read once: it names the
    // settings file, whose path the store keeps for as long as the profile
    // location and the configuration folder stay as they were.
    static const QString name = ApplicationNameFromPath(executablePath());
    return name;
}

void SetProfileLocation(const QString& registryKey)
{
    g_profileLocation = registryKey;
}

QString ProfileLocation()
{
    return g_profileLocation;
}

} // namespace fw
