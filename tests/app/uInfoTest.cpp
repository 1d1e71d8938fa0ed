/*
 * Tests the picture information window TfrmInfo. It checks what ShowInfo puts on the picture and
 * metadata pages, both for a JPEG with EXIF tags and for a picture without any. It also covers how
 * the window closes and copying selected metadata rows. MakeJpeg encodes a grey picture in memory
 * with libjpeg, and MakeCameraJpeg writes it into the test home and adds tags with Exiv2. Each
 * test reads those tags into a TPictureOptions with ReadMetadataFromFile before calling ShowInfo.
 * Expected rows are taken from options.ExifEntries(), so the tests check that the window shows
 * that list in its order.
 */
#include "app/uInfo.h"

#include "imaging/Bitmap.h"
#include "QtPrinters.h"
#include "TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <jpeglib.h>

namespace {

// A small grey JPEG made with libjpeg.
std::string MakeJpeg(int width, int height)
{
    jpeg_compress_struct cinfo {};
    jpeg_error_mgr jerr {};
    // Uses libjpeg's default error manager.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer, jpeg_mem_dest allocates the output itself. buffer and size hold the
    // result only after jpeg_finish_compress, and the buffer is freed after the compressor is
    // destroyed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Every row is the same mid-grey, with value 128 in each channel.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

// Writes a JPEG with a few main-image tags and one thumbnail tag.
std::string MakeCameraJpeg(const TempDir& dir)
{
    const std::string path = dir.File("DSC00042.jpg");
    WriteWholeFile(path, MakeJpeg(64, 48));
    auto image = Exiv2::ImageFactory::open(path);
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Kavelo Test";
    exif["Exif.Image.Model"] = "Microscope 1";
    exif["Exif.Photo.ExposureTime"] = Exiv2::Rational(1, 50);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    // Goes into the thumbnail directory rather than the main image, so a later check can require
    // that it never appears among the listed rows.
    exif["Exif.Thumbnail.ImageDescription"] = "thumbnail only";
    image->setExifData(exif);
    // Rewrites the file at path in place with the new tags.
    image->writeMetadata();
    return path;
}

std::vector<std::pair<std::string, std::string>> Rows(const QTreeWidget* list)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(), list->topLevelItem(i)->text(1).toStdString());
    return rows;
}

bool MetadataPageShown(const TfrmInfo& info)
{
    // Checks whether the metadata tab is visible, not whether it exists, since the tab stays in
    // the widget when hidden.
    return info.pcInfo->isTabVisible(info.pcInfo->indexOf(info.tbExif));
}

} // namespace

// Each test gets a fresh temporary home. scoped is declared after home, so it is constructed after
// home and destroyed before it.
class InfoDialog : public ::testing::Test {
protected:
    TempDir home;
    ScopedHome scoped {home.Folder()};
};

TEST_F(InfoDialog, CameraPictureShowsBothPagesWithTheMainImageTagsInOrder)
{
    const std::string path = MakeCameraJpeg(home);
    TPictureOptions options;
    options.SetFileName("DSC00042.jpg");
    // The file size comes from the bytes actually on disk.
    options.FileSize = static_cast<long long>(ReadWholeFile(path).size());
    options.ReadMetadataFromFile(path);
    ASSERT_TRUE(options.HasExif()) << "the picture record found no EXIF in the test JPEG";

    // As after a crop: the picture is smaller than the file it came from.
    TBitmap picture(40, 30);
    TfrmInfo info;
    info.ShowInfo(picture, options);

    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.lName->text(), QStringLiteral("DSC00042.jpg"));
    EXPECT_EQ(info.lSize->text(), QString::fromStdString(options.SizeText()));
    // Width and height come from the bitmap passed to ShowInfo, 40 by 30, not from the 64 by 48
    // JPEG.
    EXPECT_EQ(info.lWidth->text(), QStringLiteral("40 pixels"));
    EXPECT_EQ(info.lHeight->text(), QStringLiteral("30 pixels"));
    EXPECT_TRUE(MetadataPageShown(info));
    EXPECT_EQ(info.pcInfo->currentWidget(), info.tbPicture);

    std::vector<std::pair<std::string, std::string>> expected;
    for (const TExifEntry& e : options.ExifEntries())
        expected.emplace_back(e.Caption, e.Value);
    // The rows must match ExifEntries one for one, in the same order, captions in column 0 and
    // values in column 1.
    EXPECT_EQ(Rows(info.lvExif), expected);
    ASSERT_GE(expected.size(), 4u);
    // The first two entries are the Make and Model values written by MakeCameraJpeg.
    EXPECT_EQ(expected[0].second, "Kavelo Test");
    EXPECT_EQ(expected[1].second, "Microscope 1");
    for (const auto& row : expected)
        EXPECT_NE(row.second, "thumbnail only");
}

