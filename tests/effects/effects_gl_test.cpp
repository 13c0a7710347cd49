#include "scene/camera.h"
#include "scene/fire.h"
#include "scene/nurbs_card.h"
#include "scene/toolbar_drawing.h"
#include "scene/toolbar_meshes.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zev {
namespace {

bool Reddish(QRgb c) {
    return qRed(c) > qGreen(c) + 50 && qRed(c) > qBlue(c) + 40;
}
bool Bluish(QRgb c) {
    return qBlue(c) > qRed(c) + 40;
}
bool Orange(QRgb c) {
    return qRed(c) > qBlue(c) + 60 && qGreen(c) > qBlue(c) + 10;
}
bool White(QRgb c) {
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

// An offscreen context with the scene's lighting, drawing into a framebuffer object.
class EffectsGlTest : public testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 300;

    void SetUp() override {
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(QSurfaceFormat::defaultFormat());
        surface_ = std::make_unique<QOffscreenSurface>();
        if (!context_->create())
            GTEST_SKIP() << "no OpenGL context";
        surface_->setFormat(context_->format());
        surface_->create();
        if (!surface_->isValid() || !context_->makeCurrent(surface_.get()))
            GTEST_SKIP() << "no OpenGL surface";
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(fbo_->bind());

        glViewport(0, 0, kWidth, kHeight);
        glClearColor(1, 1, 1, 0);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_DEPTH_TEST);
        const GLfloat ambientModel[] = {0.5f, 0.5f, 0.5f, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientModel);
        const GLfloat position[] = {-10, -10, 6, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        meshBase_ = BuildToolbarMeshes();
        ASSERT_NE(meshBase_, 0u);
        state_.Width = kWidth;
        state_.Height = kHeight;
    }

    void TearDown() override {
        if (context_ && context_->makeCurrent(surface_.get())) {
            ReleaseNurbsButtons(cards_);
            nurbs_.reset();
            DeleteToolbarMeshes(meshBase_);
            fbo_.reset();
            context_->doneCurrent();
        }
    }

    QImage Grab() {
        glFinish();
        return fbo_->toImage();
    }

    // The scene's camera, and the matrix of the toolbar (the header bar's translation).
    void SceneView() {
        ApplySceneProjection(kWidth, kHeight);
        glLoadIdentity();
        glTranslatef(-155, 2, 0);
    }

    // Pixel of the world point (x, y, 0) in the scene's camera.
    static QPoint ScenePixel(double x, double y) {
        const double unitsPerPixel = 0.3 * 250.0 / 240.0;
        return QPoint(int((x + 155.0 * 250.0 / 240.0) / unitsPerPixel),
                      int((12.0 * 250.0 / 240.0 - y) / unitsPerPixel));
    }

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    unsigned meshBase_ = 0;
    SceneState state_;
    NurbsButtons cards_;
    std::unique_ptr<NurbsRenderer> nurbs_;
};

TEST_F(EffectsGlTest, DeleteCrossBarsLieAtPlusAndMinusThirtyDegrees) {
    // 16 x 6 world units over the 800 x 300 pixels, the cross in the middle.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -3, 3, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glCallList(meshBase_ + kMeshCross);
    const QImage image = Grab();
    auto at = [&](double x, double y) { return image.pixel(int((x + 8) * 50), int((3 - y) * 50)); };

    EXPECT_TRUE(Reddish(at(0, 0)));
    // Along each bar, 4.5 units out: (4.5 cos 30, ±4.5 sin 30) and the opposite ends.
    EXPECT_TRUE(Reddish(at(3.9, 2.25)));
    EXPECT_TRUE(Reddish(at(3.9, -2.25)));
    EXPECT_TRUE(Reddish(at(-3.9, 2.25)));
    EXPECT_TRUE(Reddish(at(-3.9, -2.25)));
    // Between the arms, and where an unturned bar would lie.
    EXPECT_TRUE(White(at(0, 2.6)));
    EXPECT_TRUE(White(at(5.2, 0)));
}

TEST_F(EffectsGlTest, ToolbarSpinsTheHoveredButtonAndSlidesToTheActiveSide) {
    SceneView();
    float& del = state_.ButtonAngles[kAngleDelete];

    // Hovering gives two turns; timed frames take 36 off, and another two turns come when less
    // than half a turn is left.
    state_.HoveredButton = kHoverDelete;
    state_.AnimationTick = false;
    DrawToolbar(state_, meshBase_, nullptr);
    EXPECT_EQ(del, 720);
    state_.AnimationTick = true;
    for (int frame = 0; frame < 17; ++frame)
        DrawToolbar(state_, meshBase_, nullptr);
    EXPECT_EQ(del, 720 - 16 * 36 + 720 - 36); // the 17th frame started at 144
    // Leaving lets the spin run out at rest.
    state_.HoveredButton = kHoverNone;
    for (int frame = 0; frame < 22; ++frame)
        DrawToolbar(state_, meshBase_, nullptr);
    EXPECT_EQ(del, 36);
    DrawToolbar(state_, meshBase_, nullptr);
    DrawToolbar(state_, meshBase_, nullptr);
    EXPECT_EQ(del, 0);

    // At rest each button shows its own mesh.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    state_.AnimationTick = false;
    DrawToolbar(state_, meshBase_, nullptr);
    const QImage image = Grab();
    const float x0 = -155 + state_.ToolbarX;
    EXPECT_TRUE(Bluish(image.pixel(ScenePixel(x0 + 0, 3.5))));   // back
    EXPECT_TRUE(Bluish(image.pixel(ScenePixel(x0 + 18, 3.5))));  // up
    EXPECT_TRUE(Bluish(image.pixel(ScenePixel(x0 + 36, 3.5))));  // forward
    EXPECT_TRUE(Orange(image.pixel(ScenePixel(x0 + 54, 3.5))));  // make
    EXPECT_TRUE(Reddish(image.pixel(ScenePixel(x0 + 71, 3.5)))); // delete

    // The toolbar moves only on timed frames, ever slower, and snaps onto its place.
    state_.ActiveSide = 2;
    const float target = kWidth * 0.15f + 17;
    DrawToolbar(state_, meshBase_, nullptr);
    EXPECT_EQ(state_.ToolbarX, 17);
    state_.AnimationTick = true;
    float lastStep = 1e9f;
    int frames = 0;
    while (state_.ToolbarX != target && frames < 100) {
        const float before = state_.ToolbarX;
        DrawToolbar(state_, meshBase_, nullptr);
        const float step = state_.ToolbarX - before;
        EXPECT_GT(step, 0);
        if (state_.ToolbarX != target) { // the snap may be any short hop
            EXPECT_LT(step, lastStep);
        }
        lastStep = step;
        ++frames;
    }
    EXPECT_EQ(state_.ToolbarX, target);
    EXPECT_GT(frames, 5);
}

TEST_F(EffectsGlTest, HoveredCardWavesEveryThirdFrame) {
    nurbs_ = std::make_unique<NurbsRenderer>();
    ASSERT_TRUE(nurbs_->Usable());
    SceneView();
    CardNet rest;
    InitButtonCard(rest);
    auto same = [](const CardNet& a, const CardNet& b) { return std::memcmp(a, b, sizeof(CardNet)) == 0; };

    // The first frame records every card at rest.
    DrawNurbsButtons(state_, cards_, nurbs_.get(), 0, 0);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NE(cards_.Lists[k], 0u);
        EXPECT_TRUE(same(cards_.Nets[k], rest));
    }
    // The left move card stands at (W * 0.15 - 30, -15) from the toolbar's origin; the card
    // spans x -8.8 ... 4.4, y -2.5 ... 5.6 in front of z = 0.
    const QImage image = Grab();
    EXPECT_FALSE(White(image.pixel(ScenePixel(-155 + kWidth * 0.15 - 30 - 2, 2 - 15 + 1.5))));
    EXPECT_FALSE(White(image.pixel(ScenePixel(-155 + kWidth * 0.3 - 30 + 17 - 2, 2 - 15 + 1.5))));

