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

namespace {

// Grid of the tiles: a cell is 37 wide and 24 high.
constexpr double kCellWidth = 37;
constexpr double kCellHeight = 24;

} // namespace

// --- Rules ---

Rgb LabelColour(const QString& name, bool isDirectory) {
    if (isDirectory)
        return {0, 0.05f, 0.05f};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QStringView extension = dot < 0 ? QStringView(name) : QStringView(name).mid(dot + 1);
    if (extension.isEmpty())
        return {0, 0.05f, 0.05f};
    if (extension.compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0)
        return {0, 0.65f, 0.15f};
    for (const char* archive : {"zip", "rar", "cab", "arj"})
        if (extension.compare(QLatin1String(archive), Qt::CaseInsensitive) == 0)
            return {0.5f, 0.05f, 0.55f};
    return {0, 0, 1};
}

std::vector<PathPiece> PathPieces(const QString& path) {
    std::vector<PathPiece> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] != QLatin1Char('/'))
            continue;
        // Each piece after the first starts with the separator before it.
        QString text = path.mid(start, i - start);
        if (pieces.empty() && text.isEmpty())
            text = QStringLiteral("/"); // the root
        else if (pieces.size() == 1 && pieces.front().End == 1)
            text.remove(0, 1); // the root piece already shows this separator
        pieces.push_back(PathPiece{DisplayPath(text), int(i) + 1});
        start = i;
    }
    return pieces;
}

std::optional<std::array<float, 4>> RowGlow(const RowGlowInput& in) {
    const auto angle = [&](int index) { return in.ButtonAngles[static_cast<std::size_t>(index)]; };
    const auto pulseOf = [](double a) { return std::sin(a * 3.14 / 360); };
    if (in.SelectionNotEmpty && in.Selected) {
        double a = 0;
        float red = 0.8f;
        switch (in.HoveredButton) {
        case kHoverLeftMove:
        case kHoverLeftCopy:
            a = angle(in.HoveredButton - 1);
            if (in.Side == 1) {
                a *= 3;
                red = 1.0f;
            }
            break;
        case kHoverRightMove:
        case kHoverRightCopy:
            a = angle(in.HoveredButton - 1);
            if (in.Side == 2) {
                a *= 3;
                red = 1.0f;
            }
            break;
        case kHoverDelete:
            a = angle(kAngleDelete);
            break;
        default:
            break;
        }
        if (a != 0) {
            const double p = pulseOf(a);
            return std::array<float, 4>{red, float(0.6 * p + 0.4), float(0.3 * p + 0.6), 1};
        }
        if (in.IsCursor)
            return std::array<float, 4>{0.7f, 0.25f, 0.5f, 1};
        return std::array<float, 4>{1, 0.25f, 0.25f, 1};
    }
    if (!in.IsCursor)
        return std::nullopt;
    if (!in.SelectionNotEmpty) {
        double a = 0;
        const int b = in.HoveredButton;
        if ((b == kHoverLeftMove || b == kHoverLeftCopy) && in.Side == 2)
            a = angle(b - 1);
        else if ((b == kHoverRightMove || b == kHoverRightCopy) && in.Side == 1)
            a = angle(b - 1);
        else if (b == kHoverDelete && in.Side == in.ActiveSide)
            a = angle(kAngleDelete);
        if (a != 0) {
            const double p = pulseOf(a);
            return std::array<float, 4>{1, float(0.3 * p + 0.7), float(0.3 * p + 0.7), 1};
        }
    }
    return std::array<float, 4>{0.5f, 0.5f, 1, 1};
}

// --- Painter ---

PanelPainter::PanelPainter(SceneState& state) : state_(state) {}
PanelPainter::~PanelPainter() = default;

void PanelPainter::SetResources(const Resources& resources) {
    if (resources.labels != res_.labels)
        shaper_.reset();
    res_ = resources;
}

void PanelPainter::Bind(unsigned texture) {
    if (texture == bound_)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    bound_ = texture;
}

double PanelPainter::TextWidth(const QString& text) const {
    return QFontMetricsF(res_.mainFont).horizontalAdvance(text) * TextScale;
}

void PanelPainter::Release() {
    for (Side& side : sides_) {
        ReleaseList(side.stripList);
        side.stripTextures.clear();
        side.stripGauge = -1;
        side.headerHover = -1;
        side.headerPath.clear();
        side.drawn.clear();
        side.previous.clear();
        side.resident.clear();
        side.rowsData = nullptr;
    }
    bound_ = ~0u;
}