TEST_F(InfoDialog, RefreshedInPlaceForAPictureWithoutMetadata)
{
    const std::string path = MakeCameraJpeg(home);
    TPictureOptions camera;
    camera.SetFileName("DSC00042.jpg");
    camera.ReadMetadataFromFile(path);
    ASSERT_TRUE(camera.HasExif());

    TfrmInfo info;
    info.ShowInfo(TBitmap(64, 48), camera);
    // Switches to the metadata page and records the position, so the next call can be shown to
    // keep the window in place and go back to the picture page.
    info.pcInfo->setCurrentWidget(info.tbExif);
    const QPoint where = info.pos();

    TPictureOptions bitmap;
    bitmap.SetFileName("scan.bmp");
    bitmap.FileSize = 2621440; // 2.5 MB
    info.ShowInfo(TBitmap(1200, 700), bitmap);

    EXPECT_TRUE(info.isVisible());
    EXPECT_EQ(info.pos(), where);
    EXPECT_EQ(info.lName->text(), QStringLiteral("scan.bmp"));
    EXPECT_EQ(info.lSize->text(), QString::fromStdString(bitmap.SizeText()));
    // Only the ends of the text are compared. The character between "2" and "50 MB" is left
    // unchecked.
    EXPECT_TRUE(info.lSize->text().startsWith(QStringLiteral("2")) && info.lSize->text().endsWith(QStringLiteral("50 MB")));
    EXPECT_EQ(info.lWidth->text(), QStringLiteral("1200 pixels"));
    EXPECT_EQ(info.lHeight->text(), QStringLiteral("700 pixels"));
    EXPECT_FALSE(MetadataPageShown(info));
    EXPECT_EQ(info.pcInfo->currentWidget(), info.tbPicture);
    // The old tags must be cleared, not just hidden with the page.
    EXPECT_EQ(info.lvExif->topLevelItemCount(), 0);

    // And back: the page returns with the tags.
    info.ShowInfo(TBitmap(64, 48), camera);
    EXPECT_TRUE(MetadataPageShown(info));
    EXPECT_EQ(static_cast<std::size_t>(info.lvExif->topLevelItemCount()), camera.ExifEntries().size());
}

TEST_F(InfoDialog, OkEscAndEnterCloseItWithoutLosingItsContent)
{
    const std::string path = MakeCameraJpeg(home);
    TPictureOptions options;
    options.SetFileName("DSC00042.jpg");
    options.ReadMetadataFromFile(path);
    TfrmInfo info;
    // These fixed values hold before ShowInfo is ever called.
    EXPECT_EQ(info.size(), QSize(302, 244));
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Informace"));
    EXPECT_TRUE(info.btnOk->isDefault());

    // Each round fills the window through ShowInfo again, then activates it, because key clicks
    // only reach the active window. Focus is moved only when a widget is given.
    const auto closeWith = [&](QWidget* focus, const std::function<void()>& action) {
        info.ShowInfo(TBitmap(64, 48), options);
        QApplication::setActiveWindow(&info);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&info));
        if (focus)
            focus->setFocus();
        action();
        EXPECT_FALSE(info.isVisible());
    };
    closeWith(nullptr, [&] { QTest::mouseClick(info.btnOk, Qt::LeftButton); });
    closeWith(nullptr, [&] { QTest::keyClick(&info, Qt::Key_Escape); });
    // Enter closes even while the metadata list has the focus.
    info.pcInfo->setCurrentWidget(info.tbExif);
    // The Return key is sent to the list itself, not to the window.
    closeWith(info.lvExif, [&] { QTest::keyClick(info.lvExif, Qt::Key_Return); });

    // Shown again without ShowInfo, so the name and rows must have survived the three closes.
    info.show();
    EXPECT_EQ(info.lName->text(), QStringLiteral("DSC00042.jpg"));
    EXPECT_EQ(static_cast<std::size_t>(info.lvExif->topLevelItemCount()), options.ExifEntries().size());
}

TEST_F(InfoDialog, CopyPutsTheSelectedRowsOnTheClipboardInListOrder)
{
    const std::string path = MakeCameraJpeg(home);
    TPictureOptions options;
    options.SetFileName("DSC00042.jpg");
    options.ReadMetadataFromFile(path);
    TfrmInfo info;
    info.ShowInfo(TBitmap(64, 48), options);
    info.pcInfo->setCurrentWidget(info.tbExif);
    ASSERT_GE(info.lvExif->topLevelItemCount(), 2);
    // Rows are selected in reverse order; the clipboard must still follow list order.
    info.lvExif->topLevelItem(1)->setSelected(true);
    info.lvExif->topLevelItem(0)->setSelected(true);
    // Cleared first, so text left over from an earlier copy cannot satisfy the check.
    QApplication::clipboard()->clear();

    QApplication::setActiveWindow(&info);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info));
    info.lvExif->setFocus();
    QTest::keySequence(info.lvExif, QKeySequence::Copy);

    const auto& e = options.ExifEntries();
    // Each row becomes caption, a tab, the value and a newline, including after the last row.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
        e[0].Caption + "\t" + e[0].Value + "\n" + e[1].Caption + "\t" + e[1].Value + "\n");
}
