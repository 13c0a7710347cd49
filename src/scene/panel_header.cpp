/*
 * Draws a side's path header and its drive cards, both cached in display lists. DrawHeader lays
 * the path out with LayoutHeader and HeaderWidthOf, as Picker::PickHeader does, so the piece the
 * hit test finds is the piece drawn there. Its list is rebuilt only when the text, hover position,
 * room or font changes. Each drive card keeps a list per side, which is rebuilt as the card's spin
 * decays.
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

bool PanelPainter::DrawHeader(FilePanel& panel, int hoverPathPos, Side& cache, double room) {
    // Uses the bitmap font when it is loaded and the main font otherwise, so widths are still
    // measured when there are no glyphs to draw.
    const QFont font = res_.pathFont != nullptr ? res_.pathFont->Font() : res_.mainFont;
    const QString text = HeaderText(panel);
    if (panel.HeaderList != 0 && text == cache.headerPath && hoverPathPos == cache.headerHover &&
        room == cache.headerRoom && font == cache.headerFont) {
        glCallList(panel.HeaderList);
        return true;
    }
    // If glGenLists gives no name, nothing is drawn, the cache keeps its old key and false is
    // returned.
    ReleaseList(panel.HeaderList);
    panel.HeaderList = glGenLists(1);
    if (panel.HeaderList == 0)
        return false;
    cache.headerPath = text;
    cache.headerHover = hoverPathPos;
    cache.headerRoom = room;
    cache.headerFont = font;
    glNewList(panel.HeaderList, GL_COMPILE_AND_EXECUTE);
    glNormal3f(0, 0, 1);
    SetEmission(emission::None);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslatef(-4, 2, 0);
    // Colour stays red through the hovered piece and turns blue at the first piece whose End
    // passes hoverPathPos. For "/home/ann/" with "home" hovered (hoverPathPos 7), "/" and "home"
    // are red and "/ann" is blue; with no hover every piece is blue.
    if (hoverPathPos != 0)
        glColor3f(1, 0, 0);
    // Measured with the font the glyphs are drawn with, so the pieces join up and the hit test
    // (which lays the header out the same way) finds what is shown.
    const auto width = [&font](const QString& text) { return HeaderWidthOf(font, text); };
    for (const HeaderPiece& piece : LayoutHeader(text, room, width)) {
        if (hoverPathPos < piece.End)
            glColor3f(0.3f, 0.3f, 1);
        // Without the bitmap font the list holds no text.
        if (res_.pathFont != nullptr)
            PrintBitmapText(*res_.pathFont, piece.X, 0, piece.Text);
    }
    glPopMatrix();
    glEndList();
    return true;
}

void PanelPainter::DrawDriveCards(PanelsState& panels, int side) {
    NurbsRenderer* nurbs = res_.nurbs;
    if (nurbs == nullptr || !nurbs->Usable() || panels.Drives.size() == 0)
        return;
    const std::size_t s = Index(side);
    const int hoverDrive = panels.HoverDrive[s];
    glPushMatrix();
    glTranslatef(5, -3, 0);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < panels.Drives.size() && nurbs->Usable(); ++i) {
        Disk_info& info = panels.Drives.Info(i);
        int& spin = info.Spin[s];
        // HoverDrive counts from 1, matching the hit test's colour numbers. While a card is
        // hovered, a spin below 180 gets 720 more, so the card keeps waving.
        if (hoverDrive == i + 1) {
            glColor3f(0.755f, 0.755f, 1);
            if (spin < 180)
                spin += 720;
        } else {
            glColor3f(1, 1, 1);
        }
        // The tint is set outside the list, so replayed cards take it too. A spin above 0 counts
        // uses, so the list is rebuilt every fourth frame; at 0 or below it is replayed for good.
        if (spin <= 90 && info.ListUses[s] < 3 && info.CardList[s] != 0) {
            if (spin > 0)
                ++info.ListUses[s];
            glCallList(info.CardList[s]);
            continue;
        }
        // The card waves: rebuilt every frame above 90 degrees, every fourth frame below.
        info.ListUses[s] = 0;
        ReleaseList(info.CardList[s]);
        info.CardList[s] = glGenLists(1);
        if (info.CardList[s] != 0) {
            glNewList(info.CardList[s], GL_COMPILE_AND_EXECUTE);
            glBindTexture(GL_TEXTURE_2D, info.LabelTexture);
            WaveNet(info.CardPoints[s], spin, 2);
            nurbs->DrawCard(info.CardPoints[s], kDriveCardTexture);
            glTranslatef(12, 0, 0); // the list moves on to the next card
            glEndList();
        }
        // Spin drops by 20 only on rebuilt frames: from 720 it takes 32 frames to reach 80, then
        // four rebuilds a fourth frame apart to reach 0.
        spin -= 20;
    }
    glDisable(GL_AUTO_NORMAL);
    glDisable(GL_NORMALIZE);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

} // namespace zev