void PanelPainter::DrawPanel(PanelsState& panels, int side, bool isFront) {
    (void)isFront; // the front side answers the pointer: only its hovered row pops out
    Side& cache = sides_[Index(side)];
    FilePanel& panel = panels.Side(side);
    bound_ = ~0u;
    if (!DrawHeader(panel, panels.HoverPathPos[Index(side)], cache, HeaderRoom(side, state_.Width)))
        return;
    DrawDriveCards(panels, side);
    bound_ = ~0u; // the card lists bind their labels

    glPushMatrix();
    glTranslatef(6, -18, 0);
    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    SetEmission(emission::Full);
    glNormal3f(0, 0, 1);
    DrawRows(panels, side, cache);
    DrawLabels(panels, side, cache);
    ReleaseFarRows(panel.Rows, cache);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

void PanelPainter::DrawRows(PanelsState& panels, int side, Side& cache) {
    FilePanel& panel = panels.Side(side);
    std::vector<Finfo>& rows = panel.Rows;
    const int n = int(rows.size());

    // New content (a load exchanges the lists): last frame's rows mean nothing here.
    if (cache.rowsData != static_cast<const void*>(rows.data()) || cache.rowsSize != rows.size()) {
        cache.previous.clear();
        cache.rowsData = rows.data();
        cache.rowsSize = rows.size();
        // The rows that came with the content may hold names already (a refresh keeps those of
        // rows that stayed): find them once, so that the far ones can be let go.
        cache.resident.clear();
        for (int k = 0; k < n; ++k) {
            const Finfo& row = rows[static_cast<std::size_t>(k)];
            if (row.IconList != 0 || row.LabelList != 0 || row.NameTexture != 0)
                cache.resident.push_back(k);
        }
    } else {
        std::swap(cache.previous, cache.drawn);
    }
    cache.drawn.clear();
    cache.visited = 0;
    if (n == 0)
        return;

    const double h = state_.Height;
    const int lineWidth = state_.LineWidth;
    const int d = std::max(lineWidth - 1, 1); // tiles per line
    const bool selection = !panels.Selection.empty();
    const double bottomLimit = -(h * 0.3 - 18 - (selection ? 35 : 15));
    const double fold = -(h * 0.3 - (selection ? 82 : 48));
    const int first = panel.First;
    const int end = panel.End;
    const int turn = panel.TurnAngle;
    const bool popAllowed =
        side == state_.FrontSide && panels.Sides[0].TurnAngle == 0 && panels.Sides[1].TurnAngle == 0;

    GLint viewport[4];
    GLdouble projection[16];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);

    RowGlowInput glowInput;
    glowInput.Side = side;
    glowInput.ActiveSide = state_.ActiveSide;
    glowInput.SelectionNotEmpty = selection;
    glowInput.HoveredButton = state_.HoveredButton;
    glowInput.ButtonAngles = state_.ButtonAngles;

    // Returns false when the row ends the loop.
    const auto drawRow = [&](int k) -> bool {
        Finfo& row = rows[static_cast<std::size_t>(k)];
        ++cache.visited;

        // Target cell; rows above the window line up on the lines above it.
        const int g = k - first;
        double xt, yt;
        if (g >= 0) {
            xt = (g % d) * kCellWidth;
            yt = -(g / d) * kCellHeight;
        } else {
            yt = kCellHeight - ((g + 1) / d) * kCellHeight;
            xt = (((-g - 1) / d) * d + d + g) * kCellWidth;
        }
        constexpr double zt = 0;

        // Flight towards the target. A row met for the first time starts on its target, on
        // any frame: placing it only on timed frames would leave it at the origin meanwhile.
        float* pos = row.Position;
        bool refreshScreen = true;
        const auto snap = [&] {
            pos[0] = float(xt);
            pos[1] = float(yt);
            pos[2] = float(zt);
        };
        if (row.Placed == 0) {
            snap();
            row.Placed = 1;
        } else if (state_.AnimationTick) {
            const double dx = xt - pos[0], dy = yt - pos[1], dz = zt - pos[2];
            const double dist = std::sqrt(dx * dx + 0.1 + dy * dy);
            if (dist > 2) {
                row.Velocity[0] = float(dx / dist);
                row.Velocity[1] = float(dy / dist);
                row.Velocity[2] = float(dz / dist);
                const double climb = dy * dy * dy / (dist * 400);
                if (std::fabs(climb) <= 10000) {
                    pos[0] = float(pos[0] + 2.7 * row.Velocity[0] + dx * dx * dx / (dist * 600));
                    pos[1] = float(pos[1] + 1.5 * row.Velocity[1] + climb);
                    pos[2] = float(pos[2] + 2.7 * row.Velocity[2]);
                } else {
                    snap(); // too far to fly: rows that scrolled a long way jump
                }
            } else {
                if (dist < 0.317 && (pos[0] != float(xt) || pos[1] != float(yt) || pos[2] != float(zt)))
                    refreshScreen = false;
                snap();
            }
        }
        const double x = pos[0], y = pos[1], z = pos[2];
        // A row still in flight needs the next timed frame.
        if (pos[0] != float(xt) || pos[1] != float(yt) || pos[2] != float(zt))
            state_.RequestFrame();

        // Rows gone above the window, and the end of the rows below it.
        if (k < first && y > 23)
            return true;
        if (end != 0 && y < bottomLimit) {
            if (k >= end + lineWidth)
                return false;
            if (k >= end - 1)
                return true;
        }
        // Tilt above the first line; beyond 90 degrees a tile shows its back.
        double tilt = 0;
        if (y > 3) {
            tilt = y * 90 / 28;
            if (tilt > 90)
                return true;
        }
        glPushMatrix();
        if (tilt != 0)
            glRotated(tilt, -10, 0, 0);
        // Fold at the bottom edge.
        if (fold > y) {
            glTranslated(0, fold, 0);
            glRotated(-(fold - y) * 2.8, -10, 0, 0);
            glTranslated(x, y - fold, z);
        } else {
            glTranslated(x, y, z);
        }
        if (refreshScreen) {
            GLdouble model[16];
            glGetDoublev(GL_MODELVIEW_MATRIX, model);
            GLdouble sx = 0, sy = 0, sz = 0;
            if (gluProject(0, 0, 0, model, projection, viewport, &sx, &sy, &sz) == GL_TRUE) {
                row.ScreenPos[0] = int(sx);
                row.ScreenPos[1] = int(sy);
                row.ScreenPos[2] = int(sz);
            }
        }

        // A frame drawn in part leaves out rows whose tile, glow and pop lie below or beside
        // that part (they reach 80 pixels above their origin); they still count as drawn.
        if (state_.OutsidePart(row.ScreenPos[0], row.ScreenPos[1], 80)) {
            glPopMatrix();
            cache.drawn.push_back(k);
            return true;
        }
        glColor3f(1, 1, 1);
        glowInput.IsCursor = k + 1 == panel.Cursor;
        glowInput.Selected = row.Selected != 0;
        const std::optional<std::array<float, 4>> glow =
            (glowInput.IsCursor || (selection && glowInput.Selected)) ? RowGlow(glowInput) : std::nullopt;
        if (turn > 0)
            glRotated(90 - turn, -10, 0, 0);
        else if (turn < 0)
            glRotated(turn, -10, 0, 0);
        if (glow) {
            SetEmission(emission::None);
            glDisable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBegin(GL_TRIANGLE_FAN);
            glColor4fv(glow->data());
            glVertex3d(8.5, 8, -0.106);
            glColor4f(1, 1, 1, 0);
            glVertex3d(-8, -8.8, -0.106);
            glVertex3d(-8, 13, -0.106);
            glVertex3d(8.5, 19, -0.106);
            glVertex3d(25, 13, -0.106);
            glVertex3d(25, -8.8, -0.106);
            glVertex3d(-8, -8.8, -0.106);
            glEnd();
            glEnable(GL_TEXTURE_2D);
            glDisable(GL_BLEND);
            SetEmission(emission::Full);
            glColor3f(1, 1, 1);
        }
        if (popAllowed && k + 1 == panels.HoverRow) {
            glTranslatef(0, 0, 2);
            glRotatef(-12, -10, 0, 0);
        }

        // The icon list holds the quad only; the texture is bound here so that a run of rows
        // with one icon binds it once.
        Bind(row.IconTexture);
        if (row.IconList != 0) {
            glCallList(row.IconList);
        } else {
            if (row.LabelList == 0 && row.NameTexture == 0)
                cache.resident.push_back(k);
            row.IconList = glGenLists(1);
            if (row.IconList != 0)
                glNewList(row.IconList, GL_COMPILE_AND_EXECUTE);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex3f(4.2f, 3.2f, -0.05f);
            glTexCoord2f(0, 1);
            glVertex3f(4.2f, 12.8f, -0.05f);
            glTexCoord2f(1, 1);
            glVertex3f(13.8f, 12.8f, -0.05f);
            glTexCoord2f(1, 0);
            glVertex3f(13.8f, 3.2f, -0.05f);
            glEnd();
            if (row.IconList != 0)
                glEndList();
        }
        glPopMatrix();
        cache.drawn.push_back(k);
        return true;
    };

    // Rows more than two lines above the first one rest beyond the tilt (their targets lie at
    // y >= 48): only those of them still on screen in the last frame need another frame.
    const int start = std::max(0, first - 2 * d);
    for (const int k : cache.previous) {
        if (k >= start || k >= n)
            break;
        drawRow(k);
    }
    for (int k = start; k < n; ++k)
        if (!drawRow(k))
            break;
}

