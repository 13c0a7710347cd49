/*
 * GL tests for the text code: a compatibility-profile context draws into an offscreen framebuffer,
 * and the pixels are read back. The fixture makes the context current, keeps the driver module
 * loaded, clears the framebuffer to white and sets a one-unit-per-pixel projection. Each test
 * skips when no context can be made. InkIn gives the bounding box of dark pixels, and RasterX
 * gives the raster position after drawing. The tests check where bitmap text lands, how new glyphs
 * are recorded into a display list, that label textures match ComposeLabel, that ResetItemLabels
 * frees labels, and that a font change rebuilds the font.
 */
#include "text/bitmap_font.h"
#include "text/glyph_store.h"
#include "text/item_labels.h"
#include "text/scene_font.h"
#include "text_test_support.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zev {
namespace {

// Mesa's driver keeps caches (e.g. for glBitmap) for the process's life and is unloaded when the
// X connection closes; the leak checker then sees those caches as leaks it can no longer name or
// suppress. Keeping the driver mapped to the end makes them ordinary reachable memory.
void KeepGlDriverLoaded() {
    // The scan and dlopen calls are needed only once per process, so later fixtures return at
    // once.
    static bool done = false;
    if (done)
        return;
    done = true;
    std::vector<std::string> drivers;
    // Walks every loaded object and collects the names that look like GL driver modules. The
    // callback returns 0 so that the walk always continues.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            const char* name = info->dlpi_name;
            if (name != nullptr &&
                (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libgallium") != nullptr))
                static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD only takes a new reference to an already loaded module and never loads one.
    // RTLD_NODELETE keeps it mapped until the process exits.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Size of the framebuffer. InkIn's row indexing relies on both constants.
constexpr int kWidth = 256;
constexpr int kHeight = 128;

// A compatibility-profile context on an offscreen surface, drawing into a white FBO with a pixel
// projection (GL y up, origin at the lower left).
class GlTextTest : public testing::Test {
protected:
    void SetUp() override {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        // GTEST_SKIP in SetUp skips the test body, but TearDown still runs, which is why it checks
        // the current context.
        if (!context_->create())
            GTEST_SKIP() << "no OpenGL context";
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        if (!surface_->isValid() || !context_->makeCurrent(surface_.get()))
            GTEST_SKIP() << "cannot make the OpenGL context current";
        // Called once the context is current, because the driver module is loaded while the
        // context is created.
        KeepGlDriverLoaded();
        // The framebuffer needs the current context. Binding it sends both the drawing and
        // glReadPixels to it.
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight);
        ASSERT_TRUE(fbo_->bind());
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With this projection, raster positions equal pixel coordinates, with the origin at the
        // lower left.
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Black ink on white, which InkIn detects by a red value below 128.
        glColor3f(0, 0, 0);
    }
    void TearDown() override {
        if (context_ && QOpenGLContext::currentContext() == context_.get()) {
            // The framebuffer is released first because its destructor needs the context current.
            fbo_.reset();
            context_->doneCurrent();
        }
    }

    struct Ink {
        // The minimums start past the far edge and the maximums at -1, so empty() stays true until
        // a dark pixel is seen.
        int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
        bool empty() const { return maxX < 0; }
    };
    // Dark pixels inside [x0, x1) in GL window coordinates.
    static Ink InkIn(int x0, int x1) {
        // Reads the whole framebuffer on each call and scans only columns x0 to x1, which must lie
        // within 0..kWidth.
        std::vector<unsigned char> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        Ink ink;
        for (int y = 0; y < kHeight; ++y)
            for (int x = x0; x < x1; ++x)
                if (rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4] < 128) {
                    ink.minX = std::min(ink.minX, x);
                    ink.maxX = std::max(ink.maxX, x);
                    ink.minY = std::min(ink.minY, y);
                    ink.maxY = std::max(ink.maxY, y);
                }
        return ink;
    }
    static double RasterX() {
        GLdouble position[4] = {};
        glGetDoublev(GL_CURRENT_RASTER_POSITION, position);
        return position[0];
    }

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

TEST_F(GlTextTest, BitmapTextSitsOnTheRasterPositionAndAdvancesByItsWidth) {
    BitmapFont font = BuildBitmapFont(QFont(QStringLiteral("Liberation Sans"), 14));
    ASSERT_TRUE(font.IsBuilt());

    PrintBitmapText(font, 20, 30, QStringLiteral("HH"));
    // After printing, the raster x equals the start plus the text width exactly.
    EXPECT_EQ(RasterX(), 20 + BitmapTextWidth(font, QStringLiteral("HH")));
    Ink h = InkIn(0, 100);
    ASSERT_FALSE(h.empty());
    // The lowest row of H is the baseline row 30, with no offset.
    EXPECT_EQ(h.minY, 30) << "the baseline must be the raster row";
    EXPECT_GE(h.minX, 20);
    EXPECT_LE(h.minX, 23);
    EXPECT_LE(h.maxX, 20 + BitmapTextWidth(font, QStringLiteral("HH")));
    // At 14 points, H reaches more than 6 pixels above the baseline but not above the font's
    // ascent.
    EXPECT_GT(h.maxY, 36);
    EXPECT_LE(h.maxY, 30 + font.Ascent());

    // Descenders go below the baseline.
    PrintBitmapText(font, 120, 30, QStringLiteral("gy"));
    EXPECT_LT(InkIn(120, 180).minY, 30);

    // Beyond 255: made on first use, the same from its cached list the second time.
    PrintBitmapText(font, 200, 60, QStringLiteral("Ж"));
    const Ink first = InkIn(190, kWidth);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.minY, 60);
    // Clears the ink so that the second print can be measured on its own.
    glClear(GL_COLOR_BUFFER_BIT);
    PrintBitmapText(font, 200, 60, QStringLiteral("Ж"));
    const Ink second = InkIn(190, kWidth);
    EXPECT_EQ(second.minX, first.minX);
    EXPECT_EQ(second.maxY, first.maxY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DeleteBitmapFont(font);
    // DeleteBitmapFont leaves the font marked as not built.
    EXPECT_FALSE(font.IsBuilt());
}

TEST_F(GlTextTest, NewGlyphsInsideAListBeingCompiledAreRecordedIntoIt) {
    BitmapFont font = BuildBitmapFont(QFont(QStringLiteral("Liberation Sans"), 14));
    const GLuint list = glGenLists(1);
    // Compile-only list. A is already built but Ж is not, so making Ж must itself go into the
    // list.
    glNewList(list, GL_COMPILE);
    PrintBitmapText(font, 40, 50, QStringLiteral("AЖ"));
    glEndList();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(InkIn(0, kWidth).empty()) << "compiling must not draw";
    glCallList(list);
    const Ink ink = InkIn(0, kWidth);
    ASSERT_FALSE(ink.empty());
    // Ink to the right of A's width shows that Ж was recorded and replayed.
    EXPECT_GT(ink.maxX, 40 + BitmapTextWidth(font, QStringLiteral("A")));
    EXPECT_EQ(ink.minY, 50);
    glDeleteLists(list, 1);
}

TEST_F(GlTextTest, RenderLabelUploadsTheComposedLabel) {
    GlyphStore store;
    store.LoadFromFile(test::LiberationFile(), 8);
    const unsigned texture = CreateLabelTexture(store.TextureHeight());
    // Renders the label into the new texture at offsets 10 and 20, the same arguments ComposeLabel
    // gets below.
    store.RenderLabel(QStringLiteral("second"), QStringLiteral("first"), texture, kLabelTextureWidth, 10, 20);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::vector<std::uint8_t> composed =
        store.ComposeLabel(QStringLiteral("second"), QStringLiteral("first"), kLabelTextureWidth, 10, 20);
    std::vector<unsigned char> alpha(static_cast<std::size_t>(kLabelTextureWidth) * store.TextureHeight());
    // Packing alignment 1 because one-byte alpha rows need not be a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads the texture bound to GL_TEXTURE_2D; the test relies on RenderLabel leaving the label
    // texture bound.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    // ComposeLabel gives two bytes per pixel, the second being alpha, hence index i * 2 + 1.
    ASSERT_EQ(composed.size() / 2, alpha.size());
    int covered = 0;
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        ASSERT_EQ(alpha[i], composed[i * 2 + 1]) << "pixel " << i;
        covered += alpha[i] != 0;
    }
    EXPECT_GT(covered, 20);
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

TEST_F(GlTextTest, ResetItemLabelsDeletesAndZeroesTheNames) {
    std::vector<ItemLabel> left(2);
    ItemLabel spare;
    for (ItemLabel* label : {&left[0], &left[1], &spare}) {
        label->list = glGenLists(1);
        glNewList(label->list, GL_COMPILE);
        glEndList();
        label->texture = CreateLabelTexture(32);
    }
    // Stands for a label that never got a list; ResetItemLabels has to cope with list 0.
    left[1].list = 0; // a label that never got its list
    const unsigned texture = left[0].texture;
    // The spare rows include a null entry, which must be skipped.
    const std::vector<ItemLabel*> spareRows{&spare, nullptr};

    ResetItemLabels(left, spareRows);

    for (const ItemLabel* label : {&left[0], &left[1], &spare}) {
        EXPECT_EQ(label->list, 0u);
        EXPECT_EQ(label->texture, 0u);
    }
    // The texture name is freed, not only zeroed in the label.
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlTextTest, PathFontChangeRebuildsTheListsAndRedrawsTextTextures) {
    BitmapFont font = BuildBitmapFont(QFont(QStringLiteral("Liberation Sans"), 10));
    const int smallWidth = BitmapTextWidth(font, QStringLiteral("Wide text"));
    int redraws = 0;
    // The redraw callback runs exactly once for the change.
    ApplyPathFontChange(font, QFont(QStringLiteral("Liberation Sans"), 20), [&] { ++redraws; });
    EXPECT_EQ(redraws, 1);
    ASSERT_TRUE(font.IsBuilt());
    EXPECT_GT(BitmapTextWidth(font, QStringLiteral("Wide text")), smallWidth);
    PrintBitmapText(font, 10, 40, QStringLiteral("W"));
    // At 20 points, the W's ink reaches more than 12 pixels above its baseline at 40.
    EXPECT_GT(InkIn(0, kWidth).maxY - 40, 12);
    DeleteBitmapFont(font);
}

} // namespace
} // namespace zev
