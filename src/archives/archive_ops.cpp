#include "archives/archive_ops.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace zev {

// Placeholders until packing and unpacking land: they fail honestly.
namespace {
ArchiveResult NotYet() { return ArchiveResult::Failure(QStringLiteral("Archive changes are not available yet")); }
} // namespace

ArchiveResult ExtractArchives(const ArchiveEnvironment&, const QStringList&, const QString&, bool) { return NotYet(); }
ArchiveResult ExtractMembers(const ArchiveEnvironment&, const QString&, const QStringList&, const QString&,
                             const QString&) { return NotYet(); }
ArchiveResult ExtractSelection(const ArchiveEnvironment&, const QStringList&, const QString&, bool) { return NotYet(); }
ArchiveResult ExtractForCopy(const ArchiveEnvironment&, const QStringList&, QStringList&, const QString&,
                             QStringList&) { return NotYet(); }
ArchiveResult AddToArchive(const ArchiveEnvironment&, const QString&, const QStringList&, const QString&) { return NotYet(); }
ArchiveResult DeleteMembers(const ArchiveEnvironment&, const QString&, const QStringList&) { return NotYet(); }
ArchiveResult UpdateMember(const ArchiveEnvironment&, const QString&, const QString&) { return NotYet(); }

void DeleteTempFiles(const QStringList& files) {
    for (const QString& f : files) QFile::remove(f);
}

void ListFolderTree(const QString& folder, QStringList& list) {
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) list.append(it.next());
}

} // namespace zev
