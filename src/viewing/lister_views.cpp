/*
 * Chooses and fills the Lister's view for the current file. LoadCurrentFile picks a view from the
 * extension: HTML, a picture read directly or through a converter program, media playback, or
 * text. It records the choice in viewMode_, which UpdateViewControls then uses to show or hide
 * actions, menus and tool bars. Each view widget is created on first use and added to the shared
 * stack. Text is read on a worker thread by StartTextLoad and put into the editor by TextLoaded,
 * which also decides whether the text may be edited and what the status note says.
 */
#include "viewing/lister_window.h"

// The Lister's views: loading the current file into the text, HTML, picture or media view.

#include "viewing/load_graphic.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

namespace zev {

namespace {

// An HTML view that fetches nothing: no pictures, no style sheets, nothing remote. Links
// do not navigate either; the view shows the one file.
class HtmlView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    // Returning an empty variant for every resource request keeps the view from loading anything
    // the document refers to.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Media the Lister plays (the rest of the direct table goes to the picture view).
bool IsMediaExtension(const QString& e) {
    // Extensions are compared in lower case, the form ExtensionOfName produces.
    return e == u"avi" || e == u"wav" || e == u"mp3" || e == u"wma" || e == u"ogg" || e == u"flac" ||
           e == u"mp4" || e == u"m4v" || e == u"mkv" || e == u"webm" || e == u"mov" || e == u"wmv" ||
           e == u"mpg" || e == u"mpeg" || e == u"ogv";
}

QString FormatMiB(qint64 bytes) {
    // Bytes as mebibytes with one decimal: 1572864 bytes gives "1.5 MB".
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// The editor takes in its text on the GUI thread, about a second for 4 MB on a slow machine;
// larger files show their first 4 MB, read-only.
constexpr qint64 kMaxTextBytes = kListerTextBytes;

// Larger HTML files are shown up to here.
constexpr qint64 kMaxHtmlBytes = 8LL * 1024 * 1024;

} // namespace

// Uses the same tests, in the same order, as LoadCurrentFile. An extension in the converter
// picture table counts as a picture only when a converter path is set; without one, such a file is
// shown as text.
bool ListerShowsAsText(const ListerFile& file) {
    const QString& e = file.Extension;
    if (e == u"htm" || e == u"html" || IsDirectPictureExtension(e) || IsMediaExtension(e))
        return false;
    return file.ConverterPath.isEmpty() || !IsConverterPictureExtension(e);
}

void ListerWindow::LoadCurrentFile() {
    // viewMode_ is reset first. A text load still running for the earlier file is then dropped by
    // TextLoaded, because the mode or the pending file name no longer matches.
    viewMode_ = kViewNone;
    HideViews();
    // StepFile does nothing for an archive member, so the previous and next actions are hidden.
    if (file_.InArchive) {
        action(QStringLiteral("Previous"))->setVisible(false);
        action(QStringLiteral("Next"))->setVisible(false);
    }
    SetCaption();
    // A FIFO, socket or device is not a file to show: reading a FIFO waits for a writer that
    // may never come (and the window could not close meanwhile), a device never ends.
    if (const QString why = SpecialFileReason(file_.FileName); !why.isEmpty()) {
        note_->setText(why);
        if (hooks_.showMessage)
            hooks_.showMessage(QStringLiteral("Lister"), why);
        UpdateViewControls();
        return;
    }
    const QString& e = file_.Extension;
    if (e == u"htm" || e == u"html") {
        ShowHtml();
        return;
    }
    if (IsDirectPictureExtension(e)) {
        viewMode_ = kViewPicture;
        ShowPicture(QString());
    } else if (!file_.ConverterPath.isEmpty() && IsConverterPictureExtension(e)) {
        // If a converted picture fails to load, viewMode_ stays kViewNone and the switch below
        // changes no actions.
        if (ShowPicture(file_.ConverterPath))
            viewMode_ = kViewConverted;
    } else if (IsMediaExtension(e)) {
        ShowMedia();
        viewMode_ = kViewMedia;
    } else {
        viewMode_ = kViewText;
        StartTextLoad();
    }
    QAction* multimedia = action(QStringLiteral("Multimedia"));
    switch (viewMode_) {
    case kViewPicture:
    case kViewConverted:
    case kViewMedia:
        multimedia->setEnabled(true);
        multimedia->setChecked(true);
        SetModifiedState(false);
        // Picture and media views cannot be saved, so Save As is turned off along with Save.
        action(QStringLiteral("SaveAs"))->setEnabled(false);
        break;
    case kViewText:
        multimedia->setEnabled(false);
        action(QStringLiteral("Text"))->setChecked(true);
        SetModifiedState(false);
        break;
    default:
        break;
    }
    UpdateViewControls();
}

bool ListerWindow::ShowPicture(const QString& converter) {
    // The picture page is built once; later files reuse the same label and scroll area.
    if (scroll_ == nullptr) {
        scroll_ = new QScrollArea(stack_);
        image_ = new QLabel;
        image_->setObjectName(QStringLiteral("Image1"));
        image_->setContentsMargins(1, 1, 0, 0);
        scroll_->setWidget(image_);
        // The label keeps the picture's own size, and the scroll area scrolls over it instead of
        // scaling it.
        scroll_->setWidgetResizable(false);
        stack_->addWidget(scroll_);
    }
    QImage picture;
    GraphicInfo info;
    if (!LoadGraphic(picture, file_.FileName, file_.Extension, converter, {}, &info)) {
        // The view stays empty; say why below it.
        image_->clear();
        image_->resize(0, 0);
        stack_->setCurrentWidget(scroll_);
        note_->setText(info.error);
        return false;
    }
    image_->setPixmap(QPixmap::fromImage(picture));
    image_->adjustSize();
    stack_->setCurrentWidget(scroll_);
    // The note gives the full size reported by LoadGraphic, for example "1920 x 1080".
    note_->setText(QStringLiteral("%1 x %2").arg(info.fullSize.width()).arg(info.fullSize.height()));
    return true;
}

void ListerWindow::ShowMedia() {
    if (mediaPage_ == nullptr) {
        mediaPage_ = new QWidget(stack_);
        auto* layout = new QVBoxLayout(mediaPage_);
        layout->setContentsMargins(0, 0, 0, 0);
        stack_->addWidget(mediaPage_);
        MediaPlaybackHooks hooks;
        // The slider works in milliseconds, and lengths past INT_MAX are clamped. A step is a
        // twentieth of the length, at least 1: a 60000 ms track steps by 3000.
        hooks.durationChanged = [this](qint64 ms) {
            const int max = int(std::min<qint64>(ms, INT_MAX));
            trackBar_->setMaximum(max);
            trackBar_->setPageStep(std::max(1, max / 20));
            trackBar_->setSingleStep(std::max(1, max / 20));
        };
        hooks.failed = [this](const QString& text) { note_->setText(text); };
        // If CreateMediaPlayback returns nothing, the page stays empty and every later ShowMedia
        // only sets the note.
        media_ = CreateMediaPlayback(mediaPage_, std::move(hooks));
        if (media_)
            layout->addWidget(media_->View());
    }
    stack_->setCurrentWidget(mediaPage_);
    if (!media_) {
        note_->setText(QStringLiteral("Media playback is not available"));
        return;
    }
    media_->Open(file_.FileName);
    // Timer1 moves the slider to the playback position every 100 ms, until HideViews or closeEvent
    // stops it.
    Timer1.start();
}

void ListerWindow::StartTextLoad() {
    if (memo_ == nullptr) {
        memo_ = new QPlainTextEdit(stack_);
        memo_->setObjectName(QStringLiteral("Memo1"));
        memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo_->setFont(windowFont_);
        stack_->addWidget(memo_);
        // Save is turned on only when the document becomes modified; turning it off is left to the
        // calls of SetModifiedState(false).
        connect(memo_, &QPlainTextEdit::modificationChanged, this, [this](bool changed) {
            if (changed)
                SetModifiedState(true);
        });
    }
    stack_->setCurrentWidget(memo_);
    // The editor stays read-only while the load runs. UpdateViewControls lifts that only after
    // TextLoaded, and only when the text is exact.
    SetMemoReadOnly(true);
    memo_->setPlainText(QString());
    note_->setText(QStringLiteral("Reading..."));
    // A large file is read on a worker; the window stays responsive meanwhile.
    pendingTextFile_ = file_.FileName;
    textPending_ = true;
    textWatcher_.setFuture(
        QtConcurrent::run([path = file_.FileName, decoding = decoding_, codePage = file_.CodePage] {
            return LoadTextFile(path, kMaxTextBytes, decoding, codePage);
        }));
}

void ListerWindow::TextLoaded() {
    // The result is taken and textPending_ cleared before the stale check, so every finished load
    // clears the pending state, even one that is dropped.
    const TextLoad load = textWatcher_.result();
    textPending_ = false;
    if (pendingTextFile_ != file_.FileName || viewMode_ != kViewText)
        return; // another file or view was chosen meanwhile
    memo_->setPlainText(load.Text);
    memo_->document()->setModified(false);
    // The file's line ending is kept so that WriteText writes the text back with the same one.
    lineEnding_ = load.Kind.Ending;
    // A member's copy whose changes would not reach the archive is read-only.
    textInexact_ = !load.Editable() || (file_.InArchive && !file_.WritesBack);
    // The note reports only the first reason that applies, in this order: a read error, a cut-off
    // text, an archive copy, a code page, then why the text is not exact.
    if (!load.Error.isEmpty()) {
        note_->setText(load.Error);
        if (hooks_.showMessage)
            hooks_.showMessage(QStringLiteral("Lister"), load.Error);
    } else if (load.Partial || file_.FullSize > load.ShownBytes) {
        note_->setText(QStringLiteral("Showing the first %1 of %2 (read-only)")
                           .arg(FormatMiB(load.ShownBytes),
                                FormatMiB(std::max(load.FileSize, file_.FullSize))));
    } else if (file_.InArchive && !file_.WritesBack) {
        note_->setText(QStringLiteral("Read-only: a copy of an archive member"));
    } else if (load.CodePage != 0) {
        note_->setText(QStringLiteral("Read-only: shown in code page %1").arg(load.CodePage));
    } else if (textInexact_) {
        note_->setText(load.Kind.HasNul       ? QStringLiteral("Read-only: the file holds NUL bytes")
                       : !load.Kind.ValidUtf8 ? QStringLiteral("Read-only: the file is not UTF-8 text")
                                              : QStringLiteral("Read-only: the lines end in different ways"));
    } else {
        note_->clear();
    }
    // Setting the text changes nothing that needs saving, so Save is turned off again.
    SetModifiedState(false);
    UpdateViewControls();
}

void ListerWindow::UpdateViewControls() {
    // Actions are looked up by object name, so each name here must be one created in BuildUi.
    auto show = [this](const char* name, bool visible) {
        action(QString::fromLatin1(name))->setVisible(visible);
    };
    switch (viewMode_) {
    case kViewHtml:
        for (const char* n : {"Play", "Pause", "Delete", "Paste", "Cut", "ASCII", "ANSI", "User", "Undo"})
            show(n, false);
        for (const char* n : {"Font", "Find", "Copy"})
            show(n, true);
        mediaBar_->setVisible(false);
        editBar_->setVisible(true);
        editMenu_->setEnabled(true);
        break;
    case kViewPicture:
    case kViewConverted:
        editBar_->setVisible(false);
        mediaBar_->setVisible(false);
        editMenu_->setEnabled(false);
        for (const char* n : {"ASCII", "ANSI", "Font", "User"})
            show(n, false);
        break;
    case kViewMedia:
        editBar_->setVisible(false);
        editMenu_->setEnabled(false);
        for (const char* n : {"ASCII", "ANSI", "Font"})
            show(n, false);
        mediaBar_->setVisible(true);
        show("Play", true);
        show("Pause", true);
        break;
    case kViewText:
        mediaBar_->setVisible(false);
        editBar_->setVisible(true);
        for (const char* n :
             {"User", "ANSI", "ASCII", "Find", "Cut", "Copy", "Paste", "Delete", "Font", "Undo"})
            show(n, true);
        editMenu_->setEnabled(true);
        if (memo_ != nullptr)
            SetMemoReadOnly(textInexact_ || TextLoading());
        action(QStringLiteral("SaveAs"))->setEnabled(!textInexact_ && !TextLoading());
        break;
    default:
        break;
    }
}

void ListerWindow::SetMemoReadOnly(bool readOnly) {
    memo_->setReadOnly(readOnly);
    // A read-only text is still read with the keys: the cursor keys, Ctrl+Home and Ctrl+End
    // move through it (a read-only editor takes only the mouse by default).
    if (readOnly)
        memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void ListerWindow::ShowText() {
    // SettleUnsavedText returns false only in the text view, so checking Text again puts the view
    // group back on the view still shown.
    if (!SettleUnsavedText()) {
        action(QStringLiteral("Text"))->setChecked(true);
        return;
    }
    HideViews();
    viewMode_ = kViewText;
    action(QStringLiteral("Text"))->setChecked(true);
    // Choosing Text reads the file again from disk.
    StartTextLoad();
    memo_->setFocus();
    SetModifiedState(false);
    UpdateViewControls();
}

void ListerWindow::ShowHtml() {
    // When the user cancels, the HTML action the group has just checked is replaced by Text, the
    // view that is still showing.
    if (!SettleUnsavedText()) {
        action(QStringLiteral("Text"))->setChecked(true);
        return;
    }
    HideViews();
    viewMode_ = kViewHtml;
    UpdateViewControls();
    if (html_ == nullptr) {
        html_ = new HtmlView(stack_);
        html_->setObjectName(QStringLiteral("HtmlLite1"));
        html_->setOpenLinks(false);
        html_->setFont(windowFont_);
        stack_->addWidget(html_);
    }
    QFile f(file_.FileName);
    if (f.open(QIODevice::ReadOnly)) {
        // At most kMaxHtmlBytes are read. If any byte is not valid UTF-8, the whole read is
        // decoded as Latin-1 instead.
        const QByteArray bytes = f.read(kMaxHtmlBytes);
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            text = QString::fromLatin1(bytes);
        html_->setHtml(text);
    } else {
        html_->clear();
        note_->setText(f.errorString());
    }
    stack_->setCurrentWidget(html_);
    html_->setFocus();
    action(QStringLiteral("HTML"))->setChecked(true);
    SetModifiedState(false);
    action(QStringLiteral("SaveAs"))->setEnabled(false);
    action(QStringLiteral("Multimedia"))->setEnabled(false);
}

// Uses the same picture and media choice as LoadCurrentFile. For any other extension, no view is
// chosen and viewMode_ keeps its earlier value.
void ListerWindow::ShowMultimedia() {
    HideViews();
    const QString& e = file_.Extension;
    if (IsDirectPictureExtension(e)) {
        viewMode_ = kViewPicture;
        ShowPicture(QString());
    } else if (!file_.ConverterPath.isEmpty() && IsConverterPictureExtension(e)) {
        if (ShowPicture(file_.ConverterPath))
            viewMode_ = kViewConverted;
    } else if (IsMediaExtension(e)) {
        viewMode_ = kViewMedia;
        ShowMedia();
    }
    UpdateViewControls();
}

void ListerWindow::SetCodePageFont(int which) {
    // which is 0 for User, 1 for ANSI and 2 for ASCII, as connected in BuildUi; any other value
    // counts as User.
    const TextDecoding decoding = which == 1 ? TextDecoding::Ansi : which == 2 ? TextDecoding::Oem : TextDecoding::Auto;
    // redecode records whether the decoding changed, before decoding_ is overwritten.
    const bool redecode = decoding != decoding_;
    decoding_ = decoding;
    // Without an editor there is nothing to read again; the new decoding is kept for the first
    // text load.
    if (memo_ == nullptr)
        return;
    // The font follows the choice (size and style kept): ASCII text from DOS was laid out for
    // fixed-width cells.
    QFont f = windowFont_;
    if (which == 1)
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    else if (which == 2)
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    memo_->setFont(f);
    // The bytes are read again with the code page chosen; edits not saved are not thrown away.
    if (redecode && viewMode_ == kViewText && !memo_->document()->isModified())
        StartTextLoad();
}

} // namespace zev
