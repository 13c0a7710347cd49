#include "viewing/quick_info_card.h"

#include "panels/name_keys.h"
#include "platform/native_path.h"
#include "platform/thumbnail_cache.h"
#include "viewing/load_graphic.h"

#include <QDir>
#include <QDirIterator>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace zev {

namespace {

// Spaces and control characters at both ends go.
QString TrimLine(const QString& line) {
    qsizetype a = 0, b = line.size();
    while (a < b && (line[a].isSpace() || line[a].category() == QChar::Other_Control))
        ++a;
    while (b > a && (line[b - 1].isSpace() || line[b - 1].category() == QChar::Other_Control))
        --b;
    return line.mid(a, b - a);
}

bool IsBreak(QChar c) {
    return c == u' ' || c == u'.' || c == u',' || c == u'!' || c == u'-';
}

float Scale(int content, int pad) {
    return std::min(1.0f, float(content + pad) / kCardSize);
}

// Text listing colours by extension (the panel's label colours).
QColor ListingColour(const QString& extension) {
    if (extension.isEmpty())
        return QColor(0, 0, 0);
    if (extension == u"exe")
        return QColor(0x10, 0x7F, 0x00);
    if (extension == u"zip" || extension == u"rar" || extension == u"cab" || extension == u"arj")
        return QColor(0x99, 0x20, 0x00);
    return QColor(0x00, 0x00, 0xF0);
}

} // namespace

PictureFit FitPicture(QSize size) {
    PictureFit fit;
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return fit;
    if (w > 127 || h > 127) {
        float sx, sy;
        if (w < h) {
            sy = 1;
            sx = float(w) / h;
        } else {
            sx = 1;
            sy = float(h) / w;
        }
        if (sx >= 0.3f && sy >= 0.3f) {
            fit.Stretch = true;
            fit.ScaleX = sx;
            fit.ScaleY = sy;
            fit.Target = QRect(0, 0, int(sx * kCardSize), int(sy * kCardSize));
            return fit;
        }
        fit.ScaleY = std::min(1.0f, float(h) / kCardSize);
        fit.ScaleX = std::min(1.0f, float(w) / kCardSize);
    } else {
        fit.ScaleY = float(h) / kCardSize;
        fit.ScaleX = float(w) / kCardSize;
    }
    fit.Target = QRect(0, 0, w, h);
    return fit;
}

InfoCard DrawInfoText(const QStringList& lines, const QFont& font, const QColor& color) {
    InfoCard card;
    card.Image = BlankCard();
    QFont plain = font;
    plain.setUnderline(false);
    const QFontMetrics fm(plain);
    QPainter p(&card.Image);
    p.setFont(plain);
    p.setPen(color);
    int y = 0, maxWidth = 0;
    auto draw = [&](const QString& text) {
        p.drawText(8, y + fm.ascent(), text);
        maxWidth = std::max(maxWidth, fm.horizontalAdvance(text));
        y += fm.height();
    };
    for (const QString& raw : lines) {
        if (y >= kCardSize)
            break;
        const QString line = TrimLine(raw);
        if (fm.horizontalAdvance(line) <= kCardSize) {
            draw(line);
            continue;
        }
        // Wrap: a piece runs from start to a break point while it is at most 120 pixels
        // wide; the next piece begins with the break character.
        qsizetype start = 0, keep = 30;
        for (qsizetype i = 0; i < line.size() && y < kCardSize; ++i) {
            if (!IsBreak(line[i]) || i <= start)
                continue;
            const QString piece = line.mid(start, i - start);
            if (fm.horizontalAdvance(piece) <= 120) {
                keep = piece.size();
            } else {
                // keep never reaches past this break point, so every piece is non-empty
                // and the walk always moves on.
                keep = std::clamp<qsizetype>(keep, 1, i - start);
                draw(line.mid(start, keep));
                start += keep;
                keep = i - start;
            }
        }
        if (start < line.size() && y < kCardSize)
            draw(line.mid(start));
    }
    p.end();
    card.ScaleY = Scale(y, 15);
    card.ScaleX = Scale(maxWidth, 20);
    card.UseTextTexture = true;
    return card;
}

