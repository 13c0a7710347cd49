/*
 * Draws the selection strip in fixed-function GL: a caption inside a rule across the window, then
 * the entries from StripFirst on, two per column, and then a gauge of the visible part. Scrolling
 * is kept in SelectionStripState: when PanelsState's StripTarget moves, the widths of the entries
 * passed over are added to the slide, and timed frames shrink it until it settles. Entry textures
 * are made on first draw and deleted through ReleasedTextures or ReleaseStripTextures. The return
 * value tells the caller whether more frames are needed.
 */
#include "scene/selection_strip.h"

#include "scene/gl_emission.h"

#include "panels/panels_state.h"
#include "scene/gl_names.h"
#include "scene/icon_textures.h"
#include "scene/scene_state.h"
#include "text/bitmap_font.h"

#include <GL/gl.h>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zev {

namespace {

// The icon on the strip's light backdrop, as a 32x32 RGB texture.
unsigned MakeStripTexture(const Sinfo& entry) {
    QImage picture(32, 32, QImage::Format_RGB888);
    picture.fill(QColor(0xe4, 0xe6, 0xea));
    {
        QPainter p(&picture);
        p.drawImage(QRect(0, 0, 32, 32), IconPicture(entry.IconName, entry.GenericIconName, entry.IsDirectory, 32));
    }
    const std::vector<std::uint8_t> pixels = TexturePixels(picture);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The rows are tightly packed, so unpack alignment goes to 1 for the upload and back to GL's
    // default of 4 afterwards, so later uploads are not affected.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB4, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

// The first k code points of text.
QString LeftCodePoints(const QString& text, int k) {
    // Truncation counts code points, not UTF-16 units, so a surrogate pair is never split; the
    // length at the truncation step is counted the same way.
    const QList<uint> cps = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), std::min<qsizetype>(k, cps.size()));
}

} // namespace

void DeleteReleasedStripTextures(PanelsState& panels) {
    // ReleasedTextures holds the names of entries already removed from Selection; clearing it
    // afterwards means each name is deleted only once.
    for (unsigned t : panels.ReleasedTextures) {
        GLuint name = t;
        ReleaseTexture(name);
    }
    panels.ReleasedTextures.clear();
}

void ReleaseStripTextures(PanelsState& panels) {
    DeleteReleasedStripTextures(panels);
    // Zeroing Texture makes the entry's texture be built again the next time it is drawn.
    for (Sinfo& e : panels.Selection) {
        GLuint name = e.Texture;
        ReleaseTexture(name);
        e.Texture = 0;
    }
}

