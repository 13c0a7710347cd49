#include "platform/data_folders.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zev {
namespace {

// A fake installed tree: <root>/bin (the program), <root>/share/zev/<name>, a separate
// built-in prefix and an XDG data directory, each with the folders a case asks for.
class DataFolderSearch : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    QString Path(const QString& rel) const { return root_.path() + u'/' + rel; }
    void Make(const QString& rel) { ASSERT_TRUE(QDir().mkpath(Path(rel))); }
    QString Find(const QString& env = {}) const {
        return FirstDataFolder(QStringLiteral("Font"), env, Path("tree/bin"), Path("prefix/share/zev"),
                               {Path("xdg1"), Path("xdg2")});
    }
    QTemporaryDir root_;
};

TEST_F(DataFolderSearch, TakesTheFirstPlaceThatHasTheFolder) {
    struct Case {
        QStringList made; // folders that exist
        QString env;      // ZEV_DATA_DIR
        QString expected; // relative to the root
    };
    const Case cases[] = {
        // Beside the program wins over every installed copy.
        {{"tree/bin/Font", "tree/share/zev/Font", "prefix/share/zev/Font", "xdg1/zev/Font"},
         {},
         "tree/bin/Font/"},
        // An installed tree finds its own share/zev, wherever it was installed to.
        {{"tree/share/zev/Font", "prefix/share/zev/Font", "xdg1/zev/Font"}, {}, "tree/share/zev/Font/"},
        // Then the prefix the program was built for, then the XDG data directories in order.
        {{"prefix/share/zev/Font", "xdg1/zev/Font"}, {}, "prefix/share/zev/Font/"},
        {{"xdg2/zev/Font"}, {}, "xdg2/zev/Font/"},
        {{"xdg1/zev/Font", "xdg2/zev/Font"}, {}, "xdg1/zev/Font/"},
        // The environment's folder comes first, but only when it has the folder asked for.
        {{"env/Font", "tree/bin/Font"}, "env", "env/Font/"},
        {{"env/Language", "tree/bin/Font"}, "env", "tree/bin/Font/"},
        // Nowhere: the place beside the program, so messages name a sensible path.
        {{}, {}, "tree/bin/Font/"},
    };
    for (const Case& c : cases) {
        QTemporaryDir fresh;
        root_.swap(fresh);
        for (const QString& dir : c.made)
            Make(dir);
        EXPECT_EQ(Find(c.env.isEmpty() ? QString() : Path(c.env)), Path(c.expected))
            << c.expected.toStdString();
    }
}

TEST(DataFolderCandidates, AreCleanAndUnique) {
    const QStringList got =
        DataFolderCandidates(QStringLiteral("Skins"), {}, QStringLiteral("/usr/bin"),
                             QStringLiteral("/usr/share/zev"), {QStringLiteral("/usr/share")});
    EXPECT_EQ(got, (QStringList{"/usr/bin/Skins/", "/usr/share/zev/Skins/"}));
}

} // namespace
} // namespace zev
