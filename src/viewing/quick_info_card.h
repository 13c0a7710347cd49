#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <optional>

namespace zev {

class ThumbnailCache;
struct Thumbnail;

// The card is one 128 x 128 texture; ScaleX and ScaleY say how much of it, from its
// top-left corner, holds content.
inline constexpr int kCardSize = 128;
// Most memory decoding one picture for a card may take; with the copies around it a card
// stays well within 64 MB above what the program holds at rest.
inline constexpr qint64 kPreviewDecodeBytes = 40LL * 1024 * 1024;
// The card's background: a pale cream.
inline constexpr QRgb kCardBackground = 0xFFFFFBF0;

struct InfoCard {
    QImage Image; // kCardSize x kCardSize, Format_RGB32, top row first
    float ScaleX = 0;
    float ScaleY = 0;
    bool UseTextTexture = false;
};

// How a picture of a given size sits on the card: stretched into target keeping its
// aspect, or (small pictures, and strips thinner than 0.3 of their length) unscaled from
// the card's top-left corner, cropped by the card.
struct PictureFit {
    bool Stretch = false;
    QRect Target; // where the picture is drawn (its full size when unscaled)
    float ScaleX = 0;
    float ScaleY = 0;
};
PictureFit FitPicture(QSize size);

// An empty card: background filled, nothing drawn.
inline QImage BlankCard() {
    QImage image(kCardSize, kCardSize, QImage::Format_RGB32);
    image.fill(kCardBackground);
    return image;
}

// Lays text lines out on a card: each line trimmed, drawn from x = 8; lines wider than the
// card are wrapped at " .,!-" into pieces of at most 120 pixels where the text allows.
InfoCard DrawInfoText(const QStringList& lines, const QFont& font, const QColor& color);

// The listing of a folder: folders first, then files grouped by extension, each name in
// the colour of its kind. Empty when the folder cannot be read.
std::optional<InfoCard> DirectoryCard(const QString& path, const QFont& font);

// A picture of the direct table, decoded no larger than the card needs. Empty when it
// cannot be read. With a cache, a fresh 128-pixel thumbnail of a picture that the card
// stretches stands in for the decode, a decoded picture is stored there for the next look
// (and for other programs), and a picture that failed before is not tried again until it
// changes.
std::optional<InfoCard> PictureCard(const QString& path, const QString& extension,
                                    const ThumbnailCache* cache = nullptr);

// The card from a cached 128-pixel thumbnail, when the card would show that picture stretched
// (the thumbnail then is what the card draws); empty otherwise.
std::optional<InfoCard> PictureCardFromThumbnail(const Thumbnail& thumbnail);

// Draws a picture (at its full size, or already reduced to the fit's target) on a card.
InfoCard PictureOnCard(const QImage& picture, QSize fullSize);

} // namespace zev
