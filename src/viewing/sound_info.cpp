/*
 * Reads a sound file's properties and tags through TagLib and turns them into the short text lines
 * of a sound card. SoundLines picks a reader by the lower-case extension. Each reader opens the
 * file with average-accuracy properties and gives no lines when TagLib finds it invalid or without
 * audio properties; WAV and MP3 also give none when the sample rate is not positive. Non-empty tag
 * lines come first, then the technical lines for rate, channels and length.
 */
#include "viewing/sound_info.h"

#include <QFile>

#include <taglib/asffile.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

namespace zev {

namespace {

QString Q(const TagLib::String& s) {
    // Blanks at both ends are trimmed, so a field holding only blanks counts as empty in AddIf.
    return QString::fromStdWString(s.toWString()).trimmed();
}

QString ChannelText(int channels) {
    switch (channels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        // A count of zero or below reads as Unknown; 6 gives "6 channels".
        return channels > 2 ? QStringLiteral("%1 channels").arg(channels) : QStringLiteral("Unknown");
    }
}

// Maps the WAVE format tag to a name; both 2 and 0x11 read as ADPCM, and anything not listed is
// Unknown.
QString WavFormatText(int format) {
    switch (format) {
    case 1:
        return QStringLiteral("PCM");
    case 2:
    case 0x11:
        return QStringLiteral("ADPCM");
    case 3:
        return QStringLiteral("IEEE float");
    case 6:
        return QStringLiteral("A-law");
    case 7:
        return QStringLiteral("u-law");
    case 0x55:
        return QStringLiteral("MPEG Layer III");
    case 0xFFFE:
        return QStringLiteral("Extensible");
    default:
        return QStringLiteral("Unknown");
    }
}

void AddIf(QStringList& lines, const QString& text) {
    if (!text.isEmpty())
        lines << text;
}

std::optional<QStringList> WavLines(const QByteArray& name) {
    TagLib::RIFF::WAV::File file(name.constData(), true, TagLib::AudioProperties::Average);
    const auto* p = file.isValid() ? file.audioProperties() : nullptr;
    if (p == nullptr || p->sampleRate() <= 0)
        return std::nullopt;
    QStringList lines;
    lines << WavFormatText(p->format());
    // Derived from the format rather than read from the file: 44100 Hz x 2 channels x 16 bits / 8
    // gives 176400 b/s. The qint64 cast comes first, so the whole product is computed in 64 bits.
    const qint64 bytesPerSecond = qint64(p->sampleRate()) * p->channels() * p->bitsPerSample() / 8;
    lines << QStringLiteral("%1 b/s").arg(bytesPerSecond);
    lines << QStringLiteral("%1 bit  %2").arg(p->bitsPerSample()).arg(ChannelText(p->channels()));
    // The length is in milliseconds; dividing by 1000.0 keeps the fraction, so 2500 ms shows as
    // "2.5 sec.".
    lines << FormatSeconds(p->lengthInMilliseconds() / 1000.0) + QStringLiteral(" sec.");
    return lines;
}

std::optional<QStringList> WmaLines(const QByteArray& name) {
    TagLib::ASF::File file(name.constData(), true, TagLib::AudioProperties::Average);
    const auto* p = file.isValid() ? file.audioProperties() : nullptr;
    if (p == nullptr)
        return std::nullopt;
    QStringList lines;
    if (const TagLib::Tag* tag = file.tag()) {
        AddIf(lines, Q(tag->artist()));
        AddIf(lines, Q(tag->title()));
        AddIf(lines, Q(tag->album()));
        // A year of 0 means the tag holds none, so no year line is added.
        if (tag->year() != 0)
            lines << QStringLiteral("%1 Year").arg(tag->year());
    }
    lines << QStringLiteral("%1 kbit/s   ").arg(p->bitrate()) +
                 FormatSeconds(p->lengthInMilliseconds() / 1000.0) + QStringLiteral(" sec.");
    lines << QStringLiteral("%1 Hz   ").arg(p->sampleRate()) + ChannelText(p->channels());
    return lines;
}

QString ModeText(TagLib::MPEG::Header::ChannelMode mode) {
    switch (mode) {
    case TagLib::MPEG::Header::Stereo:
        return QStringLiteral("Stereo");
    case TagLib::MPEG::Header::JointStereo:
        return QStringLiteral("Joint Stereo");
    case TagLib::MPEG::Header::DualChannel:
        return QStringLiteral("Dual Channel");
    case TagLib::MPEG::Header::SingleChannel:
        return QStringLiteral("Mono");
    }
    return QStringLiteral("Unknown");
}

// A variable-bit-rate stream announces itself in its first frame with a "Xing" or "VBRI"
// header; encoders write the same header as "Info" for a constant bit rate.
bool HasVbrHeader(const QByteArray& name, qint64 firstFrame) {
    QFile f(QFile::decodeName(name));
    // A negative offset, a file that cannot be opened or a failed seek all read as no VBR header,
    // so the stream is then called CBR.
    if (firstFrame < 0 || !f.open(QIODevice::ReadOnly) || !f.seek(firstFrame))
        return false;
    // Only the first 200 bytes from the frame start are searched for the header names.
    const QByteArray head = f.read(200);
    return head.contains("Xing") || head.contains("VBRI");
}

std::optional<QStringList> Mp3Lines(const QByteArray& name) {
    TagLib::MPEG::File file(name.constData(), true, TagLib::AudioProperties::Average);
    const auto* p = file.isValid() ? file.audioProperties() : nullptr;
    if (p == nullptr || p->sampleRate() <= 0)
        return std::nullopt;
    QStringList lines;
    TagLib::ID3v2::Tag* v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    TagLib::ID3v1::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr;
    if (v2 != nullptr) {
        AddIf(lines, Q(v2->artist()));
        AddIf(lines, Q(v2->title()));
        AddIf(lines, Q(v2->album()));
        if (v2->year() != 0)
            lines << QStringLiteral("%1 Year").arg(v2->year());
        // Genre and then composer are added only while fewer than four lines exist. For example,
        // artist, title and year make three, so genre becomes the fourth and composer is skipped.
        // If genre is empty, composer is still tried.
        if (lines.size() < 4)
            AddIf(lines, Q(v2->genre()));
        if (lines.size() < 4) {
            // TCOM is the ID3v2 composer frame; only its first instance is shown.
            const TagLib::ID3v2::FrameList composer = v2->frameListMap()["TCOM"];
            if (!composer.isEmpty())
                AddIf(lines, Q(composer.front()->toString()));
        }
    } else if (v1 != nullptr) {
        AddIf(lines, Q(v1->artist()));
        AddIf(lines, Q(v1->title()));
        AddIf(lines, Q(v1->album()));
        if (v1->year() != 0)
            lines << QStringLiteral("%1 Year").arg(v1->year());
        if (lines.size() < 4)
            AddIf(lines, Q(v1->genre()));
    }
    const bool vbr = HasVbrHeader(name, file.firstFrameOffset());
    lines << (vbr ? QStringLiteral("VBR ") : QStringLiteral("CBR ")) +
                 QStringLiteral("%1 kbit/s   ").arg(quint16(p->bitrate()));
    lines << QStringLiteral("%1 Hz   ").arg(p->sampleRate()) + ModeText(p->channelMode());
    lines << FormatSeconds(p->lengthInMilliseconds() / 1000.0) + QStringLiteral(" sec.");
    return lines;
}

} // namespace

// Only a leading "0." loses its zero, so a negative value such as -0.5 keeps "-0.5".
QString FormatSeconds(double seconds) {
    QString text = QString::number(seconds, 'f', 1);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    return text;
}

std::optional<QStringList> SoundLines(const QString& path, const QString& extension) {
    // TagLib takes a narrow file name here, so the path is encoded in the file-system encoding
    // first.
    const QByteArray name = QFile::encodeName(path);
    if (extension == u"wav")
        return WavLines(name);
    if (extension == u"wma")
        return WmaLines(name);
    if (extension == u"mp3")
        return Mp3Lines(name);
    // Extensions other than wav, wma and mp3 give no lines.
    return std::nullopt;
}

} // namespace zev
