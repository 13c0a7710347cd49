/*
 * Turns a hovered item into a quick-info card by choosing a builder from what the path is. Folders
 * go to DirectoryCard; regular files are dispatched by lower-cased extension to the document,
 * sound, video or picture builders, tested in that order. Archive rows, empty paths, entries that
 * are neither folder nor regular file, and unknown extensions give no card. So does any builder
 * that returns nothing or no lines.
 */
#include "viewing/quick_info_build.h"

#include "viewing/document_text.h"
#include "viewing/load_graphic.h"
#include "viewing/sound_info.h"

#include <QFileInfo>

namespace zev {

bool IsVideoExtension(const QString& e) {
    return e == u"avi" || e == u"mp4" || e == u"m4v" || e == u"mkv" || e == u"webm" || e == u"mov" ||
           e == u"wmv" || e == u"mpg" || e == u"mpeg" || e == u"ogv" || e == u"flv";
}

bool IsSoundExtension(const QString& e) {
    return e == u"wav" || e == u"wma" || e == u"mp3";
}

QString ExtensionOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder name, so "a.b/c" has no extension, while
    // "/x/Photo.JPG" gives "jpg".
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1).toLower();
}

std::optional<QuickInfoResult> BuildQuickInfoCard(const QuickInfoRequest& request) {
    if (request.InArchive || request.FullPath.isEmpty())
        return std::nullopt;
    const QFileInfo info(request.FullPath);
    QuickInfoResult result;
    if (info.isDir()) {
        std::optional<InfoCard> card = DirectoryCard(request.FullPath, request.Font);
        if (!card)
            return std::nullopt;
        result.Card = std::move(*card);
        return result;
    }
    // A path that is missing or is some other kind of entry gets no card.
    if (!info.isFile())
        return std::nullopt;
    const QString extension = ExtensionOf(request.FullPath);
    if (IsDocumentExtension(extension)) {
        DocumentLimits limits;
        limits.codePage = request.CodePage;
        const QStringList lines = DocumentLines(request.FullPath, extension, limits);
        // A document that yields no lines gets no card rather than a blank one.
        if (lines.isEmpty())
            return std::nullopt;
        result.Card = DrawInfoText(lines, request.Font, request.Color);
        return result;
    }
    if (IsSoundExtension(extension)) {
        const std::optional<QStringList> lines = SoundLines(request.FullPath, extension);
        if (!lines)
            return std::nullopt;
        result.Card = DrawInfoText(*lines, request.Font, request.Color);
        return result;
    }
    if (IsVideoExtension(extension)) {
        std::optional<VideoStrip> strip = ReadVideoStrip(request.FullPath);
        if (!strip)
            return std::nullopt;
        // The first frame is shown at once; the whole strip goes along in Video for playback.
        result.Card = strip->Frames.front();
        result.Video = std::move(strip);
        return result;
    }
    if (IsDirectPictureExtension(extension)) {
        std::optional<InfoCard> card = PictureCard(request.FullPath, extension, request.Thumbnails.get());
        if (!card)
            return std::nullopt;
        result.Card = std::move(*card);
        return result;
    }
    return std::nullopt;
}

} // namespace zev
