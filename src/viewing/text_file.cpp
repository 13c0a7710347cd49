/*
 * Loads a file for showing and editing as text, saves it back and searches in it. LoadTextFile
 * opens the path without blocking and refuses anything but a regular file, giving
 * SpecialFileReason's text for pipes, sockets and devices. It reads up to maxBytes and classifies
 * the bytes with ClassifyText. It then picks a code page and decodes, with every line end turned
 * into "\n". EncodeForSave writes that text back as UTF-8 with the recorded ending; FindForward
 * searches on from the current selection.
 */
#include "viewing/text_file.h"

#include "viewing/code_pages.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringDecoder>

namespace zev {

TextFileKind ClassifyText(const QByteArray& bytes) {
    TextFileKind kind;
    bool lf = false, crlf = false, cr = false;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\0') {
            kind.HasNul = true;
        } else if (c == '\r') {
            // A CR followed by LF is one CRLF ending; the LF is skipped so it is not also counted
            // as a bare LF.
            if (i + 1 < n && p[i + 1] == '\n') {
                crlf = true;
                ++i;
            } else {
                cr = true;
            }
        } else if (c == '\n') {
            lf = true;
        }
    }
    // More than one kind of ending gives Mixed, and with none Ending keeps its default. For
    // example, "a\r\nb\n" sets crlf and lf, so the result is Mixed.
    const int kinds = int(lf) + int(crlf) + int(cr);
    if (kinds > 1)
        kind.Ending = LineEnding::Mixed;
    else if (lf)
        kind.Ending = LineEnding::Lf;
    else if (crlf)
        kind.Ending = LineEnding::CrLf;
    else if (cr)
        kind.Ending = LineEnding::Cr;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // The editor keeps paragraph and line separators of its own: such text would not
    // come back byte for byte.
    kind.ValidUtf8 =
        !utf8.hasError() && !text.contains(QChar::ParagraphSeparator) && !text.contains(QChar::LineSeparator);
    return kind;
}

QString SpecialFileReason(const QString& path) {
    struct stat st;
    // A path that cannot be stat'ed, a regular file or a folder gives an empty reason; stat
    // follows symbolic links.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        return QString();
    const char* kind = S_ISFIFO(st.st_mode)   ? "a FIFO (named pipe)"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return QStringLiteral("%1 is %2, not a file to show").arg(path, QLatin1String(kind));
}

TextLoad LoadTextFile(const QString& path, qint64 maxBytes, TextDecoding decoding, int codePageSetting) {
    TextLoad load;
    // Opened without blocking and checked: the name may have become a FIFO since it was listed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // For an open failure the reason comes from errno; for a non-regular file it is looked up
        // again by path.
        load.Error = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : SpecialFileReason(path);
        if (fd >= 0)
            ::close(fd);
        return load;
    }
    ::fcntl(fd, F_SETFL, O_RDONLY);
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        load.Error = f.errorString();
        return load;
    }
    load.FileSize = f.size();
    QByteArray bytes = f.read(maxBytes);
    // The load is Partial when the limit stopped the read or more bytes remain, as in a file that
    // grew after its size was taken.
    if (bytes.size() < load.FileSize || !f.atEnd()) {
        load.Partial = true;
        // Cut at the last line end, so that no line (or UTF-8 sequence) is shown in half.
        const qsizetype lastEnd = bytes.lastIndexOf('\n');
        // With no newline, or one only at the first byte, the chunk is kept whole.
        if (lastEnd > 0)
            bytes.truncate(lastEnd + 1);
    }
    load.ShownBytes = bytes.size();
    load.Kind = ClassifyText(bytes);
    const LegacyCodePages pages = CodePagesFor(codePageSetting);
    switch (decoding) {
    case TextDecoding::Auto:
        // Text from before UTF-8 is still common; shown as UTF-8 it would be unreadable.
        load.CodePage = load.Kind.ValidUtf8 ? 0 : pages.Ansi;
        break;
    case TextDecoding::Ansi:
        load.CodePage = pages.Ansi;
        break;
    case TextDecoding::Oem:
        load.CodePage = pages.Oem;
        break;
    }
    QString text = load.CodePage == 0 ? QString::fromUtf8(bytes) : DecodeCodePage(bytes, load.CodePage);
    // CRLF must become LF before lone CRs do, or each CRLF would turn into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    // NUL bytes show as the symbol for NUL (the text is read-only then).
    text.replace(QChar(0), QChar(0x2400));
    load.Text = std::move(text);
    return load;
}

QByteArray EncodeForSave(const QString& text, LineEnding ending) {
    QByteArray bytes = text.toUtf8();
    if (ending == LineEnding::CrLf)
        bytes.replace("\n", "\r\n");
    return bytes;
}

qsizetype FindForward(const QString& text, const QString& needle, qsizetype selectionStart,
                      qsizetype selectionLength, bool matchCase) {
    if (needle.isEmpty())
        return -1;
    // The search starts just past the selection, so repeating it finds the next match rather than
    // the same one. A start beyond the text returns -1, as an empty needle does.
    const qsizetype from = std::max<qsizetype>(0, selectionStart + selectionLength);
    if (from > text.size())
        return -1;
    return text.indexOf(needle, from, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

} // namespace zev
