#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zev {

// Writes unpacked members below one folder and never outside it: every folder on the way is
// opened relative to the one before without following links, so neither ".." in a member's
// name nor a link (in the archive or already on disk) can lead a write elsewhere. Files are
// written under their final name only when that name was free; an existing file is replaced
// by a rename once the new content is complete, and a failed member leaves no file behind.
class ExtractTarget {
public:
    explicit ExtractTarget(const QString& root); // root is created when missing
    ~ExtractTarget();
    ExtractTarget(const ExtractTarget&) = delete;
    ExtractTarget& operator=(const ExtractTarget&) = delete;

    bool Ok() const { return m_rootFd >= 0; }
    const QString& Error() const { return m_error; }
    const QString& Root() const { return m_root; }

    // The components of a member path below the target: "/" and "\" separate, leading
    // separators (absolute names) and "." are dropped; nullopt when a component is ".." or
    // nothing is left.
    static std::optional<QStringList> SafeParts(const QString& memberPath);

    // Creates the folder parts (and those above it). Empty on success, else why not.
    QString MakeDirectory(const QStringList& parts);
    // Writes the file parts: fill gets a sink (false from the sink: the write failed) and
    // returns empty on success, else the cause; mtime (seconds since the epoch, 0: leave) is
    // set afterwards. Empty on success, else why not.
    using Sink = std::function<bool(const char* data, qint64 size)>;
    QString WriteFile(const QStringList& parts, qint64 mtime, const std::function<QString(const Sink&)>& fill);
    // The folder that will hold parts (created as MakeDirectory does), as a path, for writers
    // that need a path; nullopt with *error set when it cannot be made.
    std::optional<QString> ParentPath(const QStringList& parts, QString* error);

private:
    int OpenParent(const QStringList& parts, QString* error);

    QString m_root;
    QString m_error;
    int m_rootFd = -1;
    QString m_cachedKey; // parent folder of the last file, relative; its descriptor below
    int m_cachedFd = -1;
    unsigned m_tempCounter = 0;
};

} // namespace zev
