#include "viewing/load_graphic.h"

#include "viewing/pcx.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>

#include <array>

namespace zev {

namespace {

// The direct table, in the order of its tests.
constexpr std::array<const char*, 17> kDirect = {"bmp", "jpg", "jpeg", "jpe", "jif", "gif",
                                                 "dib", "rle", "tga",  "pcx", "ico", "png",
                                                 "xbm", "tif", "tiff", "emf", "wmf"};
constexpr std::array<const char*, 15> kConverter = {"ani", "clp", "cur", "dcx", "g3",  "iff", "lbm", "pbm",
                                                    "pcd", "pgm", "ppm", "psd", "psp", "ras", "sun"};

template <size_t N> bool InTable(const std::array<const char*, N>& table, const QString& extension) {
    for (const char* e : table)
        if (extension == QLatin1String(e))
            return true;
    return false;
}

// The Qt reader behind each direct extension: jif is JPEG, dib and rle are Windows bitmaps.
// emf and wmf have no decoder here, so they load as nothing.
QByteArray QtFormatOf(const QString& e) {
    if (e == u"bmp" || e == u"dib" || e == u"rle")
        return "bmp";
    if (e == u"jpg" || e == u"jpeg" || e == u"jpe" || e == u"jif")
        return "jpeg";
    if (e == u"tif" || e == u"tiff")
        return "tiff";
    if (e == u"gif" || e == u"png" || e == u"xbm" || e == u"tga" || e == u"ico")
        return e.toLatin1();
    return {};
}

// ImageMagick coder for each converter extension. The coder is written in front of the
// file name so that ImageMagick never guesses the format from the content (a file named
// .ppm that holds a drawing script stays a failed PPM). Extensions without a coder in
// ImageMagick (ani, clp, iff, lbm, psp) cannot be converted.
QString CoderOf(const QString& e) {
    if (e == u"pbm" || e == u"pgm" || e == u"ppm")
        return QStringLiteral("pnm");
    if (e == u"ras" || e == u"sun")
        return QStringLiteral("sun");
    if (e == u"cur" || e == u"dcx" || e == u"g3" || e == u"pcd" || e == u"psd")
        return e;
    return {};
}

// A 24-bit picture, transparent parts on white (as a picture drawn on a fresh white bitmap).
QImage Opaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

// Applies a reduction to a picture that was decoded at full size.
QImage Reduce(const QImage& image, const GraphicReduction& r) {
    QImage out = image;
    if (!r.clip.isNull())
        out = out.copy(r.clip.intersected(out.rect()));
    if (r.scaledSize.isValid() && !r.scaledSize.isEmpty() && r.scaledSize != out.size())
        out = out.scaled(r.scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

// Bytes a decoder holds for w x h pixels of the given format (4 when the format is not known
// before decoding: what the readers produce for most pictures).
qint64 DecodedBytes(qint64 w, qint64 h, QImage::Format format) {
    const int depth = format == QImage::Format_Invalid ? 32 : int(QImage::toPixelFormat(format).bitsPerPixel());
    return w * h * std::max(4, depth / 8);
}

// What decoding the picture takes with the reduction asked for: JPEG decodes straight at a
// reduced size (libjpeg scales by up to 1/8 while decompressing) and keeps only the clip;
// every other reader decodes the whole picture first.
qint64 DecodeEstimate(const QByteArray& format, QSize full, const GraphicReduction& r, QImage::Format pixel) {
    qint64 w = full.width(), h = full.height();
    if (format == "jpeg") {
        if (r.scaledSize.isValid() && !r.scaledSize.isEmpty()) {
            w = std::max<qint64>(r.scaledSize.width(), (w + 7) / 8);
            h = std::max<qint64>(r.scaledSize.height(), (h + 7) / 8);
        } else if (!r.clip.isNull()) {
            w = std::min<qint64>(w, r.clip.width());
            h = std::min<qint64>(h, r.clip.height());
        }
    }
    return DecodedBytes(w, h, pixel);
}

bool Fail(GraphicInfo* info, const QString& why) {
    if (info != nullptr)
        info->error = why;
    return false;
}

bool ReadWithQt(QImage& bitmap, QIODevice& device, const QByteArray& format, const GraphicOptions& options,
                GraphicInfo* info) {
    QImageReader reader(&device, format);
    // Qt refuses to allocate beyond this on its own as well; it bounds hostile headers, and
    // pictures whose size the header does not tell.
    qint64 limitBytes = options.maxPixels * 4;
    if (options.maxDecodeBytes > 0)
        limitBytes = std::min(limitBytes, options.maxDecodeBytes);
    reader.setAllocationLimit(int(std::min<qint64>(limitBytes / (1024 * 1024) + 1, 2047)));
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > options.maxPixels)
        return Fail(info, PictureTooLargeText());
    const GraphicReduction asked = size.isValid() && options.reduce ? options.reduce(size) : GraphicReduction{};
    if (size.isValid() && options.maxDecodeBytes > 0 &&
        DecodeEstimate(format, size, asked, reader.imageFormat()) > options.maxDecodeBytes)
        return Fail(info, PictureTooLargeText());
    if (size.isValid() && options.reduce) {
        const GraphicReduction& r = asked;
        if (!r.clip.isNull())
            reader.setClipRect(r.clip);
        if (r.scaledSize.isValid() && !r.scaledSize.isEmpty()) {
            reader.setScaledSize(r.scaledSize);
            // A picture shrunk to a few hundred pixels shows no difference between the exact
            // and the fast inverse DCT (Qt's JPEG reader takes the fast one below quality 50).
            reader.setQuality(49);
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return Fail(info, reader.errorString());
    if (info != nullptr)
        info->fullSize = size.isValid() ? size : image.size();
    if (!size.isValid() && options.reduce)
        image = Reduce(image, options.reduce(image.size()));
    bitmap = Opaque(image);
    return !bitmap.isNull();
}

// Qt's TGA reader wants the footer of the format's second version, which many writers never
// add; a file without it is read with the footer supplied.
bool ReadTga(QImage& bitmap, QFile& f, const GraphicOptions& options, GraphicInfo* info) {
    static const QByteArray kSignature("TRUEVISION-XFILE.\0", 18);
    // The file is read whole: it counts against the memory a decode may take.
    if (f.size() > options.maxPixels * 4 + 65536 || (options.maxDecodeBytes > 0 && f.size() > options.maxDecodeBytes / 2))
        return Fail(info, PictureTooLargeText());
    QByteArray bytes = f.readAll();
    if (!bytes.endsWith(kSignature))
        bytes += QByteArray(8, '\0') + kSignature;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadWithQt(bitmap, buffer, "tga", options, info);
}

bool ReadPcx(QImage& bitmap, const QString& fileName, const GraphicOptions& options, GraphicInfo* info) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return Fail(info, f.errorString());
    // Even an uncompressed 24-bit picture at the pixel limit fits in this.
    qint64 pixels = options.maxPixels;
    if (options.maxDecodeBytes > 0)
        pixels = std::min(pixels, options.maxDecodeBytes / 8); // the file, the picture and its copy
    const qint64 limit = pixels * 4 + 4096;
    if (f.size() > limit)
        return Fail(info, PictureTooLargeText());
    const QImage image = DecodePcx(f.readAll(), pixels);
    if (image.isNull())
        return Fail(info, QStringLiteral("The PCX picture is damaged or too large"));
    if (info != nullptr)
        info->fullSize = image.size();
    bitmap = options.reduce ? Reduce(image, options.reduce(image.size())) : image;
    return true;
}

bool RunConverter(QImage& bitmap, const QString& fileName, const QString& extension,
                  const QString& converterPath, const GraphicOptions& options, GraphicInfo* info) {
    const QString coder = CoderOf(extension);
    if (coder.isEmpty())
        return Fail(info, QStringLiteral("The converter cannot read this type"));
    QProcess process;
    process.setProgram(converterPath);
    // Bounded memory and disk for the converter itself; the first frame only; a PNG on stdout.
    process.setArguments({QStringLiteral("-limit"), QStringLiteral("memory"), QStringLiteral("256MiB"),
                          QStringLiteral("-limit"), QStringLiteral("map"), QStringLiteral("512MiB"),
                          QStringLiteral("-limit"), QStringLiteral("disk"), QStringLiteral("1GiB"),
                          coder + u':' + QFileInfo(fileName).absoluteFilePath() + QStringLiteral("[0]"),
                          QStringLiteral("png:-")});
    process.setWorkingDirectory(QFileInfo(converterPath).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(5000))
        return Fail(info, process.errorString());
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    auto stop = [&process] {
        process.kill();
        process.waitForFinished(2000);
    };
    while (process.state() != QProcess::NotRunning) {
        if (clock.elapsed() > options.converterTimeoutMs) {
            stop();
            return Fail(info, QStringLiteral("The converter took too long"));
        }
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (output.size() > options.maxConverterBytes) {
            stop();
            return Fail(info, PictureTooLargeText());
        }
    }
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || output.isEmpty())
        return Fail(info, QStringLiteral("The converter could not read the picture"));
    QBuffer buffer(&output);
    buffer.open(QIODevice::ReadOnly);
    return ReadWithQt(bitmap, buffer, "png", options, info);
}

} // namespace

QString PictureTooLargeText() {
    return QStringLiteral("The picture is too large");
}

bool IsDirectPictureExtension(const QString& extension) {
    return InTable(kDirect, extension);
}

bool IsConverterPictureExtension(const QString& extension) {
    return InTable(kConverter, extension);
}

bool LoadGraphic(QImage& bitmap, const QString& fileName, const QString& extension,
                 const QString& converterPath, const GraphicOptions& options, GraphicInfo* info) {
    if (!QFileInfo(fileName).isFile())
        return Fail(info, QStringLiteral("The file does not exist"));
    if (IsDirectPictureExtension(extension)) {
        if (extension == u"pcx")
            return ReadPcx(bitmap, fileName, options, info);
        const QByteArray format = QtFormatOf(extension);
        if (format.isEmpty())
            return Fail(info, QStringLiteral("No decoder for this type"));
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            return Fail(info, f.errorString());
        if (format == "tga")
            return ReadTga(bitmap, f, options, info);
        return ReadWithQt(bitmap, f, format, options, info);
    }
    if (!converterPath.isEmpty() && IsConverterPictureExtension(extension))
        return RunConverter(bitmap, fileName, extension, converterPath, options, info);
    return Fail(info, QStringLiteral("Not a picture type"));
}

} // namespace zev
