#pragma once

#include "config/config_host.h"

#include <memory>

namespace zev {

class MainWindow;
class ConfigDialog;

// The configuration commands of the main window: opens the configuration dialog and carries
// out what its Apply asks of the running program (timers, screen switches, skin, language,
// fonts with the relabelling of every row).
class ConfigController : public ConfigHost {
public:
    explicit ConfigController(MainWindow& window) : w_(window) {}

    // A dialog on this window, not yet shown (tests drive it without exec).
    std::unique_ptr<ConfigDialog> CreateDialog();
    // Main menu "Configuration": the dialog, modal.
    void Configuration1Click();

    AppSettings& Settings() override;
    QString LanguageText(int entry) const override;
    QString LanguageFolder() const override;
    QString FontFolder() const override;
    QString SkinsFolder() const override;
    QString CurrentSkin() const override;
    int QuickInfoDelay() const override;
    void SetQuickInfoDelay(int ms) override;
    int HintDelay() const override;
    void SetHintDelay(int ms) override;
    void ScreenSettingsChanged() override;
    void ApplySkin(const QString& name) override;
    void LoadLanguage(const QString& fileName) override;
    FontSpec MainFont() const override;
    FontSpec QuickInfoFont() const override;
    FontSpec FileNameFont() const override;
    FontSpec PathFont() const override;
    void SetMainFont(const FontSpec& font) override;
    void SetQuickInfoFont(const FontSpec& font) override;
    QString ReloadInternalFont(const QString& name, int codePage, int size) override;
    QString SetFileNameFont(const FontSpec& font, bool reloadLabels) override;
    void SetPathFont(const FontSpec& font) override;
    void ShowNotSupported(const QString& caption, const QString& text) override;
    void ShowFontError(const QString& text) override;

private:
    MainWindow& w_;
};

} // namespace zev
