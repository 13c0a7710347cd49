#include "archives/write_back.h"

#include "archives/archive_ops_internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace zev {

namespace {

// Takes env.ArchiveBusy for a whole run; other routines finish their work first.
class RunGuard {
public:
    explicit RunGuard(std::atomic<bool>* flag) : m_flag(flag) {
        if (!m_flag)
            return;
        bool expected = false;
        while (!m_flag->compare_exchange_weak(expected, true)) {
            expected = false;
            QThread::msleep(20);
        }
    }
    ~RunGuard() {
        if (m_flag)
            m_flag->store(false);
    }

private:
    std::atomic<bool>* m_flag;
};

} // namespace

void WriteBack::WriteBackCopies(const QString& keep) {
    RunGuard guard(m_env.ArchiveBusy);
    const QStringList sides = m_hooks.SidePaths ? m_hooks.SidePaths() : QStringList();
    for (const TempCopy& entry : m_copies.Entries()) {
        if (!m_copies.Find(entry.VirtualPath))
            continue; // written back already, as part of an archive around it
        bool shown = false;
        for (const QString& side : sides)
            shown = shown || side.contains(entry.VirtualPath);
        if (!shown && WriteBackNested(entry.VirtualPath, keep))
            WriteBackCopy(entry.VirtualPath, keep);
    }
}

void WriteBack::WriteBackAll() {
    RunGuard guard(m_env.ArchiveBusy);
    m_closing = true;
    for (const TempCopy& entry : m_copies.Entries()) {
        if (m_copies.Find(entry.VirtualPath) && WriteBackNested(entry.VirtualPath, QString()))
            WriteBackCopy(entry.VirtualPath, QString());
    }
}

bool WriteBack::WriteBackNested(const QString& virtualPath, const QString& keep) {
    // Only what lies inside v: v + "/" ..., never v itself or a name that merely starts alike.
    const QString inside = virtualPath + QLatin1Char('/');
    for (const TempCopy& entry : m_copies.Entries()) {
        if (!entry.VirtualPath.startsWith(inside) || !m_copies.Find(entry.VirtualPath))
            continue;
        if (!WriteBackNested(entry.VirtualPath, keep) || !WriteBackCopy(entry.VirtualPath, keep))
            return false;
    }
    return true;
}

bool WriteBack::WriteBackCopy(const QString& virtualPath, const QString& keep) {
    const std::optional<TempCopy> found = m_copies.Find(virtualPath);
    if (!found)
        return true;
    const TempCopy entry = *found;
    if (entry.IsOpenedMember() && entry.TempName != keep)
        return false; // its program or viewer still has it
    // A copy whose write-back failed is tried again when its program or viewer ends again and
    // at the close, not on every refresh (that would repeat the question and the error).
    if (entry.Failed && entry.TempName != keep && !m_closing)
        return true;
    const QString copy = m_env.TempFolder + entry.TempName;
    if (!QFileInfo::exists(copy)) {
        // Its program deleted or moved it: nothing to put back, and nothing to ask.
        m_copies.Remove(entry.VirtualPath);
        RemoveCopyFiles(m_env.TempFolder, entry);
        return true;
    }
    if (!CopyChanged(m_env.TempFolder, entry)) {
        m_copies.Remove(entry.VirtualPath);
        RemoveCopyFiles(m_env.TempFolder, entry);
        return true;
    }
    QString why;
    if (!m_service.CanChange(entry.VirtualPath, &why)) {
        // The change cannot go back: the copy stays where it is, and the user learns where.
        m_copies.Remove(entry.VirtualPath);
        if (m_hooks.Report)
            m_hooks.Report(why + QStringLiteral("\nThe changed copy stays at ") + copy);
        return true;
    }
    // The question is asked without holding the archive: a file operation on it goes on.
    if (!m_hooks.Ask || !m_hooks.Ask(entry.VirtualPath)) {
        if (m_hooks.Stopping && m_hooks.Stopping())
            return true;
        m_copies.Remove(entry.VirtualPath);
        RemoveCopyFiles(m_env.TempFolder, entry);
        return true;
    }
    const ArchiveService::WriterLock lock = m_service.LockWriter(entry.VirtualPath);
    const ArchiveResult result = m_service.Update(m_env, entry.VirtualPath, copy);
    if (!result.Ok) {
        TempCopy failed = entry;
        failed.Failed = true;
        m_copies.Update(failed);
        if (m_hooks.Report)
            m_hooks.Report(result.Error + QStringLiteral("\nThe changed copy is kept at ") + copy);
        return true;
    }
    m_copies.Remove(entry.VirtualPath);
    RemoveCopyFiles(m_env.TempFolder, entry);
    return true;
}

} // namespace zev
