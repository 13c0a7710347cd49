#pragma once

#include "viewing/media_playback.h"
#include "viewing/text_file.h"

#include <QFont>
#include <QFutureWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTextBrowser;
class QToolBar;

namespace zev {

// What the Lister opens: a file of a panel (with the panel's names for previous and
// next), or the temporary copy of an archive member.
struct ListerFile {
    QString FileName; // full path of the file shown
    bool InArchive = false;
    bool WritesBack = false; // the member's copy goes back into its archive when the window closes
                             // (false: the archive cannot be changed, and the text is read-only)
    QString ArchiveMember; // the member's copy, relative to the temporary folder
    QString Directory;     // the panel's folder, ending in "/"
    QStringList FileNames; // names of the panel's rows, in order
    int FileIndex = 0;
    QString Extension;     // lower case, no dot
    QString ConverterPath; // the picture converter, or empty
    qint64 FullSize = -1;  // an archive member copied only in part: the member's size
    int CodePage = 0;      // the program's code-page setting: picks the ANSI and ASCII code pages
};

// The most of a text the Lister shows; larger files show this much, read-only.
inline constexpr qint64 kListerTextBytes = 4LL * 1024 * 1024;
// True when the Lister shows the file as text (not as HTML, picture or media).
bool ListerShowsAsText(const ListerFile& file);

// What the window asks of the program around it.
struct ListerHooks {
    // The save question on closing with unsaved changes; true = save.
    std::function<bool()> askSave;
    // The same question with a way back, asked before the text is left (close, Next,
    // Previous, Open, Text, HTML): 0 save, 1 discard, 2 cancel. Unset: askSave decides.
    std::function<int()> askSaveOrCancel;
    // A message box (caption, text); tests record them instead.
    std::function<void(const QString& caption, const QString& text)> showMessage;
    // Called once the window has closed on an archive member's copy.
    std::function<void(const QString& member)> memberClosed;
};

enum ListerViewMode {
    kViewNone = 0,
    kViewHtml = 1,
    kViewPicture = 2,
    kViewConverted = 3,
    kViewMedia = 4,
    kViewText = 5
};

// The viewer window: one file at a time as text (editable where the text survives the
// editor), HTML, picture, converted picture or media. Several may be open at once; each
// closes and deletes itself.
class ListerWindow : public QMainWindow {
    Q_OBJECT
public:
    ListerWindow(const ListerFile& file, const ListerHooks& hooks, const QFont& font, QWidget* parent = nullptr);
    ~ListerWindow() override;

    void LoadCurrentFile();

    // Commands (also reachable from the tool bars and menus).
    bool Save();
    bool SaveAs(const QString& fileName);
    void PreviousFile();
    void NextFile();
    void ShowText();
    void ShowHtml();
    void ShowMultimedia();
    // 0 User, 1 ANSI, 2 ASCII: the font, and the code page the text is read with.
    void SetCodePageFont(int which);
    void SetMemoReadOnly(bool readOnly);
    // Searches the view in front for the text last asked for; false (and the message)
    // when nothing further is found.
    bool FindAgain();
    void SetFindText(const QString& text, bool matchCase);

    int ViewMode() const { return viewMode_; }
    bool TextInexact() const { return textInexact_; }
    bool TextLoading() const { return textPending_; }
    bool SaveEnabled() const;
    const ListerFile& file() const { return file_; }
    QPlainTextEdit* memo() const { return memo_; }
    QTextBrowser* htmlView() const { return html_; }
    QLabel* imageView() const { return image_; }
    MediaPlayback* media() const { return media_.get(); }
    QSlider* trackBar() const { return trackBar_; }
    QString noteText() const;
    QAction* action(const QString& objectName) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildUi();
    void HideViews();
    void StartTextLoad();
    void TextLoaded();
    bool ShowPicture(const QString& converter);
    void ShowMedia();
    void UpdateViewControls();
    void SetCaption();
    void OpenCommand();
    void SaveAsCommand();
    void FindCommand();
    void StepFile(int delta);
    bool WriteText(const QString& fileName);
    void SetModifiedState(bool modified);
    // Before the text is left: true when it may go (saved, unchanged, or its changes given up).
    bool SettleUnsavedText();

    ListerFile file_;
    ListerHooks hooks_;
    QFont windowFont_;
    TextDecoding decoding_ = TextDecoding::Auto;
    int viewMode_ = kViewNone;
    bool textInexact_ = false;
    bool shownOnce_ = false;
    LineEnding lineEnding_ = LineEnding::None;
    QString findText_;
    bool findMatchCase_ = false;

    QStackedWidget* stack_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QTextBrowser* html_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* image_ = nullptr;
    QWidget* mediaPage_ = nullptr;
    std::unique_ptr<MediaPlayback> media_; // made on the first media file
    QLabel* note_ = nullptr;
    QSlider* trackBar_ = nullptr;
    QToolBar* viewBar_ = nullptr;
    QToolBar* editBar_ = nullptr;
    QToolBar* mediaBar_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QActionGroup* viewGroup_ = nullptr;
    QActionGroup* fontGroup_ = nullptr;
    QTimer Timer1;
    QFutureWatcher<TextLoad> textWatcher_;
    QString pendingTextFile_;
    bool textPending_ = false; // until the text read on the worker is in the memo
};

} // namespace zev
