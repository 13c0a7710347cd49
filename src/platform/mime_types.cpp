#include "platform/mime_types.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QReadWriteLock>

namespace zev {

namespace {

struct MimeCache {
    QReadWriteLock lock;
    QHash<QString, MimeInfo> byExtension;
    // QMimeDatabase locks internally, but loading a type's comment and icon parses its XML
    // lazily; one lookup at a time keeps that simple and costs nothing once the cache is warm.
    QMutex lookupMutex;
    QMimeDatabase db;
};

MimeCache& Cache() {
    static MimeCache cache;
    return cache;
}

MimeInfo InfoOf(const QMimeType& type) {
    MimeInfo info;
    info.MimeName = type.name();
    info.TypeName = type.comment();
    info.IconName = type.iconName();
    info.GenericIconName = type.genericIconName();
    return info;
}

// Keys of the cache that are not extensions: they start with a character no lower-cased
// extension can start with.
const QString kNoExtensionKey = QStringLiteral("/none");
const QString kFolderKey = QStringLiteral("/folder");
const QString kExecutableKey = QStringLiteral("/exec");

template <typename Lookup> MimeInfo Cached(const QString& key, Lookup lookup) {
    MimeCache& cache = Cache();
    {
        QReadLocker read(&cache.lock);
        auto it = cache.byExtension.constFind(key);
        if (it != cache.byExtension.constEnd())
            return *it;
    }
    MimeInfo info;
    {
        QMutexLocker serial(&cache.lookupMutex);
        info = InfoOf(lookup(cache.db));
    }
    QWriteLocker write(&cache.lock);
    cache.byExtension.insert(key, info);
    return info;
}

} // namespace

MimeInfo MimeTypes::ForExtension(const QString& lowerExtension) {
    if (lowerExtension.isEmpty())
        return Cached(kNoExtensionKey, [](QMimeDatabase& db) {
            return db.mimeTypeForName(QStringLiteral("application/octet-stream"));
        });
    return Cached(lowerExtension, [&](QMimeDatabase& db) {
        return db.mimeTypeForFile(QStringLiteral("a.") + lowerExtension, QMimeDatabase::MatchExtension);
    });
}

MimeInfo MimeTypes::ForFileName(QStringView fileName) {
    return ForExtension(ExtensionOf(fileName).toString().toLower());
}

MimeInfo MimeTypes::ForFolder() {
    MimeInfo info = Cached(
        kFolderKey, [](QMimeDatabase& db) { return db.mimeTypeForName(QStringLiteral("inode/directory")); });
    // The database names "inode-directory"; every theme has the stock "folder" icon.
    info.IconName = QStringLiteral("folder");
    return info;
}

MimeInfo MimeTypes::ForExecutable() {
    return Cached(kExecutableKey, [](QMimeDatabase& db) {
        return db.mimeTypeForName(QStringLiteral("application/x-executable"));
    });
}

MimeInfo MimeTypes::ForNameAndContent(const QString& fileName, const QByteArray& head) {
    MimeCache& cache = Cache();
    QString name;
    {
        QMutexLocker serial(&cache.lookupMutex);
        name = cache.db.mimeTypeForFileNameAndData(fileName, head).name();
    }
    if (name.isEmpty() || name == QLatin1String("application/octet-stream"))
        return ForExtension(QString());
    // Few types occur among such files: their comments and icons are cached by type name.
    return Cached(QStringLiteral("/type:") + name, [&](QMimeDatabase& db) { return db.mimeTypeForName(name); });
}

QStringView MimeTypes::ExtensionOf(QStringView name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

} // namespace zev
