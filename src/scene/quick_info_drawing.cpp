/*
 * Draws the quick-information card, a textured rectangle placed from the pointer position that
 * first unfolds from its centre and is then drawn flat with a black outline. Ensure makes a
 * picture texture and a text texture, each 128 x 128 and white, for the current GL context. Upload
 * overwrites one of them with a card image, flipped so the card's top row lands at t near 1, and
 * Draw binds one of them according to UseTextTexture. While a video card plays, Draw steps its
 * frame through the showFrame callback and keeps asking for frames. Release deletes the textures
 * only when the context that made them is current.
 */
#include "scene/quick_info_drawing.h"

#include "panels/panels_state.h"
#include "scene/scene_state.h"

#include <GL/gl.h>
#include <QOpenGLContext>

#include <cmath>
#include <cstring>
#include <vector>

namespace zev {

namespace {

// Side of both square card textures in texels; Upload ignores images smaller than this.
constexpr int kCard = 128;

// Frames are 1-based and wrap to 1 when the step reaches the length, e.g. frame 9, step 2, length
// 10 gives 1 (11 >= 10), while frame 7 gives 9.
int VideoStepNext(int frame, int step, int length) {
    const int next = frame + step;
    return next >= length ? 1 : next;
}

} // namespace

void QuickInfoPainter::Ensure() {
    const void* ctx = QOpenGLContext::currentContext();
    if (ctx != context_) {
        // A new context knows nothing of the old names.
        pictureTexture_ = textTexture_ = 0;
        context_ = ctx;
    }
    // Both names are set together, so pictureTexture_ alone tells whether this context has them;
    // names of an old context are only forgotten, since that context need not be current.
    if (pictureTexture_ != 0)
        return;
    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    // White content, so a card drawn before any Upload shows blank.
    std::vector<unsigned char> white(size_t(kCard * kCard * 3), 0xFF);
    for (GLuint name : names) {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kCard, kCard, 0, GL_RGB, GL_UNSIGNED_BYTE, white.data());
    }
    pictureTexture_ = names[0];
    textTexture_ = names[1];
}

void QuickInfoPainter::Upload(bool textTexture, const QImage& card) {
    Ensure();
    // Smaller images are dropped; larger ones give only their top-left 128 x 128, since just kCard
    // rows of kCard * 3 bytes are copied.
    if (card.width() < kCard || card.height() < kCard)
        return;
    const QImage rgb = card.convertToFormat(QImage::Format_RGB888);
    // The card's top row becomes the texture's last row (t near 1).
    std::vector<unsigned char> buffer(size_t(kCard * kCard * 3));
    for (int r = 0; r < kCard; ++r)
        std::memcpy(&buffer[size_t((kCard - 1 - r) * kCard * 3)], rgb.constScanLine(r), size_t(kCard * 3));
    // The buffer rows carry no padding; the unpack alignment goes back to 4, GL's default,
    // afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, textTexture ? textTexture_ : pictureTexture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCard, kCard, GL_RGB, GL_UNSIGNED_BYTE, buffer.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void QuickInfoPainter::Release() {
    // Outside the owning context the names are only forgotten, and Ensure makes new ones on the
    // next use.
    if (pictureTexture_ != 0 && QOpenGLContext::currentContext() == context_) {
        GLuint names[2] = {pictureTexture_, textTexture_};
        glDeleteTextures(2, names);
    }
    pictureTexture_ = textTexture_ = 0;
}

