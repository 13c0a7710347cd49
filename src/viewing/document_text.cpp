/*
 * Extracts the opening lines of a document to show on a card. DocumentLines picks a reader by
 * extension. Plain text and HTML are read from the head of the file and decoded as UTF-8, or else
 * in the ANSI code page for the setting. doc, xls and pdf files go through external filter
 * programs via RunFilter, and odt and docx paragraphs are read from the XML inside their zip
 * archive. Each reader stops early at limits.maxBytes or limits.enough. Leading whitespace is then
 * dropped and OpeningLines cuts the text into whole lines; any failure yields an empty list.
 */
#include "viewing/document_text.h"

#include "viewing/code_pages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace zev {

namespace {

QString Decode(const QByteArray& bytes, int codePageSetting) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Text that is not UTF-8 is most likely in the single-byte page the user works with.
    if (utf8.hasError())
        text = DecodeCodePage(bytes, CodePagesFor(codePageSetting).Ansi);
    return text;
}

QByteArray ReadHead(const QString& path, qint64 maxBytes) {
    QFile f(path);
    // An unreadable file gives an empty array, which decodes to empty text and so to an empty list
    // in DocumentLines.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(maxBytes);
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Text of the paragraphs of an OpenDocument or Office Open XML text, stopping once there
// is enough of it.
QString OfficeText(const QString& path, const char* member, const DocumentLimits& limits) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
    if (!archive)
        return {};
    // Both handles are closed by their deleters on every return; the member, declared later, is
    // closed before the archive.
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive.get(), member, 0));
    if (!file)
        return {};
    QByteArray xml;
    char buffer[16384];
    // Reading stops after the chunk that passes maxBytes, so the XML may exceed the limit by up to
    // one buffer or be cut mid-element, and the reader then stops at the break.
    while (xml.size() < limits.maxBytes) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        xml.append(buffer, qsizetype(n));
    }
    QXmlStreamReader reader(xml);
    QString text;
    // Characters are gathered up to four times enough, leaving OpeningLines room to cut at whole
    // lines; name() is the local name, so prefixed elements such as w:p match too.
    while (!reader.atEnd() && text.size() <= limits.enough * 4) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::Characters) {
            text += reader.text();
        } else if (token == QXmlStreamReader::EndElement) {
            const auto n = reader.name();
            if (n == u"p" || n == u"h")
                text += u'\n';
        } else if (token == QXmlStreamReader::StartElement) {
            const auto n = reader.name();
            if (n == u"tab")
                text += u' ';
        }
    }
    return text;
}

} // namespace

bool IsDocumentExtension(const QString& e) {
    return e == u"html" || e == u"htm" || e == u"txt" || e == u"doc" || e == u"xls" || e == u"pdf" ||
           e == u"odt" || e == u"docx";
}

QStringList OpeningLines(const QString& text, int enough) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QStringList lines;
    qsizetype total = 0;
    qsizetype from = 0;
    // total counts each line plus 2 for its line end and is checked before each line. Example:
    // with enough 10 and lines "abcdef", "gh", "ij", totals go 8 then 12, giving two lines.
    while (from <= text.size() && total <= enough) {
        const QRegularExpressionMatch m = lineEnd.match(text, from);
        const qsizetype end = m.hasMatch() ? m.capturedStart() : text.size();
        // A text ends with its last line end, not with an empty line after it.
        if (!m.hasMatch() && end == from && from > 0)
            break;
        const QString line = text.mid(from, end - from);
        lines << line;
        total += line.size() + 2;
        if (!m.hasMatch())
            break;
        from = m.capturedEnd();
    }
    return lines;
}

std::optional<QByteArray> RunFilter(const QString& program, const QStringList& arguments, int timeoutMs,
                                    qint64 maxBytes) {
    // A name without a slash is searched on PATH; not found means no output at all.
    const QString exe = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProgram(exe);
    process.setArguments(arguments);
    // Standard input is the null device, so a filter reading it gets end of file at once; standard
    // error is discarded.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(3000))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (process.state() != QProcess::NotRunning) {
        // After a time-out with too little output the result is nullopt; output past maxBytes is
        // returned cut to maxBytes, even though the process was killed.
        if (clock.elapsed() > timeoutMs || out.size() > maxBytes) {
            process.kill();
            process.waitForFinished(2000);
            // Enough output was read before the limit: a long document is not a failure.
            if (out.size() > maxBytes)
                return out.left(maxBytes);
            return std::nullopt;
        }
        // Output is drained every 50 ms while the filter runs, so the pipe keeps emptying as it
        // writes.
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
    }
    out += process.readAllStandardOutput();
    // A crash or a nonzero exit code discards whatever was read.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return out.left(maxBytes);
}

QStringList DocumentLines(const QString& path, const QString& extension, const DocumentLimits& limits) {
    if (!QFileInfo(path).isFile())
        return {};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString text;
    if (extension == u"txt") {
        // A little more than enough characters: the text is cut at whole lines anyway.
        text = Decode(ReadHead(absolute, std::min<qint64>(limits.maxBytes, 64 * 1024)), limits.codePage);
        // Text is cut at the first NUL character, so a binary file keeps only what comes before
        // it.
        text.truncate(text.indexOf(QChar(0)) >= 0 ? text.indexOf(QChar(0)) : text.size());
    } else if (extension == u"html" || extension == u"htm") {
        // Markup is mostly tags: read more of it; the fragment loads no images.
        const QByteArray html = ReadHead(absolute, std::min<qint64>(limits.maxBytes, 256 * 1024));
        text = QTextDocumentFragment::fromHtml(Decode(html, limits.codePage)).toPlainText();
        text.replace(QChar::Nbsp, u' ');
        text.remove(QChar::ObjectReplacementCharacter); // where pictures would be
    } else if (extension == u"doc") {
        if (auto out =
                RunFilter(QStringLiteral("catdoc"), {QStringLiteral("-d"), QStringLiteral("utf-8"), absolute},
                          limits.timeoutMs, limits.maxBytes))
            text = QString::fromUtf8(*out);
    } else if (extension == u"xls") {
        if (auto out = RunFilter(QStringLiteral("xls2csv"),
                                 {QStringLiteral("-d"), QStringLiteral("utf-8"), absolute}, limits.timeoutMs,
                                 limits.maxBytes))
            text = QString::fromUtf8(*out);
    } else if (extension == u"pdf") {
        // pdftotext reads only the first two pages and writes UTF-8 to standard output through
        // "-".
        if (auto out =
                RunFilter(QStringLiteral("pdftotext"),
                          {QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-enc"),
                           QStringLiteral("UTF-8"), QStringLiteral("-q"), absolute, QStringLiteral("-")},
                          limits.timeoutMs, limits.maxBytes))
            text = QString::fromUtf8(*out);
    } else if (extension == u"odt") {
        text = OfficeText(absolute, "content.xml", limits);
    } else if (extension == u"docx") {
        text = OfficeText(absolute, "word/document.xml", limits);
    } else {
        return {};
    }
    // Leading blank lines carry nothing for a card.
    qsizetype start = 0;
    // Leading whitespace includes blank lines; text that is all whitespace gives an empty list.
    while (start < text.size() && text[start].isSpace())
        ++start;
    if (start == text.size())
        return {};
    return OpeningLines(text.mid(start), limits.enough);
}

} // namespace zev
