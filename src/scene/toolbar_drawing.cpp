#include "scene/toolbar_drawing.h"

#include "scene/camera.h"
#include "scene/gl_names.h"
#include "scene/panel_drawing.h"
#include "scene/path_header.h"
#include "scene/toolbar_meshes.h"
#include "text/bitmap_font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zev {

namespace {

// Wobble of a spinning mesh's axis: 0 at rest, swinging as the angle runs down.
float Wobble(float angle) {
    return float(std::sin(angle * 1.57 / 180));
}

// The label places of the layout suit the window's designed font (Arial, i.e. Liberation Sans,
// 13 px). A caption in another font keeps its centre there, so that larger captions grow to both
// sides instead of running into the next button's.
double CaptionX(const ToolbarButtonInfo& b, const QFont& font, const QString& caption) {
    static const QFont designed = [] {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(13);
        return f;
    }();
    const QString english = QString::fromLatin1(b.label);
    return b.labelX + (HeaderWidthOf(designed, english) - HeaderWidthOf(font, caption)) / 2;
}

// Places the mesh of button b for its current angle, relative to the button's origin.
void MeshTransform(const ToolbarButtonInfo& b, float angle) {
    switch (b.angleIndex) {
    case kAngleBack: {
        // The forward arrow turned round; it also rises towards the viewer while it spins.
        const float d = Wobble(angle);
        glTranslatef(0, d + 1.5f, d);
        glRotatef(90, 8, 0, d * d);
        glRotatef(180, 0, 10, d / 3);
        glRotatef(angle / 2, 1, 0, 0);
        break;
    }
    case kAngleUp:
        glTranslatef(0, 1.5f, 0);
        glRotatef(angle, 0, 1, 0);
        break;
    case kAngleForward: {
        const float g = Wobble(angle);
        glTranslatef(0, 1.5f, 0);
        glRotatef(90, 1, 0, g / 3);
        glRotatef(angle, 10, 0, g);
        break;
    }
    case kAngleMake:
        glTranslatef(0, 1.5f, 0);
        glRotatef(angle / 2, 3, 0, Wobble(angle));
        break;
    case kAngleDelete: {
        glTranslatef(0, 1.5f, 0);
        if (angle != 0) {
            const float o = Wobble(angle);
            glRotatef(angle / 2, -o, 7, o);
        }
        break;
    }
    default:
        glTranslatef(0, 1.5f, 0);
        break;
    }
}

struct CardSlot {
    int hoverId;
    int angleIndex;
    bool copy;       // wears the copy texture (else the move texture)
    double fromLeft; // the pair's x: W * fromLeft - 30
    double shift;    // 0 for the move card, 17 for the copy card
};
constexpr std::array<CardSlot, 4> kCardSlots{{
    {kHoverLeftMove, kAngleLeftMove, false, 0.15, 0},
    {kHoverLeftCopy, kAngleLeftCopy, true, 0.15, 17},
    {kHoverRightMove, kAngleRightMove, false, 0.3, 0},
    {kHoverRightCopy, kAngleRightCopy, true, 0.3, 17},
}};

} // namespace

const std::array<ToolbarButtonInfo, 5>& ToolbarLayout() {
    static const std::array<ToolbarButtonInfo, 5> buttons{{
        {0, kHoverBack, kAngleBack, kMeshArrow, "back", -4.8f, -7.8f, 9.5f, 24},
        {18, kHoverUp, kAngleUp, kMeshUp, "Up", -2.0f, -5.5f, 5.5f, 24},
        {36, kHoverForward, kAngleForward, kMeshArrow, "forward", -6.0f, -9.5f, 8.5f, 24},
        {54, kHoverMake, kAngleMake, kMeshStar, "make", -4.3f, -5.5f, 5.5f, 18},
        {71, kHoverDelete, kAngleDelete, kMeshCross, "delete", -4.7f, -7.5f, 7.5f, 36},
    }};
    return buttons;
}

