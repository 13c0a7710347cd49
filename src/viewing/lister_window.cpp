#include "viewing/lister_window.h"

#include "viewing/load_graphic.h"

#include <QActionGroup>
#include <QApplication>
#include <QAudioOutput>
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
#include <QMediaPlayer>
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
#include <QVideoWidget>
#include <QtConcurrent/QtConcurrent>

namespace zev {

namespace {

// An HTML view that fetches nothing: no pictures, no style sheets, nothing remote. Links
// do not navigate either; the view shows the one file.
class HtmlView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Media the Lister plays (the rest of the direct table goes to the picture view).
bool IsMediaExtension(const QString& e) {
    return e == u"avi" || e == u"wav" || e == u"mp3" || e == u"wma" || e == u"ogg" || e == u"flac" ||
           e == u"mp4" || e == u"m4v" || e == u"mkv" || e == u"webm" || e == u"mov" || e == u"wmv" ||
           e == u"mpg" || e == u"mpeg" || e == u"ogv";
}

QString ExtensionOfName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

QString FormatMiB(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// The editor takes in its text on the GUI thread, about a second for 4 MB on a slow machine;
// larger files show their first 4 MB, read-only.
constexpr qint64 kMaxTextBytes = 4LL * 1024 * 1024;

// Larger HTML files are shown up to here.
constexpr qint64 kMaxHtmlBytes = 8LL * 1024 * 1024;

} // namespace

ListerWindow::ListerWindow(const ListerFile& file, const ListerHooks& hooks, const QFont& font, QWidget* parent)
    : QMainWindow(parent), file_(file), hooks_(hooks), windowFont_(font) {
    setObjectName(QStringLiteral("ListerWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Lister"));
    setMinimumSize(600, 400);
    resize(700, 700);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xD9, 0xE9, 0xED)); // 15591641 as BGR
    setPalette(pal);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        if (player_ != nullptr && trackBar_ != nullptr && !trackBar_->isSliderDown())
            trackBar_->setValue(int(player_->position()));
    });
    connect(&textWatcher_, &QFutureWatcher<TextLoad>::finished, this, &ListerWindow::TextLoaded);
    BuildUi();
}

ListerWindow::~ListerWindow() {
    textWatcher_.waitForFinished();
}

QAction* ListerWindow::action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

