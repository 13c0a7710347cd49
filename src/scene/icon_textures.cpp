/*
 * Renders theme icons, drive labels and button words into RGBA pictures and uploads them as GL
 * textures. IconTextures hangs off a QOpenGLContext through a property, and the free functions
 * find it with Current(). They do GL work only when a context is current and one is attached. Icon
 * textures are shared by key with reference counts in byKey_ and byTexture_. Pixels are cached per
 * key in pictures_. Freed names wait in per-size pools (32 px icons, 16 px type icons), where
 * Upload refills them in place. The row and drive functions acquire and release these textures in
 * runs of equal rows, and Release deletes what the object holds while its context is current.
 */
#include "scene/icon_textures.h"

#include <QSet>

#include "panels/drive_table.h"
#include "panels/panel_model.h"
#include "platform/volumes.h"
#include "scene/gl_names.h"

#include <QDir>
#include <QIcon>
#include <QOpenGLContext>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>

#include <GL/gl.h>

#include <algorithm>

namespace zev {

namespace {

// The property of a QOpenGLContext that points at its IconTextures.
constexpr char kContextProperty[] = "zevIconTextures";

constexpr int kIconSize = 32;
constexpr int kTypeIconSize = 16;
// Drive textures are 64 x 64, but only a 64 x 16 label is written into them. Because TexturePixels
// flips rows, the label lands in the first 16 texture rows and the rest keeps its initial grey.
constexpr int kDriveTextureSize = 64;
constexpr int kDriveLabelWidth = 64;
constexpr int kDriveLabelHeight = 16;

// These name tests only choose which built-in picture is drawn when the theme has no icon for
// either name.
bool LooksLikeDrive(const QString& name) {
    return name.startsWith(QLatin1String("drive-")) || name.startsWith(QLatin1String("media-")) ||
           name == QLatin1String("user-home") || name.startsWith(QLatin1String("network-"));
}

bool LooksLikeFolder(const QString& name) {
    return name.startsWith(QLatin1String("folder")) || name == QLatin1String("inode-directory");
}

// The pictures drawn when the theme has neither name: a folder, a drive or a sheet of paper.
void DrawBuiltInIcon(QPainter& p, int size, bool folder, bool drive) {
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are drawn on a 32-unit grid and scaled to the target, e.g. size 16 gives s = 0.5.
    const qreal s = size / 32.0;
    p.scale(s, s);
    if (folder) {
        QPainterPath path;
        path.moveTo(2, 8);
        path.lineTo(12, 8);
        path.lineTo(15, 11);
        path.lineTo(30, 11);
        path.lineTo(30, 27);
        path.lineTo(2, 27);
        path.closeSubpath();
        p.setPen(QPen(QColor(150, 110, 20), 1.2));
        p.setBrush(QColor(240, 196, 70));
        p.drawPath(path);
        p.setBrush(QColor(250, 215, 110));
        p.drawRect(QRectF(2, 14, 28, 13));
    } else if (drive) {
        p.setPen(QPen(QColor(70, 70, 80), 1.2));
        p.setBrush(QColor(190, 192, 200));
        p.drawRoundedRect(QRectF(3, 10, 26, 13), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 200, 80));
        p.drawEllipse(QRectF(23, 18, 3, 3));
    } else {
        QPainterPath sheet;
        sheet.moveTo(7, 3);
        sheet.lineTo(20, 3);
        sheet.lineTo(26, 9);
        sheet.lineTo(26, 29);
        sheet.lineTo(7, 29);
        sheet.closeSubpath();
        p.setPen(QPen(QColor(110, 110, 120), 1.2));
        p.setBrush(QColor(250, 250, 250));
        p.drawPath(sheet);
        p.setBrush(QColor(215, 215, 222));
        QPainterPath corner;
        corner.moveTo(20, 3);
        corner.lineTo(20, 9);
        corner.lineTo(26, 9);
        corner.closeSubpath();
        p.drawPath(corner);
        p.setPen(QPen(QColor(170, 170, 185), 1));
        for (int y = 13; y <= 25; y += 4)
            p.drawLine(QPointF(10, y), QPointF(23, y));
    }
}

QIcon ThemeIcon(const QString& name) {
    // An empty name gives a null icon without asking the theme, so IconPicture falls through to
    // the generic name.
    if (name.isEmpty())
        return QIcon();
    return QIcon::fromTheme(name);
}

void SetTextureParameters(GLint wrapS, GLint wrapT) {
    const GLfloat white[4] = {1, 1, 1, 1};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // With GL_CLAMP, linear filtering at the edges mixes in the border colour, and white matches
    // the white background the pictures are filled with.
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
}

// Tightly packed RGBA rows need no particular unpack state, but the caller's may be odd.
class TightUnpack {
public:
    // Saves the client pixel-store state, then sets tight defaults. Alignment 4 fits any RGBA row,
    // since every row is a multiple of 4 bytes. The destructor restores the saved state, so the
    // object must live across the upload calls.
    TightUnpack() {
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    }
    ~TightUnpack() { glPopClientAttrib(); }
    TightUnpack(const TightUnpack&) = delete;
    TightUnpack& operator=(const TightUnpack&) = delete;
};

QString DriveIconName(const QString& mountPath, const QList<Volume>& volumes, const QString& home) {
    // A volume with this mount path and an icon name wins. Otherwise an sftp path gets the server
    // icon, the home path gets user-home, and anything else gets drive-harddisk.
    for (const Volume& v : volumes)
        if (v.MountPath == mountPath && !v.IconName.isEmpty())
            return v.IconName;
    if (mountPath.startsWith(QLatin1String("sftp://")))
        return QStringLiteral("network-server"); // a server's card
    return mountPath == home ? QStringLiteral("user-home") : QStringLiteral("drive-harddisk");
}

} // namespace

