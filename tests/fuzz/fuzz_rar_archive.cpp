// RAR reading on arbitrary bytes: the listing, then every member tested and extracted through
// the adapter. Whatever the bytes, each call ends with a result code, an extraction that does
// not succeed leaves no file, and a successful one writes exactly the declared size.

#include "fuzz_support.h"

#include "archives/archive_listing.h"
#include "archives/unrar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace {

// Enough members to reach the interesting ones without letting a long archive slow the run.
constexpr int kMaxMembers = 32;

void ProcessEveryMember(const QString& archive, int operation) {
    using namespace zev;
    RAROpenArchiveData open;
    open.ArcName = archive;
    open.OpenMode = RAR_OM_EXTRACT;
    RarHandle h = RAROpenArchive(open);
    if (!h)
        return;
    const QString target = fuzz::ScratchDir() + QStringLiteral("/member.out");
    RARHeaderData header;
    for (int i = 0; i < kMaxMembers && RARReadHeader(h.get(), header) == ERAR_SUCCESS; ++i) {
        QFile::remove(target);
        const int r = RARProcessFile(h.get(), operation, QString(), target);
        if (operation != RAR_EXTRACT)
            continue;
        const QFileInfo out(target);
        if (r != ERAR_SUCCESS && out.exists() && !out.isDir())
            std::abort(); // a failed extraction left a file behind
        if (r == ERAR_SUCCESS && out.isFile() && header.UnpSize > 0 && out.size() != header.UnpSize)
            std::abort(); // reported success with a file of the wrong size
        if (out.isDir())
            QDir(target).removeRecursively();
    }
    RARCloseArchive(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zev;
    const QString path = fuzz::WriteScratchFile(QStringLiteral("input.rar"), data, size);
    ArchiveListing listing;
    ListRarArchive(path, listing);
    ProcessEveryMember(path, RAR_TEST);
    ProcessEveryMember(path, RAR_EXTRACT);
    return 0;
}
