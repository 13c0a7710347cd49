#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zev {

// Playback of a sound or video file for the Lister. Qt Multimedia sits behind this in a
// module loaded when the first media file is shown: linked into the program it would map its
// audio, network and D-Bus libraries at every start.
class MediaPlayback {
public:
    virtual ~MediaPlayback() = default;
    // The video surface, a child of the parent given at creation (owned by it).
    virtual QWidget* View() const = 0;
    virtual void Open(const QString& path) = 0; // sets the file and starts playing
    virtual void Play() = 0;
    virtual void TogglePause() = 0; // pause, or resume when paused
    virtual void Stop() = 0;
    virtual void SetPosition(qint64 ms) = 0;
    virtual qint64 Position() const = 0;
};

struct MediaPlaybackHooks {
    std::function<void(qint64 durationMs)> durationChanged;
    std::function<void(const QString& error)> failed;
};

// nullptr when the playback module cannot be loaded.
std::unique_ptr<MediaPlayback> CreateMediaPlayback(QWidget* viewParent, MediaPlaybackHooks hooks);

inline constexpr const char* kMediaModuleEntry = "zev_create_media_playback_v1";
using CreateMediaPlaybackEntry = MediaPlayback* (*)(QWidget* viewParent, const MediaPlaybackHooks* hooks);

} // namespace zev