void SetupIconTheme() {
    static bool done = false;
    if (done)
        return;
    // Set before the check so the theme test runs once per process; the fallback theme is chosen
    // only when the current one has no folder icon.
    done = true;
    if (QIcon::fromTheme(QStringLiteral("folder")).isNull())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// Returns a size x size picture on white: the theme icon for iconName, else for genericName, else
// a built-in folder, drive or sheet.
QImage IconPicture(const QString& iconName, const QString& genericName, bool isDirectory, int size) {
    SetupIconTheme();
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter p(&picture);
    QIcon icon = ThemeIcon(iconName);
    if (icon.isNull())
        icon = ThemeIcon(genericName);
    if (!icon.isNull()) {
        // A theme may lack this size; the pixmap then comes smaller and is centred.
        const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
        if (!pixmap.isNull()) {
            // Keeps the aspect ratio and centres the result, e.g. a 32 x 16 pixmap in a 32 picture
            // goes to (0, 8, 32, 16).
            const QSize shown = pixmap.size().scaled(size, size, Qt::KeepAspectRatio);
            const QRect target((size - shown.width()) / 2, (size - shown.height()) / 2, shown.width(),
                               shown.height());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawPixmap(target, pixmap);
            return picture;
        }
    }
    const QString name = iconName.isEmpty() ? genericName : iconName;
    // The folder shape wins over the drive shape; the name tested is iconName unless it is empty.
    DrawBuiltInIcon(p, size, isDirectory || LooksLikeFolder(name), LooksLikeDrive(name));
    return picture;
}

QImage DriveLabelPicture(const QString& label, const QString& iconName, const QFont& font) {
    QImage picture(kDriveLabelWidth, kDriveLabelHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setFont(font);
    p.setPen(Qt::black);
    // The text starts at x 17 to clear the 16-pixel icon drawn at (0, 0).
    p.drawText(QRect(17, 0, kDriveLabelWidth - 17, kDriveLabelHeight), Qt::AlignLeft | Qt::AlignTop, label);
    p.drawImage(0, 0, IconPicture(iconName, QStringLiteral("drive-harddisk"), false, kTypeIconSize));
    return picture;
}

QImage ButtonPicture(const QString& word, const QFont& font, const QImage& background, const QColor& textColor) {
    QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter p(&picture);
    if (!background.isNull())
        p.drawImage(0, 0, background); // cropped to 64 x 64 by the picture
    // The card shows about the left 46 pixels of the texture: a longer word (another language's)
    // is set smaller so that it shows whole.
    constexpr double kShownWidth = 44;
    QFont face = font;
    const double width = QFontMetricsF(face).horizontalAdvance(word);
    // Shrinks the font in proportion to fit, e.g. a word 88 wide gives scale 0.5, so 14 px becomes
    // 7. Sizes never go below 7 px or 5 pt, so a very long word can still overflow.
    if (width > kShownWidth) {
        const double scale = kShownWidth / width;
        if (face.pixelSize() > 0)
            face.setPixelSize(std::max(7, int(face.pixelSize() * scale)));
        else
            face.setPointSizeF(std::max(5.0, face.pointSizeF() * scale));
    }
    p.setFont(face);
    p.setPen(textColor);
    p.drawText(QRect(2, 39, 62, 25), Qt::AlignLeft | Qt::AlignTop, word);
    return picture;
}

// Returns tightly packed RGBA bytes, w * h * 4 of them, with the bottom scanline first, which
// matches GL's lower-left texture origin.
std::vector<std::uint8_t> TexturePixels(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width();
    const int h = rgba.height();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = rgba.constScanLine(y);
        std::copy(src, src + w * 4, out.data() + static_cast<std::size_t>(h - 1 - y) * w * 4);
    }
    return out;
}

// --- IconTextures ---

IconTextures::~IconTextures() {
    // GL names cannot be deleted here (no context guaranteed); Release does that. Only the
    // context's pointer to this object must not outlive it.
    if (context_ != nullptr && context_->property(kContextProperty).value<void*>() == this)
        context_->setProperty(kContextProperty, QVariant());
}

// Another IconTextures attached later replaces the property; the destructor and Release clear it
// only while it still points at this one.
void IconTextures::Attach(QOpenGLContext* context) {
    context_ = context;
    if (context != nullptr)
        context->setProperty(kContextProperty, QVariant::fromValue(static_cast<void*>(this)));
}

// Null when no context is current or none has been attached; the pointer is only as valid as the
// attached object.
IconTextures* IconTextures::Current() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr)
        return nullptr;
    return static_cast<IconTextures*>(context->property(kContextProperty).value<void*>());
}

