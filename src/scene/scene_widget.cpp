#include "scene/scene_widget.h"

#include "platform/data_folders.h"
#include "scene/camera.h"
#include "scene/decor_texture.h"
#include "scene/gl_names.h"
#include "text/bitmap_font.h"
#include "text/glyph_store.h"
#include "text/scene_font.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QCursor>
#include <QDateTime>
#include <QFontMetricsF>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <cmath>

namespace zev {

namespace {

void SetEmission(const float (&e)[4]) { glMaterialfv(GL_FRONT, GL_EMISSION, e); }

bool IsSoftwareRenderer(const char* renderer) {
    if (renderer == nullptr)
        return false;
    const QString r = QString::fromLatin1(renderer).toLower();
    return r.contains(QLatin1String("llvmpipe")) || r.contains(QLatin1String("softpipe")) ||
           r.contains(QLatin1String("swrast")) || r.contains(QLatin1String("software"));
}

} // namespace

const std::array<SceneWidget::ToolbarButton, 5>& SceneWidget::ToolbarButtons() {
    static const std::array<ToolbarButton, 5> buttons{{
        {0, kHoverBack, kAngleBack, "back", -4.8f, -7.8f, 9.5f, 24},
        {18, kHoverUp, kAngleUp, "Up", -2.0f, -5.5f, 5.5f, 24},
        {36, kHoverForward, kAngleForward, "forward", -6.0f, -9.5f, 8.5f, 24},
        {54, kHoverMake, kAngleMake, "make", -4.3f, -5.5f, 5.5f, 18},
        {71, kHoverDelete, kAngleDelete, "delete", -4.7f, -7.5f, 7.5f, 36},
    }};
    return buttons;
}

SceneWidget::SceneWidget(SceneState& state, QRecursiveMutex& sceneLock, QWidget* parent)
    : QOpenGLWidget(parent), state_(state), sceneLock_(sceneLock),
      fontChoice_(std::make_unique<SceneFontChoice>()), glyphStore_(std::make_unique<GlyphStore>()) {
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 64);
}

SceneWidget::~SceneWidget() {
    if (glInitialised_ && context() != nullptr) {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    }
}

void SceneWidget::SetPathFont(const QFont& font) {
    pathFont_ = font;
    pathFontDirty_ = true;
}

void SceneWidget::SetMainFont(const QFont& font) { mainFont_ = font; }

void SceneWidget::SetSceneFontChoice(const SceneFontChoice& choice) { *fontChoice_ = choice; }

void SceneWidget::initializeGL() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    softwareRenderer_ = IsSoftwareRenderer(renderer);
    SetupGlobalState();

    const QString textures = DataFolder(QStringLiteral("texture"));
    headerTexture_ = LoadDecorTexture(textures + QStringLiteral("texture2.bmp"));
    panelTexture_ = LoadDecorTexture(textures + QStringLiteral("texture3.bmp"));
    stripTexture_ = LoadDecorTexture(textures + QStringLiteral("texture4.bmp"));

    bitmapFont_ = std::make_unique<BitmapFont>(BuildBitmapFont(pathFont_));
    pathFontDirty_ = false;

    // A font that cannot be loaded must not leave the scene half started: the
    // loader falls back to other fonts and reports what went wrong.
    glyphStoreError_ = LoadSceneFont(*glyphStore_, *fontChoice_);

    glInitialised_ = true;
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    });
    if (onGlMessage) {
        if (softwareRenderer_)
            onGlMessage(QStringLiteral("Software emulation"));
        if (!glyphStoreError_.isEmpty())
            onGlMessage(glyphStoreError_);
    }
}

