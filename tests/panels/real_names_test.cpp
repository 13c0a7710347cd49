// Names that are not valid UTF-8: a path keeps their bytes through every step that builds one
// path from another, and loading, going up, refreshing and the row paths reach the real files.

#include "panels/navigation.h"
#include "panels/panel_loader.h"
#include "panels/refresh.h"
#include "platform/native_path.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zev {
namespace {

TEST(NativePath, BytesSurviveTheRoundTripAndShowAsReplacementCharacters) {
    struct Case {
        const char* label;
        QByteArray bytes;
        bool escaped; // the text needs escapes
    };
    const Case cases[] = {
        {"ascii", "/home/ann/docs/", false},
        {"valid UTF-8", "/home/ann/\xc3\xa9t\xc3\xa9/\xf0\x9f\x98\x80/", false},
        {"lone 0xFF", "/data/x\xff/", true},
        {"Latin-1 e-acute", "/data/caf\xe9/", true},
        {"truncated sequence at the end", "/data/ab\xe2\x82", true},
        {"overlong slash", "/data/\xc0\xaf/", true},
        {"encoded surrogate", "/data/\xed\xb2\x80/", true},
        {"invalid between valid", "\xc3\xa9\xff\xc3\xa9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = PathFromNative(c.bytes);
        EXPECT_EQ(HasNativeEscapes(path), c.escaped);
        EXPECT_EQ(NativePath(path), c.bytes);
        // What the user sees is what QString::fromUtf8 shows for the same bytes.
        EXPECT_EQ(DisplayPath(path), QString::fromUtf8(c.bytes));
        // Cutting at a "/" keeps the bytes of each piece.
        const qsizetype slash = path.lastIndexOf(u'/', path.size() - 2);
        if (slash > 0) {
            EXPECT_EQ(NativePath(path.left(slash + 1)),
                      c.bytes.left(c.bytes.lastIndexOf('/', c.bytes.size() - 2) + 1));
        }
    }
}

class RealNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetKeyLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + "/";
        nativeRoot = QFile::encodeName(root);
    }
    void TearDown() override { SetKeyLocale(QLocale()); }

    void MakeFile(const QByteArray& nativePath, const QByteArray& data) {
        const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
        ::close(fd);
    }

    static int RowOf(const FilePanel& side, const QString& name) {
        for (size_t i = 0; i < side.Rows.size(); ++i)
            if (side.Rows[i].Name == name)
                return int(i) + 1;
        return 0;
    }

    // Loads the location of a navigation into side as the window does: by its location alone.
    static void Load(FilePanel& side, const NavAction& action) {
        ASSERT_EQ(action.Kind, NavKind::LoadPanel);
        LoadRequest request;
        request.Location = action.Location;
        request.SelectName = action.SelectName;
        LoadedPanel loaded = LoadPanelContent(request);
        ASSERT_EQ(loaded.Status, LoadStatus::Loaded) << loaded.Message.toStdString();
        ExchangeContent(side, loaded, 10, 6, false);
        side.TurnAngle = 0;
    }

    QTemporaryDir tmp;
    QString root;
    QByteArray nativeRoot;
};

TEST_F(RealNamesTest, FolderNamedWithByteFFIsEnteredRefreshedLeftAndItsFilesReached) {
    const QByteArray folder = nativeRoot + "x\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    MakeFile(folder + "/inside.txt", "inside");
    MakeFile(nativeRoot + "f\xff.txt", "outside");

    PanelsState panels;
    FilePanel& side = panels.Side(1);
    Load(side, NavigateTo(side, root));
    const QString shownFolder = QString("x") + QChar(QChar::ReplacementCharacter);
    const int folderRow = RowOf(side, shownFolder);
    ASSERT_GT(folderRow, 0);

    // Enter: the path keeps the byte, the load finds the folder by its location alone.
    Load(side, OpenRow(panels, 1, folderRow));
    EXPECT_EQ(NativePath(side.Path), folder + "/");
    EXPECT_EQ(DisplayPath(side.Path), root + shownFolder + "/");
    ASSERT_EQ(side.Rows.size(), 1u);
    EXPECT_EQ(side.Rows[0].Name, "inside.txt");
    EXPECT_EQ(NativeRowPath(side, 1), folder + "/inside.txt");

    // The header piece of the folder opens it again; refreshing reads it by its path.
    const QList<HeaderSegment> pieces = HeaderSegments(side.Path);
    EXPECT_EQ(NativePath(side.Path.left(pieces.last().End)), folder + "/");
    RefreshRequest refresh = MakeRefreshRequest(side, QString());
    const RefreshContent content = EnumerateForRefresh(refresh);
    EXPECT_EQ(content.Status, RefreshStatus::Ready);
    EXPECT_EQ(content.Names.size(), 1);

    // Up: back in the parent with the cursor on the folder just left; the history entry of
    // the folder still names it.
    Load(side, GoUp(side));
    EXPECT_EQ(side.Path, root);
    EXPECT_EQ(side.Cursor, folderRow);
    EXPECT_EQ(NativePath(side.History.at(side.HistoryPos - 2)), folder + "/*.*");

    // Back and forward go through the same entries.
    Load(side, GoBack(side, [](const QString&) { return true; }));
    EXPECT_EQ(NativePath(side.Path), folder + "/");
    Load(side, GoForward(side));
    EXPECT_EQ(side.Path, root);

    // Enter on the file hands over its real bytes.
    const int fileRow = RowOf(side, QString("f") + QChar(QChar::ReplacementCharacter) + ".txt");
    ASSERT_GT(fileRow, 0);
    const NavAction open = OpenRow(panels, 1, fileRow);
    EXPECT_EQ(open.Kind, NavKind::OpenFile);
    EXPECT_EQ(open.NativeLocation, nativeRoot + "f\xff.txt");
    EXPECT_EQ(NativePath(open.Location), nativeRoot + "f\xff.txt");
    EXPECT_EQ(NativeRowPath(side, fileRow), nativeRoot + "f\xff.txt");
    EXPECT_TRUE(RowPath(side, 0).isEmpty());
}

} // namespace
} // namespace zev