void DrawToolbar(SceneState& state, unsigned meshBase, BitmapFont* font) {
    if (state.AnimationTick)
        state.ToolbarX = StepToolbarX(state.ToolbarX, ToolbarTarget(state.ActiveSide, state.Width));
    glPushMatrix();
    glTranslatef(state.ToolbarX, 0, 0);
    for (std::size_t i = 0; i < ToolbarLayout().size(); ++i) {
        const ToolbarButtonInfo& b = ToolbarLayout()[i];
        float& angle = state.ButtonAngles[std::size_t(b.angleIndex)];
        const bool hovered = state.HoveredButton == b.hoverId;
        glPushMatrix();
        glTranslatef(b.offset, 0, 0);

        // Label and box unlit, so they come out in exactly their colour: lit, the label's
        // raster colour would pick up the scene's white ambient and turn pale. Only the hovered
        // button says what it is.
        glNormal3f(0, 0, 1);
        glPushAttrib(GL_ENABLE_BIT);
        glDisable(GL_LIGHTING);
        if (hovered) {
            const QString caption =
                state.ToolbarLabels[i].isEmpty() ? QString::fromLatin1(b.label) : state.ToolbarLabels[i];
            glColor3f(0.0f, 0.1f, 0.6f);
            if (font != nullptr)
                PrintBitmapText(*font, CaptionX(b, font->Font(), caption), -7.2, caption);
            glBegin(GL_LINE_LOOP);
            glVertex3f(b.boxLeft, -8, 0);
            glVertex3f(b.boxLeft, 6, 0);
            glVertex3f(b.boxRight, 6, 0);
            glVertex3f(b.boxRight, -8, 0);
            glEnd();
            if (angle < 180)
                angle += 720;
        }
        glPopAttrib();

        if (meshBase != 0) {
            glPushMatrix();
            MeshTransform(b, angle);
            glCallList(meshBase + b.mesh);
            glPopMatrix();
        }
        // Spins are whole multiples of the step, so this lands on 0; the floor only keeps a
        // stray value from leaving the mesh tilted for good.
        if (state.AnimationTick && angle > 0)
            angle = std::max(0.0f, angle - b.angleStep);
        glPopMatrix();
    }
    glPopMatrix();
    // The meshes switch colour-material to the diffuse colour only. Left that way, every
    // lit piece drawn after them (path headers, glows, cards) would take a fixed ambient
    // and wash out; the colour drives ambient and diffuse again, as before the meshes.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

NurbsButtons::NurbsButtons() {
    for (CardNet& net : Nets)
        InitButtonCard(net);
}

void DrawNurbsButtons(SceneState& state, NurbsButtons& buttons, NurbsRenderer* nurbs, unsigned moveTexture,
                      unsigned copyTexture) {
    const bool usable = nurbs != nullptr && nurbs->Usable();
    for (std::size_t k = 0; k < kCardSlots.size(); ++k) {
        const CardSlot& slot = kCardSlots[k];
        float& angle = state.ButtonAngles[std::size_t(slot.angleIndex)];
        if (state.HoveredButton == slot.hoverId) {
            glColor3f(0.755f, 0.755f, 1);
            if (angle < 180)
                angle += 720;
        } else {
            glColor3f(1, 1, 1);
        }

        if (usable) {
            glPushMatrix();
            glTranslated(state.Width * slot.fromLeft - 30 + slot.shift, -15, 0);
            unsigned& list = buttons.Lists[k];
            int& rebuild = buttons.Rebuild[k];
            if (list != 0 && (angle == 0 || rebuild != 2)) {
                glCallList(list);
                if (angle != 0)
                    ++rebuild;
            } else {
                // Re-recording the tessellated card is the costly part, so a spinning card waves
                // only every third frame and replays its last shape in between.
                rebuild = 0;
                ReleaseList(list);
                list = glGenLists(1);
                if (list != 0) {
                    glNewList(list, GL_COMPILE_AND_EXECUTE);
                    glBindTexture(GL_TEXTURE_2D, slot.copy ? copyTexture : moveTexture);
                    if (angle != 0)
                        WaveNet(buttons.Nets[k], angle, 3);
                    nurbs->DrawCard(buttons.Nets[k], kButtonCardTexture);
                    glEndList();
                }
            }
            glPopMatrix();
        }

        if (state.AnimationTick && angle > 0)
            angle = std::max(0.0f, angle - 20);
    }
}

void ReleaseNurbsButtons(NurbsButtons& buttons) {
    for (unsigned& list : buttons.Lists)
        ReleaseList(list);
    buttons.Rebuild = {};
}

} // namespace zev
