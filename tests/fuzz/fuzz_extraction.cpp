// Extraction of arbitrary bytes as an archive (the format chosen from the leading bytes, as the
// program chooses it from the name): whatever the members are called or claim to be, nothing
// may be written outside the target, no link, FIFO, socket or device may be made, and no
// temporary file may stay behind. The target holds a link planted towards a folder outside,
// and one towards a file outside, as an earlier extraction or another program could have left.

#include "fuzz_support.h"

#include "archives/archive_ops.h"
#include "platform/temp_journal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ExtensionFor(const std::uint8_t* data, std::size_t size) {
    auto starts = [&](const char* magic, std::size_t n) {
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    if (starts("PK", 2))
        return QStringLiteral("zip");
    if (starts("Rar!", 4))
        return QStringLiteral("rar");
    if (starts("7z\xBC\xAF", 4))
        return QStringLiteral("7z");
    if (starts("\x1F\x8B", 2))
        return QStringLiteral("tar.gz");
    return QStringLiteral("tar");
}

// Everything below folder: false when a link other than the planted ones, or a special file,
// or a temporary file is there.
bool OnlyFilesAndFolders(const QString& folder, const QStringList& planted) {
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        if (zev::IsTempName(QFile::encodeName(it.fileName())))
            return false;
        if (S_ISLNK(st.st_mode) && planted.contains(path))
            continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zev;
    const QString scratch = fuzz::ScratchDir();
    const QString archive =
        fuzz::WriteScratchFile(QStringLiteral("input.") + ExtensionFor(data, size), data, size);
    const QString target = scratch + QStringLiteral("/target");
    const QString outside = scratch + QStringLiteral("/outside");
    QDir(target).removeRecursively();
    QDir(outside).removeRecursively();
    QDir().mkpath(target);
    QDir().mkpath(outside);
    QFile keep(outside + QStringLiteral("/keep"));
    if (!keep.open(QIODevice::WriteOnly) || keep.write("keep") != 4)
        std::abort();
    keep.close();
    const QStringList planted = {target + QStringLiteral("/up"), target + QStringLiteral("/keep")};
    if (::symlink("../outside", QFile::encodeName(planted[0]).constData()) != 0 ||
        ::symlink("../outside/keep", QFile::encodeName(planted[1]).constData()) != 0)
        std::abort();

    ArchiveEnvironment env;
    env.TempFolder = scratch + QStringLiteral("/temp/");
    ExtractArchives(env, {archive}, target, false);

    // Outside the target: the archive, the target, the folder outside with its file as it was.
    const QStringList top =
        QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : top)
        if (name != QFileInfo(archive).fileName() && name != QLatin1String("target") &&
            name != QLatin1String("outside") && !name.startsWith(QLatin1String("input.")))
            std::abort(); // written beside the target
    if (QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) !=
        QStringList{QStringLiteral("keep")})
        std::abort(); // written through the planted folder link
    QFile check(outside + QStringLiteral("/keep"));
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != "keep")
        std::abort(); // written through the planted file link
    if (!OnlyFilesAndFolders(target, planted))
        std::abort(); // a link, special file or temporary file was left in the target
    QFile::remove(archive);
    return 0;
}