void ListerWindow::BuildUi() {
    auto makeAction = [this](const char* name, const QString& text, const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        return a;
    };
    QAction* open = makeAction("Open", QStringLiteral("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* save = makeAction("Save", QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction* saveAs = makeAction("SaveAs", QStringLiteral("Save As..."));
    QAction* previous =
        makeAction("Previous", QStringLiteral("Previous File"), QKeySequence(Qt::CTRL | Qt::Key_Left));
    QAction* next = makeAction("Next", QStringLiteral("Next File"), QKeySequence(Qt::CTRL | Qt::Key_Right));
    QAction* exit = makeAction("Exit", QStringLiteral("Exit"), QKeySequence(Qt::Key_Escape));
    QAction* text = makeAction("Text", QStringLiteral("Text"));
    QAction* html = makeAction("HTML", QStringLiteral("HTML"));
    QAction* multimedia = makeAction("Multimedia", QStringLiteral("Multimedia"));
    QAction* user = makeAction("User", QStringLiteral("User"));
    QAction* ansi = makeAction("ANSI", QStringLiteral("ANSI"));
    QAction* ascii = makeAction("ASCII", QStringLiteral("ASCII"));
    QAction* fontAction = makeAction("Font", QStringLiteral("Font"));
    QAction* undo = makeAction("Undo", QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* find = makeAction("Find", QStringLiteral("Find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* findAgain = makeAction("FindAgain", QStringLiteral("Find Again"), QKeySequence(Qt::Key_F3));
    QAction* cut = makeAction("Cut", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X));
    QAction* copy = makeAction("Copy", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* paste = makeAction("Paste", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    QAction* del = makeAction("Delete", QStringLiteral("Delete"));
    QAction* selectAll =
        makeAction("SelectAll", QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction* play = makeAction("Play", QStringLiteral("Play"));
    QAction* pause = makeAction("Pause", QStringLiteral("Pause"));

    viewGroup_ = new QActionGroup(this);
    for (QAction* a : {text, html, multimedia}) {
        a->setCheckable(true);
        viewGroup_->addAction(a);
    }
    text->setChecked(true);
    fontGroup_ = new QActionGroup(this);
    for (QAction* a : {user, ansi, ascii}) {
        a->setCheckable(true);
        fontGroup_->addAction(a);
    }
    user->setChecked(true);

    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    fileMenu->addActions({open, save, saveAs});
    fileMenu->addSeparator();
    fileMenu->addActions({previous, next});
    fileMenu->addSeparator();
    fileMenu->addAction(exit);
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("View"));
    viewMenu->addActions({text, html, multimedia, ansi, ascii});
    viewMenu->addSeparator();
    viewMenu->addAction(fontAction);
    editMenu_ = menuBar()->addMenu(QStringLiteral("Edit"));
    editMenu_->addActions({undo, find, findAgain, cut, copy, paste, del, selectAll});

    QToolBar* fileBar = addToolBar(QStringLiteral("File"));
    fileBar->addActions({open, save, previous, next, exit});
    viewBar_ = addToolBar(QStringLiteral("View"));
    viewBar_->addActions({text, html, multimedia});
    editBar_ = addToolBar(QStringLiteral("Edit"));
    editBar_->addActions({user, ansi, ascii});
    editBar_->addSeparator();
    editBar_->addActions({find, cut, copy, paste, del});
    // The track bar needs room: the media tools get a row of their own.
    addToolBarBreak();
    mediaBar_ = addToolBar(QStringLiteral("Media"));
    mediaBar_->addActions({play, pause});
    trackBar_ = new QSlider(Qt::Horizontal, mediaBar_);
    trackBar_->setObjectName(QStringLiteral("TrackBar1"));
    trackBar_->setRange(0, 400);
    trackBar_->setSingleStep(10);
    trackBar_->setPageStep(10);
    trackBar_->setMinimumWidth(240);
    mediaBar_->addWidget(trackBar_);

    stack_ = new QStackedWidget(this);
    setCentralWidget(stack_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("ListerNote"));
    statusBar()->addWidget(note_, 1);

    connect(open, &QAction::triggered, this, &ListerWindow::OpenCommand);
    connect(save, &QAction::triggered, this, &ListerWindow::Save);
    connect(saveAs, &QAction::triggered, this, &ListerWindow::SaveAsCommand);
    connect(previous, &QAction::triggered, this, &ListerWindow::PreviousFile);
    connect(next, &QAction::triggered, this, &ListerWindow::NextFile);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(text, &QAction::triggered, this, &ListerWindow::ShowText);
    connect(html, &QAction::triggered, this, &ListerWindow::ShowHtml);
    connect(multimedia, &QAction::triggered, this, &ListerWindow::ShowMultimedia);
    connect(user, &QAction::triggered, this, [this] { SetCodePageFont(0); });
    connect(ansi, &QAction::triggered, this, [this] { SetCodePageFont(1); });
    connect(ascii, &QAction::triggered, this, [this] { SetCodePageFont(2); });
    connect(fontAction, &QAction::triggered, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, windowFont_, this);
        if (!ok)
            return;
        windowFont_ = f;
        setFont(f);
        if (html_ != nullptr)
            html_->setFont(f);
        if (memo_ != nullptr && action(QStringLiteral("User"))->isChecked())
            memo_->setFont(f);
    });
    connect(undo, &QAction::triggered, this, [this] {
        if (memo_ != nullptr)
            memo_->undo();
    });
    connect(find, &QAction::triggered, this, &ListerWindow::FindCommand);
    connect(findAgain, &QAction::triggered, this, &ListerWindow::FindAgain);
    connect(cut, &QAction::triggered, this, [this] {
        if (memo_ != nullptr)
            memo_->cut();
    });
    connect(paste, &QAction::triggered, this, [this] {
        if (memo_ != nullptr)
            memo_->paste();
    });
    connect(del, &QAction::triggered, this, [this] {
        if (memo_ != nullptr)
            memo_->textCursor().removeSelectedText();
    });
    connect(copy, &QAction::triggered, this, [this] {
        if (viewMode_ == kViewHtml && html_ != nullptr)
            html_->copy();
        else if (memo_ != nullptr)
            memo_->copy();
    });
    connect(selectAll, &QAction::triggered, this, [this] {
        if (viewMode_ == kViewHtml && html_ != nullptr)
            html_->selectAll();
        else if (memo_ != nullptr)
            memo_->selectAll();
    });
    connect(play, &QAction::triggered, this, [this] {
        if (player_ != nullptr)
            player_->play();
    });
    connect(pause, &QAction::triggered, this, [this] {
        if (player_ == nullptr)
            return;
        // A second pause resumes.
        if (player_->playbackState() == QMediaPlayer::PausedState)
            player_->play();
        else
            player_->pause();
    });
    connect(trackBar_, &QSlider::sliderMoved, this, [this](int value) {
        if (player_ != nullptr)
            player_->setPosition(value);
    });
    SetModifiedState(false);
}

void ListerWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        LoadCurrentFile();
    }
}

void ListerWindow::SetCaption() {
    setWindowTitle(QStringLiteral("Lister-  ") + QFileInfo(file_.FileName).fileName());
}

void ListerWindow::HideViews() {
    if (player_ != nullptr)
        player_->stop();
    Timer1.stop();
    note_->clear();
}

void ListerWindow::SetModifiedState(bool modified) {
    action(QStringLiteral("Save"))->setEnabled(modified);
}

bool ListerWindow::SaveEnabled() const {
    return action(QStringLiteral("Save"))->isEnabled();
}

QString ListerWindow::noteText() const {
    return note_->text();
}

void ListerWindow::LoadCurrentFile() {
    viewMode_ = kViewNone;
    HideViews();
    if (file_.InArchive) {
        action(QStringLiteral("Previous"))->setVisible(false);
        action(QStringLiteral("Next"))->setVisible(false);
    }
    SetCaption();
    const QString& e = file_.Extension;
    if (e == u"htm" || e == u"html") {
        ShowHtml();
        return;
    }
    if (IsDirectPictureExtension(e)) {
        viewMode_ = kViewPicture;
        ShowPicture(QString());
    } else if (!file_.ConverterPath.isEmpty() && IsConverterPictureExtension(e)) {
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
    if (scroll_ == nullptr) {
        scroll_ = new QScrollArea(stack_);
        image_ = new QLabel;
        image_->setObjectName(QStringLiteral("Image1"));
        image_->setContentsMargins(1, 1, 0, 0);
        scroll_->setWidget(image_);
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
    note_->setText(QStringLiteral("%1 x %2").arg(info.fullSize.width()).arg(info.fullSize.height()));
    return true;
}

void ListerWindow::ShowMedia() {
    if (player_ == nullptr) {
        mediaPage_ = new QWidget(stack_);
        auto* layout = new QVBoxLayout(mediaPage_);
        layout->setContentsMargins(0, 0, 0, 0);
        video_ = new QVideoWidget(mediaPage_);
        layout->addWidget(video_);
        stack_->addWidget(mediaPage_);
        player_ = new QMediaPlayer(this);
        audio_ = new QAudioOutput(this);
        player_->setAudioOutput(audio_);
        player_->setVideoOutput(video_);
        connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            const int max = int(std::min<qint64>(ms, INT_MAX));
            trackBar_->setMaximum(max);
            trackBar_->setPageStep(std::max(1, max / 20));
            trackBar_->setSingleStep(std::max(1, max / 20));
        });
        connect(player_, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { note_->setText(text); });
    }
    stack_->setCurrentWidget(mediaPage_);
    player_->setSource(QUrl::fromLocalFile(file_.FileName));
    player_->play();
    Timer1.start();
}

void ListerWindow::StartTextLoad() {
    if (memo_ == nullptr) {
        memo_ = new QPlainTextEdit(stack_);
        memo_->setObjectName(QStringLiteral("Memo1"));
        memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo_->setFont(windowFont_);
        stack_->addWidget(memo_);
        connect(memo_, &QPlainTextEdit::modificationChanged, this, [this](bool changed) {
            if (changed)
                SetModifiedState(true);
        });
    }
    stack_->setCurrentWidget(memo_);
    memo_->setReadOnly(true);
    memo_->setPlainText(QString());
    note_->setText(QStringLiteral("Reading..."));
    // A large file is read on a worker; the window stays responsive meanwhile.
    pendingTextFile_ = file_.FileName;
    textPending_ = true;
    textWatcher_.setFuture(
        QtConcurrent::run([path = file_.FileName] { return LoadTextFile(path, kMaxTextBytes); }));
}

void ListerWindow::TextLoaded() {
    const TextLoad load = textWatcher_.result();
    textPending_ = false;
    if (pendingTextFile_ != file_.FileName || viewMode_ != kViewText)
        return; // another file or view was chosen meanwhile
    memo_->setPlainText(load.Text);
    memo_->document()->setModified(false);
    lineEnding_ = load.Kind.Ending;
    // A member's copy whose changes would not reach the archive is read-only.
    textInexact_ = !load.Editable() || (file_.InArchive && !file_.WritesBack);
    if (!load.Error.isEmpty()) {
        note_->setText(load.Error);
        if (hooks_.showMessage)
            hooks_.showMessage(QStringLiteral("Lister"), load.Error);
    } else if (load.Partial) {
        note_->setText(QStringLiteral("Showing the first %1 of %2 (read-only)")
                           .arg(FormatMiB(load.ShownBytes), FormatMiB(load.FileSize)));
    } else if (file_.InArchive && !file_.WritesBack) {
        note_->setText(QStringLiteral("Read-only: a copy of an archive member"));
    } else if (textInexact_) {
        note_->setText(load.Kind.HasNul       ? QStringLiteral("Read-only: the file holds NUL bytes")
                       : !load.Kind.ValidUtf8 ? QStringLiteral("Read-only: the file is not UTF-8 text")
                                              : QStringLiteral("Read-only: the lines end in different ways"));
    } else {
        note_->clear();
    }
    SetModifiedState(false);
    UpdateViewControls();
}

void ListerWindow::UpdateViewControls() {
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
            memo_->setReadOnly(textInexact_ || TextLoading());
        action(QStringLiteral("SaveAs"))->setEnabled(!textInexact_ && !TextLoading());
        break;
    default:
        break;
    }
}

void ListerWindow::ShowText() {
    HideViews();
    viewMode_ = kViewText;
    action(QStringLiteral("Text"))->setChecked(true);
    StartTextLoad();
    memo_->setFocus();
    SetModifiedState(false);
    UpdateViewControls();
}

void ListerWindow::ShowHtml() {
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
    if (memo_ == nullptr)
        return;
    // The bytes shown stay the same; only the font changes (size and style kept).
    QFont f = windowFont_;
    if (which == 1)
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    else if (which == 2)
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    memo_->setFont(f);
}

void ListerWindow::SetFindText(const QString& text, bool matchCase) {
    findText_ = text;
    findMatchCase_ = matchCase;
}

void ListerWindow::FindCommand() {
    QString selected;
    if (viewMode_ == kViewHtml && html_ != nullptr)
        selected = html_->textCursor().selectedText();
    else if (memo_ != nullptr)
        selected = memo_->textCursor().selectedText();
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit(selected.isEmpty() ? findText_ : selected, &dialog);
    auto* matchCase = new QCheckBox(QStringLiteral("Match case"), &dialog);
    matchCase->setChecked(findMatchCase_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, &dialog);
    QPushButton* next = buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::AcceptRole);
    next->setDefault(true);
    layout->addWidget(edit);
    layout->addWidget(matchCase);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SetFindText(edit->text(), matchCase->isChecked());
    FindAgain();
}

