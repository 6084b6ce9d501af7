/*
 * Serves a program without a graphical session: messages go to standard error, while program
 * starts and reverse lookups are handed to StartDetached and HostResolver.
 */
#include "framework/core/CoreDesktop.h"

#include "framework/core/HostResolver.h"
#include "framework/core/Process.h"

#include <QCoreApplication>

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
    return StartDetached(program, arguments, workingDirectory);
}

// The answer is known at once but still queued, because done must not run before openAddress
// returns; the caller gets ENOSYS when the event loop next runs.
void CoreDesktop::openAddress(const QString&, OpenCallback done)
{
    // A terminal has no web browser to hand an address to.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done] { done(ENOSYS); }, Qt::QueuedConnection);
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
