#include "offscreen_scene.h"
#include "scene/icon_textures.h"
#include "text/glyph_store.h"
#include "text/scene_font.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace zev {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::vector<Finfo> Rows(int n, const QString& prefix) {
    std::vector<Finfo> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rows[size_t(i)].Name = QStringLiteral("%1_%2.txt").arg(prefix).arg(i, 5, 10, QLatin1Char('0'));
        rows[size_t(i)].IconName = QStringLiteral("zev-test-sheet");
        rows[size_t(i)].TypeName = QStringLiteral("document");
    }
    return rows;
}

struct LabelNames {
    std::vector<unsigned> lists, textures;
};

LabelNames Collect(PanelsState& panels) {
    LabelNames out;
    auto add = [&](const std::vector<Finfo>& rows) {
        for (const Finfo& row : rows) {
            if (row.LabelList != 0)
                out.lists.push_back(row.LabelList);
            if (row.NameTexture != 0)
                out.textures.push_back(row.NameTexture);
        }
    };
    for (FilePanel& side : panels.Sides)
        add(side.Rows);
    add(panels.Spare.Rows);
    return out;
}

// Both sides with rows far beyond the window and a spare set holding labels of its own: after
// the font changes, no row keeps a label name, every old name is gone from GL, and the next
// frame labels the rows on screen again (the same picture with the same font).
class RelabelTest : public testing::Test {
protected:
    void SetUp() override {
        if (!scene_.Create(kWidth, kHeight))
            GTEST_SKIP() << "no OpenGL context";
        for (int side = 1; side <= 2; ++side) {
            FilePanel& panel = scene_.panels.Side(side);
            panel.Rows =
                Rows(side == 1 ? 3000 : 40, side == 1 ? QStringLiteral("left") : QStringLiteral("right"));
            panel.Cursor = 1;
            panel.Path = QStringLiteral("/tmp/");
            FitWindow(int(panel.Rows.size()), scene_.state.Lines, panel.End, panel.First, panel.Cursor,
                      scene_.state.LineWidth, false);
            scene_.MakeCurrent();
            MakeRowTextures(panel.Rows, panel.TypeTextures);
        }
        // The spare set a listing is built in may hold labels made before it was swapped out.
        scene_.panels.Spare.Rows = Rows(3, QStringLiteral("spare"));
        for (Finfo& row : scene_.panels.Spare.Rows) {
            glGenTextures(1, &row.NameTexture);
            glBindTexture(GL_TEXTURE_2D, row.NameTexture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            row.LabelList = glGenLists(1);
            glNewList(row.LabelList, GL_COMPILE);
            glEndList();
        }
    }

    test::OffscreenScene scene_;
};

TEST_F(RelabelTest, EveryRowIsRelabelledAndNoOldNameSurvives) {
    // Rows fly in on timed frames; untimed frames then draw the settled picture.
    for (int i = 0; i < 60; ++i)
        scene_.Frame(true);
    const QImage before = scene_.Frame();
    const LabelNames old = Collect(scene_.panels);
    ASSERT_GT(old.lists.size(), 20u);
    ASSERT_EQ(old.lists.size(), old.textures.size());

    scene_.MakeCurrent();
    scene_.renderer->ResetItemLabels();
    const LabelNames none = Collect(scene_.panels);
    EXPECT_TRUE(none.lists.empty());
    EXPECT_TRUE(none.textures.empty());
    for (unsigned list : old.lists)
        EXPECT_FALSE(glIsList(list)) << list;
    for (unsigned texture : old.textures)
        EXPECT_FALSE(glIsTexture(texture)) << texture;

    // Same font: the labels come back exactly as they were.
    const QImage again = scene_.Frame();
    EXPECT_EQ(again, before);
    const LabelNames relabelled = Collect(scene_.panels);
    EXPECT_EQ(relabelled.lists.size() + scene_.panels.Spare.Rows.size(), old.lists.size());

    // Another font: the store is reloaded, the rows relabelled, and the labels look different.
    scene_.MakeCurrent();
    const QString error = ApplyInternalFontChange(*scene_.renderer->glyphStore(), QStringLiteral("Arial"),
                                                  1252, 12, [&] { scene_.renderer->ResetItemLabels(); });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QImage bigger = scene_.Frame();
    EXPECT_NE(bigger, before);
    EXPECT_EQ(Collect(scene_.panels).lists.size(), relabelled.lists.size());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace zev