bool ListerWindow::FindAgain() {
    bool found = false;
    if (!findText_.isEmpty()) {
        if (viewMode_ == kViewHtml && html_ != nullptr) {
            found = html_->find(findText_, findMatchCase_ ? QTextDocument::FindCaseSensitively
                                                          : QTextDocument::FindFlags());
        } else if (viewMode_ == kViewText && memo_ != nullptr) {
            QTextCursor c = memo_->textCursor();
            const QString text = memo_->document()->toPlainText();
            const qsizetype at = FindForward(text, findText_, c.selectionStart(),
                                             c.selectionEnd() - c.selectionStart(), findMatchCase_);
            if (at >= 0) {
                c.setPosition(int(at));
                c.setPosition(int(at + findText_.size()), QTextCursor::KeepAnchor);
                memo_->setTextCursor(c);
                memo_->setFocus();
                found = true;
            }
        }
    }
    if (!found) {
        const QString caption = QStringLiteral("Поиск текста");
        const QString message = QStringLiteral("Поиск завершен-  ") + findText_;
        if (hooks_.showMessage)
            hooks_.showMessage(caption, message);
        else
            QMessageBox::information(this, caption, message);
    }
    return found;
}

bool ListerWindow::WriteText(const QString& fileName) {
    // A new file takes the place of the old one only once it is written in full.
    QSaveFile out(fileName);
    QString text = memo_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    const QByteArray bytes = EncodeForSave(text, lineEnding_);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        const QString why = out.errorString();
        if (hooks_.showMessage)
            hooks_.showMessage(QStringLiteral("Lister"), why);
        else
            QMessageBox::warning(this, QStringLiteral("Lister"), why);
        return false;
    }
    memo_->document()->setModified(false);
    SetModifiedState(false);
    return true;
}

