#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace zev::test {

// Files written at test time.
QByteArray EncodePcx8(const QImage& image);  // 8-bit palette, RLE (grey palette)
QByteArray EncodePcx24(const QImage& image); // 24-bit, three planes, RLE
QByteArray EncodeTga(const QImage& image);   // uncompressed 24-bit
QByteArray TinyGif();                        // 1 x 1 GIF
QByteArray Mp3Frames(int frames);            // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, joint stereo
QByteArray PcmWav(int sampleRate, int channels, int bits, int seconds10); // length in tenths of a second
bool WriteFile(const QString& path, const QByteArray& bytes);
QImage TestPicture(int w, int h); // gradients, so that scaling and crops show
// Makes a short video with the ffmpeg tool; false when there is none.
bool MakeVideo(const QString& path, int frames, const QString& size = QStringLiteral("320x240"));

} // namespace zev::test
