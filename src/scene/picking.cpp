#include "scene/picking.h"

#include "panels/panels_state.h"
#include "scene/camera.h"
#include "scene/panel_drawing.h"
#include "scene/path_header.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QFontMetricsF>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <algorithm>

namespace zev {

namespace {

// Colour number n + 1 spread over the three bytes, so that 0 (no hit) is black
// and the white background is far beyond any count of pieces.
unsigned ColourNumber(const unsigned char rgb[3]) {
    return unsigned(rgb[0]) | (unsigned(rgb[1]) << 8) | (unsigned(rgb[2]) << 16);
}

} // namespace

Picker::Picker(SceneState& state, PanelsState& panels) : state_(state), panels_(panels) {}

Picker::~Picker() = default;

void Picker::Release() {
    fbo_.reset();
}

void Picker::SetColour(unsigned n) {
    glColor3ub(GLubyte(n & 0xFF), GLubyte((n >> 8) & 0xFF), GLubyte((n >> 16) & 0xFF));
}

void Picker::Rect(double x0, double y0, double x1, double y1, double z) {
    glBegin(GL_QUADS);
    glVertex3d(x0, y0, z);
    glVertex3d(x1, y0, z);
    glVertex3d(x1, y1, z);
    glVertex3d(x0, y1, z);
    glEnd();
}

bool Picker::Begin(int x, int y) {
    const int w = state_.Width, h = state_.Height;
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h || QOpenGLContext::currentContext() == nullptr)
        return false;
    // A pick reads the one pixel under the pointer, so it draws into a one-pixel target with
    // the projection narrowed to that pixel (its centre is sampled as in a whole frame): a
    // target the size of the window would hold 8 MB of colour and depth for that pixel.
    if (!fbo_) {
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(1, 1, QOpenGLFramebufferObject::Depth);
        if (!fbo_->isValid()) {
            fbo_.reset();
            return false;
        }
    }
    fbo_->bind();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, 1, 1);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    GLint viewport[4] = {0, 0, w, h};
    gluPickMatrix(x + 0.5, h - 1 - y + 0.5, 1, 1, viewport);
    MultSceneProjection(w, h);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DITHER);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    return true;
}

unsigned Picker::End(int, int) {
    unsigned char rgb[3] = {255, 255, 255};
    glFlush();
    glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    fbo_->release();
    const unsigned n = ColourNumber(rgb);
    return n == 0xFFFFFF ? 0 : n;
}

void Picker::SideOrigin(int side) {
    glTranslated(-155, -13, 0);
    if (side == 2)
        glTranslated(state_.Width * 0.15 + 9, 0, 0);
}

int Picker::PickToolbar(int x, int y) {
    if (!Begin(x, y))
        return 0;
    glTranslated(state_.ToolbarX - 155, 2.5, 0);
    // Button boxes at their offsets: back, up, forward, make, delete.
    struct Box {
        double dx, left, right;
        unsigned id;
    };
    static const Box boxes[] = {{0, -7.8, 9.5, kHoverBack},
                                {18, -5.5, 5.5, kHoverUp},
                                {18, -9.5, 8.5, kHoverForward},
                                {18, -5.5, 5.5, kHoverMake},
                                {17, -7.5, 7.5, kHoverDelete}};
    for (const Box& b : boxes) {
        glTranslated(b.dx, 0, 0);
        SetColour(b.id);
        Rect(b.left, -8, b.right, 6, 0);
    }
    const unsigned id = End(x, y);
    return id >= 3 && id <= 7 ? int(id) : 0;
}

int Picker::PickMoveCopy(int side, int x, int y) {
    if (!Begin(x, y))
        return 0;
    // The pair stands in the toolbar's translation, not the panel's.
    glTranslated(-155, 2, 0);
    glTranslated(side == 1 ? state_.Width * 0.15 - 30 : state_.Width * 0.3 - 30, -15, 0);
    SetColour(1);
    Rect(-8.8, -2.5, 4.4, 5.6, 3);
    glTranslated(17, 0, 0);
    SetColour(2);
    Rect(-8.8, -2.5, 4.4, 5.6, 3);
    const unsigned id = End(x, y);
    return id == 1 || id == 2 ? int(id) : 0;
}

int Picker::PickHeader(int side, int x, int y) {
    const FilePanel& panel = panels_.Side(side);
    if (HeaderIsCaption(panel))
        return 0; // a press on the caption is one on the free area: the path edit
    const QFont& font = pathFont_ ? *pathFont_ : mainFont_;
    const auto width = [&font](const QString& text) { return HeaderWidthOf(font, text); };
    const std::vector<HeaderPiece> pieces = LayoutHeader(panel.Path, HeaderRoom(side, state_.Width), width);
    if (pieces.empty() || !Begin(x, y))
        return 0;
    SideOrigin(side);
    glTranslated(-4, 2, 0);
    for (const HeaderPiece& piece : pieces) {
        SetColour(unsigned(piece.End + 1));
        Rect(piece.X, -1, piece.X + piece.Width, 3, -0.1);
    }
    return int(End(x, y));
}

bool Picker::PickHeaderLine(int side, int x, int y) {
    if (!Begin(x, y))
        return false;
    SideOrigin(side);
    glTranslated(-4, 2, 0);
    SetColour(1);
    Rect(0, -1, HeaderRoom(side, state_.Width), 3, -0.1);
    return End(x, y) == 1;
}

int Picker::PickDrive(int side, int x, int y) {
    const int count = panels_.Drives.size();
    if (count == 0 || !Begin(x, y))
        return 0;
    SideOrigin(side);
    glTranslated(5, -3, 0);
    for (int i = 1; i <= count; ++i) {
        SetColour(unsigned(i));
        Rect(-6, -0.5, 3, 4, 3.1);
        glTranslated(12, 0, 0);
    }
    const unsigned id = End(x, y);
    return id <= unsigned(count) ? int(id) : 0;
}