// The icon name alone decides sharing when it is set, so rows with one icon name share a texture
// whatever their generic name or directory flag. Rows with neither name get one of two fixed keys,
// chosen by the directory flag.
QString IconTextures::KeyOf(const QString& iconName, const QString& genericName, bool isDirectory) {
    if (!iconName.isEmpty())
        return iconName;
    if (!genericName.isEmpty())
        return genericName;
    return isDirectory ? QStringLiteral("\x01"
                                        "folder")
                       : QStringLiteral("\x01"
                                        "file");
}

// Both sizes are rasterised on the first miss, so a later MakeTypeTexture for the key needs no new
// painting. The pixels come from the first caller's names and stay cached until Release.
// rasterisations_ counts the misses.
const IconTextures::Pictures& IconTextures::PicturesOf(const QString& key, const QString& iconName,
                                                       const QString& genericName, bool isDirectory) {
    auto it = pictures_.find(key);
    if (it != pictures_.end())
        return *it;
    ++rasterisations_;
    Pictures pictures;
    pictures.icon32 = TexturePixels(IconPicture(iconName, genericName, isDirectory, kIconSize));
    pictures.icon16 = TexturePixels(IconPicture(iconName, genericName, isDirectory, kTypeIconSize));
    return *pictures_.insert(key, std::move(pictures));
}

