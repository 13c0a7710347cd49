/*
 * Implements ConfigHost for the main window. The configuration dialog reads and changes the
 * running program only through these methods, which reach into the window's settings, timers,
 * fonts and scene. Each setter updates both the live object and settings_, so what is shown and
 * what is stored agree. Font changes are passed on to the scene panel and the input picker. The
 * internal and file-name fonts also rebuild the row labels through Panel1->ChangeLabelFont and
 * return its message.
 */
#include "app/window/config_controller.h"

#include "app/window/boxes.h"
#include "app/window/input_controller.h"
#include "app/window/main_window.h"
#include "app/window/tile_faces.h"
#include "app/window/viewing_controller.h"
#include "config/conf_fonts.h"
#include "config/config_dialog.h"
#include "config/skins.h"
#include "platform/data_folders.h"
#include "scene/picking.h"
#include "scene/scene_widget.h"
#include "text/scene_font.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace zev {

// The font is set before returning, so the dialog uses the window's main font even when a caller
// never runs exec.
std::unique_ptr<ConfigDialog> ConfigController::CreateDialog() {
    auto dialog = std::make_unique<ConfigDialog>(*this, &w_);
    dialog->setFont(w_.mainFont_);
    return dialog;
}

// FormDeactivate runs before the modal dialog opens; the dialog is destroyed when exec returns.
void ConfigController::Configuration1Click() {
    w_.FormDeactivate();
    const std::unique_ptr<ConfigDialog> dialog = CreateDialog();
    dialog->exec();
}

AppSettings& ConfigController::Settings() {
    return w_.settings_;
}

QString ConfigController::LanguageText(int entry) const {
    return w_.LanguageText(entry);
}

QString ConfigController::LanguageFolder() const {
    return DataFolder(QStringLiteral("Language"));
}

QString ConfigController::FontFolder() const {
    return DataFolder(QStringLiteral("Font"));
}

QString ConfigController::SkinsFolder() const {
    return DataFolder(QStringLiteral("Skins"));
}

QString ConfigController::CurrentSkin() const {
    // A skin applied in this session wins over the one named in the settings.
    return w_.skinName_.isEmpty() ? w_.settings_.skinName : w_.skinName_;
}

int ConfigController::QuickInfoDelay() const {
    // The delay is read from Timer3 itself, not from settings_; the setter below keeps both in
    // step.
    return w_.Timer3.interval();
}

void ConfigController::SetQuickInfoDelay(int ms) {
    w_.Timer3.setInterval(ms);
    w_.settings_.fastInfoTime = ms;
}

int ConfigController::HintDelay() const {
    return w_.Timer5.interval();
}

void ConfigController::SetHintDelay(int ms) {
    w_.Timer5.setInterval(ms);
    w_.settings_.hintsTime = ms;
}

void ConfigController::ScreenSettingsChanged() {
    // Apply wrote the packer's settings with these: the archive service takes them now.
    w_.ConfigureArchives();
    w_.scene_.Fire = w_.settings_.fire;
    w_.scene_.ShowFastIcons = w_.settings_.showFastIkon;
    if (w_.viewing_ != nullptr)
        w_.viewing_->tileFaces()->SettingChanged();
    if (!w_.settings_.hints)
        w_.FormDeactivate();
    // Panel1 is repainted so the changed switches show at once.
    w_.Panel1->update();
}

void ConfigController::ApplySkin(const QString& name) {
    ApplySkinByName(name, SkinsFolder());
    // The name is recorded only after the skin is applied, so CurrentSkin reports it from then on.
    w_.skinName_ = name;
}

void ConfigController::LoadLanguage(const QString& fileName) {
    w_.LoadLanguage(fileName);
    w_.ConfigureArchives(); // the packer's failure text is a language entry
}

FontSpec ConfigController::MainFont() const {
    // Each font getter builds its spec from the live QFont together with the stored spec.
    return SpecFromQFont(w_.mainFont_, w_.settings_.font);
}

FontSpec ConfigController::QuickInfoFont() const {
    return SpecFromQFont(w_.fastInfoFont_, w_.settings_.fontFastInf);
}

FontSpec ConfigController::FileNameFont() const {
    return SpecFromQFont(w_.filesFont_, w_.settings_.fontFiles);
}

FontSpec ConfigController::PathFont() const {
    return SpecFromQFont(w_.pathFont_, w_.settings_.fontPath);
}