    state_.HoveredButton = kHoverLeftCopy;
    state_.AnimationTick = true;
    DrawNurbsButtons(state_, cards_, nurbs_.get(), 0, 0);
    DrawNurbsButtons(state_, cards_, nurbs_.get(), 0, 0);
    EXPECT_TRUE(same(cards_.Nets[1], rest));
    EXPECT_EQ(cards_.Rebuild[1], 2);
    DrawNurbsButtons(state_, cards_, nurbs_.get(), 0, 0);
    EXPECT_FALSE(same(cards_.Nets[1], rest));
    EXPECT_EQ(cards_.Rebuild[1], 0);
    CardNet waved;
    std::memcpy(waved, cards_.Nets[1], sizeof(CardNet));
    DrawNurbsButtons(state_, cards_, nurbs_.get(), 0, 0);
    DrawNurbsButtons(state_, cards_, nurbs_.get(), 0, 0);
    EXPECT_TRUE(same(cards_.Nets[1], waved));
    DrawNurbsButtons(state_, cards_, nurbs_.get(), 0, 0);
    EXPECT_FALSE(same(cards_.Nets[1], waved));
    EXPECT_EQ(state_.ButtonAngles[kAngleLeftCopy], 720 - 6 * 20);
    // The cards that were not hovered kept their rest shape.
    for (const std::size_t k : {0u, 2u, 3u})
        EXPECT_TRUE(same(cards_.Nets[k], rest));
}

TEST_F(EffectsGlTest, FireBurnsAlongTheBottomAndStepsOnEvenFrames) {
    ApplySceneProjection(kWidth, kHeight);
    glLoadIdentity();
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double firePoint[3];
    gluUnProject(1, 1, 0.44, model, projection, viewport, &firePoint[0], &firePoint[1], &firePoint[2]);

    MyFireRoutine fire(3);
    fire.ResetFire(kWidth);
    std::vector<std::uint8_t> buffer(MyFireRoutine::ImageBytes(kWidth));
    for (int frame = 0; frame < 40; ++frame)
        DrawFire(fire, buffer, firePoint, 0);
    const std::vector<std::uint8_t> before = buffer;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawFire(fire, buffer, firePoint, 1);
    EXPECT_EQ(buffer, before); // odd frames only redraw
    const QImage image = Grab();

    auto coloured = [&](int y) {
        int n = 0;
        for (int x = 0; x < kWidth; ++x)
            n += White(image.pixel(x, y)) ? 0 : 1;
        return n;
    };
    EXPECT_GT(coloured(kHeight - 2), kWidth / 2); // the first fire row, just above the sparks
    EXPECT_EQ(coloured(kHeight - 1), 0);          // the fire starts at pixel row 1
    EXPECT_EQ(coloured(kHeight - 2 - 210), 0);    // 200 rows high
}

} // namespace
} // namespace zev