void SceneWidget::SetupGlobalState() {
    glClearColor(1, 1, 1, 0);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_POLYGON_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    const GLfloat ambientModel[] = {0.5f, 0.5f, 0.5f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientModel);
    const GLfloat position[] = {-10, -10, 6, 0};
    const GLfloat specular[] = {1, 1, 1, 1};
    const GLfloat ambient[] = {0.1454f, 0.1454f, 0.1454f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
}

void SceneWidget::ReleaseGl() {
    if (!glInitialised_)
        return;
    ReleaseList(headerBarList_);
    ReleaseTexture(headerTexture_);
    ReleaseTexture(panelTexture_);
    ReleaseTexture(stripTexture_);
    if (bitmapFont_)
        DeleteBitmapFont(*bitmapFont_);
    bitmapFont_.reset();
    glyphStore_->Release();
    glInitialised_ = false;
}

void SceneWidget::resizeGL(int, int) {
    const qreal dpr = devicePixelRatioF();
    ResizeScene(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
}

void SceneWidget::ResizeScene(int w, int h) {
    if (!state_.GlReady || state_.RenderPaused)
        return;
    state_.Width = w;
    state_.Height = h;
    if (onResized)
        onResized(w, h);
    ApplySceneProjection(w, h);
    ReleaseList(headerBarList_);

    // The fire is 200 pixels high and as wide as the window.
    fireBuffer_.assign(static_cast<size_t>(w) * 800 + 8, 0);

    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluUnProject(1, 1, 0.44, model, projection, viewport, &firePoint_[0], &firePoint_[1], &firePoint_[2]);

    const GridLayout grid = GridFor(w, h);
    state_.LineWidth = grid.LineWidth;
    state_.Lines = grid.Lines;
}

void SceneWidget::FrameTick() {
    if (!state_.GlReady || !state_.RenderingEnabled)
        return;
    const qint64 t = now();
    if (std::llabs(t - state_.LastFrameTime) <= state_.FrameInterval)
        return;
    ++state_.FrameCounter;
    state_.LastFrameTime = t;
    state_.AnimationTick = true;
    if (!state_.RenderPaused) {
        if (onTimedFrame)
            onTimedFrame();
        timedFramePending_ = true;
        update();
    }
    if (std::llabs(t - state_.LastWatchTime) > 400) {
        state_.LastWatchTime = t;
        if (onWatchTick)
            onWatchTick();
    }
}

void SceneWidget::DrawFrame() { update(); }

QString SceneWidget::Timer7Timer() {
    state_.FrameCounter = 0;
    if (!glInitialised_)
        return QString();
    makeCurrent();
    const GLenum code = glGetError();
    doneCurrent();
    if (code == GL_NO_ERROR)
        return QString();
    return QStringLiteral("ERROR OpenGL  %1  %2")
        .arg(code)
        .arg(QString::fromLatin1(reinterpret_cast<const char*>(gluErrorString(code))));
}

void SceneWidget::paintGL() {
    if (!glInitialised_)
        return;
    QMutexLocker lock(&sceneLock_);
    if (pathFontDirty_) {
        if (bitmapFont_)
            DeleteBitmapFont(*bitmapFont_);
        bitmapFont_ = std::make_unique<BitmapFont>(BuildBitmapFont(pathFont_));
        pathFontDirty_ = false;
    }
    const int w = state_.Width;

    glNormal3f(0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_DITHER);

    glPushMatrix();
    glTranslatef(-155, 2, 0);
    DrawHeaderBar();

    glPushMatrix();
    glLoadIdentity();
    // The selection strip joins here.
    if (state_.Fire && !fireBuffer_.empty()) {
        // The fire effect fills the buffer; until it has burned, nothing is drawn.
    }
    glPopMatrix();

    DrawToolbar();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(-155, -13, 0);
    if (state_.FrontSide == 1) {
        glTranslatef(static_cast<float>(w * 0.15 + 9), 0, 0);
        glTranslatef(static_cast<float>(-(w * 0.15 + 9)), 0, 0);
        DrawPanelFrame(1);
    } else {
        glTranslatef(static_cast<float>(w * 0.15 + 9), 0, 0);
        glTranslatef(static_cast<float>(-(w * 0.15 + 9)), 0, 0);
        DrawPanelFrame(2);
    }

    state_.AnimationTick = false;
    AdvanceTurnAngles();
    glPopMatrix();
    glFlush();

    if (timedFramePending_) {
        timedFramePending_ = false;
        state_.InputBlocked = false;
        state_.MoveThrottle = false;
    }
}

void SceneWidget::AdvanceTurnAngles() {
    for (int& a : state_.TurnAngle) {
        if (a > 0)
            a -= 6;
        if (a < 0)
            a += 6;
    }
}

void SceneWidget::DrawHeaderBar() {
    if (headerBarList_ != 0) {
        glCallList(headerBarList_);
        return;
    }
    headerBarList_ = glGenLists(1);
    if (headerBarList_ == 0)
        return;
    const double w = state_.Width;
    const double s = (w + 26.666666666666668) / 64.0;
    glNewList(headerBarList_, GL_COMPILE_AND_EXECUTE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    SetEmission(emission::Backdrop);
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, headerTexture_);
    glBegin(GL_POLYGON);
    glTexCoord2d(0, 0);
    glVertex2d(-8, -8.3);
    glTexCoord2d(0, 0.9635417);
    glVertex2d(-8, 10.2);
    glTexCoord2d(s, 0.9635417);
    glVertex2d(w * 0.3 + 8, 10.2);
    glTexCoord2d(s, 0);
    glVertex2d(w * 0.3 + 8, -8.3);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    SetEmission(emission::None);
    glDisable(GL_TEXTURE_2D);
    glEndList();
}

void SceneWidget::DrawToolbar() {
    const int w = state_.Width;
    if (state_.AnimationTick)
        state_.ToolbarX = StepToolbarX(state_.ToolbarX, ToolbarTarget(state_.ActiveSide, w));
    glPushMatrix();
    glTranslatef(state_.ToolbarX, 0, 0);
    for (const ToolbarButton& b : ToolbarButtons()) {
        float& angle = state_.ButtonAngles[b.angleIndex];
        const bool hovered = state_.HoveredButton == b.hoverId;
        glPushMatrix();
        glTranslatef(b.offset, 0, 0);
        glNormal3f(0, 0, 1);
        // The label names the button at rest too, in a quieter colour; hovering
        // brings the blue caption and its box.
        if (hovered)
            glColor3f(0.0f, 0.1f, 0.6f);
        else
            glColor3f(0.32f, 0.34f, 0.42f);
        if (bitmapFont_)
            PrintBitmapText(*bitmapFont_, b.labelX, -7.2, QString::fromLatin1(b.label));
        if (hovered) {
            glBegin(GL_LINE_LOOP);
            glVertex3f(b.boxLeft, -8, 0);
            glVertex3f(b.boxLeft, 6, 0);
            glVertex3f(b.boxRight, 6, 0);
            glVertex3f(b.boxRight, -8, 0);
            glEnd();
            if (angle < 180)
                angle += 720;
        }
        if (state_.AnimationTick && angle > 0)
            angle = std::max(0.0f, angle - b.angleStep);
        glPopMatrix();
    }
    glPopMatrix();
}

void SceneWidget::DrawPanelFrame(int side) {
    const double w = state_.Width;
    const double h = state_.Height;
    const double e = side == 1 ? 4 : -5;
    const double x0 = -8, x1 = w * 0.15 + e, x2 = w * 0.3 + 8;
    const double yb = -h * 0.3 + 19;
    const double stripWidth = QFontMetricsF(mainFont_).horizontalAdvance(state_.StripCaption) * TextScale;
    const double yt = yb + 25.5;
    const double yc = yt - 3.5;
    const double tl = w * 0.15 - stripWidth / 2 - 1.5;
    const double tr = w * 0.15 + stripWidth / 2;
    const bool selection = false; // the selection joins with its strip
    (void)yc;
    (void)tl;
    (void)tr;
    (void)selection;

    glNormal3f(0, 0, 1);
    glEnable(GL_TEXTURE_2D);
    SetEmission(emission::Backdrop);
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, panelTexture_);
    glBegin(GL_POLYGON);
    glTexCoord2d(0, 0);
    glVertex3d(x0, -4, -0.01);
    glTexCoord2d(0, 0.520833);
    glVertex3d(x0, 6, -0.01);
    glTexCoord2d((w + 26.666666666666668) / 64.0, 0.520833);
    glVertex3d(x2, 6, -0.01);
    glTexCoord2d((w + 26.666666666666668) / 64.0, 0);
    glVertex3d(x2, -4, -0.01);
    glEnd();

    // The half that is not active is veiled.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_ALWAYS);
    glBindTexture(GL_TEXTURE_2D, stripTexture_);
    glColor4f(1, 1, 0, 0.4f);
    const double vl = state_.ActiveSide == 2 ? x0 : x1;
    const double vr = state_.ActiveSide == 2 ? x1 : x2;
    glBegin(GL_QUADS);
    glTexCoord2d(vl / 19.2, -4 / 19.2);
    glVertex3d(vl, -4, -0.02);
    glTexCoord2d(vr / 19.2, -4 / 19.2);
    glVertex3d(vr, -4, -0.02);
    glTexCoord2d(vr / 19.2, yb / 19.2);
    glVertex3d(vr, yb, -0.02);
    glTexCoord2d(vl / 19.2, yb / 19.2);
    glVertex3d(vl, yb, -0.02);
    glEnd();

    glColor4f(0, 0, 0, 1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    SetEmission(emission::None);
    glColor3f(0.1f, 0.1f, 0.1f);
    glBegin(GL_LINES);
    glVertex3d(x2, 6, 0.015);
    glVertex3d(x0, 6, 0.015);
    glVertex3d(x0, -4, 0.015);
    glVertex3d(x2, -4, 0.015);
    glVertex3d(x1, 6, 0.015);
    glVertex3d(x1, -4, 0.015);
    glEnd();

    glColor3f(0.57f, 0.57f, 0.57f);
    glLineWidth(1);
    glBegin(GL_LINE_STRIP);
    glVertex3d(x0, -4, 0.015);
    glVertex3d(x1, -4, 0.015);
    glVertex3d(x1, yb, 0.015);
    glEnd();
    glBegin(GL_LINE_STRIP);
    glVertex3d(x1, yb, 0.015);
    glVertex3d(x1, -4, 0.015);
    glVertex3d(x2, -4, 0.015);
    glEnd();
    SetEmission(emission::None);
}

} // namespace zev
