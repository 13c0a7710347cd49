#pragma once

#include "settings/settings.h"

#include <QString>

namespace zev {

// What the configuration dialog reads and changes in the running program. The main window
// provides it; tests provide their own to watch what Apply does.
class ConfigHost {
public:
    virtual ~ConfigHost() = default;

    virtual AppSettings& Settings() = 0;
    virtual QString LanguageText(int entry) const = 0;
    // Data folders, each ending in "/".
    virtual QString LanguageFolder() const = 0;
    virtual QString FontFolder() const = 0;
    virtual QString SkinsFolder() const = 0;
    virtual QString CurrentSkin() const = 0;

    // Quick-info and hint delays in milliseconds (the intervals of their timers).
    virtual int QuickInfoDelay() const = 0;
    virtual void SetQuickInfoDelay(int ms) = 0;
    virtual int HintDelay() const = 0;
    virtual void SetHintDelay(int ms) = 0;
    // The screen switches of the settings (fire, fast icons, tray, hints) were written.
    virtual void ScreenSettingsChanged() = 0;

    virtual void ApplySkin(const QString& name) = 0;
    virtual void LoadLanguage(const QString& fileName) = 0;

    // The four fonts as they are now.
    virtual FontSpec MainFont() const = 0;
    virtual FontSpec QuickInfoFont() const = 0;
    virtual FontSpec FileNameFont() const = 0;
    virtual FontSpec PathFont() const = 0;
    virtual void SetMainFont(const FontSpec& font) = 0;
    // Takes the quick-info font with the frames paused.
    virtual void SetQuickInfoFont(const FontSpec& font) = 0;
    // Reload the label glyphs (and relabel every row); each returns an error text, empty on success.
    virtual QString ReloadInternalFont(const QString& name, int codePage, int size) = 0;
    virtual QString SetFileNameFont(const FontSpec& font, bool reloadLabels) = 0;
    // Takes the path font and rebuilds the glyph lists and the textures that carry its text.
    virtual void SetPathFont(const FontSpec& font) = 0;

    // The packer and picture converter found on this machine ("" when none).
    virtual QString FindPacker() const { return FindWinRar(); }
    virtual QString FindConverter() const { return FindIrfanView(); }
    // The "not supported" box.
    virtual void ShowNotSupported(const QString& caption, const QString& text) = 0;
    // A glyph-store failure while applying fonts.
    virtual void ShowFontError(const QString& text) = 0;
};

} // namespace zev
