#pragma once

// Small helpers for the archive tests: ZIPs made with libzip, files made and read in a
// temporary folder, the fixtures copied into tests/fixtures.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <zip.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace zev::testing {

inline const QString kFixtures = QStringLiteral(ZEV_SOURCE_DIR "/tests/fixtures/");

struct ZipEntry {
    QString Name;   // ending in "/": a folder entry
    QByteArray Data;
    bool Symlink = false; // a Unix symbolic link whose target is Data
};

// Writes a ZIP of the entries, names exactly as given (hostile ones too).
inline bool MakeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const ZipEntry& e : entries) {
        const QByteArray utf8 = e.Name.toUtf8();
        zip_int64_t index = -1;
        if (e.Name.endsWith('/')) {
            index = zip_dir_add(z, utf8.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(z, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
            index = src ? zip_file_add(z, utf8.constData(), src, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0)
                zip_source_free(src);
        }
        if (index < 0) {
            zip_discard(z);
            return false;
        }
        if (e.Symlink)
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    return zip_close(z) == 0;
}

inline bool WriteFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file and folder below root, relative, sorted; folders end in "/".
inline QStringList Tree(const QString& root) {
    QStringList out;
    QDir dir(root);
    const auto walk = [&](auto&& self, const QString& rel) -> void {
        QDir d(root + "/" + rel);
        for (const QFileInfo& i :
             d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
            const QString name = rel + i.fileName();
            if (i.isDir() && !i.isSymLink()) {
                out << name + "/";
                self(self, name + "/");
            } else {
                out << name;
            }
        }
    };
    walk(walk, QString());
    return out;
}

} // namespace zev::testing
