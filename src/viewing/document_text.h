#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zev {

struct DocumentLimits {
    int timeoutMs = 5000;          // an external filter that runs longer is stopped
    qint64 maxBytes = 1024 * 1024; // most bytes read from a file or a filter's output
    int enough = 300;              // reading stops once the text is longer than this
    int codePage = 0;              // the code-page setting: picks the page of text that is not UTF-8
};

// Extensions whose opening text makes a card: txt, html, htm, doc, xls, and also pdf,
// odt and docx.
bool IsDocumentExtension(const QString& extension);

// The opening lines of a text: whole lines in order until the text, counted with a
// two-character line end per line, is longer than enough.
QStringList OpeningLines(const QString& text, int enough = 300);

// The opening lines of a document. Empty when it yields no text or cannot be read.
QStringList DocumentLines(const QString& path, const QString& extension, const DocumentLimits& limits = {});

// Runs a program that only converts: argument vector, no input, bounded time and output.
// Empty when it cannot be started, fails, runs too long or says too much.
std::optional<QByteArray> RunFilter(const QString& program, const QStringList& arguments, int timeoutMs,
                                    qint64 maxBytes);

} // namespace zev
