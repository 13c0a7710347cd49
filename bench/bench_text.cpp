// Item labels: layout, composition into the luminance-alpha buffer and the texture upload, for a
// folder's worth of names. The layout-only and compose-only runs are the floors the full path is
// compared with.
#include "text/glyph_store.h"
#include "text/internal_font.h"
#include "text/label_layout.h"
#include "text/label_shaping.h"
#include "text/scene_font.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kLabels = 1000;

std::vector<QString> MakeNames() {
    const QString patterns[] = {
        QStringLiteral("IMG_2023_%1.jpg"),
        QStringLiteral("Quarterly report for the board, draft %1 (final).docx"),
        QStringLiteral("Отчёт_за_квартал_%1.xlsx"),
        QStringLiteral("src-%1"),
        QStringLiteral("a_very_long_name_without_many_breaks_but_underscores_%1.tar.gz"),
        QStringLiteral("日本語のファイル名_%1.txt"),
        QStringLiteral("x%1"),
    };
    std::vector<QString> names;
    names.reserve(kLabels);
    for (int i = 0; i < kLabels; ++i)
        names.push_back(patterns[i % std::size(patterns)].arg(i));
    return names;
}

struct LaidOut {
    QString second;
    QString first;
    int topX = 0, bottomX = 0, left = 0, right = 0;
};

zev::GlyphStore& Store() {
    static zev::GlyphStore store;
    if (!store.IsLoaded()) {
        store.SetFallbackLookup(zev::InstalledFontFallback());
        store.LoadFromFile(zev::InternalFontFileName(QStringLiteral("Arial"), 1252), 8);
    }
    return store;
}

LaidOut Layout(zev::GlyphStore& store, const QString& name) {
    LaidOut out;
    out.second = name;
    zev::LayoutLabel(store, out.second, out.first, out.topX, out.bottomX, out.left, out.right);
    return out;
}

// The application object stays until the process ends: other benchmarks of this executable may
// share it, and destroying it among the static destructors would pull it from under theirs.
bool EnsureGuiApplication() {
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char arg0[] = "zev-bench";
        static char* argv[] = {arg0, nullptr};
        // A widgets application, so that the window benchmarks can share the process.
        static QGuiApplication* app = std::make_unique<QApplication>(argc, argv).release();
        Q_UNUSED(app);
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// An offscreen compatibility context when the platform offers one (Xvfb, a desktop).
class OffscreenGl {
public:
    OffscreenGl() {
        if (!EnsureGuiApplication())
            return;
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(format);
        if (!context_->create())
            return;
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(context_->format());
        surface_->create();
        ready_ = surface_->isValid();
    }
    // Other benchmarks make their own contexts current; this one must be current for its run.
    bool MakeCurrent() { return ready_ && context_->makeCurrent(surface_.get()); }

private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    bool ready_ = false;
};

void BM_LayoutLabels(benchmark::State& state) {
    zev::GlyphStore& store = Store();
    const std::vector<QString> names = MakeNames();
    for (auto _ : state)
        for (const QString& name : names)
            benchmark::DoNotOptimize(Layout(store, name));
    state.counters["labels_per_second"] = benchmark::Counter(
        static_cast<double>(kLabels) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutLabels)->Unit(benchmark::kMillisecond);

void BM_ComposeLabels(benchmark::State& state) {
    zev::GlyphStore& store = Store();
    const std::vector<QString> names = MakeNames();
    for (auto _ : state)
        for (const QString& name : names) {
            const LaidOut l = Layout(store, name);
            benchmark::DoNotOptimize(
                store.ComposeLabel(l.second, l.first, zev::kLabelTextureWidth, l.bottomX, l.topX));
        }
    state.counters["labels_per_second"] = benchmark::Counter(
        static_cast<double>(kLabels) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeLabels)->Unit(benchmark::kMillisecond);

// Names in right-to-left scripts, with combining marks and emoji: the shaping and bidi work.
std::vector<QString> MakeMixedNames() {
    const QString patterns[] = {
        QStringLiteral("שלום_עולם_%1.txt"),
        QStringLiteral("مرحبا_بالعالم_%1.txt"),
        QStringLiteral("party 🎉🎈 %1.png"),
        QStringLiteral("cafe\u0301 re\u0301sume\u0301 %1.doc"),
        QStringLiteral("abc שלום %1 def.txt"),
    };
    std::vector<QString> names;
    names.reserve(kLabels);
    for (int i = 0; i < kLabels; ++i)
        names.push_back(patterns[i % std::size(patterns)].arg(i));
    return names;
}

// The whole path a frame takes for a new item: layout of the shaped name, compose, upload into
// the item's texture. Without a GL context it falls back to compose only and says so in its label.
void RenderShapedLabels(benchmark::State& state, const std::vector<QString>& names) {
    static OffscreenGl gl;
    const bool upload = gl.MakeCurrent();
    zev::GlyphStore& store = Store();
    zev::LabelShaper shaper(store);
    std::vector<unsigned> textures;
    if (upload)
        for (int i = 0; i < kLabels; ++i)
            textures.push_back(zev::CreateLabelTexture(store.TextureHeight()));
    for (auto _ : state) {
        for (int i = 0; i < kLabels; ++i) {
            const QString& name = names[static_cast<std::size_t>(i)];
            if (upload)
                benchmark::DoNotOptimize(
                    shaper.Render(name, {0, 0, 255}, textures[static_cast<std::size_t>(i)]));
            else
                benchmark::DoNotOptimize(shaper.Compose(name, {0, 0, 255}));
        }
        if (upload)
            glFinish();
    }
    if (!textures.empty())
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    state.SetLabel(upload ? "layout+compose+upload" : "no GL context: layout+compose only");
    state.counters["labels_per_second"] = benchmark::Counter(
        static_cast<double>(kLabels) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderLabels(benchmark::State& state) {
    RenderShapedLabels(state, MakeNames());
}
BENCHMARK(BM_RenderLabels)->Unit(benchmark::kMillisecond);

void BM_RenderLabelsMixedScripts(benchmark::State& state) {
    RenderShapedLabels(state, MakeMixedNames());
}
BENCHMARK(BM_RenderLabelsMixedScripts)->Unit(benchmark::kMillisecond);

// The glyph store's own path, code point by code point without shaping: the reference the
// shaped labels are compared with.
void BM_RenderLabelsUnshaped(benchmark::State& state) {
    static OffscreenGl gl;
    const bool upload = gl.MakeCurrent();
    zev::GlyphStore& store = Store();
    const std::vector<QString> names = MakeNames();
    std::vector<unsigned> textures;
    if (upload)
        for (int i = 0; i < kLabels; ++i)
            textures.push_back(zev::CreateLabelTexture(store.TextureHeight()));
    // Labels per second of wall time: the upload's work partly runs in the driver's threads,
    // which the benchmark's CPU time of this thread does not see.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kLabels; ++i) {
            const LaidOut l = Layout(store, names[static_cast<std::size_t>(i)]);
            if (upload)
                store.RenderLabel(l.second, l.first, textures[static_cast<std::size_t>(i)],
                                  zev::kLabelTextureWidth, l.bottomX, l.topX);
            else
                benchmark::DoNotOptimize(
                    store.ComposeLabel(l.second, l.first, zev::kLabelTextureWidth, l.bottomX, l.topX));
        }
        if (upload)
            glFinish();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!textures.empty())
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    state.SetLabel(upload ? "layout+compose+upload" : "no GL context: layout+compose only");
    state.counters["labels_per_second"] =
        static_cast<double>(kLabels) * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(BM_RenderLabelsUnshaped)->Unit(benchmark::kMillisecond);

} // namespace
