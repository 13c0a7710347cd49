#pragma once

#include <QByteArray>
#include <QString>

namespace zev {

enum class LineEnding { None, Lf, CrLf, Cr, Mixed };

// What a text file is made of, and whether the editor may change it: a text survives the
// editor unchanged only when it is UTF-8 without NUL bytes and its lines all end the same
// way, in LF or CR LF (saved back the same way). Mixed or CR-only line ends, NUL bytes or
// bytes that are not UTF-8 make it read-only.
struct TextFileKind {
    LineEnding Ending = LineEnding::None;
    bool HasNul = false;
    bool ValidUtf8 = true;
    bool Editable() const {
        return !HasNul && ValidUtf8 &&
               (Ending == LineEnding::None || Ending == LineEnding::Lf || Ending == LineEnding::CrLf);
    }
};
TextFileKind ClassifyText(const QByteArray& bytes);

// How the Lister turns the bytes into text: Auto reads UTF-8, and a file that is not UTF-8 as
// the ANSI code page of the setting; Ansi and Oem read the code page the user picked.
enum class TextDecoding { Auto, Ansi, Oem };

struct TextLoad {
    QString Text; // lines joined with "\n" (what the editor holds)
    TextFileKind Kind;
    int CodePage = 0;     // the legacy code page the text was decoded with; 0 = UTF-8
    bool Partial = false; // only the opening part of a large file was read
    qint64 FileSize = 0;
    qint64 ShownBytes = 0;
    QString Error; // non-empty when the file could not be read
    // Saving writes UTF-8: a text read through a legacy code page would not come back as it was.
    bool Editable() const { return Error.isEmpty() && !Partial && CodePage == 0 && Kind.Editable(); }
};
// Reads a text file for the viewer: at most maxBytes of it (a larger file shows its
// opening part, cut at a line end, and stays read-only). codePageSetting is the program's
// code-page setting, which picks the legacy code pages (viewing/code_pages.h).
TextLoad LoadTextFile(const QString& path, qint64 maxBytes = 16LL * 1024 * 1024,
                      TextDecoding decoding = TextDecoding::Auto, int codePageSetting = 1252);
// Why path cannot be shown when it is a FIFO, socket or device (links followed); else empty.
QString SpecialFileReason(const QString& path);

// The bytes to save for the editor's text: "\n" becomes the file's own line end.
QByteArray EncodeForSave(const QString& text, LineEnding ending);

// Search forward in text from the end of the current selection; -1 when there is no
// further match. Matches never wrap to the top.
qsizetype FindForward(const QString& text, const QString& needle, qsizetype selectionStart,
                      qsizetype selectionLength, bool matchCase);

} // namespace zev
