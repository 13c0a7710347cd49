/*
 * Draws the frame of the side in front: a textured band behind the header, a translucent veil over
 * the half that does not take the keys, dark and grey outlines, and a scroll gauge and fast-icon
 * strip when First or End is set. DrawFastIconStrip keeps its drawing in a display list per side
 * and stores the strip width that FastIconStripWidth hands to the hit test. The geometry must
 * match Picker's: the gauge length is the same figure as Picker::ListBottom, and the loop that
 * places the icons is repeated in Picker::PickStrip.
 */
#include "scene/panel_drawing.h"

#include "platform/native_path.h"

#include "panels/panels_state.h"
#include "scene/camera.h"
#include "scene/gl_emission.h"
#include "scene/gl_names.h"
#include "scene/nurbs_card.h"
#include "scene/path_header.h"
#include "text/bitmap_font.h"
#include "text/glyph_store.h"
#include "text/label_layout.h"
#include "text/label_shaping.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace zev {

void PanelPainter::DrawPanelFrame(PanelsState* panels, int side) {
    const double w = state_.Width;
    const double h = state_.Height;
    // e moves the divide between the halves 4 units right for side 1 and 5 left otherwise; the
    // strip and the gauge follow it.
    const double e = side == 1 ? 4 : -5;
    const double x0 = -8, x1 = w * 0.15 + e, x2 = w * 0.3 + 8;
    const double captionWidth = TextWidth(state_.StripCaption);
    // tl and tr bound the caption tab, which is centred on w * 0.15 with 1.5 extra units on the
    // left. yb is the frame's bottom, yt the tab's top and yc lies 3.5 below yt; with h = 600
    // these are -161, -135.5 and -139.
    const double tl = w * 0.15 - captionWidth / 2 - 1.5;
    const double tr = w * 0.15 + captionWidth / 2;
    const double yb = -h * 0.3 + 19;
    const double yt = yb + 25.5;
    const double yc = yt - 3.5;
    const bool selection = panels != nullptr && !panels->Selection.empty();
    // The veil covers the side that does not take the keys: the one in front may be the other
    // (the pointer brings a side to the front; Tab and clicks make it the active one).
    const int activeSide = state_.ActiveSide;
    // Per the header, ~0 marks the bound texture as unknown, so the Bind calls below do not rely
    // on a binding made before this call.
    bound_ = ~0u;

    // The band behind the header.
    glNormal3f(0, 0, 1);
    glEnable(GL_TEXTURE_2D);
    SetEmission(emission::Backdrop);
    glColor3f(1, 1, 1);
    Bind(res_.panelTexture);
    const double s = (w + 26.666666666666668) / 64;
    glBegin(GL_POLYGON);
    glTexCoord2d(0, 0);
    glVertex3d(x0, -4, -0.01);
    glTexCoord2d(0, 0.520833);
    glVertex3d(x0, 6, -0.01);
    glTexCoord2d(s, 0.520833);
    glVertex3d(x2, 6, -0.01);
    glTexCoord2d(s, 0);
    glVertex3d(x2, -4, -0.01);
    glEnd();

    // The half that is not active is veiled; with a selection the veil leaves room for the
    // strip's caption tab.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With GL_ALWAYS the veil covers the rows whatever their depth; GL_LESS is restored after the
    // veil is drawn.
    glDepthFunc(GL_ALWAYS);
    Bind(res_.stripTexture);
    glColor4f(1, 1, 0, 0.4f);
    const auto veil = [](std::initializer_list<std::array<double, 2>> corners) {
        glBegin(GL_POLYGON);
        for (const auto& c : corners) {
            // Texture coordinates are world units over 19.2, so the strip texture tiles at a fixed
            // world size; the strip backdrop uses the same scale.
            glTexCoord2d(c[0] / 19.2, c[1] / 19.2);
            glVertex3d(c[0], c[1], -0.02);
        }
        glEnd();
    };
    if (selection) {
        // When ActiveSide is 2 the left half is veiled, otherwise the right half. The veil stops
        // at yt beside the divide and at yc elsewhere, which leaves the tab from tl to tr clear.
        if (activeSide == 2)
            veil({{x0, yc}, {x0, -4}, {x1, -4}, {x1, yt}, {tl, yt}, {tl, yc}});
        else
            veil({{tr, yt}, {x1, yt}, {x1, -4}, {x2, -4}, {x2, yc}, {tr, yc}});
    } else {
        // Without a selection the veil covers the whole half down to yb.
        const double vl = activeSide == 2 ? x0 : x1;
        const double vr = activeSide == 2 ? x1 : x2;
        veil({{vl, -4}, {vr, -4}, {vr, yb}, {vl, yb}});
    }

    glColor4f(0, 0, 0, 1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    SetEmission(emission::None);
    glColor3f(0.1f, 0.1f, 0.1f);
    // The band's top edge, its bottom edge and the divide across it, drawn as three separate
    // segments.
    glBegin(GL_LINES);
    glVertex3d(x2, 6, 0.015);
    glVertex3d(x0, 6, 0.015);
    glVertex3d(x0, -4, 0.015);
    glVertex3d(x2, -4, 0.015);
    glVertex3d(x1, 6, 0.015);
    glVertex3d(x1, -4, 0.015);
    glEnd();

    glColor3f(0.57f, 0.57f, 0.57f);
    const auto outline = [](std::initializer_list<std::array<double, 2>> points) {
        glBegin(GL_LINE_STRIP);
        for (const auto& p : points)
            glVertex3d(p[0], p[1], 0.015);
        glEnd();
    };
    // With a selection each half gets a closed outline that steps around the tab. Without one,
    // only the top edges and the divide down to yb are traced.
    if (selection) {
        outline({{x0, yc}, {x0, -4}, {x1, -4}, {x1, yt}, {tl, yt}, {tl, yc}, {x0, yc}});
        outline({{x1, yt}, {x1, -4}, {x2, -4}, {x2, yc}, {tr, yc}, {tr, yt}, {x1, yt}});
    } else {
        outline({{x0, -4}, {x1, -4}, {x1, yb}});
        outline({{x1, yb}, {x1, -4}, {x2, -4}});
    }
    glLineWidth(1);

    if (panels != nullptr) {
        FilePanel& panel = panels->Side(side);
        const int n = int(panel.Rows.size());
        // The gauge and the strip appear only when First or End is non-zero (Picker::PickScrollBar
        // uses the same test). Otherwise the strip width is zeroed so the hit test finds no strip.
        if ((panel.First != 0 || panel.End != 0) && n != 0) {
            // gauge is the gauge's length as a positive number. With h = 600 and no selection it
            // is -34 - (-161) = 127; a selection shortens it to 101.5 so it clears the tab.
            const double gauge = -34 - (selection ? yt : yb);
            if (state_.ShowFastIcons) {
                glPushMatrix();
                glTranslated(w * 0.15 + e, -20, 0);
                DrawFastIconStrip(*panels, side, gauge);
                glPopMatrix();
            }
            // Scroll gauge: the part above the window, the window (darkest in its middle), the
            // part below it.
            glPushMatrix();
            SetEmission(emission::Gauge);
            // Places the gauge at w * 0.15 - 3 for side 1 and w * 0.15 + 1.5 for side 2.
            glTranslated(w * 0.15 - 1 - e / 2, -20, 0);
            const auto pair = [](double y, float r, float g, float b) {
                glColor3f(r, g, b);
                glVertex2d(-2, y);
                glVertex2d(2, y);
            };
            const int visibleEnd = panel.End != 0 ? std::min(panel.End, n) : 0;
            // Row i maps to y = -i * gauge / n. With n = 100, First = 20, End = 50 and gauge 127,
            // the part above runs from 0 to -25.4, the window from -25.4 to -63.5 (darkest at
            // -44.45), and the part below down to -127.
            const double top = -panel.First * gauge / n;
            glBegin(GL_QUAD_STRIP);
            // Each pair is a segment 4 units wide. Two pairs at the same y make a quad of no
            // height, which gives a hard colour step at the window's edges.
            if (panel.First != 0) {
                pair(0, 0.5f, 0.7f, 1);
                pair(top, 0.4f, 0.6f, 1);
            }
            if (visibleEnd != 0) {
                const double half = (visibleEnd - panel.First) * gauge / (2.0 * n);
                pair(top, 0.2f, 0.4f, 1);
                pair(top - half, 0.05f, 0.3f, 0.95f);
                pair(top - 2 * half, 0.2f, 0.45f, 1);
                pair(top - 2 * half, 0.4f, 0.6f, 1);
                pair(-gauge, 0.5f, 0.7f, 1);
            } else {
                // End 0: the window runs on to the last row, so it ends at -gauge and has no part
                // below.
                const double half = (n - panel.First) * gauge / (2.0 * n);
                pair(top, 0.2f, 0.4f, 1);
                pair(top - half, 0.05f, 0.3f, 0.95f);
                pair(top - 2 * half, 0.2f, 0.4f, 1);
            }
            glEnd();
            glPopMatrix();
        } else {
            sides_[Index(side)].stripWidth = 0;
        }
    }
    SetEmission(emission::None);
}

int PanelPainter::DrawFastIconStrip(PanelsState& panels, int side, double gauge) {
    Side& cache = sides_[Index(side)];
    const std::vector<TypeTexture>& types = panels.Side(side).TypeTextures;
    // With fewer than three types no strip is drawn and its width is 0.
    if (types.size() < 3) {
        cache.stripWidth = 0;
        return 0;
    }
    // The list shows the first icons up to the strip's width: it stays valid while those
    // textures stay and the list of types still ends (or still goes on) where it did.
    const int windowWidth = state_.Width;
    const std::size_t shown = cache.stripTextures.size();
    // The list is replayed only if gauge and window width are unchanged, its icons are still the
    // first types in order, and the types still end where the strip did (exhausted) or still run
    // past it.
    bool same = cache.stripList != 0 && cache.stripGauge == gauge && cache.stripWindowWidth == windowWidth &&
                (cache.stripExhausted ? types.size() == shown : types.size() > shown);
    for (std::size_t i = 0; same && i < shown; ++i)
        same = cache.stripTextures[i] == types[i].Texture;
    // glBindTexture below and in the replayed list go around Bind, so the texture Bind remembers
    // is no longer known.
    bound_ = ~0u;
    if (same) {
        glCallList(cache.stripList);
        return cache.stripWidth;
    }
    ReleaseList(cache.stripList);
    cache.stripList = glGenLists(1);
    cache.stripGauge = gauge;
    cache.stripWindowWidth = windowWidth;
    cache.stripTextures.clear();
    // If glGenLists gives no name the strip is drawn directly, and a stripList of 0 forces a
    // rebuild on the next frame.
    if (cache.stripList != 0)
        glNewList(cache.stripList, GL_COMPILE_AND_EXECUTE);

    // c mirrors the strip: side 2's columns grow to the left, so its width comes back negative.
    const double c = side == 1 ? 1 : -1;
    glEnable(GL_TEXTURE_2D);
    SetEmission(emission::StripIcons);
    glPushMatrix();
    glColor3f(0.7f, 0.7f, 0.7f);
    glTranslated(4 * c, 0, 1);
    double used = 0, column = 0, tallest = 0;
    for (const TypeTexture& t : types) {
        // Columns stop once used reaches w * 0.15 - 20. The test runs for each icon, but used
        // grows only when a column ends, so a column that has begun is filled unless the types run
        // out.
        if (!(used < windowWidth * 0.15 - 20))
            break;
        cache.stripTextures.push_back(t.Texture);
        glBindTexture(GL_TEXTURE_2D, t.Texture);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(-2.4f, -2.4f, -0.1f);
        glTexCoord2f(1, 0);
        glVertex3f(2.4f, -2.4f, -0.1f);
        glTexCoord2f(1, 1);
        glVertex3f(2.4f, 2.4f, -0.1f);
        glTexCoord2f(0, 1);
        glVertex3f(-2.4f, 2.4f, -0.1f);
        glEnd();
        // Icons stack 6.5 units apart while gauge - 6.5 exceeds the depth reached. Then the next
        // column starts 7 units over, back at the top. With gauge 20 a column holds icons at
        // depths 0, 6.5, 13 and 19.5.
        if (gauge - 6.5 > column) {
            glTranslated(0, -6.5, 0);
            column += 6.5;
        } else {
            glTranslated(7 * c, column, 0);
            tallest = std::max(tallest, column);
            column = 0;
            used += 7;
        }
    }
    tallest = std::max(tallest, column);
    // Records whether every type got an icon, for the cache test above.
    cache.stripExhausted = cache.stripTextures.size() == types.size();
    glPopMatrix();

    SetEmission(emission::StripBackdrop);
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, res_.panelTexture);
    // The backdrop runs from y = 16 down to 8 units below the deepest icon. It reaches 8 units
    // past the completed columns, which also covers a column still in progress, since its icons
    // end 6.4 units past used.
    const double right = (used + 8) * c;
    const double bottom = -(tallest + 8);
    const double sMax = (used + 8) / 19.2;
    const double tMax = (tallest + 24) / 19.2;
    glBegin(GL_POLYGON);
    glTexCoord2d(0, tMax);
    glVertex2d(0, 16);
    glTexCoord2d(sMax, tMax);
    glVertex2d(right, 16);
    glTexCoord2d(sMax, 0);
    glVertex2d(right, bottom);
    glTexCoord2d(0, 0);
    glVertex2d(0, bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    SetEmission(emission::None);
    glColor3f(0.241f, 0.29f, 0.2f);
    glLineWidth(1);
    glBegin(GL_LINE_STRIP);
    glVertex3d(0, 16, 0.01);
    glVertex3d(right, 16, 0.01);
    glVertex3d(right, bottom, 0.01);
    glVertex3d(0, bottom, 0.01);
    glEnd();
    if (cache.stripList != 0)
        glEndList();
    // The width is kept in the cache for FastIconStripWidth, and replayed frames return it
    // unchanged.
    cache.stripWidth = int(right);
    return cache.stripWidth;
}

} // namespace zev
