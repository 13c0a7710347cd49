/*
 * Tests skin listing and applying against a temporary folder that holds one style sheet, one
 * non-sheet file, and a sheet placed outside the folder. ApplySkinByName reports whether it found
 * the name, and only a sheet skin leaves a style sheet on the application.
 */
#include "config/skins.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zev {
namespace {

class SkinsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(root_.path()).mkdir(QStringLiteral("Skins")));
        Write(QStringLiteral("Skins/Dusk.qss"), "QDialog { background-color: #102030; }");
        Write(QStringLiteral("Skins/notes.txt"), "");
        Write(QStringLiteral("outside.qss"), "QWidget { color: red; }");
        skins_ = root_.path() + QStringLiteral("/Skins/");
    }
    // The application's style and style sheet are process-wide, so each test restores the built-in
    // look to keep them from leaking into the next test.
    void TearDown() override { ApplySkinByName(QString::fromLatin1(kInternalSkinName), skins_); }
    void Write(const QString& rel, const char* text) {
        QFile f(root_.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir root_;
    QString skins_;
};

TEST_F(SkinsTest, ListTheBuiltInLookQtStylesAndSheets) {
    QStringList names = SkinNames(skins_);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.front(), QString::fromLatin1(kInternalSkinName));
    EXPECT_TRUE(names.contains(QStringLiteral("Dusk")));
    EXPECT_FALSE(names.contains(QStringLiteral("notes")));
    for (const QString& key : QStyleFactory::keys())
        EXPECT_TRUE(names.contains(key, Qt::CaseInsensitive)) << key.toStdString();
    // removeDuplicates returns how many entries it dropped, so 0 means no name is listed twice.
    EXPECT_EQ(names.removeDuplicates(), 0);
}

TEST_F(SkinsTest, ApplyingASkin) {
    struct Case {
        QString name;
        bool found;
        bool sheet;
    };
    const Case cases[] = {
        {QStringLiteral("Dusk"), true, true},
        {QStringLiteral("Fusion"), true, false},
        {QString::fromLatin1(kInternalSkinName), true, false},
        {QStringLiteral("Nothing"), false, false},
        // A name from an edited settings file cannot reach a sheet outside the folder.
        {QStringLiteral("../outside"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplySkinByName(c.name, skins_), c.found) << c.name.toStdString();
        // Fusion comes right after Dusk and must leave no sheet behind, so applying a style skin
        // also clears a sheet set earlier.
        EXPECT_EQ(!qApp->styleSheet().isEmpty(), c.sheet) << c.name.toStdString();
    }
    ApplySkinByName(QStringLiteral("Fusion"), skins_);
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

} // namespace
} // namespace zev