std::optional<InfoCard> DirectoryCard(const QString& path, const QFont& font) {
    QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    NameList names;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        Myf item;
        item.Name = fi.fileName();
        NameKey key = NameKey::Deferred(MakeNameKey(item.Name, fi.isDir()));
        names.AppendUnsorted(std::move(key), std::move(item));
    }
    names.SortAndDeduplicate();

    InfoCard card;
    card.Image = BlankCard();
    QFont underlined = font;
    underlined.setUnderline(true);
    const QFontMetrics fm(underlined);
    QPainter p(&card.Image);
    p.setFont(underlined);
    int y = 0, maxWidth = 0;
    for (int i = 0; i < names.size() && y < kCardSize; ++i) {
        const QString& name = names.Item(i).Name;
        QString extension;
        if (IsFileKey(names.Key(i))) {
            const qsizetype dot = name.lastIndexOf(u'.');
            if (dot >= 0)
                extension = name.mid(dot + 1);
        }
        p.setPen(ListingColour(extension.toLower()));
        p.drawText(8, y + fm.ascent(), name);
        maxWidth = std::max(maxWidth, fm.horizontalAdvance(name));
        y += fm.height();
    }
    p.end();
    card.ScaleY = Scale(y, 15);
    card.ScaleX = Scale(maxWidth, 20);
    card.UseTextTexture = true;
    return card;
}

InfoCard PictureOnCard(const QImage& picture, QSize fullSize) {
    InfoCard card;
    card.Image = BlankCard();
    const PictureFit fit = FitPicture(fullSize);
    QPainter p(&card.Image);
    if (fit.Stretch && picture.size() != fit.Target.size()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(fit.Target, picture);
    } else {
        p.drawImage(0, 0, picture);
    }
    p.end();
    card.ScaleX = fit.ScaleX;
    card.ScaleY = fit.ScaleY;
    card.UseTextTexture = false;
    return card;
}

// Only for pictures the card shows stretched to its full width or height, where the 128-pixel
// thumbnail is the very picture the card draws. Small pictures and strips show their own
// top-left pixels, which a thumbnail does not hold.
std::optional<InfoCard> PictureCardFromThumbnail(const Thumbnail& thumbnail) {
    const QSize own = thumbnail.Image.size();
    if (std::max(own.width(), own.height()) != kCardSize)
        return std::nullopt; // a smaller thumbnail is of a small picture: decode that instead
    // Other programs may leave out the original's size; the thumbnail's aspect then stands in.
    const QSize full = thumbnail.OriginalSize.isValid() ? thumbnail.OriginalSize : own;
    const PictureFit fit = FitPicture(full);
    if (!fit.Stretch)
        return std::nullopt;
    return PictureOnCard(thumbnail.Image, full);
}

std::optional<InfoCard> PictureCard(const QString& path, const QString& extension, const ThumbnailCache* cache) {
    // The file is examined before it is decoded: should it change meanwhile, the thumbnail
    // stored below carries the older time and reads as stale next time.
    std::optional<ThumbnailSource> source;
    if (cache) {
        source = ThumbnailSourceOf(NativePath(path));
        if (source) {
            if (const std::optional<Thumbnail> cached = cache->ReadFresh(*source, ThumbnailFlavor::Normal))
                if (std::optional<InfoCard> card = PictureCardFromThumbnail(*cached))
                    return card;
            if (cache->HasFreshFailure(*source))
                return std::nullopt;
        }
    }
    GraphicOptions options;
    // A card is 128 pixels across: whatever the file claims, its decode stays small. Pictures
    // that could only be shown by decoding more get no card.
    options.maxDecodeBytes = kPreviewDecodeBytes;
    // Decode only what the card shows: a stretched picture at its card size, a strip or a
    // small picture only its top-left corner.
    options.reduce = [](QSize full) {
        const PictureFit fit = FitPicture(full);
        GraphicReduction r;
        if (fit.Stretch)
            r.scaledSize = fit.Target.size();
        else
            r.clip = QRect(0, 0, std::min(full.width(), kCardSize), std::min(full.height(), kCardSize));
        return r;
    };
    QImage picture;
    GraphicInfo info;
    if (!LoadGraphic(picture, path, extension, QString(), options, &info)) {
        if (source)
            cache->WriteFailure(*source);
        return std::nullopt;
    }
    const PictureFit fit = FitPicture(info.fullSize);
    if (source && fit.Stretch && picture.size() == fit.Target.size())
        cache->Write(*source, ThumbnailFlavor::Normal, picture, info.fullSize);
    return PictureOnCard(picture, info.fullSize);
}

} // namespace zev
