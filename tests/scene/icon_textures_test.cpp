/*
 * Checks how file-list icons become GL textures. IconPicture falls back from the theme icon to the
 * generic icon name, and then to a built-in picture. MakeRowTextures gives rows one shared texture
 * per icon name and one type texture per run of equal type names. ReleaseRowGl hands those names
 * to a pool, and the next MakeRowTextures reuses them without rasterising again. RefillPool tops
 * the pool up during idle time. Drive labels and card lists are made and released the same way.
 * The GL tests skip when no context can be had.
 */
#include "offscreen_scene.h"
#include "scene/icon_textures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <set>

namespace zev {
namespace {

// Folders get no generic icon name; files get "text-x-generic" so the fallback path can be
// reached.
Finfo Row(const QString& name, bool directory, const QString& icon, const QString& type) {
    Finfo row;
    row.Name = name;
    row.IsDirectory = directory ? 1 : 0;
    row.IconName = icon;
    row.GenericIconName = directory ? QString() : QStringLiteral("text-x-generic");
    row.TypeName = type;
    return row;
}

TEST(IconPicture, ThemeIconThenGenericNameThenBuiltInPicture) {
    const QImage folder = IconPicture(QStringLiteral("folder"), QString(), true, 32);
    // No theme has this name, so the picture is the built-in folder.
    const QImage builtInFolder = IconPicture(QStringLiteral("zev-no-such-icon"), QString(), true, 32);
    ASSERT_EQ(folder.size(), QSize(32, 32));
    EXPECT_NE(folder, builtInFolder) << "the theme must deliver the folder icon (Adwaita without a desktop)";
    // A point inside the built-in folder's body must be strongly red with little blue.
    const QRgb body = builtInFolder.pixel(16, 20);
    EXPECT_GT(qRed(body), 200);
    EXPECT_LT(qBlue(body), 160);
    // An unknown icon with a generic name must draw exactly as the generic name itself, so the
    // generic name is tried before the built-in picture.
    EXPECT_EQ(IconPicture(QStringLiteral("zev-no-such-icon"), QStringLiteral("text-x-generic"), false, 16),
              IconPicture(QStringLiteral("text-x-generic"), QString(), false, 16));
}

TEST(IconTextures, OneTexturePerIconNameCountedByRowsAndRecycled) {
    test::OffscreenScene scene;
    if (!scene.Create(256, 256))
        GTEST_SKIP() << "no OpenGL context";
    IconTextures& icons = scene.renderer->iconTextures();
    // The counts below are read from this instance, which must be the one Current() returns.
    ASSERT_EQ(IconTextures::Current(), &icons);

    // 100,000 rows: folders, two long runs of files, folders again (not neighbours of the first).
    std::vector<Finfo> rows;
    // Rows add up to 10 + 60000 + 39980 + 10 = 100000.
    rows.reserve(100000);
    for (int i = 0; i < 10; ++i)
        rows.push_back(
            Row(QStringLiteral("d%1").arg(i), true, QStringLiteral("folder"), QStringLiteral("folder")));
    for (int i = 0; i < 60000; ++i)
        rows.push_back(Row(QStringLiteral("f%1.txt").arg(i), false, QStringLiteral("text-plain"),
                           QStringLiteral("plain text document")));
    for (int i = 0; i < 39980; ++i)
        rows.push_back(Row(QStringLiteral("p%1.png").arg(i), false, QStringLiteral("image-png"),
                           QStringLiteral("PNG image")));
    for (int i = 0; i < 10; ++i)
        rows.push_back(
            Row(QStringLiteral("e%1").arg(i), true, QStringLiteral("folder"), QStringLiteral("folder")));
    std::vector<TypeTexture> types;

    // The textures are created in this context, so it must be current first.
    scene.MakeCurrent();
    MakeRowTextures(rows, types);
    std::set<unsigned> textures;
    for (const Finfo& row : rows) {
        ASSERT_NE(row.IconTexture, 0u);
        textures.insert(row.IconTexture);
    }
    // Three icon names give three textures and three rasterisations, whatever the number of rows.
    EXPECT_EQ(textures.size(), 3u);
    EXPECT_EQ(icons.SharedTextureCount(), 3);
    EXPECT_EQ(icons.Rasterisations(), 3);
    EXPECT_EQ(rows.front().IconTexture, rows.back().IconTexture);
    // The two folder runs are not neighbours but still share one texture: 10 + 10 = 20 references.
    EXPECT_EQ(icons.RefCount(rows.front().IconTexture), 20);
    EXPECT_EQ(icons.RefCount(rows[10].IconTexture), 60000);

    // Runs start at 0, 10, 60010 (10 + 60000) and 99990 (60010 + 39980); the second folder run
    // gets an entry of its own.
    ASSERT_EQ(types.size(), 4u); // one per run of type names
    EXPECT_EQ(types[0].FirstRow, 0);
    EXPECT_EQ(types[1].FirstRow, 10);
    EXPECT_EQ(types[2].FirstRow, 60010);
    EXPECT_EQ(types[3].FirstRow, 99990);
    for (const TypeTexture& t : types)
        EXPECT_NE(t.Texture, 0u);

    // Releasing the rows frees every shared texture into the pool...
    ReleaseRowGl(rows, types);
    EXPECT_EQ(icons.SharedTextureCount(), 0);
    EXPECT_EQ(icons.PooledIconNames(), 3);
    EXPECT_EQ(rows[5].IconTexture, 0u);
    EXPECT_EQ(types[0].Texture, 0u);

    // ... and listing again takes the same names back without rasterising again.
    types.clear();
    // Takes the three pooled names back, which empties the pool; the rasterisation count stays at
    // 3.
    MakeRowTextures(rows, types);
    std::set<unsigned> again;
    for (const Finfo& row : rows)
        again.insert(row.IconTexture);
    EXPECT_EQ(again, textures);
    EXPECT_EQ(icons.PooledIconNames(), 0);
    EXPECT_EQ(icons.Rasterisations(), 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ReleaseRowGl(rows, types);

    // The idle tick tops the pool up, and the next icons are uploaded into those names.
    EXPECT_EQ(icons.RefillPool(), IconTextures::kPoolRefill - 3);
    EXPECT_EQ(icons.PooledIconNames(), IconTextures::kPoolRefill);
    EXPECT_EQ(icons.RefillPool(), 0);
    // A new icon name takes one name out of the pool.
    const unsigned fresh = icons.Acquire(QStringLiteral("image-x-generic"), QString(), false);
    EXPECT_NE(fresh, 0u);
    EXPECT_EQ(icons.PooledIconNames(), IconTextures::kPoolRefill - 1);
    // Balances the Acquire so no reference is left behind.
    icons.ReleaseRef(fresh);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(IconTextures, DriveLabelsMadeAndReleasedWithTheCards) {
    test::OffscreenScene scene;
    if (!scene.Create(256, 256))
        GTEST_SKIP() << "no OpenGL context";
    DriveTable& drives = scene.panels.Drives;
    // Two drives, the root and the home folder, each getting a label texture of its own.
    drives.Reset({QStringLiteral("/"), QDir::homePath()});
    scene.MakeCurrent();
    MakeDriveTextures(drives);
    EXPECT_NE(drives.Info(0).LabelTexture, 0u);
    EXPECT_NE(drives.Info(1).LabelTexture, drives.Info(0).LabelTexture);
    // A timed frame draws the drive cards, which fills their card lists for ReleaseDriveGl to
    // free.
    scene.Frame(true); // draws the cards of side 1 and 2
    EXPECT_NE(drives.Info(0).CardList[0], 0u);
    // Release zeroes both the label texture and the card list.
    ReleaseDriveGl(drives);
    EXPECT_EQ(drives.Info(0).LabelTexture, 0u);
    EXPECT_EQ(drives.Info(0).CardList[0], 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace zev
