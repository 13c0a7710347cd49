#pragma once

#include <QImage>
#include <QString>

#include <QRect>

#include <functional>

namespace zev {

// Extensions LoadGraphic decodes itself, in the order it tests them.
bool IsDirectPictureExtension(const QString& extension);
// Extensions it hands to the external converter when the caller allows one.
bool IsConverterPictureExtension(const QString& extension);

// What a caller that needs only a small picture asks for: the part of the picture to keep
// (clip, in full-size pixels; null = all of it) and the size to deliver that part at (null
// = unscaled). Decoders that can (JPEG above all) then decode at reduced size.
struct GraphicReduction {
    QRect clip;
    QSize scaledSize;
};
// Called with the picture's full size before anything is decoded.
using ReduceFor = std::function<GraphicReduction(QSize fullSize)>;

struct GraphicOptions {
    ReduceFor reduce;
    // How long the converter may run before it is stopped and the load fails.
    int converterTimeoutMs = 15000;
    // Pictures with more pixels than this are refused before they are decoded.
    qint64 maxPixels = 100LL * 1000 * 1000;
    // Most memory one decode may take, 0 = only the pixel limit. A picture whose decode would
    // need more (a format that cannot decode at reduced size, a header that claims a huge
    // picture in a few bytes) is refused before anything is allocated.
    qint64 maxDecodeBytes = 0;
    // Largest converter output read (a PNG on its standard output).
    qint64 maxConverterBytes = 256LL * 1024 * 1024;
};

// What was loaded, for the caller that wants more than true or false.
struct GraphicInfo {
    QSize fullSize; // the picture's own size (before any scaling the tuning asked for)
    QString error;  // why a load failed, for people
};

// The reason given when a picture is refused for its size.
QString PictureTooLargeText();

// Turns a picture file into an image: true when bitmap holds the picture. extension is
// compared exactly (callers pass it lower case, without the dot: "JPG" is not known).
// converterPath names the external converter (ImageMagick's magick or convert); empty
// forbids it. The converter gets an argument vector and a time limit, and its picture is
// read from its standard output. Damaged files give false, never an exception.
bool LoadGraphic(QImage& bitmap, const QString& fileName, const QString& extension,
                 const QString& converterPath, const GraphicOptions& options = {},
                 GraphicInfo* info = nullptr);

} // namespace zev
