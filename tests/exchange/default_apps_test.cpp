#include "platform/default_apps.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zev;

namespace {

// A private XDG world: data and config folders of our own, no desktop-specific lists.
class XdgWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The MIME database is read once per process from the XDG data folders: read it from the
        // real ones before they are pointed elsewhere.
        ASSERT_TRUE(QMimeDatabase().mimeTypeForName("text/x-csrc").isValid());
        saved_ = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_HOME"),
                  qgetenv("XDG_CONFIG_DIRS"), qgetenv("XDG_CURRENT_DESKTOP")};
        qputenv("XDG_DATA_HOME", (root() + "/home-data").toUtf8());
        qputenv("XDG_DATA_DIRS", (root() + "/sys-data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root() + "/home-config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root() + "/sys-config").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override {
        const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                               "XDG_CURRENT_DESKTOP"};
        for (int i = 0; i < 5; ++i) {
            if (saved_[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved_[i]);
        }
    }
    QString root() const { return dir_.path(); }
    void Write(const QString& rel, const QByteArray& text) {
        const QString path = root() + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void App(const QString& rel, const QByteArray& name, const QByteArray& mime, const QByteArray& exec = "prog %f") {
        Write(rel, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=" + mime + "\n");
    }

    QTemporaryDir dir_;
    QList<QByteArray> saved_;
};

} // namespace

TEST_F(XdgWorld, MimeAppsPrecedence) {
    App("sys-data/applications/sysapp.desktop", "Sys", "text/plain;");
    App("sys-data/applications/other.desktop", "Other", "text/plain;");
    App("home-data/applications/homeapp.desktop", "Home", "text/x-special;");
    // Declared only: the system application.
    auto app = DefaultApplication("text/plain");
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->Id == "sysapp.desktop" || app->Id == "other.desktop");

    // A default in the system data folder's list.
    Write("sys-data/applications/mimeapps.list", "[Default Applications]\ntext/plain=other.desktop\n");
    EXPECT_EQ(DefaultApplication("text/plain")->Id, "other.desktop");
    // The user's config list beats it; an entry that is not installed is skipped.
    Write("home-config/mimeapps.list",
          "[Default Applications]\ntext/plain=missing.desktop;homeapp.desktop;\n");
    EXPECT_EQ(DefaultApplication("text/plain")->Id, "homeapp.desktop");
    // A desktop-specific list beats the plain one in the same folder.
    Write("home-config/kde-mimeapps.list", "[Default Applications]\ntext/plain=sysapp.desktop\n");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    EXPECT_EQ(DefaultApplication("text/plain")->Id, "sysapp.desktop");
    qunsetenv("XDG_CURRENT_DESKTOP");

    // Open With: default first, no duplicates.
    const auto all = ApplicationsFor("text/plain");
    ASSERT_GE(all.size(), 3);
    EXPECT_EQ(all[0].Id, "homeapp.desktop");
    QStringList ids;
    for (const auto& e : all)
        ids << e.Id;
    EXPECT_EQ(ids.removeDuplicates(), 0);
}

