#pragma once

// Small helpers shared by the libarchive-based readers (internal to zev_archives).

#include <QString>

#include <memory>

#include <locale.h>

struct archive;
struct archive_entry;

namespace zev {

struct ArchiveReadFree {
    void operator()(struct archive* a) const;
};
using ArchiveReadPtr = std::unique_ptr<struct archive, ArchiveReadFree>;

// libarchive converts member names through the calling thread's locale (mbrtowc and friends):
// under the "C" locale a RAR 4 Unicode name does not convert at all. This scope switches the
// calling thread - only it - to a UTF-8 character type while libarchive runs.
class Utf8CharsetScope {
public:
    Utf8CharsetScope();
    ~Utf8CharsetScope();
    Utf8CharsetScope(const Utf8CharsetScope&) = delete;
    Utf8CharsetScope& operator=(const Utf8CharsetScope&) = delete;

private:
    locale_t m_previous = nullptr;
};

// The member's path as text: the UTF-8 name when libarchive could convert it, else the raw
// bytes as UTF-8 when they are valid UTF-8, else by the default OEM code page.
QString EntryPathName(archive_entry* entry);

} // namespace zev
