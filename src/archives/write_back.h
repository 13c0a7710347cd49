#pragma once

// Writing changed temporary copies back into their archives. Inner archives go innermost
// first, so that a change deep inside nested archives travels outwards one level at a time.

#include "archives/archive_ops.h"
#include "archives/archive_service.h"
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
    // Tells the user that writing back failed (the copy and its entry stay, and the text says
    // where the copy is), or that a changed member of an archive that cannot be changed stays
    // in its copy.
    std::function<void(const QString& error)> Report;
    // True when the program is going away and Ask could not be answered: the copy stays (the
    // next start offers it) instead of being taken for a No.
    std::function<bool()> Stopping;
};

class WriteBack {
public:
    // Every update goes through service, under the writer lock of the archive it changes.
    WriteBack(ArchiveService& service, WriteBackHooks hooks)
        : m_service(service), m_env(service.Environment()), m_copies(service.Copies()), m_hooks(std::move(hooks)) {}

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
    // copy and drops the entry. False when it is an opened member still in use. A failed
    // write-back keeps both (true all the same: the archives around it are not held back).
    bool WriteBackCopy(const QString& virtualPath, const QString& keep);

private:
    ArchiveService& m_service;
    ArchiveEnvironment m_env;
    TempCopies& m_copies;
    WriteBackHooks m_hooks;
    bool m_closing = false;
};

} // namespace zev