unsigned IconTextures::Upload(std::vector<unsigned>& pool, int size, const std::vector<std::uint8_t>& pixels,
                              unsigned reuse) {
    // The name tried first is reuse, then a pooled one, and a new one only when both are 0. A
    // reused or pooled texture is refilled with glTexSubImage2D. This relies on each pool holding
    // textures of one size: iconPool_ for 32, typePool_ for 16.
    GLuint texture = reuse;
    if (texture == 0 && !pool.empty()) {
        texture = pool.back();
        pool.pop_back();
    }
    // Placed before the branch so that both the sub-image and the full upload see tight unpacking.
    const TightUnpack unpack;
    if (texture != 0) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return texture;
    }
    glGenTextures(1, &texture);
    // A zero name means GL gave nothing; callers treat 0 as no texture.
    if (texture == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    SetTextureParameters(GL_CLAMP, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

// Tops iconPool_ up to kPoolRefill empty 32 x 32 textures with storage but no pixels. Later
// Acquire calls then only upload sub-images. Returns how many were made, and stops early if GL
// gives a zero name.
int IconTextures::RefillPool() {
    int made = 0;
    while (int(iconPool_.size()) < kPoolRefill) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        if (texture == 0)
            break;
        glBindTexture(GL_TEXTURE_2D, texture);
        SetTextureParameters(GL_CLAMP, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kIconSize, kIconSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        iconPool_.push_back(texture);
        ++made;
    }
    return made;
}

void IconTextures::Recycle(std::vector<unsigned>& pool, unsigned texture) {
    if (texture == 0)
        return;
    // At most kPoolLimit names are kept for reuse; any further name is deleted at once, and 0 is
    // ignored.
    if (int(pool.size()) < kPoolLimit) {
        pool.push_back(texture);
        return;
    }
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

// A known key just gains a reference. A new key is rasterised (or taken from pictures_) and
// uploaded, then registered with one reference. If the upload yields 0, nothing is registered and
// 0 is returned.
unsigned IconTextures::Acquire(const QString& iconName, const QString& genericName, bool isDirectory) {
    const QString key = KeyOf(iconName, genericName, isDirectory);
    if (auto it = byKey_.constFind(key); it != byKey_.constEnd()) {
        ++byTexture_[*it].refs;
        return *it;
    }
    const Pictures& pictures = PicturesOf(key, iconName, genericName, isDirectory);
    const unsigned texture = Upload(iconPool_, kIconSize, pictures.icon32, 0);
    if (texture == 0)
        return 0;
    byKey_.insert(key, texture);
    byTexture_.insert(texture, Shared{key, 1});
    return texture;
}

unsigned IconTextures::AcquirePicture(const QString& key, const QImage& picture) {
    // A prefix no icon name has: a file called like an icon keeps its own texture.
    const QString shared = QStringLiteral("\x02") + key;
    if (auto it = byKey_.constFind(shared); it != byKey_.constEnd()) {
        ++byTexture_[*it].refs;
        return *it;
    }
    // A null picture is accepted only when its key already has a texture; otherwise the result is
    // 0.
    if (picture.isNull())
        return 0;
    // The picture is scaled to fit 32 x 32 with its aspect ratio kept and centred on white, like
    // the theme icons.
    QImage face(kIconSize, kIconSize, QImage::Format_ARGB32);
    face.fill(Qt::white);
    {
        const QImage fitted = picture.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&face);
        p.drawImage((kIconSize - fitted.width()) / 2, (kIconSize - fitted.height()) / 2, fitted);
    }
    const unsigned texture = Upload(iconPool_, kIconSize, TexturePixels(face), 0);
    if (texture == 0)
        return 0;
    byKey_.insert(shared, texture);
    byTexture_.insert(texture, Shared{shared, 1});
    return texture;
}

void IconTextures::AddRef(unsigned texture, int count) {
    // Textures this object does not know, including 0, are ignored.
    if (auto it = byTexture_.find(texture); it != byTexture_.end())
        it->refs += count;
}

void IconTextures::ReleaseRef(unsigned texture, int count) {
    auto it = byTexture_.find(texture);
    if (it == byTexture_.end())
        return;
    it->refs -= count;
    // At zero or below, the entry leaves both maps and its name goes to iconPool_ or is deleted. A
    // later ReleaseRef of the same name then does nothing.
    if (it->refs > 0)
        return;
    byKey_.remove(it->key);
    byTexture_.erase(it);
    Recycle(iconPool_, texture);
}

int IconTextures::RefCount(unsigned texture) const {
    const auto it = byTexture_.constFind(texture);
    return it == byTexture_.constEnd() ? 0 : it->refs;
}

// Type textures carry no reference count: each call yields a 16 px texture owned by the caller,
// refilled in place when reuse is nonzero. The caller gives it back with ReleaseTypeTexture.
unsigned IconTextures::MakeTypeTexture(const QString& iconName, const QString& genericName, bool isDirectory,
                                       unsigned reuse) {
    const QString key = KeyOf(iconName, genericName, isDirectory);
    return Upload(typePool_, kTypeIconSize, PicturesOf(key, iconName, genericName, isDirectory).icon16,
                  reuse);
}

void IconTextures::ReleaseTypeTexture(unsigned texture) {
    Recycle(typePool_, texture);
}

void IconTextures::Release() {
    std::vector<GLuint> names;
    // Deletes, in one GL call, the shared textures and both pools. Then it clears every map and
    // cache and detaches, so the next use starts from nothing.
    names.reserve(static_cast<std::size_t>(byTexture_.size()) + iconPool_.size() + typePool_.size());
    for (auto it = byTexture_.cbegin(); it != byTexture_.cend(); ++it)
        names.push_back(it.key());
    names.insert(names.end(), iconPool_.begin(), iconPool_.end());
    names.insert(names.end(), typePool_.begin(), typePool_.end());
    if (!names.empty())
        glDeleteTextures(GLsizei(names.size()), names.data());
    byKey_.clear();
    byTexture_.clear();
    iconPool_.clear();
    typePool_.clear();
    pictures_.clear();
    if (context_ != nullptr && context_->property(kContextProperty).value<void*>() == this)
        context_->setProperty(kContextProperty, QVariant());
    context_ = nullptr;
}

// --- Rows ---

void MakeRowTextures(PanelContent& content) {
    // firstOfEachType is the negation of content.Names.IsKeyOrdered().
    MakeRowTextures(content.Rows, content.TypeTextures, !content.Names.IsKeyOrdered());
}

void MakeRowTextures(std::vector<Finfo>& rows, std::vector<TypeTexture>& types, bool firstOfEachType) {
    // Without an attached cache on a current context, the rows and type records are left as they
    // are.
    IconTextures* cache = IconTextures::Current();
    if (cache == nullptr)
        return;

    // Icons: a row with the same names as the one before takes its texture; the references
    // of such a run are added in one step.
    const Finfo* previous = nullptr;
    unsigned runTexture = 0;
    int runExtra = 0;
    for (Finfo& row : rows) {
        // Each row drops its old texture before acquiring. A texture that reaches zero here goes
        // to the pool and may come straight back for a later row.
        if (row.IconTexture != 0) {
            cache->ReleaseRef(row.IconTexture);
            row.IconTexture = 0;
        }
        if (previous != nullptr && row.IconName == previous->IconName &&
            row.GenericIconName == previous->GenericIconName && row.IsDirectory == previous->IsDirectory) {
            row.IconTexture = runTexture;
            // Extra rows of a run are counted and added in one AddRef when the run ends. For rows
            // A, A, A, B, A is acquired once and then gets AddRef(A, 2) before B is acquired. A
            // run whose texture is 0 adds nothing.
            if (runTexture != 0)
                ++runExtra;
            previous = &row;
            continue;
        }
        if (runExtra != 0)
            cache->AddRef(runTexture, runExtra);
        runExtra = 0;
        runTexture = cache->Acquire(row.IconName, row.GenericIconName, row.IsDirectory != 0);
        row.IconTexture = runTexture;
        previous = &row;
    }
    if (runExtra != 0)
        cache->AddRef(runTexture, runExtra);

    // Type textures: one per run of rows with one type name, reusing the records there are.
    std::size_t used = 0;
    const QString* previousType = nullptr;
    QSet<QString> seenTypes;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Finfo& row = rows[k];
        // previousType points into rows, which this loop never resizes, so the pointer stays
        // valid.
        if (previousType != nullptr && row.TypeName == *previousType)
            continue;
        previousType = &row.TypeName;
        // For type names X, X, Y, X, records start at rows 0, 2 and 3 normally. With
        // firstOfEachType they start only at 0 and 2, since X was already seen.
        if (firstOfEachType) {
            if (seenTypes.contains(row.TypeName))
                continue;
            seenTypes.insert(row.TypeName);
        }
        if (used < types.size()) {
            // An existing record passes its texture as reuse, so its name is refilled in place
            // rather than taken anew.
            types[used].Texture = cache->MakeTypeTexture(row.IconName, row.GenericIconName,
                                                         row.IsDirectory != 0, types[used].Texture);
            types[used].FirstRow = int(k);
        } else {
            types.push_back(TypeTexture{
                cache->MakeTypeTexture(row.IconName, row.GenericIconName, row.IsDirectory != 0), int(k)});
        }
        ++used;
    }
    // Records beyond the ones used hand their textures back to typePool_ and are dropped.
    for (std::size_t i = used; i < types.size(); ++i)
        cache->ReleaseTypeTexture(types[i].Texture);
    types.resize(used);
}

namespace {

void ReleaseRowObjects(Finfo& row, bool haveGl) {
    // GL objects are deleted only with a context. The names are zeroed either way, so the row
    // rebuilds them later.
    if (haveGl) {
        ReleaseList(row.IconList);
        ReleaseList(row.LabelList);
        ReleaseTexture(row.NameTexture);
    }
    row.IconList = 0;
    row.LabelList = 0;
    row.NameTexture = 0;
}

} // namespace

void ReleaseRowGl(Finfo& row) {
    IconTextures* cache = IconTextures::Current();
    if (cache != nullptr && row.IconTexture != 0)
        cache->ReleaseRef(row.IconTexture);
    row.IconTexture = 0;
    ReleaseRowObjects(row, cache != nullptr);
}

void ReleaseRowGl(std::vector<Finfo>& rows, std::vector<TypeTexture>& types) {
    IconTextures* cache = IconTextures::Current();
    const bool haveGl = cache != nullptr;
    unsigned runTexture = 0;
    int runCount = 0;
    for (Finfo& row : rows) {
        // References are returned per run of equal textures. Rows T, T, 0, U give ReleaseRef(T, 2)
        // and ReleaseRef(U, 1).
        if (row.IconTexture != runTexture) {
            if (runCount != 0 && haveGl)
                cache->ReleaseRef(runTexture, runCount);
            runTexture = row.IconTexture;
            runCount = 0;
        }
        if (row.IconTexture != 0)
            ++runCount;
        row.IconTexture = 0;
        if (row.IconList != 0 || row.LabelList != 0 || row.NameTexture != 0)
            ReleaseRowObjects(row, haveGl);
    }
    if (runCount != 0 && haveGl)
        cache->ReleaseRef(runTexture, runCount);
    // Type records are kept, only their textures zeroed, so a later MakeRowTextures reuses the
    // records and takes new names from the pool.
    for (TypeTexture& type : types) {
        if (haveGl)
            cache->ReleaseTypeTexture(type.Texture);
        type.Texture = 0;
    }
}

void ReleaseRowGl(PanelContent& content) {
    ReleaseRowGl(content.Rows, content.TypeTextures);
}

void ReleaseRowGl(FilePanel& side) {
    ReleaseRowGl(side.Rows, side.TypeTextures);
    // The header list is deleted only with a context, but it is zeroed either way.
    if (IconTextures::Current() != nullptr)
        ReleaseList(side.HeaderList);
    side.HeaderList = 0;
}

// --- Drives ---

void MakeDriveTextures(DriveTable& drives) {
    // The cache serves both as proof of a current context and as the source of LabelFont.
    IconTextures* cache = IconTextures::Current();
    if (cache == nullptr || drives.size() == 0)
        return;
    const QString home = QDir::homePath();
    // The volume list is read once per call, not once per drive.
    const QList<Volume> volumes = ListVolumes();
    const std::vector<std::uint8_t> grey(static_cast<std::size_t>(kDriveTextureSize) * kDriveTextureSize * 4,
                                         127);
    // One TightUnpack covers every upload in the loop.
    const TightUnpack unpack;
    for (int i = 0; i < drives.size(); ++i) {
        const QString& name = drives.Names()[i];
        const QImage picture =
            DriveLabelPicture(DriveLabel(name, home), DriveIconName(name, volumes, home), cache->LabelFont());
        const std::vector<std::uint8_t> label = TexturePixels(picture);
        Disk_info& info = drives.Info(i);
        GLuint texture = info.LabelTexture;
        // A new texture is filled with grey 127 in full before the label is written. It repeats
        // across S and clamps along T.
        if (texture == 0) {
            glGenTextures(1, &texture);
            // A drive whose texture cannot be made keeps LabelTexture 0, and its card lists are
            // left as they are.
            if (texture == 0)
                continue;
            glBindTexture(GL_TEXTURE_2D, texture);
            SetTextureParameters(GL_REPEAT, GL_CLAMP);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kDriveTextureSize, kDriveTextureSize, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, grey.data());
        } else {
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kDriveLabelWidth, kDriveLabelHeight, GL_RGBA,
                        GL_UNSIGNED_BYTE, label.data());
        info.LabelTexture = texture;
        // A card whose label changed is drawn again from its list on the next frame.
        for (int side = 0; side < 2; ++side)
            ReleaseList(info.CardList[side]);
    }
}

void ReleaseDriveGl(DriveTable& drives) {
    const bool haveGl = IconTextures::Current() != nullptr;
    for (int i = 0; i < drives.size(); ++i) {
        Disk_info& info = drives.Info(i);
        // Textures and lists are deleted only with a context. The names and the ListUses counters
        // are zeroed either way.
        if (haveGl) {
            ReleaseTexture(info.LabelTexture);
            for (unsigned& list : info.CardList)
                ReleaseList(list);
        }
        info.LabelTexture = 0;
        info.CardList[0] = info.CardList[1] = 0;
        info.ListUses[0] = info.ListUses[1] = 0;
    }
}

} // namespace zev
