/*
 * Gives each test a fresh temporary folder whose native path is stored in `root`, with helpers
 * that take paths relative to it. `SetUp` must run before any helper, since `P` builds every path
 * from `root`. The helpers use raw POSIX calls on byte paths, so names reach the file system
 * unchanged. Helpers that fail an ASSERT return early from the helper only, not from the calling
 * test.
 */
#pragma once

// A temporary folder with helpers to build and inspect small trees by native path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

struct FsFixture : ::testing::Test {
    QTemporaryDir tmp;
    QByteArray root;

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = QFile::encodeName(tmp.path());
    }
    // An empty relative path gives the root itself, as used by `List("")`.
    QByteArray P(const QByteArray& rel) const { return rel.isEmpty() ? root : root + '/' + rel; }
    void Write(const QByteArray& rel, const QByteArray& data, mode_t mode = 0644) {
        const int fd = ::open(P(rel).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0) << rel.constData();
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
        ::close(fd);
        ::chmod(P(rel).constData(), mode);
    }
    void Dir(const QByteArray& rel, mode_t mode = 0755) {
        ASSERT_EQ(::mkdir(P(rel).constData(), mode), 0) << rel.constData();
    }
    void Link(const QByteArray& target, const QByteArray& rel) {
        ASSERT_EQ(::symlink(target.constData(), P(rel).constData()), 0);
    }
    QByteArray Read(const QByteArray& rel) const {
        // By bytes: names that are not UTF-8 must be reached as they are.
        const int fd = ::open(P(rel).constData(), O_RDONLY);
        // A marker instead of an empty result keeps a missing file distinct from an empty one.
        if (fd < 0)
            return "<missing>";
        QByteArray data;
        char buf[65536];
        // The loop stops at end of file (0) or on an error (-1).
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            data.append(buf, n);
        ::close(fd);
        return data;
    }
    bool Exists(const QByteArray& rel) const {
        struct stat st;
        // `lstat` treats a dangling link as existing.
        return ::lstat(P(rel).constData(), &st) == 0;
    }
    struct stat Stat(const QByteArray& rel) const {
        // Zero-initialised, so a missing path yields mode 0, which matches no `S_IS*` type test.
        struct stat st {};
        ::lstat(P(rel).constData(), &st);
        return st;
    }
    // Every name in a folder, hidden ones too, sorted.
    QStringList List(const QByteArray& rel) const {
        return QDir(QFile::decodeName(P(rel))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                             QDir::NoDotAndDotDot,
                                                         QDir::Name);
    }
    void SetTimes(const QByteArray& rel, time_t mtime) {
        // The access time is set 100 seconds earlier with 5 ns, and the modification time to
        // `mtime` with 123456789 ns. For example, 1000000000 gives an access time of 999999900 s
        // plus 5 ns. `AT_SYMLINK_NOFOLLOW` makes a link get the times itself.
        const struct timespec t[2] = {{mtime - 100, 5}, {mtime, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, P(rel).constData(), t, AT_SYMLINK_NOFOLLOW), 0);
    }
};
