#pragma once

// The desktop's shared thumbnail cache: $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails), one
// PNG per picture named after the MD5 of the picture's file:// URI, in normal/ (128 pixels)
// and large/ (256). Each PNG carries the URI and the picture's modification time in its text
// chunks (Thumb::URI, Thumb::MTime, Thumb::Size); an entry whose fields do not match the file
// as it is now is stale and ignored. Pictures that could not be read get an entry under
// fail/zev/, so that the next look does not try again until the file changes.
//
// Other desktop programs read and write the same folders: what one of them made is used here,
// and what is made here they use. Their files are outside input: a cached PNG is size-checked
// before it is decoded, and a bad one reads as missing.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace zev {

enum class ThumbnailFlavor { Normal, Large };
// The longest side of a thumbnail of that flavor: 128 or 256 pixels.
int ThumbnailEdge(ThumbnailFlavor flavor);

// $XDG_CACHE_HOME/thumbnails when that is an absolute path, else ~/.cache/thumbnails.
QString DefaultThumbnailRoot();

// The file:// URI of an absolute on-disk path, escaped as the desktop's other programs escape
// it (the bytes of the name, not its characters: a name that is not UTF-8 keeps its bytes).
// Letters, digits and -_.!~*'()/$&+,:=@ stay; every other byte becomes %XX (upper case).
QByteArray ThumbnailUri(const QByteArray& absolutePath);

// What identifies a picture as it is now: its canonical URI, whole-second modification time
// and size.
struct ThumbnailSource {
    QByteArray Uri;
    qint64 MTime = 0;
    qint64 Size = 0;
};
// The source of a regular file (links resolved to the canonical path); empty for anything
// else or when it cannot be examined.
std::optional<ThumbnailSource> ThumbnailSourceOf(const QByteArray& nativePath);

struct Thumbnail {
    QImage Image;
    QSize OriginalSize; // Thumb::Image::Width / Height when the entry has them, else invalid
};

// Largest cached file read, and largest side accepted (the x-large flavor of other programs
// is 512; anything far beyond is not a thumbnail).
inline constexpr qint64 kMaxThumbnailFileBytes = 4LL * 1024 * 1024;
inline constexpr int kMaxThumbnailSide = 1024;

// The thumbnail in png when it is one of source as it is now: a PNG within the limits whose
// Thumb::URI equals source.Uri and whose Thumb::MTime equals source.MTime (and Thumb::Size,
// when present, source.Size). Anything else, damaged or hostile bytes included, is empty.
std::optional<Thumbnail> ParseThumbnail(const QByteArray& png, const ThumbnailSource& source);

class ThumbnailCache {
public:
    // root: the thumbnails folder (DefaultThumbnailRoot() for the user's own).
    explicit ThumbnailCache(QString root, QString appName = QStringLiteral("zev"));

    const QString& Root() const { return m_root; }
    QString PathFor(const QByteArray& uri, ThumbnailFlavor flavor) const;
    QString FailPathFor(const QByteArray& uri) const;

    // The fresh thumbnail of source, or empty (none, stale or unreadable).
    std::optional<Thumbnail> ReadFresh(const ThumbnailSource& source, ThumbnailFlavor flavor) const;
    // Stores image (at most the flavor's edge on its longest side) as the thumbnail of source:
    // written under a temporary name in the same folder and renamed into place, so that a
    // reader never sees half a file; files 0600, folders made 0700.
    bool Write(const ThumbnailSource& source, ThumbnailFlavor flavor, const QImage& image,
               QSize originalSize = QSize()) const;

    // Whether this program failed to read the picture as it is now.
    bool HasFreshFailure(const ThumbnailSource& source) const;
    bool WriteFailure(const ThumbnailSource& source) const;

private:
    QString m_root;
    QString m_appName;
};

} // namespace zev