void PanelPainter::ReleaseFarRows(std::vector<Finfo>& rows, Side& cache) {
    if (cache.drawn.empty())
        return;
    const auto [lowest, highest] = std::minmax_element(cache.drawn.begin(), cache.drawn.end());
    const int margin = RowCacheMargin(int(cache.drawn.size()));
    const int keepFrom = *lowest - margin;
    const int keepTo = *highest + margin;
    const int n = int(rows.size());
    bool released = false;
    std::size_t kept = 0;
    for (const int k : cache.resident) {
        if (k >= keepFrom && k <= keepTo && k < n) {
            cache.resident[kept++] = k;
            continue;
        }
        if (k < n) {
            Finfo& row = rows[static_cast<std::size_t>(k)];
            ReleaseList(row.IconList);
            ReleaseList(row.LabelList);
            ReleaseTexture(row.NameTexture);
            released = true;
        }
    }
    cache.resident.resize(kept);
    // A deleted texture may be the one bound; its name can come back from glGenTextures for
    // another label, which must then really be bound.
    if (released)
        bound_ = ~0u;
    // A row can be listed twice (its label made while it had no icon list); keep the list
    // from growing with such repeats.
    if (cache.resident.size() > 2 * std::size_t(keepTo - keepFrom + 1)) {
        std::sort(cache.resident.begin(), cache.resident.end());
        cache.resident.erase(std::unique(cache.resident.begin(), cache.resident.end()), cache.resident.end());
    }
}

