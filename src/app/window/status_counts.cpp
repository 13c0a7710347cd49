#include "app/window/status_counts.h"

#include "app/window/main_window.h"
#include "scene/scene_widget.h"

#include <QLabel>
#include <QProgressBar>

namespace zev {

namespace {

constexpr int kTextShown = 256;
constexpr int kTextSelected = 257;

} // namespace

StatusCounts::StatusCounts(MainWindow& window) : QObject(&window), window_(window) {
    // What the counts read (the front side, its rows, the selection, the hover that may hold
    // the panel) is all on the scene: a change of it draws a frame, so the frames drive this.
    window_.scenePanel()->onFrameShown = [this] { Update(); };
}

void StatusCounts::Update() {
    QLabel* panel = window_.statusPanel(1);
    if (panel == nullptr || !window_.progressGauge()->isHidden())
        return;
    const PanelsState& p = window_.panels();
    const int side = window_.scene().FrontSide;
    const FilePanel& f = p.Side(side);
    const bool same = side == side_ && f.Rows.data() == rows_ && f.Rows.size() == rowCount_ &&
                      p.Selection.size() == selectionCount_ && f.Path == path_;
    // The panel is the hover's and the progress's first: the counts fill it when it is empty,
    // and when the side's content changed (a hover text then speaks of rows that went).
    if (same && !panel->text().isEmpty() && panel->text() != shown_)
        return;
    if (!same) {
        counts_ = CountPanel(f);
        side_ = side;
        rows_ = f.Rows.data();
        rowCount_ = f.Rows.size();
        selectionCount_ = p.Selection.size();
        path_ = f.Path;
    }
    const QString text = f.Path == kDrivePath ? QString()
                                              : CountsText(counts_, window_.LanguageText(kTextShown),
                                                           window_.LanguageText(kTextSelected));
    if (text != panel->text())
        panel->setText(text);
    shown_ = text;
}

} // namespace zev