void ConfigController::SetMainFont(const FontSpec& font) {
    // The spec is stored and the QFont rebuilt first. The window, the panel and the picker then
    // all get the same QFont, so measuring and drawing use one font.
    w_.settings_.font = font;
    w_.mainFont_ = QFontFromSpec(font);
    w_.setFont(w_.mainFont_);
    w_.ApplyMainFontColour();
    w_.Panel1->SetMainFont(w_.mainFont_);
    w_.input_->picker().SetMainFont(w_.mainFont_);
    w_.Panel1->update();
}

void ConfigController::SetQuickInfoFont(const FontSpec& font) {
    // The quick-info card draws with this font from the frame; it must not see it half changed.
    SceneState& scene = w_.scene_;
    // The previous state is restored afterwards, so a call made while rendering was already off
    // leaves it off.
    const bool wasEnabled = scene.RenderingEnabled;
    scene.RenderingEnabled = false;
    w_.settings_.fontFastInf = font;
    w_.fastInfoFont_ = QFontFromSpec(font);
    scene.RenderingEnabled = wasEnabled;
}

namespace {

// Fills the choice from the stored settings; callers then override the fields they change.
SceneFontChoice ChoiceFrom(const AppSettings& s, const QFont& filesFont) {
    SceneFontChoice choice;
    choice.fontInternal = s.fontInternal;
    choice.internalFontName = s.internalFont;
    choice.codePage = s.codepage;
    choice.internalSize = s.sizeInternalFont;
    choice.fileNameFont = filesFont;
    return choice;
}

} // namespace

QString ConfigController::ReloadInternalFont(const QString& name, int codePage, int size) {
    SceneFontChoice choice = ChoiceFrom(w_.settings_, w_.filesFont_);
    // The choice switches to the internal font with the new name, code page and size; settings_
    // itself is not written here.
    choice.fontInternal = true;
    choice.internalFontName = name;
    choice.codePage = codePage;
    choice.internalSize = size;
    // Kept for a context that is made again later (it loads the store from the choice).
    w_.Panel1->SetSceneFontChoice(choice);
    // The text returned is whatever ChangeLabelFont reports; the size reaches
    // ApplyInternalFontChange as a float.
    return w_.Panel1->ChangeLabelFont([&](GlyphStore& store) {
        return ApplyInternalFontChange(store, name, codePage, static_cast<float>(size), nullptr);
    });
}

QString ConfigController::SetFileNameFont(const FontSpec& font, bool reloadLabels) {
    w_.settings_.fontFiles = font;
    w_.filesFont_ = QFontFromSpec(font);
    // Without reloadLabels only the spec and the QFont change, and the empty string means there is
    // no message.
    if (!reloadLabels)
        return {};
    SceneFontChoice choice = ChoiceFrom(w_.settings_, w_.filesFont_);
    choice.fontInternal = false;
    w_.Panel1->SetSceneFontChoice(choice);
    // The lambda works on this copy of the QFont.
    const QFont filesFont = w_.filesFont_;
    return w_.Panel1->ChangeLabelFont(
        [&](GlyphStore& store) { return ApplyFileNameFontChange(store, filesFont, nullptr); });
}

void ConfigController::SetPathFont(const FontSpec& font) {
    w_.settings_.fontPath = font;
    w_.pathFont_ = QFontFromSpec(font);
    // The next frame rebuilds the glyph lists, the headers printed with them, the drive labels
    // and the move/copy faces (in the font's colour).
    w_.Panel1->SetButtonTextColor(ColorFromSpec(font));
    w_.Panel1->SetPathFont(w_.pathFont_);
    // The header pieces are picked where they are drawn, so measured with the same font.
    w_.input_->picker().SetPathFont(w_.pathFont_);
}

void ConfigController::ShowNotSupported(const QString& caption, const QString& text) {
    // The box is parented to the active modal dialog when there is one, so it shows over the
    // configuration dialog rather than behind it.
    NoticeBox box(QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget() : &w_,
               caption, text);
    box.setFont(w_.mainFont_);
    box.exec();
}

void ConfigController::ShowFontError(const QString& text) {
    // The text always goes to the third status panel; the message box is skipped when
    // ZEV_NO_GL_HINT is set in the environment.
    w_.statusPanels_[2]->setText(text);
    if (qEnvironmentVariableIsSet("ZEV_NO_GL_HINT"))
        return;
    QMessageBox::warning(QApplication::activeModalWidget() != nullptr ? QApplication::activeModalWidget()
                                                                      : &w_,
                         QStringLiteral("Error"), text);
}

} // namespace zev