double Picker::ListBottom() const {
    // Length of the scroll gauge: from 34 units below the header down to the
    // bottom of the frame (or the top of the selection tab).
    const double yb = -state_.Height * 0.3 + 19;
    return -34 - (panels_.Selection.empty() ? yb : yb + 25.5);
}

bool Picker::PickScrollBar(int side, int x, int y) {
    const FilePanel& panel = panels_.Side(side);
    if ((panel.First == 0 && panel.End == 0) || !Begin(x, y))
        return false;
    // The gauge belongs to the frame of the side in front, which stands between the two
    // halves for either side: no side shift here.
    const double f = state_.FrontSide == 1 ? 4 : -5;
    glTranslated(state_.Width * 0.15 - 156 - 0.5 * f, -33, 0);
    SetColour(10);
    Rect(-2, -ListBottom(), 2, 0, 0);
    return End(x, y) == 10;
}

int Picker::PickRow(int side, int x, int y) {
    FilePanel& panel = panels_.Side(side);
    const int n = int(panel.Rows.size());
    if (n == 0 || !Begin(x, y))
        return 0;
    SideOrigin(side);
    glTranslated(6, -18, 0);
    const bool selection = !panels_.Selection.empty();
    const double e = selection ? 35 : 15;
    const double bottom = -(0.3 * state_.Height - 18 - e);
    const int perLine = std::max(1, state_.LineWidth - 1);
    // Only rows near the window can be under the pointer: those above it tilt
    // away, those below fold under.
    const int begin = std::max(0, panel.First - 2 * perLine);
    const int end = panel.End == 0 ? n : std::min(n, panel.End + state_.LineWidth + perLine);
    for (int i = begin; i < end; ++i) {
        const Finfo& row = panel.Rows[size_t(i)];
        const double rx = row.Position[0], ry = row.Position[1], rz = row.Position[2];
        if (i < panel.First && ry > 23)
            continue;
        if (panel.End != 0 && ry < bottom && i >= panel.End - 1) {
            if (i >= panel.End + state_.LineWidth)
                break;
            continue;
        }
        glPushMatrix();
        glTranslated(rx, ry, rz);
        SetColour(unsigned(i + 1));
        Rect(-8, -6, 25, 15, 0.06);
        glPopMatrix();
    }
    const unsigned id = End(x, y);
    return id <= unsigned(n) ? int(id) : 0;
}

int Picker::PickSelectionStrip(int x, int y) {
    const int count = int(panels_.Selection.size());
    if (count == 0 || !Begin(x, y))
        return 0;
    const QFontMetricsF metrics(mainFont_);
    const double w = state_.Width, h = state_.Height;
    glTranslated(-155, 19 - 0.3 * h, 0);
    // Entries stand two to a column; a column is as wide as its widest name.
    double used = 0, columnWidth = 0;
    const int last = panels_.StripEnd != 0 ? std::min(count, panels_.StripEnd) : count;
    int inColumn = 0;
    for (int k = std::max(1, panels_.StripTarget + 1); k <= last; ++k) {
        double nameWidth = metrics.horizontalAdvance(panels_.Selection[size_t(k - 1)].Name) * TextScale + 2;
        nameWidth = std::min(nameWidth, std::max(0.0, 0.3 * w - 15 - used));
        columnWidth = std::max(columnWidth, nameWidth);
        SetColour(unsigned(k));
        Rect(-3.2, -3.2, nameWidth + 3.2, 3.2, -0.1);
        if (++inColumn == 1) {
            glTranslated(0, -8, 0);
        } else {
            glTranslated(columnWidth + 10, 8, 0);
            used += columnWidth + 10;
            columnWidth = 0;
            inColumn = 0;
        }
    }
    if (panels_.StripEnd != 0 || panels_.StripTarget != 0) {
        glLoadIdentity();
        glTranslated(0.3 * w - 159, 24 - 0.3 * h, 0);
        SetColour(unsigned(StripGaugeId(count)));
        Rect(-2, -17, 2, 0, 0);
    }
    const unsigned id = End(x, y);
    return id <= unsigned(StripGaugeId(count)) ? int(id) : 0;
}

int Picker::PickStrip(int side, int x, int y, int stripWidth) {
    const FilePanel& panel = panels_.Side(side);
    const int count = int(panel.TypeTextures.size());
    if (count == 0 || !Begin(x, y))
        return 0;
    (void)stripWidth;
    const double f = side == 1 ? 4 : -5;
    const double c = side == 1 ? 1 : -1;
    SideOrigin(side);
    if (side == 2)
        glTranslated(-(state_.Width * 0.15 + 9), 0, 0);
    glTranslated(state_.Width * 0.15 + f, -20, 0);
    glTranslated(4 * c, 0, 1);
    const double gauge = ListBottom();
    double used = 0, drop = 0;
    for (int k = 1; k <= count && used < state_.Width * 0.15 - 20; ++k) {
        SetColour(unsigned(k) | (1u << 16));
        Rect(-2.4, -2.4, 2.4, 2.4, -0.1);
        if (drop < gauge - 6.5) {
            glTranslated(0, -6.5, 0);
            drop += 6.5;
        } else {
            glTranslated(7 * c, drop, 0);
            drop = 0;
            used += 7;
        }
    }
    const unsigned id = End(x, y);
    if ((id >> 16) != 1)
        return 0;
    const int k = int(id & 0xFFFF);
    return k >= 1 && k <= count ? k : 0;
}

} // namespace zev
