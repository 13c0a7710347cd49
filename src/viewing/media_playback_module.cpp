// Qt Multimedia behind MediaPlayback, built as a module of its own (see media_playback.h).
#include "viewing/media_playback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

namespace zev {
namespace {

// Implements MediaPlayback with one QMediaPlayer that plays into its own QAudioOutput and into a
// QVideoWidget made on the caller's parent.
class QtMediaPlayback final : public MediaPlayback {
public:
    QtMediaPlayback(QWidget* viewParent, MediaPlaybackHooks hooks) : hooks_(std::move(hooks)) {
        video_ = new QVideoWidget(viewParent);
        player_.setAudioOutput(&audio_);
        player_.setVideoOutput(video_);
        // Both connections use player_ as context, so they end with the player; each hook is
        // tested before the call because either may be unset.
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, [this](qint64 ms) {
            if (hooks_.durationChanged)
                hooks_.durationChanged(ms);
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error, const QString& text) {
                             if (hooks_.failed)
                                 hooks_.failed(text);
                         });
    }

    QWidget* View() const override { return video_; }
    // Opening always starts playback at once, so callers need not call Play after it.
    void Open(const QString& path) override {
        player_.setSource(QUrl::fromLocalFile(path));
        player_.play();
    }
    void Play() override { player_.play(); }
    // Any state other than paused, stopped included, leads to pause.
    void TogglePause() override {
        if (player_.playbackState() == QMediaPlayer::PausedState)
            player_.play();
        else
            player_.pause();
    }
    void Stop() override { player_.stop(); }
    void SetPosition(qint64 ms) override { player_.setPosition(ms); }
    qint64 Position() const override { return player_.position(); }

private:
    MediaPlaybackHooks hooks_;
    QVideoWidget* video_ = nullptr; // owned by the view's parent
    QAudioOutput audio_;
    QMediaPlayer player_; // declared last: gone before the output it plays into
};

} // namespace
} // namespace zev

// Exported with C linkage under the same text as kMediaModuleEntry, so the loader can resolve it
// by name.
extern "C" __attribute__((visibility("default"))) zev::MediaPlayback*
zev_create_media_playback_v1(QWidget* viewParent, const zev::MediaPlaybackHooks* hooks) {
    // The hooks are copied out of the pointer, so the caller's struct need only live for this
    // call; the caller owns the returned object.
    return new zev::QtMediaPlayback(viewParent, *hooks);
}
