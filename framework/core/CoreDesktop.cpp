#include "framework/core/CoreDesktop.h"

#include "framework/core/HostResolver.h"

#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>

namespace fw {

void CoreDesktop::messageBox(const QString& text, const QString& caption)
{
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
}

int CoreDesktop::startProgram(const QString& program, const QStringList& arguments,
                              const QString& workingDirectory)
{
    const QFileInfo file(program);
    if (!file.exists())
        return ENOENT;
    if (!file.isFile() || !file.isExecutable())
        return EACCES;
    return QProcess::startDetached(program, arguments, workingDirectory) ? 0 : ENOEXEC;
}

int CoreDesktop::openAddress(const QString&)
{
    return ENOSYS;  // a terminal has no web browser to hand an address to
}

quint32 CoreDesktop::startReverseLookup(const QByteArray& address, LookupCallback done)
{
    return HostResolver::instance().start(address, std::move(done));
}

void CoreDesktop::cancelReverseLookup(quint32 handle)
{
    HostResolver::instance().cancel(handle);
}

} // namespace fw
