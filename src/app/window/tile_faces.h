#pragma once

#include "viewing/tile_faces.h"

#include <QFutureWatcher>
#include <QObject>

#include <array>
#include <memory>
#include <vector>

namespace zev {

class MainWindow;
class ThumbnailCache;

// Picture thumbnails as the tiles' faces (a setting, off by default): after a side has loaded,
// been refreshed or re-sorted, a worker reads the thumbnails of its picture files from the
// shared cache (decoding and storing those that are missing), and the GUI thread only uploads
// them, in place of the type icon. A picture that cannot be read keeps its icon.
class TileFaces : public QObject {
public:
    TileFaces(MainWindow& window, std::shared_ptr<const ThumbnailCache> cache);
    ~TileFaces() override;

    // The side's rows were made anew: their faces are asked for again (when the setting is on).
    void Request(int side);
    // The setting changed: faces on both sides, or the type icons back.
    void SettingChanged();

    // Picture rows asked for per side and request: the rows from the first one shown on, so
    // that a folder of 100,000 pictures costs what a screen of them costs.
    static constexpr int kMaxRows = 400;

private:
    struct Face {
        QString Name;
        TileFace Picture;
    };
    struct Side {
        QFutureWatcher<std::vector<Face>> Watcher;
        quint64 Generation = 0;
        quint64 Started = 0;
        QString Path;
    };
    void Finished(int side);

    MainWindow& window_;
    std::shared_ptr<const ThumbnailCache> cache_;
    std::array<Side, 2> sides_;
    bool on_ = false; // the setting as last seen
};

} // namespace zev
