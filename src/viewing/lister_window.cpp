/*
 * Builds the Lister main window and handles its file commands: open, save, save as, previous or
 * next file, and close. The constructor wires the playback timer and the text-load watcher, then
 * calls BuildUi, which creates every action, menu and tool bar. The file itself is loaded on the
 * first showEvent. Actions carry object names and are found again through action(), which is how
 * the view and search code reach them. Unsaved edits go through SettleUnsavedText before any step
 * that would replace or close the text.
 */
#include "viewing/lister_window.h"

#include "platform/temp_journal.h"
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

// Returns the text after the last dot, in lower case; a name with no dot is returned whole.
// "Notes.TXT" gives "txt" and "README" gives "readme".
QString ExtensionOfName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

} // namespace

ListerWindow::ListerWindow(const ListerFile& file, const ListerHooks& hooks, const QFont& font, QWidget* parent)
    : QMainWindow(parent), file_(file), hooks_(hooks), windowFont_(font) {
    setObjectName(QStringLiteral("ListerWindow"));
    // The window deletes itself when closed, so the destructor runs soon after a close that
    // closeEvent accepts.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Lister"));
    setMinimumSize(600, 400);
    resize(700, 700);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xD9, 0xE9, 0xED)); // 15591641 as BGR
    setPalette(pal);
    // Every 100 ms the slider follows the playback position, except while the user is dragging it.
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        if (media_ && trackBar_ != nullptr && !trackBar_->isSliderDown())
            trackBar_->setValue(int(media_->Position()));
    });
    // TextLoaded runs on the GUI thread when the worker started by StartTextLoad finishes.
    connect(&textWatcher_, &QFutureWatcher<TextLoad>::finished, this, &ListerWindow::TextLoaded);
    BuildUi();
}

ListerWindow::~ListerWindow() {
    // Waits for a text load still running on a worker before the window's members are destroyed.
    textWatcher_.waitForFinished();
}

QAction* ListerWindow::action(const QString& objectName) const {
    // Returns null when no child action has that name; the callers use the result directly, so
    // each name passed must be one created in BuildUi.
    return findChild<QAction*>(objectName);
}

void ListerWindow::BuildUi() {
    // Each action is added to the window and gets a window-wide shortcut, so its keys work
    // whichever view has focus. The object name is what action() looks up.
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

    // The view actions form one exclusive group and the font actions another, so exactly one of
    // each is checked at a time.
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
    // This range is only a start: the duration hook in ShowMedia resets the maximum and the steps
    // once a media file's length is known.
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
    // The number passed selects the decoding in SetCodePageFont.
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
        // The editor takes the new font only under User. Under ANSI or ASCII it keeps the family
        // SetCodePageFont gave it, until the next choice.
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
        if (media_)
            media_->Play();
    });
    connect(pause, &QAction::triggered, this, [this] {
        // A second pause resumes.
        if (media_)
            media_->TogglePause();
    });
    // sliderMoved fires only when the user drags the slider, so the timer's setValue calls never
    // cause a seek.
    connect(trackBar_, &QSlider::sliderMoved, this, [this](int value) {
        if (media_)
            media_->SetPosition(value);
    });
    // Save starts off and is turned on when the text is modified.
    SetModifiedState(false);
}

void ListerWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The file is loaded on the first show, not in the constructor; later show events load
    // nothing.
    if (!shownOnce_) {
        shownOnce_ = true;
        LoadCurrentFile();
    }
}

void ListerWindow::SetCaption() {
    setWindowTitle(QStringLiteral("Lister-  ") + QFileInfo(file_.FileName).fileName());
}

void ListerWindow::HideViews() {
    // Stops playback and the position timer and clears the note; the caller then switches the
    // stack page.
    if (media_)
        media_->Stop();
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

bool ListerWindow::WriteText(const QString& fileName) {
    // A new file takes the place of the old one only once it is written in full and synced;
    // its temporary name is in the journal, so a crash on the way leaves nothing behind.
    QString text = memo_->document()->toRawText();
    // toRawText keeps paragraph breaks as U+2029. They become "\n" before EncodeForSave applies
    // the line ending stored in lineEnding_.
    text.replace(QChar::ParagraphSeparator, u'\n');
    const QByteArray bytes = EncodeForSave(text, lineEnding_);
    // A non-empty string from WriteWholeFile is the reason the write failed. The document then
    // stays modified, so the user can try to save again.
    if (const QString why = WriteWholeFile(fileName, bytes); !why.isEmpty()) {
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
    // Saving needs the text view with an exact text and a finished load; otherwise nothing is
    // written and false is returned.
    if (viewMode_ != kViewText || memo_ == nullptr || textInexact_ || TextLoading())
        return false;
    return WriteText(file_.FileName);
}

bool ListerWindow::SaveAs(const QString& fileName) {
    if (viewMode_ != kViewText || memo_ == nullptr || textInexact_ || TextLoading() || fileName.isEmpty())
        return false;
    if (!WriteText(fileName))
        return false;
    // The window switches to the new name and extension only after a successful write.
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

bool ListerWindow::SettleUnsavedText() {
    // There is nothing to settle unless the text view holds modified text and Save is on.
    if (viewMode_ != kViewText || !SaveEnabled() || memo_ == nullptr || !memo_->document()->isModified())
        return true;
    // answer is 0 to save, 1 to drop the edits and 2 to cancel. askSave maps yes to 0 and no to 1;
    // with neither hook set, the edits are dropped.
    int answer = 1;
    if (hooks_.askSaveOrCancel)
        answer = hooks_.askSaveOrCancel();
    else if (hooks_.askSave)
        answer = hooks_.askSave() ? 0 : 1;
    if (answer == 2)
        return false;
    if (answer == 0)
        return Save(); // a text that cannot be written keeps the window as it is
    // Dropping the edits clears the modified flag, so a later check does not ask again.
    memo_->document()->setModified(false);
    return true;
}

void ListerWindow::OpenCommand() {
    if (!SettleUnsavedText())
        return;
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
    // FileIndex is the current file's place in FileNames: at index 3, Next tries index 4. A step
    // past either end does nothing.
    const int index = file_.FileIndex + delta;
    if (index < 0 || index >= file_.FileNames.size())
        return;
    const QString name = file_.FileNames.at(index);
    // A folder or a vanished file stops the step: it is not skipped over.
    if (!QFileInfo(file_.Directory + name).isFile())
        return;
    if (!SettleUnsavedText())
        return;
    file_.FileIndex = index;
    // Directory and name are joined as they stand, so Directory must already end with a separator.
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
    // Cancelled, or the text could not be written: the window stays, so that nothing is lost.
    if (!SettleUnsavedText()) {
        event->ignore();
        return;
    }
    Timer1.stop();
    if (media_)
        media_->Stop();
    // Closing an archive member is reported through memberClosed, with the member's name.
    if (file_.InArchive && hooks_.memberClosed)
        hooks_.memberClosed(file_.ArchiveMember);
    event->accept();
}

} // namespace zev
