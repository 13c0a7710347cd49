/*
 * Builds test inputs in memory: PCX (8-bit grey and 24-bit three-plane, both RLE), uncompressed
 * TGA, a tiny GIF, MP3 frames and silent PCM WAV files. It also makes gradient pictures, writes
 * bytes to disk and makes videos with the ffmpeg tool when it is installed. The PCX encoders share
 * one header builder and one run-length encoder. Rle works one scanline at a time, and its runs
 * never cross from one line into the next.
 */
#include "fixtures.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

namespace zev::test {

namespace {

// PCX run-length encodes one scanline. A run of up to 63 equal bytes becomes 0xC0|count followed
// by the byte. A single byte whose top two bits are both set must also get a count of 1, or a
// reader would take it for a count. Example: {5,5,5,200} gives C3 05 C1 C8.
void Rle(QByteArray& out, const std::vector<uchar>& line) {
    size_t i = 0;
    while (i < line.size()) {
        size_t run = 1;
        while (i + run < line.size() && line[i + run] == line[i] && run < 63)
            ++run;
        if (run > 1 || (line[i] & 0xC0) == 0xC0)
            out.append(char(0xC0 | run));
        out.append(char(line[i]));
        i += run;
    }
}

// Fills a 128-byte PCX header. The two-byte fields are little-endian, and the extents are stored
// as maxima: a 64 x 48 picture gives xmax 63 and ymax 47 at bytes 8 to 11.
QByteArray PcxHeader(const QImage& image, int bits, int planes, int bytesPerLine) {
    QByteArray h(128, 0);
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = char(bits);
    const int xmax = image.width() - 1, ymax = image.height() - 1;
    h[8] = char(xmax & 0xFF);
    h[9] = char(xmax >> 8);
    h[10] = char(ymax & 0xFF);
    h[11] = char(ymax >> 8);
    h[65] = char(planes);
    h[66] = char(bytesPerLine & 0xFF);
    h[67] = char(bytesPerLine >> 8);
    h[68] = 1;
    return h;
}

} // namespace

QByteArray EncodePcx8(const QImage& image) {
    // Bytes per line are rounded up to even, so a width of 63 gives 64; the padding byte stays
    // zero.
    const int bpl = (image.width() + 1) & ~1;
    QByteArray out = PcxHeader(image, 8, 1, bpl);
    for (int y = 0; y < image.height(); ++y) {
        std::vector<uchar> line(size_t(bpl), 0);
        for (int x = 0; x < image.width(); ++x)
            line[size_t(x)] = uchar(qGray(image.pixel(x, y)));
        Rle(out, line);
    }
    // The 0x0C marker and a 256-entry palette of equal RGB triples follow the pixels, so index i
    // shows as grey i.
    out.append(char(0x0C));
    for (int i = 0; i < 256; ++i)
        out.append(QByteArray(3, char(i)));
    return out;
}

QByteArray EncodePcx24(const QImage& image) {
    const int bpl = (image.width() + 1) & ~1;
    QByteArray out = PcxHeader(image, 8, 3, bpl);
    for (int y = 0; y < image.height(); ++y) {
        // Each scanline holds three planes of bpl bytes each: red, then green, then blue. Rle
        // encodes the whole 3*bpl line at once, and no palette follows.
        std::vector<uchar> line(size_t(bpl) * 3, 0);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            line[size_t(x)] = uchar(qRed(p));
            line[size_t(bpl + x)] = uchar(qGreen(p));
            line[size_t(2 * bpl + x)] = uchar(qBlue(p));
        }
        Rle(out, line);
    }
    return out;
}

QByteArray EncodeTga(const QImage& image) {
    // An 18-byte header that is zero except for the fields set below: image type 2, little-endian
    // width and height, 24 bits per pixel.
    QByteArray out(18, 0);
    out[2] = 2; // uncompressed true colour
    out[12] = char(image.width() & 0xFF);
    out[13] = char(image.width() >> 8);
    out[14] = char(image.height() & 0xFF);
    out[15] = char(image.height() >> 8);
    out[16] = 24;
    out[17] = 0x20; // top-left origin
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Pixels are written in blue, green, red order, rows top to bottom to match the
            // top-left origin flag, with no row padding.
            out.append(char(qBlue(p)));
            out.append(char(qGreen(p)));
            out.append(char(qRed(p)));
        }
    return out;
}

QByteArray TinyGif() {
    // The classic 1 x 1 GIF (a two-colour palette, one transparent pixel).
    return QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c000000000100010000"
                               "02024401003b");
}

// Returns identical 417-byte frames back to back. Only each frame's four-byte header is set and
// the rest is zeros, so 40 frames make 16680 bytes.
QByteArray Mp3Frames(int frames) {
    // FF FB 90 64: MPEG-1 layer III, no CRC, 128 kbit/s, 44.1 kHz, no padding, joint stereo.
    // 144 * 128000 / 44100 = 417 bytes a frame.
    QByteArray frame(417, 0);
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        out += frame;
    return out;
}

// Builds a minimal RIFF/WAVE file: a 16-byte PCM fmt chunk (format 1) and a data chunk of silence.
// For 8000 Hz, mono, 8 bits and 5 tenths of a second: blockAlign 1, dataBytes 4000, RIFF size
// 4036.
QByteArray PcmWav(int sampleRate, int channels, int bits, int seconds10) {
    const int blockAlign = channels * bits / 8;
    const int dataBytes = sampleRate * blockAlign * seconds10 / 10;
    QByteArray out;
    // Writes values little-endian, as RIFF requires.
    auto u32 = [&out](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&out](quint16 v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    };
    out += "RIFF";
    u32(quint32(36 + dataBytes));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(sampleRate));
    // The byte rate is sampleRate * blockAlign.
    u32(quint32(sampleRate * blockAlign));
    u16(quint16(blockAlign));
    u16(quint16(bits));
    out += "data";
    u32(quint32(dataBytes));
    out += QByteArray(dataBytes, 0);
    return out;
}

// WriteOnly truncates any existing file; returns true only when the open worked and every byte was
// written.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Red rises across x and green down y from 0 to 255, and blue stays at 90. max(1, ...) avoids a
// division by zero for one-pixel sizes: with w 64, x 63 gives red 255.
QImage TestPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 90));
    return image;
}

// Looks for ffmpeg on the PATH and renders frames of its lavfi testsrc source at 25 fps with the
// mpeg4 codec. -y overwrites an existing path.
bool MakeVideo(const QString& path, int frames, const QString& size) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    QProcess p;
    p.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1:rate=25").arg(size), QStringLiteral("-frames:v"),
                     QString::number(frames), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), path});
    // Fails on a timeout after 60 s, on a non-zero exit or when no output file appears.
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFile::exists(path);
}

} // namespace zev::test
