// Language files on arbitrary bytes: any content loads (short files filled from the built-in
// English texts) and every entry can be asked for.

#include "fuzz_support.h"

#include "settings/language.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zev;
    static const QString folder = [] {
        const QString f = fuzz::ScratchDir() + QStringLiteral("/Language");
        QDir().mkpath(f);
        return f;
    }();
    fuzz::WriteScratchFile(QStringLiteral("Language/Fuzz.ln"), data, size);
    LanguageStrings strings;
    const LanguageLoadResult result = strings.LoadLanguage(folder, QStringLiteral("Fuzz.ln"));
    (void)result.Describe();
    for (int i = -1; i <= kLanguageEntryCount; ++i)
        (void)strings.LanguageText(i);
    (void)strings.HintTexts();
    return 0;
}
