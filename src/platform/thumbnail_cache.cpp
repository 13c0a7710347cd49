#include "platform/thumbnail_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {

namespace {

const char* const kUriKey = "Thumb::URI";
const char* const kMTimeKey = "Thumb::MTime";
const char* const kSizeKey = "Thumb::Size";
const char* const kWidthKey = "Thumb::Image::Width";
const char* const kHeightKey = "Thumb::Image::Height";

// Bytes a path keeps in a file URI; the same set as GLib's, so that both name one picture
// with one URI and therefore one cache file.
bool KeepsInUri(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("-_.!~*'()/$&+,:=@", c) != nullptr;
}

QByteArray Md5Name(const QByteArray& uri) {
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

// Makes folder and every missing folder above it, each 0700: the cache shows which files the
// user looked at, which is nobody else's business. Folders that exist keep their mode.
bool MakePrivateFolders(const QByteArray& folder) {
    struct stat st;
    if (::stat(folder.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash > 0 && !MakePrivateFolders(folder.left(slash)))
        return false;
    return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST;
}

// Writes bytes to path through a temporary file in the same folder and a rename, so that a
// reader (this program or another) sees the old file or the whole new one.
bool WriteAtomically(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = target.left(target.lastIndexOf('/'));
    if (!MakePrivateFolders(folder))
        return false;
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // created 0600
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.constData(), target.constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}

QByteArray EncodePng(QImage image, const ThumbnailSource& source, QSize originalSize) {
    image.setText(QString::fromLatin1(kUriKey), QString::fromLatin1(source.Uri));
    image.setText(QString::fromLatin1(kMTimeKey), QString::number(source.MTime));
    image.setText(QString::fromLatin1(kSizeKey), QString::number(source.Size));
    if (originalSize.isValid()) {
        image.setText(QString::fromLatin1(kWidthKey), QString::number(originalSize.width()));
        image.setText(QString::fromLatin1(kHeightKey), QString::number(originalSize.height()));
    }
    image.setText(QStringLiteral("Software"), QStringLiteral("ZEV Vedovarov"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

// The whole file when it is a regular file of at most limit bytes; opened without following a
// planted link's surprises (FIFOs would block: non-blocking open, checked before reading).
std::optional<QByteArray> ReadSmallFile(const QString& path, qint64 limit) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

bool ParsesAs(const QString& text, qint64 expected) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value == expected;
}

} // namespace

int ThumbnailEdge(ThumbnailFlavor flavor) {
    return flavor == ThumbnailFlavor::Large ? 256 : 128;
}

QString DefaultThumbnailRoot() {
    const QString cache = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (cache.startsWith(QLatin1Char('/')))
        return cache + QStringLiteral("/thumbnails");
    return QDir::homePath() + QStringLiteral("/.cache/thumbnails");
}

QByteArray ThumbnailUri(const QByteArray& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    uri.reserve(uri.size() + absolutePath.size() * 3);
    for (const char ch : absolutePath) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeepsInUri(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::optional<ThumbnailSource> ThumbnailSourceOf(const QByteArray& nativePath) {
    char resolved[PATH_MAX];
    if (!::realpath(nativePath.constData(), resolved))
        return std::nullopt;
    struct stat st;
    if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    ThumbnailSource source;
    source.Uri = ThumbnailUri(QByteArray(resolved));
    source.MTime = qint64(st.st_mtim.tv_sec);
    source.Size = qint64(st.st_size);
    return source;
}

std::optional<Thumbnail> ParseThumbnail(const QByteArray& png, const ThumbnailSource& source) {
    if (png.isEmpty() || png.size() > kMaxThumbnailFileBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoTransform(false);
    // The header's size is checked before a pixel is allocated: a few hostile bytes can claim
    // a picture of gigabytes.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide)
        return std::nullopt;
    reader.setAllocationLimit(16);
    QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxThumbnailSide || image.height() > kMaxThumbnailSide)
        return std::nullopt;
    if (image.text(QString::fromLatin1(kUriKey)).toUtf8() != source.Uri)
        return std::nullopt;
    if (!ParsesAs(image.text(QString::fromLatin1(kMTimeKey)), source.MTime))
        return std::nullopt;
    // Optional in the format; where it is present it also catches a change within the second.
    const QString size_ = image.text(QString::fromLatin1(kSizeKey));
    if (!size_.isEmpty() && !ParsesAs(size_, source.Size))
        return std::nullopt;
    Thumbnail thumbnail;
    bool okW = false, okH = false;
    const int w = image.text(QString::fromLatin1(kWidthKey)).trimmed().toInt(&okW);
    const int h = image.text(QString::fromLatin1(kHeightKey)).trimmed().toInt(&okH);
    if (okW && okH && w > 0 && h > 0)
        thumbnail.OriginalSize = QSize(w, h);
    thumbnail.Image = std::move(image);
    return thumbnail;
}

ThumbnailCache::ThumbnailCache(QString root, QString appName)
    : m_root(std::move(root)), m_appName(std::move(appName)) {}

QString ThumbnailCache::PathFor(const QByteArray& uri, ThumbnailFlavor flavor) const {
    const QString folder = flavor == ThumbnailFlavor::Large ? QStringLiteral("/large/") : QStringLiteral("/normal/");
    return m_root + folder + QString::fromLatin1(Md5Name(uri));
}

QString ThumbnailCache::FailPathFor(const QByteArray& uri) const {
    return m_root + QStringLiteral("/fail/") + m_appName + QLatin1Char('/') + QString::fromLatin1(Md5Name(uri));
}

std::optional<Thumbnail> ThumbnailCache::ReadFresh(const ThumbnailSource& source, ThumbnailFlavor flavor) const {
    const std::optional<QByteArray> bytes = ReadSmallFile(PathFor(source.Uri, flavor), kMaxThumbnailFileBytes);
    if (!bytes)
        return std::nullopt;
    return ParseThumbnail(*bytes, source);
}

bool ThumbnailCache::Write(const ThumbnailSource& source, ThumbnailFlavor flavor, const QImage& image,
                           QSize originalSize) const {
    const int edge = ThumbnailEdge(flavor);
    if (image.isNull() || m_root.isEmpty())
        return false;
    QImage scaled = image;
    if (image.width() > edge || image.height() > edge)
        scaled = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QByteArray png = EncodePng(std::move(scaled), source, originalSize);
    return !png.isEmpty() && WriteAtomically(PathFor(source.Uri, flavor), png);
}

bool ThumbnailCache::HasFreshFailure(const ThumbnailSource& source) const {
    const std::optional<QByteArray> bytes = ReadSmallFile(FailPathFor(source.Uri), kMaxThumbnailFileBytes);
    return bytes && ParseThumbnail(*bytes, source).has_value();
}

bool ThumbnailCache::WriteFailure(const ThumbnailSource& source) const {
    if (m_root.isEmpty() || m_appName.isEmpty())
        return false;
    // A fail entry is a 1 x 1 PNG whose text says which file, as it was, could not be read.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    const QByteArray png = EncodePng(dot, source, QSize());
    return !png.isEmpty() && WriteAtomically(FailPathFor(source.Uri), png);
}

} // namespace zev
