// Settings files on arbitrary bytes: reading gives values inside their ranges, and the window
// placement fitted from them lies on the screen.

#include "fuzz_support.h"

#include "settings/settings.h"

#include <cstdlib>
#include <cstring>

namespace {

// Aborts on a failed check, so libFuzzer records the input as a crash and keeps it.
void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zev;
    const QString path = fuzz::WriteScratchFile(QStringLiteral("ZEV.ini"), data, size);
    AppSettings s;
    SettingsStore(path).Load(s, nullptr);

    Check(SettingsRanges::kHintsTime.Contains(s.hintsTime));
    Check(SettingsRanges::kFastInfoTime.Contains(s.fastInfoTime));
    Check(SettingsRanges::kSizeInternalFont.Contains(s.sizeInternalFont));
    Check(SettingsRanges::kCodePage.Contains(s.codepage));
    Check(SettingsRanges::kCompressionType.Contains(s.compressionType));
    // All four font specs must come out with a size and colour inside the font ranges.
    for (const FontSpec* f : {&s.font, &s.fontPath, &s.fontFiles, &s.fontFastInf})
        Check(SettingsRanges::kFontSize.Contains(f->size) && SettingsRanges::kFontColor.Contains(f->color));
    // A skin name that is not plain must be replaced by the default-constructed skin name.
    Check(IsPlainSkinName(s.skinName) || s.skinName == AppSettings().skinName);

    // The second screen starts at x = -1920, so fitting is also tried against negative origins.
    for (const QRect screen : {QRect(0, 0, 1280, 1024), QRect(-1920, 0, 3200, 1080)}) {
        const QRect fitted = FitWindowToScreen(s.formLeft, s.formTop, s.formWidth, s.formHeight, screen);
        // The fitted window must be at least 1 pixel wide and no wider than the screen.
        Check(fitted.width() >= 1 && fitted.width() <= screen.width());
        Check(fitted.height() >= 1 && fitted.height() <= screen.height());
        Check(fitted.intersects(screen));
    }
    // The fitting rule alone, on any four integers (the file's first 16 bytes).
    if (size >= 16) {
        int v[4];
        // memcpy reads the ints without assuming data is aligned, so negative or huge sizes and
        // positions reach the rule directly.
        std::memcpy(v, data, sizeof v);
        const QRect screen(0, 0, 1280, 1024);
        const QRect fitted = FitWindowToScreen(v[0], v[1], v[2], v[3], screen);
        Check(fitted.width() >= 1 && fitted.width() <= screen.width());
        Check(fitted.height() >= 1 && fitted.height() <= screen.height());
        Check(fitted.intersects(screen));
    }
    return 0;
}
