#include "archives/write_back.h"

#include "archives/archive_ops_internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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

void RemoveCopy(const QString& tempFolder, const TempCopy& entry) {
    QFile::remove(tempFolder + entry.TempName);
    if (entry.IsOpenedMember()) // its own folder ps/<n>/
        QDir(tempFolder).rmdir(entry.TempName.left(entry.TempName.lastIndexOf(QLatin1Char('/'))));
}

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
    const QString copy = m_env.TempFolder + entry.TempName;
    const qint64 now = FileWriteTime(copy);
    if (now == 0 && !QFileInfo::exists(copy)) {
        // Its program deleted or moved it: nothing to put back, and nothing to ask.
        m_copies.Remove(entry.VirtualPath);
        RemoveCopy(m_env.TempFolder, entry);
        return true;
    }
    if (now != entry.WriteTime && m_hooks.Ask && m_hooks.Ask(entry.VirtualPath)) {
        ArchiveResult result;
        if (entry.IsOpenedMember()) {
            result = UpdateMember(m_env, entry.VirtualPath, copy); // the copy has the member's name
        } else {
            // An inner archive's copy carries a number before its name: give the packer a file
            // of the member's own name, in a folder of its own so it can meet no other file.
            QTemporaryDir scratch(m_env.TempFolder + QStringLiteral("wb-XXXXXX"));
            const QString named = scratch.path() + QLatin1Char('/') + LastComponent(entry.VirtualPath);
            if (scratch.isValid() && QFile::rename(copy, named)) {
                result = UpdateMember(m_env, entry.VirtualPath, named);
            } else {
                result = ArchiveResult::Failure(copy + QStringLiteral(": cannot be prepared for writing back"));
            }
        }
        if (!result.Ok && m_hooks.Report)
            m_hooks.Report(result.Error);
    }
    RemoveCopy(m_env.TempFolder, entry);
    m_copies.Remove(entry.VirtualPath);
    return true;
}

} // namespace zev
