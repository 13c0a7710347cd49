#pragma once

#include <QImage>
#include <QPoint>

#include <functional>

namespace zev {

struct SceneState;
struct PanelsState;

// State of the quick-information card (GUI thread only).
struct QuickInfo {
    bool Visible = false;
    int OpenAngle = 0; // 0..360 while the card unfolds; flat from 360 on
    bool UseTextTexture = false;
    float ScaleX = 0; // the part of the 128 x 128 texture, from its top-left, with content
    float ScaleY = 0;
    // A playing video card.
    bool AviOpen = false;
    bool AviPlaying = false;
    int AviFrame = 1;
    int AviLength = 0;
    int AviStep = 1;
    int AviWidth = 0;
    int AviHeight = 0;
    qint64 AviLastStep = 0;
};

// The two card textures and the card's drawing. Works in whatever GL context is current;
// textures are made on first use and made again in a new context.
class QuickInfoPainter {
public:
    QuickInfoPainter() = default;
    QuickInfoPainter(const QuickInfoPainter&) = delete;
    QuickInfoPainter& operator=(const QuickInfoPainter&) = delete;

    // Replaces the whole texture with a 128 x 128 card image (top row first).
    void Upload(bool textTexture, const QImage& card);
    // Draws the card at the pointer (pixels in the scene's client area). showFrame shows
    // a video frame (it uploads it and sets the scales); it runs when a playing card steps.
    void Draw(QuickInfo& info, SceneState& scene, const PanelsState* panels, QPoint pointer,
              const std::function<void(int frame)>& showFrame);
    // Deletes the textures (context current).
    void Release();

private:
    void Ensure();
    unsigned pictureTexture_ = 0;
    unsigned textTexture_ = 0;
    const void* context_ = nullptr;
};

} // namespace zev
