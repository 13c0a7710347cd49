#pragma once

// The middle status panel, whenever nothing else is shown there (no hovered row, no progress):
// the front side's folders, files and their size, or how much of it is selected.

#include "panels/panel_counts.h"

#include <QObject>
#include <QString>

namespace zev {

class MainWindow;

class StatusCounts : public QObject {
    Q_OBJECT
public:
    explicit StatusCounts(MainWindow& window);

    // Looks whether the panel is free and the counts changed; shows them. Cheap when nothing
    // changed: the counts are made again only when the side's rows or selection did.
    void Update();
    const QString& Shown() const { return shown_; }

private:
    MainWindow& window_;
    QString shown_;
    // What the last counts were made from.
    int side_ = 0;
    const void* rows_ = nullptr;
    size_t rowCount_ = 0;
    size_t selectionCount_ = 0;
    QString path_;
    PanelCounts counts_;
};

} // namespace zev
