/*
 * Owns the scene's GL resources and draws each frame: header bar, selection strip, fire, toolbar,
 * move/copy cards, then both file panels through the panel painter. Initialize must run with the
 * context current before Draw does anything; it sets lighting, loads the decor textures, builds
 * the fonts, icon theme and NURBS renderer and hands them to the painter. The font and colour
 * setters only raise flags, and Draw rebuilds what they affect at its start. Resize records the
 * size, drops size-dependent caches and refits each side's window to the new grid. After drawing,
 * Draw decides whether the next frame is wanted whole, for one side only, or not at all.
 */
#include "scene/scene_renderer.h"

#include "scene/gl_emission.h"

#include "panels/panels_state.h"
#include "platform/data_folders.h"
#include "scene/camera.h"
#include "scene/decor_texture.h"
#include "scene/frame_demand.h"
#include "scene/gl_names.h"
#include "text/bitmap_font.h"
#include "text/glyph_store.h"
#include "text/scene_font.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QImage>
#include <QOpenGLContext>

#include <cmath>

namespace zev {

namespace {

// Case-insensitive match of the driver's renderer string against names of software rasterizers; a
// null string gives false.
bool IsSoftwareRenderer(const char* renderer) {
    if (renderer == nullptr)
        return false;
    const QString r = QString::fromLatin1(renderer).toLower();
    return r.contains(QLatin1String("llvmpipe")) || r.contains(QLatin1String("softpipe")) ||
           r.contains(QLatin1String("swrast")) || r.contains(QLatin1String("software"));
}

} // namespace

const std::array<ToolbarButton, 5>& ToolbarButtons() {
    // Built once on the first call and shared by every caller.
    static const std::array<ToolbarButton, 5> buttons{{
        {0, kHoverBack, kAngleBack, "back", -4.8f, -7.8f, 9.5f, 24},
        {18, kHoverUp, kAngleUp, "Up", -2.0f, -5.5f, 5.5f, 24},
        {36, kHoverForward, kAngleForward, "forward", -6.0f, -9.5f, 8.5f, 24},
        {54, kHoverMake, kAngleMake, "make", -4.3f, -5.5f, 5.5f, 18},
        {71, kHoverDelete, kAngleDelete, "delete", -4.7f, -7.5f, 7.5f, 36},
    }};
    return buttons;
}

SceneRenderer::SceneRenderer(SceneState& state)
    : state_(state), fontChoice_(std::make_unique<SceneFontChoice>()),
      glyphStore_(std::make_unique<GlyphStore>()), painter_(state) {}

SceneRenderer::~SceneRenderer() = default;

// The setters do no GL work; Draw picks up the flags when a context is current.
void SceneRenderer::SetPathFont(const QFont& font) {
    pathFont_ = font;
    pathFontDirty_ = true;
}

void SceneRenderer::SetMainFont(const QFont& font) {
    mainFont_ = font;
    mainFontDirty_ = true;
}

void SceneRenderer::SetSceneFontChoice(const SceneFontChoice& choice) {
    *fontChoice_ = choice;
}

void SceneRenderer::SetButtonTextColor(const QColor& color) {
    // An unchanged colour leaves the textures as they are.
    if (color == buttonTextColor_)
        return;
    buttonTextColor_ = color;
    pathFontDirty_ = true; // the button faces are redrawn with the path font's other textures
}

void SceneRenderer::ResetItemLabels() {
    if (panels_ == nullptr)
        return;
    // Each row's label list and name texture are freed, on both sides and in the spare panel.
    auto resetRows = [](std::vector<Finfo>& rows) {
        for (Finfo& row : rows) {
            ReleaseList(row.LabelList);
            ReleaseTexture(row.NameTexture);
        }
    };
    for (FilePanel& side : panels_->Sides)
        resetRows(side.Rows);
    resetRows(panels_->Spare.Rows);
}

void SceneRenderer::Initialize() {
    // Needs the scene's context current, as does everything below.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    softwareRenderer_ = IsSoftwareRenderer(renderer);
    SetupGlobalState();
    meshBase_ = BuildToolbarMeshes();

    const QString textures = DataFolder(QStringLiteral("texture"));
    headerTexture_ = LoadDecorTexture(textures + QStringLiteral("texture2.bmp"));
    panelTexture_ = LoadDecorTexture(textures + QStringLiteral("texture3.bmp"));
    stripTexture_ = LoadDecorTexture(textures + QStringLiteral("texture4.bmp"));

    // Building the fonts here clears both flags, so the first Draw does not build them again.
    bitmapFont_ = std::make_unique<BitmapFont>(BuildBitmapFont(pathFont_));
    pathFontDirty_ = false;
    mainFontDirty_ = false;

    // A font that cannot be loaded must not leave the scene half started: the
    // loader falls back to other fonts and reports what went wrong.
    glyphStoreError_ = LoadSceneFont(*glyphStore_, *fontChoice_);

    SetupIconTheme();
    icons_.Attach(QOpenGLContext::currentContext());
    icons_.SetLabelFont(pathFont_);
    nurbs_ = std::make_unique<NurbsRenderer>([this](const QString& text) {
        if (onMessage)
            onMessage(text);
    });
    MakeButtonTextures();
    // The painter holds raw pointers to objects owned here; when bitmapFont_ is replaced, Draw
    // hands them over again.
    painter_.SetResources(
        {glyphStore_.get(), bitmapFont_.get(), mainFont_, panelTexture_, stripTexture_, nurbs_.get()});
    initialised_ = true;
}

void SceneRenderer::SetupGlobalState() {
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

void SceneRenderer::MakeButtonTextures() {
    const QImage background(DataFolder(QStringLiteral("texture")) + QStringLiteral("texture3.bmp"));
    // Empty words fall back to move and copy; faceWords_ keeps the words on the faces so Draw can
    // spot a change of language.
    faceWords_ = {state_.MoveWord.isEmpty() ? QStringLiteral("move") : state_.MoveWord,
                  state_.CopyWord.isEmpty() ? QStringLiteral("copy") : state_.CopyWord};
    for (auto [word, texture] : {std::pair{faceWords_[0], &moveTexture_}, std::pair{faceWords_[1], &copyTexture_}}) {
        const std::vector<std::uint8_t> pixels =
            TexturePixels(ButtonPicture(word, pathFont_, background, buttonTextColor_));
        // The pixel store is saved and restored, so byte alignment and row length 0 do not leak to
        // other uploads.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // An existing texture is refilled in place and keeps its name; if glGenTextures gives 0,
        // the field stays 0 and the next call tries again.
        if (*texture != 0) {
            glBindTexture(GL_TEXTURE_2D, *texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        } else {
            GLuint name = 0;
            glGenTextures(1, &name);
            if (name != 0) {
                glBindTexture(GL_TEXTURE_2D, name);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                // Stored as RGB from RGBA pixels, so the alpha is dropped.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            }
            *texture = name;
        }
        glPopClientAttrib();
    }
}

void SceneRenderer::ReleasePanelsGl() {
    if (panels_ == nullptr)
        return;
    ReleaseDriveGl(panels_->Drives);
    for (FilePanel& side : panels_->Sides)
        ReleaseRowGl(side);
    ReleaseRowGl(panels_->Spare);
}

void SceneRenderer::Release() {
    if (!initialised_)
        return;
    // The rows' objects first: their icon references go back to the icon textures.
    ReleasePanelsGl();
    if (panels_ != nullptr)
        ReleaseStripTextures(*panels_);
    painter_.Release();
    icons_.Release();
    nurbs_.reset();
    ReleaseNurbsButtons(buttonCards_);
    // Mesh, list and texture names are zeroed after release, so a second Release or a new
    // Initialize starts clean.
    if (meshBase_ != 0)
        DeleteToolbarMeshes(meshBase_);
    meshBase_ = 0;
    ReleaseList(headerBarList_);
    ReleaseTexture(headerTexture_);
    ReleaseTexture(panelTexture_);
    ReleaseTexture(stripTexture_);
    ReleaseTexture(moveTexture_);
    ReleaseTexture(copyTexture_);
    // The font's GL objects go before the object that holds them.
    if (bitmapFont_)
        DeleteBitmapFont(*bitmapFont_);
    bitmapFont_.reset();
    glyphStore_->Release();
    initialised_ = false;
}

void SceneRenderer::Resize(int w, int h) {
    state_.Width = w;
    state_.Height = h;
    ApplySceneProjection(w, h);
    // The header bar list holds the old width; DrawHeaderBar compiles a new one.
    ReleaseList(headerBarList_);

    // The fire is 200 pixels high and as wide as the window: about a megabyte, made when the
    // fire burns (the next frame) and not kept for a window that shows none.
    fireBuffer_.clear();
    fireBuffer_.shrink_to_fit();
    fireWidth_ = w;

    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Window point (1, 1) at depth 0.44, unprojected with the matrices just set, gives the fire's
    // anchor in scene coordinates.
    gluUnProject(1, 1, 0.44, model, projection, viewport, &firePoint_[0], &firePoint_[1], &firePoint_[2]);

    const GridLayout grid = GridFor(w, h);
    state_.LineWidth = grid.LineWidth;
    state_.Lines = grid.Lines;
    if (panels_ != nullptr) {
        // Whether the selection strip shows is passed to FitWindow for each side.
        const bool selection = !panels_->Selection.empty();
        for (FilePanel& side : panels_->Sides)
            FitWindow(int(side.Rows.size()), state_.Lines, side.End, side.First, side.Cursor,
                      state_.LineWidth, selection);
    }
}

void SceneRenderer::EnsurePanelTextures() {
    if (panels_ == nullptr)
        return;
    // Content put in while the scene had no context (or after the context was replaced)
    // gets its textures now.
    for (FilePanel& side : panels_->Sides)
        if (!side.Rows.empty() && side.TypeTextures.empty() && side.Rows.front().IconTexture == 0)
            MakeRowTextures(side.Rows, side.TypeTextures, !side.Names.IsKeyOrdered());
    if (panels_->Drives.size() != 0 && panels_->Drives.Info(0).LabelTexture == 0)
        MakeDriveTextures(panels_->Drives);
}

void SceneRenderer::Draw() {
    if (!initialised_)
        return;
    // Another language brings other words for the cards' faces.
    if ((!state_.MoveWord.isEmpty() && state_.MoveWord != faceWords_[0]) ||
        (!state_.CopyWord.isEmpty() && state_.CopyWord != faceWords_[1]))
        MakeButtonTextures();
    // A new path font rebuilds the bitmap font, icon labels, button faces and drive textures; the
    // old bitmap font is deleted, so the painter must get the new pointer.
    if (pathFontDirty_) {
        if (bitmapFont_)
            DeleteBitmapFont(*bitmapFont_);
        bitmapFont_ = std::make_unique<BitmapFont>(BuildBitmapFont(pathFont_));
        icons_.SetLabelFont(pathFont_);
        MakeButtonTextures();
        if (panels_ != nullptr)
            MakeDriveTextures(panels_->Drives);
        pathFontDirty_ = false;
        mainFontDirty_ = true; // the headers print with the glyph lists just replaced
    }
    if (mainFontDirty_) {
        if (panels_ != nullptr)
            for (FilePanel& side : panels_->Sides)
                ReleaseList(side.HeaderList);
        painter_.SetResources(
            {glyphStore_.get(), bitmapFont_.get(), mainFont_, panelTexture_, stripTexture_, nurbs_.get()});
        mainFontDirty_ = false;
    }
    EnsurePanelTextures();

    glNormal3f(0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_DITHER);

    glPushMatrix();
    glTranslatef(-155, 2, 0);
    DrawHeaderBar();

    glPushMatrix();
    glLoadIdentity();
    bool stripMoving = false;
    if (panels_ != nullptr) {
        DeleteReleasedStripTextures(*panels_);
        if (!panels_->Selection.empty() && bitmapFont_)
            stripMoving = DrawSelectionStrip(*panels_, state_, strip_, *bitmapFont_, mainFont_);
    }
    // The fire buffer is made zeroed on the first frame with fire on and a known width, and freed
    // once fire is off.
    if (state_.Fire && fireBuffer_.empty() && fireWidth_ > 0) {
        fire_.ResetFire(fireWidth_);
        fireBuffer_.assign(MyFireRoutine::ImageBytes(fireWidth_), 0);
    } else if (!state_.Fire && !fireBuffer_.empty()) {
        fireBuffer_.clear();
        fireBuffer_.shrink_to_fit();
    }
    if (state_.Fire && !fireBuffer_.empty())
        DrawFire(fire_, fireBuffer_, firePoint_, state_.FrameCounter);
    glPopMatrix();

    zev::DrawToolbar(state_, meshBase_, bitmapFont_.get());
    DrawNurbsButtons(state_, buttonCards_, nurbs_.get(), moveTexture_, copyTexture_);
    glPopMatrix();

    // Who asks for the next frame decides how much of it is drawn: rows in flight on one side
    // alone need only that side.
    const bool othersAskedBefore = state_.FrameRequested;
    state_.FrameRequested = false;
    DrawPanels();
    const std::array<bool, 2> sidesMoving = sidesInMotion_;
    // DrawPanels' own requests now sit in sidesMoving, so FrameRequested again holds only what
    // others asked.
    state_.FrameRequested = othersAskedBefore;
    if (drawAfterPanels)
        drawAfterPanels();

    // The animation tick is used up by this frame.
    state_.AnimationTick = false;
    AdvanceTurnAngles();
    RequestFramesWhileAnimating(state_, panels_);
    if (stripMoving)
        state_.RequestFrame();
    state_.SideFrameRequested = 0;
    // If only side 2 moves and nothing else asked, SideFrameRequested becomes 2; both sides
    // moving, or any other request, asks for a whole frame.
    if (sidesMoving[0] || sidesMoving[1]) {
        if (!state_.FrameRequested && !state_.PulseFrameRequested && sidesMoving[0] != sidesMoving[1])
            state_.SideFrameRequested = sidesMoving[0] ? 1 : 2;
        else
            state_.FrameRequested = true;
    }
}

void SceneRenderer::DrawPanels() {
    // The second side's x offset, e.g. 159 for a width of 1000.
    const double shift = state_.Width * 0.15 + 9;
    // Any FrontSide other than 2 counts as side 1.
    const int front = state_.FrontSide == 2 ? 2 : 1;
    glPushMatrix();
    glTranslatef(-155, -13, 0);
    sidesInMotion_ = {false, false};
    // Whether a side's drawing asked for another frame (its rows are still in flight).
    const auto drawSide = [this](int side, bool isFront) {
        state_.FrameRequested = false;
        painter_.DrawPanel(*panels_, side, isFront);
        // Sides are 1-based; their flags are at 0 and 1.
        sidesInMotion_[std::size_t(side - 1)] = state_.FrameRequested;
    };
    if (panels_ != nullptr) {
        // The front side first: where tiles of both sides meet at one depth, it stays on top.
        if (front == 1) {
            drawSide(1, true);
            glTranslated(shift, 0, 0);
            drawSide(2, false);
            glTranslated(-shift, 0, 0);
        } else {
            glTranslated(shift, 0, 0);
            drawSide(2, true);
            glTranslated(-shift, 0, 0);
            drawSide(1, false);
        }
    }
    if (sidesInMotion_[0] || sidesInMotion_[1])
        state_.FrameRequested = true;
    painter_.DrawPanelFrame(panels_, front);
    glPopMatrix();
}

void SceneRenderer::AdvanceTurnAngles() {
    if (panels_ == nullptr)
        return;
    // Each drawn frame moves an angle 6 toward zero, e.g. 90 reaches 0 after 15 frames.
    for (FilePanel& side : panels_->Sides) {
        if (side.TurnAngle > 0)
            side.TurnAngle -= 6;
        if (side.TurnAngle < 0)
            side.TurnAngle += 6;
    }
}

void SceneRenderer::DrawHeaderBar() {
    // Compiled once with the current width and replayed; Resize drops it. If glGenLists gives 0,
    // nothing is drawn and the next frame tries again.
    if (headerBarList_ != 0) {
        glCallList(headerBarList_);
        return;
    }
    headerBarList_ = glGenLists(1);
    if (headerBarList_ == 0)
        return;
    const double w = state_.Width;
    // Horizontal texture extent of the bar, e.g. about 16.04 for a width of 1000.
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


} // namespace zev
