/*
 * Tests that files dropped on the main window reach it through its file drag. The fixture swaps
 * the window's static picture loader for one that records each path and returns a 12 by 8 pattern,
 * so no real file is read, and Drop sends the enter and drop events in the order a window system
 * delivers them. The last test uses the real loader to show a damaged file leaves the current
 * picture alone.
 */
#include "SaveFixture.h"

#include "imaging/PictureFiles.h"
#include "app/filedrag.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

class FileDragTest : public SaveFixture {
protected:
    void SetUp() override
    {
        SaveFixture::SetUp();
        // The loader is shared by every main window, so the old one is kept and put back in
        // TearDown before the fixture's own teardown; later tests then load real files again.
        oldLoader = TfrmTwain::PictureFileLoader;
        TfrmTwain::PictureFileLoader = [this](const std::string& path) {
            loaded.push_back(path);
            return SavePattern(12, 8);
        };
    }
    void TearDown() override
    {
        TfrmTwain::PictureFileLoader = oldLoader;
        SaveFixture::TearDown();
    }

    // Drops the files on the main window as the window system delivers it.
    bool Drop(const QStringList& files, QPoint at = QPoint(30, 40))
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << (f.contains("://") ? QUrl(f) : QUrl::fromLocalFile(f));
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame.get(), &enter);
        // A refused enter means no drop follows, as with a real drag, so false here says the
        // window turned the files down.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame.get(), &drop);
        return drop.isAccepted();
    }

    std::function<TBitmap(const std::string&)> oldLoader;
    std::vector<std::string> loaded;
};

TEST_F(FileDragTest, OnlyTheFirstOfSeveralFilesIsOpened)
{
    const QStringList files{"/pictures/one.jpg", "/pictures/two.jpg", "/pictures/three.bmp"};
    EXPECT_TRUE(frame->acceptDrops());
    EXPECT_TRUE(Drop(files, QPoint(17, 23)));
    EXPECT_EQ(frame->FileDrag()->Files, files);
    EXPECT_EQ(frame->FileDrag()->FileCount(), 3);
    EXPECT_EQ(frame->FileDrag()->DropPoint, QPoint(17, 23));
    // Only one.jpg is loaded, though all three paths stay in Files with the drop point.
    EXPECT_EQ(loaded, std::vector<std::string>{"/pictures/one.jpg"});
    EXPECT_EQ(frame->PictureOptions().FileName, "one.jpg");
    EXPECT_EQ(frame->Document().ChangeCount(), 100);

    // The next drop replaces the list.
    EXPECT_TRUE(Drop({"/pictures/four.tif"}));
    EXPECT_EQ(frame->FileDrag()->Files, QStringList{"/pictures/four.tif"});
}

TEST_F(FileDragTest, ExtensionDecidesWhetherADroppedFileOpens)
{
    struct TCase {
        const char* Name;
        bool Opens;
    };
    // Only jpg, jpeg, bmp and tif open, in any letter case; the extension must end the name, so
    // j.jpg.txt does not.
    const TCase cases[] = {
        {"/p/a.jpg", true},  {"/p/b.JPEG", true},  {"/p/c.Bmp", true},  {"/p/d.tif", true},
        {"/p/e.png", false}, {"/p/f.TIFF", false}, {"/p/g.tiff", false}, {"/p/h", false},
        {"/p/i.", false},    {"/p/j.jpg.txt", false},
    };
    for (const TCase& c : cases) {
        loaded.clear();
        Drop({QString::fromLatin1(c.Name)});
        EXPECT_EQ(loaded.size(), c.Opens ? 1u : 0u) << c.Name;
    }
    EXPECT_TRUE(errors.empty()) << "other files are ignored without a message";
}

TEST_F(FileDragTest, NothingButLocalFilesIsTaken)
{
    QMimeData text;
    text.setText("/p/a.jpg");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    // A remote address alone is refused at the enter; mixed with a local file, only the local one
    // is kept and opened.
    EXPECT_FALSE(Drop({"https://example.org/a.jpg"}));
    EXPECT_TRUE(Drop({"https://example.org/a.jpg", "/p/local.bmp"}));
    EXPECT_EQ(frame->FileDrag()->Files, QStringList{"/p/local.bmp"});
    EXPECT_EQ(loaded, std::vector<std::string>{"/p/local.bmp"});
}

TEST_F(FileDragTest, DisabledDropIsRefused)
{
    frame->FileDrag()->SetEnableDrop(false);
    EXPECT_FALSE(frame->acceptDrops());
    EXPECT_FALSE(Drop({"/p/a.jpg"}));
    EXPECT_TRUE(loaded.empty());
    frame->FileDrag()->SetEnableDrop(true);
    EXPECT_TRUE(Drop({"/p/a.jpg"}));
    EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(FileDragTest, DamagedDroppedFileIsReportedAndTheCurrentPictureStays)
{
    // The real loader fails on the written text, so the picture captured before must stay with its
    // name, width 40 and no changes.
    TfrmTwain::PictureFileLoader = LoadPictureFile;
    Capture("IMG_0001.jpg", CameraBytes("\xFF\xD8", 100));
    const std::string broken = out.File("broken.jpg");
    WriteWholeFile(broken, "not a picture");
    EXPECT_TRUE(Drop({QString::fromStdString(broken)}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(frame->PictureOptions().FileName, "IMG_0001.jpg");
    EXPECT_EQ(frame->Picture().Width(), 40);
    EXPECT_EQ(frame->Document().ChangeCount(), 0);
}

TEST(FileDrag, EndsItsWatchWithItsLife)
{
    QWidget window;
    int drops = 0;
    {
        TFileDrag drag(&window);
        drag.OnDrop = [&](TFileDrag*) { ++drops; };
        EXPECT_TRUE(window.acceptDrops());
    }
    // Destroying the drag object turns the window's drops off again, and a drop sent afterwards
    // reaches no handler.
    EXPECT_FALSE(window.acceptDrops());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/p/a.jpg")});
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_EQ(drops, 0);
}

} // namespace
