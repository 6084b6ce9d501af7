#pragma once
// Starting other programs: directly, never through a shell, so that no text
// given as an argument can change what is run.

#include "framework/core/Clock.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace fw {

// Starts the program file (a path, not searched on PATH; a relative one is
// taken from our working directory, whatever the program's) detached from this
// process, in its own session, with the given arguments and working
// directory (none: ours). Returns 0 once the program is running, or the errno
// that kept it from starting (ENOENT, EACCES, ENOEXEC, ENOMEM, ...); the exec
// itself is checked, so a file that is not a program is reported too. The
// started program is never waited for and leaves no zombie behind.
int StartDetached(const QString& program, const QStringList& arguments,
                  const QString& workingDirectory);

// How a program of StartWatched ended, as far as it was waited for.
enum class WatchedOutcome {
    Succeeded,     // exited with status 0
    Failed,        // exited with another status, or was killed by a signal
    StillRunning,  // had not ended when patience ran out; it runs on, detached
};

// Starts the program as StartDetached does (in our working directory, with
// /dev/null as its standard input) and tells how it ends: done runs once,
// from the event loop, never before StartWatched returns, at the latest
// patienceMs after the start on the given clock. Nothing of the program stays ours after that:
// one still running is left to init. Returns 0, or the errno that kept the
// program from starting (done then never runs). Needs a QCoreApplication; at
// its end an outcome still to come is not told.
int StartWatched(const QString& program, const QStringList& arguments, int patienceMs,
                 Clock& clock, std::function<void(WatchedOutcome)> done);

} // namespace fw
