#pragma once

#include "viewing/quick_info_card.h"
#include "viewing/video_frames.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>
#include <optional>

namespace zev {

class ThumbnailCache;

// What the card is built for: the hovered row of a side.
struct QuickInfoRequest {
    QString FullPath;       // the side's path + the row's name (the name alone on the drive list)
    bool InArchive = false; // the side shows an archive: no card there
    QFont Font;             // the quick-info font and its colour
    QColor Color;
    int CodePage = 0; // the code-page setting: text that is not UTF-8 reads in its ANSI page
    // The shared thumbnail cache pictures are read from and stored in; null: none.
    std::shared_ptr<const ThumbnailCache> Thumbnails;
};

struct QuickInfoResult {
    InfoCard Card;                   // the card shown first
    std::optional<VideoStrip> Video; // set for a video: the frames it plays
};

// Extensions whose first frames make a video card (avi, and the containers people keep
// their videos in today).
bool IsVideoExtension(const QString& extension);
// Extensions whose properties make a sound card.
bool IsSoundExtension(const QString& extension);

// The lower-case text after the last "." of a path's last component; empty without one.
QString ExtensionOf(const QString& path);

// Builds the card: a folder's listing, a document's opening text, a sound file's
// properties, a video's frames or a picture. Empty when there is no card for the item or
// its content cannot be read. Runs on any thread; reads only files.
std::optional<QuickInfoResult> BuildQuickInfoCard(const QuickInfoRequest& request);

} // namespace zev
