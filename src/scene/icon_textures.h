#pragma once

// Textures made from icons and small pictures: the 32x32 icon of every row, the 16x16 type
// icons of the fast-icon strip, the 64x16 drive labels and the 64x64 move/copy button faces.
//
// Icon textures are shared by icon name and counted: every row that shows an icon holds one
// reference; the last release hands the texture name back to a small pool (or deletes it
// when the pool is full), so that listing a folder again mostly re-uploads pixels into names
// that already exist instead of creating and deleting textures. Each icon name is rasterised
// once per GL context, however many rows use it.
//
// The free functions work on the IconTextures of the GL context that is current (the scene
// attaches one to its context); without one they only forget the names they are given.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class QOpenGLContext;

namespace zev {

struct Finfo;
struct FilePanel;
struct PanelContent;
struct TypeTexture;
class DriveTable;

// Icon theme set-up: without a desktop session Qt's theme ("hicolor") finds no icons by name;
// the scene then reads the Adwaita theme. Runs once per process (GUI thread).
void SetupIconTheme();

// A picture of an icon: the theme icon of iconName, else of genericName, else a built-in
// drawing (folder, drive or sheet of paper, chosen by the names and isDirectory), size x size,
// on white. Needs a QGuiApplication.
QImage IconPicture(const QString& iconName, const QString& genericName, bool isDirectory, int size);
// A drive label: the 16x16 drive icon at (0, 0) and label in font at (17, 0), on white, 64x16.
QImage DriveLabelPicture(const QString& label, const QString& iconName, const QFont& font);
// A button face: background (64x64, white when null) with word written at (2, 39) in font.
QImage ButtonPicture(const QString& word, const QFont& font, const QImage& background,
                     const QColor& textColor = Qt::black);
// Texture bytes of a picture: RGBA, rows bottom-up (the texture's first row is the picture's
// bottom row).
std::vector<std::uint8_t> TexturePixels(const QImage& picture);

class IconTextures {
public:
    // Names at most kept for reuse per texture size.
    static constexpr int kPoolLimit = 63;
    // What RefillPool tops the pool of icon names up to: a load then mostly fills names that
    // exist already instead of allocating texture storage while the rows fly in.
    static constexpr int kPoolRefill = 59;

    IconTextures() = default;
    ~IconTextures();
    IconTextures(const IconTextures&) = delete;
    IconTextures& operator=(const IconTextures&) = delete;

    // Makes this the IconTextures of context (and of the free functions while it is current).
    void Attach(QOpenGLContext* context);
    // The IconTextures of the current context, or nullptr.
    static IconTextures* Current();

    // The font the drive labels are written in.
    void SetLabelFont(const QFont& font) { labelFont_ = font; }
    const QFont& LabelFont() const { return labelFont_; }

    // A 32x32 icon texture with one more reference; 0 when GL has no name to give.
    unsigned Acquire(const QString& iconName, const QString& genericName, bool isDirectory);
    // A 32x32 texture of a picture (a file's thumbnail, fitted onto white), shared and counted
    // like the icons under key (name it after the file and its modification time); 0 when GL
    // has no name to give. Its pixels are not kept once the texture is made.
    unsigned AcquirePicture(const QString& key, const QImage& picture);
    void AddRef(unsigned texture, int count = 1);
    // Drops count references; the last one returns the texture to the pool or deletes it.
    void ReleaseRef(unsigned texture, int count = 1);
    // A 16x16 type texture (pooled, unshared), replacing the contents of reuse when it is not 0.
    unsigned MakeTypeTexture(const QString& iconName, const QString& genericName, bool isDirectory,
                             unsigned reuse = 0);
    void ReleaseTypeTexture(unsigned texture);

    // Allocates 32x32 icon names (contents undefined) until the pool holds kPoolRefill; called
    // from an idle tick, the context current. Returns how many were made.
    int RefillPool();

    // Deletes every texture it holds (shared, pooled); the GL context must be current.
    // Detaches from the context.
    void Release();

    // Counters for tests and benchmarks.
    int SharedTextureCount() const { return int(byTexture_.size()); }
    int RefCount(unsigned texture) const;
    int PooledIconNames() const { return int(iconPool_.size()); }
    int Rasterisations() const { return rasterisations_; }

private:
    struct Shared {
        QString key;
        int refs = 0;
    };
    struct Pictures {
        std::vector<std::uint8_t> icon32;
        std::vector<std::uint8_t> icon16;
    };

    static QString KeyOf(const QString& iconName, const QString& genericName, bool isDirectory);
    const Pictures& PicturesOf(const QString& key, const QString& iconName, const QString& genericName,
                               bool isDirectory);
    unsigned Upload(std::vector<unsigned>& pool, int size, const std::vector<std::uint8_t>& pixels,
                    unsigned reuse);
    void Recycle(std::vector<unsigned>& pool, unsigned texture);

    QOpenGLContext* context_ = nullptr;
    QFont labelFont_;
    QHash<QString, unsigned> byKey_;    // icon key -> live shared texture
    QHash<unsigned, Shared> byTexture_; // live shared texture -> key and references
    QHash<QString, Pictures> pictures_; // icon key -> converted pixels, kept for the context's life
    std::vector<unsigned> iconPool_;    // free 32x32 names
    std::vector<unsigned> typePool_;    // free 16x16 names
    int rasterisations_ = 0;
};

// Icon and type textures for freshly loaded rows (IconName, GenericIconName, TypeName filled):
// rows with the same icon share one texture, each run of rows with one type name gets a
// 16x16 type texture. A row's previous icon is released first; the records of types are
// reused and their surplus deleted. GUI thread, the scene's GL context current.
void MakeRowTextures(PanelContent& content);
// firstOfEachType: one type texture per type name, at its first row, instead of one per run
// (rows in an order other than the key order scatter a type over many short runs).
void MakeRowTextures(std::vector<Finfo>& rows, std::vector<TypeTexture>& types, bool firstOfEachType = false);

// Releases every GL object of the rows and type textures: icon references, IconList,
// LabelList, NameTexture and the type textures (the records stay, with 0 names). Rows keep
// their names and animation state. Safe to call twice.
void ReleaseRowGl(Finfo& row);
void ReleaseRowGl(std::vector<Finfo>& rows, std::vector<TypeTexture>& types);
void ReleaseRowGl(PanelContent& content);
// The rows and type textures of a side, and its HeaderList.
void ReleaseRowGl(FilePanel& side);

// Drive cards: label textures for every drive of the table (64x64, grey, the label in its
// first 16 rows) and their release together with the cards' display lists.
void MakeDriveTextures(DriveTable& drives);
void ReleaseDriveGl(DriveTable& drives);

} // namespace zev
