#pragma once
// Starting other programs: directly, never through a shell, so that no text
// given as an argument can change what is run.

#include <QString>
#include <QStringList>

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

} // namespace fw