void PanelPainter::DrawLabels(PanelsState& panels, int side, Side& cache) {
    GlyphStore* store = res_.labels;
    if (cache.drawn.empty() || store == nullptr || !store->IsLoaded())
        return;
    std::vector<Finfo>& rows = panels.Side(side).Rows;
    const int lineHeight = store->LineHeight();
    const int textureHeight = store->TextureHeight();

    glPushMatrix();
    PushScreenProjection();
    // The lighting bit too: with colour-material tracking on, the label colours also change the
    // material, and popping the current colour alone leaves the material of the last label
    // behind (the next white drawing would then come out in that colour).
    glPushAttrib(GL_LIST_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_LIGHTING_BIT);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const int k : cache.drawn) {
        Finfo& row = rows[static_cast<std::size_t>(k)];
        // The label hangs below the point 7 pixels above the tile's origin.
        if (state_.OutsidePart(row.ScreenPos[0], row.ScreenPos[1], 7))
            continue;
        glPushMatrix();
        glTranslated(row.ScreenPos[0] - 20, row.ScreenPos[1] + 7, row.ScreenPos[2]);
        if (row.LabelList != 0) {
            Bind(row.NameTexture);
            glCallList(row.LabelList);
            glPopMatrix();
            continue;
        }
        if (row.IconList == 0 && row.NameTexture == 0)
            cache.resident.push_back(k);
        if (row.NameTexture == 0)
            row.NameTexture = CreateLabelTexture(textureHeight, kLabelTextureWidth);
        if (!shaper_)
            shaper_ = std::make_unique<LabelShaper>(*store);
        // The label colour goes into the texture, beside the colours of colour glyphs (emoji);
        // the quad is drawn white.
        const Rgb colour = LabelColour(row.Name, row.IsDirectory != 0);
        const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
        const LabelImage label = shaper_->Render(row.Name, {byte(colour.r), byte(colour.g), byte(colour.b)},
                                                 row.NameTexture, kLabelTextureWidth);
        bound_ = row.NameTexture;
        const int left = label.left;
        const int right = label.right;
        // Two lines whenever there is a second: a second line that fills the whole width
        // starts at column 0 and must not be cut off.
        const int lines = std::max(1, label.lines);
        const double bottom = -double(lines * lineHeight);
        const double tBottom = double(lines * lineHeight) / textureHeight;
        row.LabelList = glGenLists(1);
        if (row.LabelList != 0)
            glNewList(row.LabelList, GL_COMPILE_AND_EXECUTE);
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2d(left / double(kLabelTextureWidth), 0);
        glVertex2d(left, 0);
        glTexCoord2d(left / double(kLabelTextureWidth), tBottom);
        glVertex2d(left, bottom);
        glTexCoord2d(right / double(kLabelTextureWidth), tBottom);
        glVertex2d(right, bottom);
        glTexCoord2d(right / double(kLabelTextureWidth), 0);
        glVertex2d(right, 0);
        glEnd();
        if (row.LabelList != 0)
            glEndList();
        glPopMatrix();
    }
    glPopAttrib();
    PopScreenProjection();
    glPopMatrix();
}

} // namespace zev
