#pragma once

// Pieces shared by the archive routines (internal to zev_archives).

#include "archives/archive_ops.h"

#include <QString>

namespace zev {

// Holds ArchiveBusy for one routine. A routine called from inside a write-back run (which
// holds the flag for the whole run) leaves it set when it ends.
class ArchiveBusyScope {
public:
    explicit ArchiveBusyScope(std::atomic<bool>* flag) : m_flag(flag) {
        if (m_flag)
            m_wasSet = m_flag->exchange(true);
    }
    ~ArchiveBusyScope() {
        if (m_flag && !m_wasSet)
            m_flag->store(false);
    }
    ArchiveBusyScope(const ArchiveBusyScope&) = delete;
    ArchiveBusyScope& operator=(const ArchiveBusyScope&) = delete;

private:
    std::atomic<bool>* m_flag;
    bool m_wasSet = false;
};

inline bool Cancelled(const ArchiveEnvironment& env) {
    return env.Cancel && env.Cancel->load();
}

inline void ReportProgress(const ArchiveEnvironment& env, const QString& name, int percent) {
    if (env.Progress)
        env.Progress(name, percent);
}

// The file-name part of a "/"-separated path ("a/b/c.txt" -> "c.txt").
inline QString LastComponent(const QString& path) {
    QString p = path;
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// A member path as stored: no leading or trailing "/".
QString NormalisedMember(const QString& member);

// The text a user reads when an archive of a read-only format is to be changed.
QString ReadOnlyRefusal(const QString& archive);

} // namespace zev
