#include "archives/libarchive_util.h"

#include "archives/oem_names.h"

#include <archive.h>
#include <archive_entry.h>

namespace zev {

void ArchiveReadFree::operator()(struct archive* a) const {
    archive_read_free(a);
}

namespace {

locale_t Utf8Locale() {
    // Created once and kept for the life of the process.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
        return l;
    }();
    return locale;
}

} // namespace

Utf8CharsetScope::Utf8CharsetScope() {
    if (locale_t l = Utf8Locale())
        m_previous = uselocale(l);
}

Utf8CharsetScope::~Utf8CharsetScope() {
    if (m_previous)
        uselocale(m_previous);
}

QString EntryPathName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    // Names libarchive could not convert are the archive's own bytes: RAR 4 names without the
    // Unicode flag are in the packer's DOS code page. Decoding them byte for byte (instead of
    // U+FFFD for every bad byte) keeps two different names different.
    if (const char* raw = archive_entry_pathname(entry))
        return DecodeArchiveName(QByteArray(raw), DefaultOemCodePage());
    return QString();
}

} // namespace zev
