/*
 * Replaces the type icons of picture files with thumbnails, one background job per side. Request
 * records a new generation for the side, gathers up to kMaxRows picture rows from the first shown
 * row on, and starts a worker that reads their faces through the shared cache. When a watcher
 * finishes, Finished keeps the result only if no newer request came, the folder is the same and
 * the setting is still on. It then uploads each face as a texture on its matching row.
 * SettingChanged either requests both sides or rebuilds the rows' type textures.
 */
#include "app/window/tile_faces.h"

#include "app/window/main_window.h"
#include "panels/panel_model.h"
#include "platform/thumbnail_cache.h"
#include "scene/icon_textures.h"
#include "scene/scene_widget.h"
#include "viewing/load_graphic.h"
#include "viewing/quick_info_build.h"

#include <QHash>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

namespace zev {

TileFaces::TileFaces(MainWindow& window, std::shared_ptr<const ThumbnailCache> cache)
    : QObject(&window), window_(window), cache_(std::move(cache)), on_(window.settings().thumbnailFaces) {
    // Side numbers 1 and 2 map to sides_[0] and sides_[1]; each lambda keeps its own side number
    // for Finished.
    for (int side = 1; side <= 2; ++side)
        connect(&sides_[size_t(side - 1)].Watcher, &QFutureWatcher<std::vector<Face>>::finished, this,
                [this, side] { Finished(side); });
}

TileFaces::~TileFaces() {
    for (Side& s : sides_)
        s.Watcher.waitForFinished(); // a worker still reading holds the cache
}

void TileFaces::Request(int side) {
    if (side < 1 || side > 2)
        return;
    Side& s = sides_[size_t(side - 1)];
    ++s.Generation; // whatever is still on its way is for rows that are gone
    const FilePanel& panel = window_.panels().Side(side);
    // The generation is raised even when nothing is asked, so an earlier result for this side is
    // still dropped.
    if (!window_.settings().thumbnailFaces || panel.Path == kDrivePath || panel.ArchiveMode != 0 ||
        panel.SearchResults)
        return;
    std::vector<std::pair<QString, QString>> pictures; // name, extension
    // First is a 1-based row number: First 51 starts the scan at index 50, and First 0 clamps to
    // 0.
    const int first = std::max(0, panel.First - 1);
    // Folders are skipped and not counted; the scan ends after kMaxRows pictures or at the last
    // row.
    for (size_t i = size_t(first); i < panel.Rows.size() && int(pictures.size()) < kMaxRows; ++i) {
        const Finfo& row = panel.Rows[i];
        if (row.IsDirectory)
            continue;
        const QString extension = ExtensionOf(row.Name);
        if (IsDirectPictureExtension(extension))
            pictures.emplace_back(panel.Names.Item(int(i)).PathName(), extension);
    }
    if (pictures.empty())
        return;
    // Finished compares this with Generation; any later Request makes them differ.
    s.Started = s.Generation;
    s.Path = panel.Path;
    // The worker holds its own copy of the cache pointer and of the folder path, so it needs
    // nothing from the panel while it runs.
    s.Watcher.setFuture(QtConcurrent::run([cache = cache_, folder = panel.Path, pictures = std::move(pictures)] {
        std::vector<Face> faces;
        for (const auto& [name, extension] : pictures) {
            try {
                if (std::optional<TileFace> face = TileFacePicture(folder + name, extension, *cache))
                    faces.push_back(Face{name, std::move(*face)});
            } catch (...) {
                // a decoder that throws leaves that tile its icon
            }
        }
        return faces;
    }));
}

void TileFaces::Finished(int side) {
    Side& s = sides_[size_t(side - 1)];
    // The result is taken before the checks; a stale one is simply discarded.
    std::vector<Face> faces = s.Watcher.result();
    FilePanel& panel = window_.panels().Side(side);
    if (s.Started != s.Generation || panel.Path != s.Path || !window_.settings().thumbnailFaces || faces.empty())
        return;
    SceneWidget* view = window_.scenePanel();
    if (!view->isValid())
        return;
    // Faces are matched to rows by name, not by index, because rows may have moved since the
    // request.
    QHash<QString, int> byName;
    for (int i = 0; i < int(faces.size()); ++i)
        byName.insert(faces[size_t(i)].Name, i);
    QMutexLocker lock(&window_.sceneLock());
    view->makeCurrent();
    if (IconTextures* textures = IconTextures::Current()) {
        size_t applied = 0;
        // The loop ends early once every face has found its row.
        for (int i = 0; i < panel.Names.size() && applied < faces.size(); ++i) {
            const auto it = byName.constFind(panel.Names.Item(i).PathName());
            if (it == byName.constEnd())
                continue;
            const Face& face = faces[size_t(*it)];
            const unsigned texture = textures->AcquirePicture(face.Picture.Key, face.Picture.Picture);
            // A zero texture was not uploaded, and that row keeps its current icon.
            if (texture == 0)
                continue;
            ++applied;
            Finfo& row = panel.Rows[size_t(i)];
            // The texture being replaced gives back its reference before the row takes the new
            // one.
            if (row.IconTexture != 0)
                textures->ReleaseRef(row.IconTexture);
            row.IconTexture = texture;
        }
    }
    view->doneCurrent();
    window_.scene().RequestFrame();
}

void TileFaces::SettingChanged() {
    const bool on = window_.settings().thumbnailFaces;
    if (on == on_)
        return;
    on_ = on;
    if (on) {
        Request(1);
        Request(2);
        return;
    }
    SceneWidget* view = window_.scenePanel();
    for (int side = 1; side <= 2; ++side) {
        // Raising the generation makes any result still on its way be dropped.
        ++sides_[size_t(side - 1)].Generation;
        FilePanel& panel = window_.panels().Side(side);
        if (!view->isValid() || panel.Path == kDrivePath)
            continue;
        QMutexLocker lock(&window_.sceneLock());
        view->makeCurrent();
        // Remakes the rows' textures, putting the type icons back in place of the faces.
        MakeRowTextures(panel.Rows, panel.TypeTextures, !panel.Names.IsKeyOrdered());
        view->doneCurrent();
    }
    window_.scene().RequestFrame();
}

} // namespace zev