TEST_F(XdgWorld, RemovedAssociationsAndParents) {
    App("sys-data/applications/viewer.desktop", "Viewer", "text/plain;");
    Write("home-config/mimeapps.list", "[Removed Associations]\ntext/plain=viewer.desktop\n");
    EXPECT_FALSE(DefaultApplication("text/plain"));
    // A C source is a kind of plain text: with no application of its own it opens with the
    // text one.
    Write("home-config/mimeapps.list", "");
    auto app = DefaultApplication("text/x-csrc");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Id, "viewer.desktop");
    QString why;
    EXPECT_FALSE(DefaultApplication("application/x-nothing-opens-this", &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(XdgWorld, BrokenEntriesSayWhy) {
    struct Case {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"Name=NoGroup\nExec=x\n", "not a desktop entry"},
        {"[Desktop Entry]\nType=Link\nURL=x\n", "not an application"},
        {"[Desktop Entry]\nType=Application\nName=NoExec\n", "no command"},
    };
    for (const Case& c : cases) {
        Write("e.desktop", c.text);
        QString why;
        EXPECT_FALSE(ReadDesktopEntry(root() + "/e.desktop", &why)) << c.text;
        EXPECT_TRUE(why.contains(c.fragment)) << why.toStdString();
    }
    QString why;
    EXPECT_FALSE(ReadDesktopEntry(root() + "/absent.desktop", &why));
    EXPECT_FALSE(why.isEmpty());
    // A default pointing at a broken entry falls through to a working one.
    Write("sys-data/applications/broken.desktop", "[Desktop Entry]\nType=Application\nName=B\n");
    App("sys-data/applications/good.desktop", "Good", "text/plain;");
    Write("home-config/mimeapps.list", "[Default Applications]\ntext/plain=broken.desktop;good.desktop\n");
    EXPECT_EQ(DefaultApplication("text/plain")->Id, "good.desktop");
}

TEST(ExecLine, FieldCodesAndQuoting) {
    DesktopEntry e;
    e.FilePath = "/apps/ed.desktop";
    e.Name = "Ed";
    e.Icon = "ed-icon";
    const QStringList one{"/tmp/a b/\"q\" 'x'.txt"};
    const QStringList two{"/d/-rf", "/d/line\nbreak"};
    struct Case {
        QString exec;
        QStringList files;
        QStringList argv;
    } cases[] = {
        {"ed %f", one, {"ed", one[0]}},
        {"ed %F", two, {"ed", two[0], two[1]}},
        {"ed %u", {"/a b"}, {"ed", "file:///a%20b"}},
        {"ed --file=%f --x", {"/p"}, {"ed", "--file=/p", "--x"}},
        {"ed %i %c %k %%", {}, {"ed", "--icon", "ed-icon", "Ed", "/apps/ed.desktop", "%"}},
        {"ed %d %m %f", {"/p"}, {"ed", "/p"}},              // deprecated codes vanish
        {"ed", two, {"ed", two[0], two[1]}},                // no file code: files follow
        {"\"/opt/my ed/ed\" \"a\\\"b\" %f", {"/p"}, {"/opt/my ed/ed", "a\"b", "/p"}},
        {"ed %f", {}, {"ed"}},
        // Single quotes, as real entries use them to hand the file to a small script.
        {"sh -c 'echo \"$1\" | ed -' sh %f", one, {"sh", "-c", "echo \"$1\" | ed -", "sh", one[0]}},
        {"ed 'it''s' x\\ y %f", {"/p"}, {"ed", "its", "x y", "/p"}},
        // A code inside quotes is text: a file name never becomes part of a quoted script.
        {"sh -c 'ed %f'", {"/p;rm -rf ~"}, {"sh", "-c", "ed %f", "/p;rm -rf ~"}},
    };
    for (const Case& c : cases) {
        e.Exec = c.exec;
        EXPECT_EQ(ExpandExec(e, c.files), c.argv) << c.exec.toStdString();
    }
    for (const char* open : {"ed \"open", "ed 'open"}) {
        e.Exec = QString::fromLatin1(open);
        QString why;
        EXPECT_TRUE(ExpandExec(e, one, &why).isEmpty()) << open;
        EXPECT_FALSE(why.isEmpty()) << open;
    }
}

TEST(ExecLine, DirectExecutables) {
    QTemporaryDir dir;
    auto make = [&](const char* name, const QByteArray& bytes, mode_t mode) {
        const QByteArray p = QFile::encodeName(dir.path()) + "/" + name;
        QFile f(QFile::decodeName(p));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ::chmod(p.constData(), mode);
        return p;
    };
    EXPECT_TRUE(IsDirectExecutable(make("script", "#!/bin/sh\n", 0755)));
    EXPECT_TRUE(IsDirectExecutable(make("elf", QByteArray("\x7f" "ELF\x02\x01", 6), 0700)));
    EXPECT_FALSE(IsDirectExecutable(make("noexec", "#!/bin/sh\n", 0644)));
    EXPECT_FALSE(IsDirectExecutable(make("text.txt", "hello", 0755)));   // executable bit alone
    EXPECT_FALSE(IsDirectExecutable(make("empty", "", 0755)));
    EXPECT_FALSE(IsDirectExecutable(QFile::encodeName(dir.path())));     // a folder
    EXPECT_FALSE(IsDirectExecutable(QFile::encodeName(dir.path()) + "/missing"));
}
