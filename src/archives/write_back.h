#pragma once

// Writing changed temporary copies back into their archives. Inner archives go innermost
// first, so that a change deep inside nested archives travels outwards one level at a time.

#include "archives/archive_ops.h"
#include "archives/temp_copies.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zev {

struct WriteBackHooks {
    // The Path of both sides now (a copy that a side shows a path inside stays).
    std::function<QStringList()> SidePaths;
    // Asks whether the changed copy of virtualPath shall be written back. Called on the
    // thread of the run; the caller makes it show the question on the GUI thread.
    std::function<bool(const QString& virtualPath)> Ask;
    // Tells the user that writing back failed (the copy is dropped all the same).
    std::function<void(const QString& error)> Report;
};

class WriteBack {
public:
    WriteBack(const ArchiveEnvironment& env, TempCopies& copies, WriteBackHooks hooks)
        : m_env(env), m_copies(copies), m_hooks(std::move(hooks)) {}

    // One run over the table: every entry that no side shows a path inside is written back
    // (after everything inside it). keep: the TempName of the opened member whose program
    // ended; other opened members are still in use and stay. Holds env.ArchiveBusy for the
    // whole run and waits for it first.
    void WriteBackCopies(const QString& keep);
    // At close: every inner archive, shown or not; opened members stay.
    void WriteBackAll();
    // Writes back everything registered inside v (innermost first). False when something
    // inside is still in use.
    bool WriteBackNested(const QString& virtualPath, const QString& keep);
    // Writes back the entry v itself (after the question when its copy changed), deletes the
    // copy and drops the entry. False when it is an opened member still in use.
    bool WriteBackCopy(const QString& virtualPath, const QString& keep);

private:
    const ArchiveEnvironment& m_env;
    TempCopies& m_copies;
    WriteBackHooks m_hooks;
};

} // namespace zev
