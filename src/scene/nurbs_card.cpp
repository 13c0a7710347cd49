/*
 * Builds the control nets of small bicubic cards, moves a wave through them and draws them with
 * one GLU NURBS renderer. GLU errors reach RecordNurbsError through a file-wide slot, so DrawCard
 * clears the slot, draws, and then reads it. A reported error turns the renderer off for good.
 */
#include "scene/nurbs_card.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace zev {

namespace {

// The error of the card being drawn; GLU's error callback has no user data, and everything
// here runs on the GUI thread.
GLenum g_pendingNurbsError = 0;

// Keeps only the first code of a draw; later ones wait until DrawCard clears the slot.
void GLAPIENTRY RecordNurbsError(GLenum code) {
    if (g_pendingNurbsError == 0)
        g_pendingNurbsError = code;
}

// Four knots for 2 control points give order 2 (linear) in s and t.
const GLfloat kTextureKnots[4] = {0, 0, 1, 1};
// Eight knots for 4 control points give order 4 (cubic).
const GLfloat kVertexKnots[8] = {0, 0, 0, 0, 1, 1, 1, 1};

} // namespace

void InitButtonCard(CardNet& net) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            net[i][j][0] = static_cast<float>(4.4 * (i - 2));
            net[i][j][1] = static_cast<float>(2.7 * (j - 2) + 2.9);
            // Example: i = 0 and i = 3 give about 3.31, while i = 1 and 2 give about 5.91.
            net[i][j][2] = static_cast<float>(3 * std::sin(i * std::numbers::pi / 3) + 3.31);
        }
    }
}

void WaveNet(CardNet& net, double angle, double amplitude) {
    // Example: angle 180, amplitude 2 gives 2 * 1 + 3.31 = 5.31.
    const double edge = amplitude * std::sin(angle * std::numbers::pi / 360) + 3.31;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double z = net[i][j][2];
            const double above = net[i][j + 1][2];
            // Row j reads row j + 1 before that row changes this step; with amplitude 3 a point
            // moves two thirds of the way to it.
            net[i][j][2] = static_cast<float>(((z - above) * (3 - amplitude)) / 3 + (z + 2 * above) / 3);
        }
        net[i][3][2] = static_cast<float>(edge);
    }
}

void NurbsRenderer::Deleter::operator()(GLUnurbs* nurbs) const {
    gluDeleteNurbsRenderer(nurbs);
}

NurbsRenderer::NurbsRenderer(std::function<void(const QString&)> onError)
    : nurbs_(gluNewNurbsRenderer()), onError_(std::move(onError)) {
    if (!nurbs_)
        return;
    GLUnurbs* n = nurbs_.get();
    gluNurbsProperty(n, GLU_CULLING, GL_TRUE);
    gluNurbsProperty(n, GLU_DISPLAY_MODE, GLU_FILL);
    gluNurbsCallback(n, GLU_ERROR, reinterpret_cast<_GLUfuncptr>(&RecordNurbsError));
    gluNurbsProperty(n, GLU_SAMPLING_METHOD, GLU_DOMAIN_DISTANCE);
    gluNurbsProperty(n, GLU_U_STEP, 4);
    gluNurbsProperty(n, GLU_V_STEP, 4);
}

NurbsRenderer::~NurbsRenderer() = default;

QString NurbsRenderer::ErrorText(unsigned errorCode) {
    const auto* text = reinterpret_cast<const char*>(gluErrorString(errorCode));
    char message[100];
    std::snprintf(message, sizeof message, "NURBS error: %s\n", text != nullptr ? text : "unknown");
    return QString::fromLatin1(message);
}

bool NurbsRenderer::DrawCard(const CardNet& net, const CardTexture& texture) {
    if (!Usable())
        return false;
    // gluNurbsSurface takes non-const arrays; it only reads them.
    auto* points = const_cast<GLfloat*>(&net[0][0][0]);
    auto* st = const_cast<GLfloat*>(&texture.st[0][0][0]);
    auto* textureKnots = const_cast<GLfloat*>(kTextureKnots);
    auto* vertexKnots = const_cast<GLfloat*>(kVertexKnots);

    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_TEXTURE_2D);
    // Cleared first so that an earlier error is not charged to this card.
    g_pendingNurbsError = 0;
    GLUnurbs* n = nurbs_.get();
    gluBeginSurface(n);
    // Strides 4 and 2 step a and b of st; the order is 2 by 2.
    gluNurbsSurface(n, 4, textureKnots, 4, textureKnots, 4, 2, st, 2, 2, GL_MAP2_TEXTURE_COORD_2);
    // Strides 12 and 3 step column i and row j of net.
    gluNurbsSurface(n, 8, vertexKnots, 8, vertexKnots, 12, 3, points, 4, 4, GL_MAP2_VERTEX_3);
    gluEndSurface(n);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_AUTO_NORMAL);
    glDisable(GL_NORMALIZE);

    const GLenum error = g_pendingNurbsError;
    g_pendingNurbsError = 0;
    if (error == 0)
        return true;
    // Never reset, so every later DrawCard returns false.
    failed_ = true;
    if (onError_)
        onError_(ErrorText(error));
    return false;
}

} // namespace zev
