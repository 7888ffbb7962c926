#pragma once
// Runs a system tool and returns what it printed.

#include <QString>
#include <QStringList>

namespace pravelo::devices {

class TaskCommand {
public:
    TaskCommand() = delete;

    // Runs the executable at `path` (with `arguments` when there are any), waits until it has
    // exited and returns its standard output and standard error, interleaved as written, decoded
    // as UTF-8; empty when the output is not valid UTF-8 or the program cannot be started (logged).
    // Output is drained while waiting, so a talkative command cannot block on a full pipe.
    // Blocks the calling thread; callable from any thread.
    static QString execCmdWithCmd(const QString &path, const QStringList &arguments);
};

} // namespace pravelo::devices