bool DrawSelectionStrip(PanelsState& panels, const SceneState& scene, SelectionStripState& strip,
                        BitmapFont& font, const QFont& mainFont) {
    const int n = int(panels.Selection.size());
    // An empty selection draws nothing and asks for no further frames.
    if (n == 0)
        return false;
    const double W = scene.Width, H = scene.Height;
    const QFontMetricsF metrics(mainFont);
    auto nameWidth = [&](int i) { return metrics.horizontalAdvance(panels.Selection[size_t(i)].Name) * TextScale; };

    // 1. Indexes beyond the end (entries were removed) start over.
    glColor4f(0, 0, 0, 1);
    SetEmission(emission::None);
    // If any of the three indexes falls past the shortened list, all three start again at 0
    // together, so the slide state and the target stay consistent.
    if (strip.StripShown >= n || panels.StripTarget >= n || strip.StripFirst >= n) {
        strip.StripShown = 0;
        panels.StripTarget = 0;
        strip.StripFirst = 0;
    }

    // 2. Caption framed by a rule across the window.
    const QString caption = scene.StripCaption;
    const double w = metrics.horizontalAdvance(caption) * TextScale;
    const double lx = -155 - w / 2 + W * 0.15;
    const double ly = -H * 0.3 + 27;
    glColor3f(0.3f, 0.31f, 0.6f);
    PrintBitmapText(font, lx, ly, caption);
    glBegin(GL_LINE_STRIP);
    glVertex2d(lx - 1, ly - 1);
    glVertex2d(lx - 1, ly + 4);
    glVertex2d(lx + w, ly + 4);
    glVertex2d(lx + w, ly - 1);
    glVertex2d(lx - 1, ly - 1);
    glEnd();
    glBegin(GL_LINES);
    glVertex2d(-165, ly + 1);
    glVertex2d(lx - 1, ly + 1);
    glVertex2d(lx + w, ly + 1);
    glVertex2d(W * 0.3 - 145, ly + 1);
    glEnd();

    // 3. A new target: the entries passed over, in groups of three, make the slide distance.
    if (panels.StripTarget != strip.StripShown) {
        const int from = std::min(strip.StripShown, panels.StripTarget);
        const int to = std::max(strip.StripShown, panels.StripTarget);
        // Groups start at the lower index and count only full groups of three, each adding its
        // widest name plus 10. From 0 to 6 that is two groups (entries 0–2 and 3–5); from 0 to 4
        // it is only 0–2.
        for (int g = from; g + 3 <= to; g += 3) {
            double widest = 0;
            for (int i = g; i < g + 3; ++i)
                widest = std::max(widest, nameWidth(i));
            strip.StripSlide += float(widest + 10);
        }
        strip.StripShown = panels.StripTarget;
        strip.StripOffset += strip.StripSlide;
    }
    // 4. The slide decays on timed frames and settles below one unit.
    if (scene.AnimationTick && strip.StripSlide != 0) {
        // Each timed frame keeps 80% of the slide, so 50 becomes 40 and then 32 and so on. Once it
        // is at 1 or less it snaps to 0, and StripFirst jumps to the target.
        if (strip.StripSlide > 1) {
            strip.StripSlide *= 0.8f;
        } else {
            strip.StripSlide = 0;
            strip.StripOffset = 0;
            strip.StripFirst = panels.StripTarget;
        }
    }

    // 5. Where the drawn entries start.
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glPushMatrix();
    double base;
    // When scrolling forward, drawing still starts at the old StripFirst, shifted by the slide
    // already covered, and base widens the limit so that entries moving out stay drawn. Otherwise
    // drawing starts at the target at once.
    if (panels.StripTarget > strip.StripFirst) {
        base = strip.StripOffset - strip.StripSlide;
        glTranslated(-strip.StripOffset - 155 + strip.StripSlide, -H * 0.3 + 19, 0);
    } else {
        base = strip.StripSlide;
        strip.StripFirst = panels.StripTarget;
        glTranslated(-strip.StripSlide - 155, -H * 0.3 + 19, 0);
    }

    // Pulse while a copy, move or delete button is hovered.
    float pulse = 1;
    int angleIndex = -1;
    switch (scene.HoveredButton) {
    case kHoverLeftMove: angleIndex = kAngleLeftMove; break;
    case kHoverLeftCopy: angleIndex = kAngleLeftCopy; break;
    case kHoverDelete: angleIndex = kAngleDelete; break;
    case kHoverRightMove: angleIndex = kAngleRightMove; break;
    case kHoverRightCopy: angleIndex = kAngleRightCopy; break;
    default: break;
    }
    // pulse stays between 0.6 and 1, so the icons are tinted toward red (colour 1, pulse, pulse)
    // while the hovered button's angle runs down.
    if (angleIndex >= 0 && scene.ButtonAngles[size_t(angleIndex)] != 0)
        pulse = float(0.2 * std::sin(scene.ButtonAngles[size_t(angleIndex)] * 3.14 / 360) + 0.8);

    // 6. Entries two per column.
    panels.StripEnd = 0;
    double x = 0, c = 0;
    int inColumn = 0;
    const double limit = W * 0.3 - 15 + base;
    for (int i = strip.StripFirst; i < n; ++i) {
        Sinfo& entry = panels.Selection[size_t(i)];
        const double cw = nameWidth(i);
        QString name = entry.Name;
        // A name that would cross the limit is cut to the share of its code points that fits. For
        // example, 20 code points, width 40 and room 20 gives k = 10, so 10 code points plus "..".
        // Below 7 the entry is not drawn, and StripEnd records where the strip stopped.
        if (x + cw > limit) {
            const int length = int(entry.Name.toUcs4().size());
            const int k = cw > 0 ? int(length * (W * 0.3 - 19 - x + base) / cw) : 0;
            if (k < 7) {
                panels.StripEnd = i;
                break;
            }
            name = LeftCodePoints(entry.Name, k) + QStringLiteral("..");
        }
        if (entry.Texture == 0)
            entry.Texture = MakeStripTexture(entry);
        glEnable(GL_TEXTURE_2D);
        glColor3f(1, pulse, pulse);
        glBindTexture(GL_TEXTURE_2D, entry.Texture);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3d(-3.2, -3.2, 0.1);
        glTexCoord2f(0, 1);
        glVertex3d(-3.2, 3.2, 0.1);
        glTexCoord2f(1, 1);
        glVertex3d(3.2, 3.2, 0.1);
        glTexCoord2f(1, 0);
        glVertex3d(3.2, -3.2, 0.1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        if (panels.StripHover == i + 1)
            glColor3f(1, 0, 0);
        else
            glColor3f(0, 0.05f, 0.05f);
        PrintBitmapText(font, 5, 0, name);
        c = std::max(c, cw);
        // The first entry of a column steps down 8. The second steps back up and moves right by
        // the column's widest name plus 10, which x accumulates for the limit test.
        if (++inColumn == 1) {
            glTranslated(0, -8, 0);
        } else {
            glTranslated(c + 10, 8, 0);
            x += c + 10;
            c = 0;
            inColumn = 0;
        }
    }
    // 7.
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();

    // 8. The gauge of the visible part, and scrolling back into free room.
    if (panels.StripEnd != 0 || panels.StripTarget != 0) {
        glPushMatrix();
        glTranslated(W * 0.3 - 159, -H * 0.3 + 24, 0);
        SetEmission(emission::Gauge);
        glBegin(GL_QUAD_STRIP);
        double y = 0;
        auto edge = [&](float r, float g, float b, double at) {
            glColor3f(r, g, b);
            glVertex2d(-2, at);
            glVertex2d(2, at);
        };
        if (panels.StripTarget != 0) {
            edge(0.41f, 0.9f, 1, 0);
            // The track is 17 units long. For n = 10, target 3 and StripEnd 7: y = −5.1 and half =
            // 3.4, so the bright band runs from −5.1 to −11.9.
            y = -double(panels.StripTarget) * 17 / n;
            edge(0.81f, 0.5f, 0.4f, y);
        }
        const double half = panels.StripEnd != 0 ? double(panels.StripEnd - panels.StripTarget) * 17 / (2.0 * n)
                                                 : double(n - panels.StripTarget) * 17 / (2.0 * n);
        edge(0.94891f, 0.2f, 0.2f, y);
        edge(1, 0.1051f, 0.1051f, y - half);
        edge(0.94891f, 0.2f, 0.2f, y - 2 * half);
        if (panels.StripEnd != 0) {
            edge(0.81f, 0.5f, 0.4f, y - 2 * half);
            edge(0.41f, 0.9f, 1, -17);
        }
        glEnd();
        SetEmission(emission::None);
        glPopMatrix();
        // When everything after the target fits with room to spare, the target steps back by 3.
        // That leaves it different from StripShown, so the return value asks for another frame.
        if (x + c < W * 0.3 - 65 && panels.StripEnd == 0 && panels.StripTarget > 2)
            panels.StripTarget -= 3;
    }
    return strip.StripSlide != 0 || panels.StripTarget != strip.StripShown;
}

} // namespace zev