bool ListerWindow::Save() {
    if (viewMode_ != kViewText || memo_ == nullptr || textInexact_ || TextLoading())
        return false;
    return WriteText(file_.FileName);
}

bool ListerWindow::SaveAs(const QString& fileName) {
    if (viewMode_ != kViewText || memo_ == nullptr || textInexact_ || TextLoading() || fileName.isEmpty())
        return false;
    if (!WriteText(fileName))
        return false;
    file_.FileName = fileName;
    file_.Extension = ExtensionOfName(QFileInfo(fileName).fileName());
    SetCaption();
    return true;
}

void ListerWindow::SaveAsCommand() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), file_.FileName);
    if (!name.isEmpty())
        SaveAs(name);
}

void ListerWindow::OpenCommand() {
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), file_.FileName);
    if (name.isEmpty())
        return;
    file_.FileName = name;
    file_.Extension = ExtensionOfName(QFileInfo(name).fileName());
    LoadCurrentFile();
}

void ListerWindow::StepFile(int delta) {
    if (file_.InArchive)
        return;
    const int index = file_.FileIndex + delta;
    if (index < 0 || index >= file_.FileNames.size())
        return;
    const QString name = file_.FileNames.at(index);
    // A folder or a vanished file stops the step: it is not skipped over.
    if (!QFileInfo(file_.Directory + name).isFile())
        return;
    file_.FileIndex = index;
    file_.FileName = file_.Directory + name;
    file_.Extension = ExtensionOfName(name);
    LoadCurrentFile();
}

void ListerWindow::PreviousFile() {
    StepFile(-1);
}

void ListerWindow::NextFile() {
    StepFile(1);
}

void ListerWindow::closeEvent(QCloseEvent* event) {
    if (viewMode_ == kViewText && SaveEnabled() && memo_ != nullptr && memo_->document()->isModified()) {
        const bool save = hooks_.askSave ? hooks_.askSave() : false;
        if (save && !Save()) {
            // The text could not be written: keep the window, so that nothing is lost.
            event->ignore();
            return;
        }
    }
    Timer1.stop();
    if (player_ != nullptr)
        player_->stop();
    if (file_.InArchive && hooks_.memberClosed)
        hooks_.memberClosed(file_.ArchiveMember);
    event->accept();
}

} // namespace zev
