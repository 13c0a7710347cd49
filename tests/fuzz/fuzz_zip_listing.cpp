// ZIP listing on arbitrary bytes: libzip opens the file, the listing and the folder view of it
// must end with a result, never a crash or a hang.

#include "fuzz_support.h"

#include "archives/archive_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zev;
    const QString path = fuzz::WriteScratchFile(QStringLiteral("input.zip"), data, size);
    ArchiveListing listing;
    const ListResult result = ListZipArchive(path, listing);
    if (!result.Usable())
        return 0;
    // Walk into the first few folders the listing implies, as a user entering them would.
    const std::vector<ArchiveDirectoryEntry> root = ArchiveDirectoryEntries(listing, QString());
    int entered = 0;
    for (const ArchiveDirectoryEntry& e : root) {
        if (e.IsDirectory && ++entered <= 4)
            ArchiveDirectoryEntries(listing, e.Name);
    }
    return 0;
}