void QuickInfoPainter::Draw(QuickInfo& q, SceneState& scene, const PanelsState* panels, QPoint pointer,
                            const std::function<void(int)>& showFrame) {
    if (!q.Visible)
        return;
    // No card is drawn while either side is turning.
    if (panels != nullptr && (panels->Sides[0].TurnAngle != 0 || panels->Sides[1].TurnAngle != 0))
        return;
    Ensure();
    glEnable(GL_TEXTURE_2D);
    // 15 per animation tick, so unfolding from 0 to 360 takes 24 ticks.
    if (scene.AnimationTick && q.OpenAngle < 360)
        q.OpenAngle += 15;
    // The card unfolds, or a video plays on it: the scene must not rest yet.
    if (q.OpenAngle < 360 || q.AviPlaying)
        scene.RequestFrame();
    // With step 1 every drawn frame advances the video; otherwise it advances only after more than
    // 500 units of LastFrameTime since the last step, skipping AviStep - 1 frames each time.
    if (q.AviPlaying && (q.AviStep == 1 || std::llabs(q.AviLastStep - scene.LastFrameTime) > 500)) {
        q.AviLastStep = scene.LastFrameTime;
        if (showFrame)
            showFrame(q.AviFrame);
        q.AviFrame = VideoStepNext(q.AviFrame, q.AviStep, q.AviLength);
    }
    glBindTexture(GL_TEXTURE_2D, q.UseTextTexture ? textTexture_ : pictureTexture_);
    // W and H are half extents, so the quad is 2W by 2H; the texture part used runs s from 0 to X
    // and t from 1 - Y to 1, the top-left content left there by Upload's flip.
    const double W = 19.3 * q.ScaleX;
    const double H = 19.3 * q.ScaleY;
    const double X = q.ScaleX, Y = q.ScaleY;
    glPushMatrix();
    glLoadIdentity();
    const double dx = pointer.x();
    const double dy = -pointer.y();
    // Pointer pixels are scaled by 0.3, and adding W moves the centre right, so the card's left
    // edge falls at 0.3 * x - 155.
    glTranslated(0.3 * dx - 155 + W, 0.3 * dy + H - 5, 9);
    glRotated(-180, -10, 0, 0);
    const float full[4] = {1, 1, 1, 1};
    const float none[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT, GL_EMISSION, full);
    glColor3f(1, 1, 1);
    if (q.OpenAngle < 360) {
        // The card unfolds from its centre through a quarter turn.
        const double a = q.OpenAngle * 0.004361111;
        const double s = std::sin(a), c = std::cos(a);
        const double R = std::sqrt(W * W + H * H);
        // About W / R; the top and bottom middle vertices use it and not s. The H > 0 test avoids
        // dividing by zero when ScaleY is 0.
        const double m = H > 0 ? std::cos(1.57 - std::atan(W / H)) : 0;
        // A fan from the centre round eight rim points, the first repeated last to close it.
        glBegin(GL_TRIANGLE_FAN);
        glTexCoord2d(X / 2, 1 - Y / 2);
        glVertex3d(0, 0, 0);
        glTexCoord2d(X, 1);
        glVertex3d(W * s, -H * s, -0.25 * c * R);
        glTexCoord2d(X, 1 - Y / 2);
        glVertex3d(W * s, 0, -0.25 * c * W);
        glTexCoord2d(X, 1 - Y);
        glVertex3d(W * s, H * s, -0.25 * c * R);
        glTexCoord2d(X / 2, 1 - Y);
        glVertex3d(0, H * m, -0.25 * c * H);
        glTexCoord2d(0, 1 - Y);
        glVertex3d(-W * s, H * s, -0.25 * c * R);
        glTexCoord2d(0, 1 - Y / 2);
        glVertex3d(-W * s, 0, -0.25 * c * W);
        glTexCoord2d(0, 1);
        glVertex3d(-W * s, -H * s, -0.25 * c * R);
        glTexCoord2d(X / 2, 1);
        glVertex3d(0, -H * m, -0.25 * c * H);
        glTexCoord2d(X, 1);
        glVertex3d(W * s, -H * s, -0.25 * c * R);
        glEnd();
        glMaterialfv(GL_FRONT, GL_EMISSION, none);
    } else {
        // The flat card is drawn without depth testing, so it stays above what is already drawn.
        glDisable(GL_DEPTH_TEST);
        glBegin(GL_QUADS);
        glTexCoord2d(X, 1);
        glVertex3d(W, -H, 0);
        glTexCoord2d(X, 1 - Y);
        glVertex3d(W, H, 0);
        glTexCoord2d(0, 1 - Y);
        glVertex3d(-W, H, 0);
        glTexCoord2d(0, 1);
        glVertex3d(-W, -H, 0);
        glEnd();
        glMaterialfv(GL_FRONT, GL_EMISSION, none);
        glDisable(GL_TEXTURE_2D);
        glColor3f(0, 0, 0);
        glLineWidth(1);
        glBegin(GL_LINE_LOOP);
        glVertex3d(W, -H, 0);
        glVertex3d(W, H, 0);
        glVertex3d(-W, H, 0);
        glVertex3d(-W, -H, 0);
        glEnd();
        glEnable(GL_DEPTH_TEST);
    }
    // Whichever branch ran, texturing ends off and the colour white.
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glPopMatrix();
}

} // namespace zev
