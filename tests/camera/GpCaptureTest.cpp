// Which files a capture made and which of them is the picture, where it
// stands among the card's pictures, and how long the bridge waits for the
// rest of a capture.

#include "camera/gphoto2/GpCaptureDrain.h"
#include "camera/gphoto2/GpPictures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Time defaults to 0 where a test does not care about dates.
TGpFile File(const char* folder, const char* name, std::time_t time = 0)
{
    TGpFile f;
    f.Folder = folder;
    f.Name = name;
    f.Time = time;
    return f;
}

// Compares by TGpFile::Path, so expectations read as full paths like
// "/store_1/DCIM/100CANON/IMG_0003.JPG".
std::vector<std::string> Paths(const std::vector<TGpFile>& files)
{
    std::vector<std::string> paths;
    for (const TGpFile& f : files)
        paths.push_back(f.Path());
    return paths;
}

} // namespace

TEST(GpCapture, ThePictureOfACaptureIsItsJpegElseItsTiff)
{
    // Each case gives a capture's file names and the expected index of its picture. A JPEG in any
    // spelling wins over TIFF and RAW, a TIFF wins over RAW, and RAW alone or no files give no
    // picture, e.g. "capt0000.nef", "capt0001.tif" gives 1.
    const struct {
        std::vector<const char*> Names;
        std::optional<std::size_t> Picture;
    } cases[] = {
        {{"capt0000.jpg"}, 0},
        {{"capt0000.cr2", "capt0001.jpg"}, 1},
        {{"DSC_0001.NEF", "DSC_0001.JPG"}, 1},
        {{"IMG_0001.TIF", "IMG_0001.JPEG"}, 1},
        {{"capt0000.nef", "capt0001.tif"}, 1},
        {{"capt0000.arw"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<TGpFile> files;
        for (const char* n : c.Names)
            files.push_back(File("/", n));
        // The trace prints the case's paths, so a failure names its case.
        SCOPED_TRACE(testing::PrintToString(Paths(files)));
        EXPECT_EQ(CapturePicture(files), c.Picture);
    }
}

TEST(GpCapture, TheCapturesPictureIsTheNewestWhateverTheCardsClockSays)
{
    const std::time_t now = 1700000000;
    // Only JPEG files appear in the expected orders; CR2 and TXT are dropped. With no capture the
    // pictures run by time, and the three with equal time run by folder then name (099CANON before
    // 100CANON). A capture's JPEG found on the card moves to the end as newest whatever its date.
    // A copy held only by libgphoto2 is appended, and a RAW-only capture changes nothing.
    const std::vector<TGpFile> card = {
        File("/store_1/DCIM/100CANON", "IMG_0002.JPG", now + 3600), // dated after the camera's clock
        File("/store_1/DCIM/100CANON", "IMG_0001.JPG", now + 3600),
        File("/store_1/DCIM/099CANON", "IMG_0009.JPG", now + 3600),
        File("/store_1/DCIM/100CANON", "IMG_0003.CR2", now - 60),
        File("/store_1/DCIM/100CANON", "IMG_0003.JPG", now - 60),
        File("/store_1/DCIM/100CANON", "NOTES.TXT", now - 60),
        File("/store_1/DCIM/100CANON", "IMG_0000.JPG", now - 120),
    };
    // The capture's files as listed on the card, and as libgphoto2 names its own copies.
    const struct {
        const char* Name;
        std::vector<TGpFile> Capture;
        std::vector<std::string> Order;
    } cases[] = {
        {"no capture", {},
         {"/store_1/DCIM/100CANON/IMG_0000.JPG", "/store_1/DCIM/100CANON/IMG_0003.JPG",
          "/store_1/DCIM/099CANON/IMG_0009.JPG", "/store_1/DCIM/100CANON/IMG_0001.JPG",
          "/store_1/DCIM/100CANON/IMG_0002.JPG"}},
        {"capture on the card",
         {File("/store_1/DCIM/100CANON", "IMG_0003.CR2"), File("/store_1/DCIM/100CANON", "IMG_0003.JPG")},
         {"/store_1/DCIM/100CANON/IMG_0000.JPG", "/store_1/DCIM/099CANON/IMG_0009.JPG",
          "/store_1/DCIM/100CANON/IMG_0001.JPG", "/store_1/DCIM/100CANON/IMG_0002.JPG",
          "/store_1/DCIM/100CANON/IMG_0003.JPG"}},
        {"capture in libgphoto2's memory", {File("/", "capt0000.cr2"), File("/", "capt0001.jpg")},
         {"/store_1/DCIM/100CANON/IMG_0000.JPG", "/store_1/DCIM/100CANON/IMG_0003.JPG",
          "/store_1/DCIM/099CANON/IMG_0009.JPG", "/store_1/DCIM/100CANON/IMG_0001.JPG",
          "/store_1/DCIM/100CANON/IMG_0002.JPG", "/capt0001.jpg"}},
        {"a capture of RAW alone adds nothing", {File("/", "capt0000.cr2")},
         {"/store_1/DCIM/100CANON/IMG_0000.JPG", "/store_1/DCIM/100CANON/IMG_0003.JPG",
          "/store_1/DCIM/099CANON/IMG_0009.JPG", "/store_1/DCIM/100CANON/IMG_0001.JPG",
          "/store_1/DCIM/100CANON/IMG_0002.JPG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Paths(OrderPictures(card, c.Capture)), c.Order);
    }
}

TEST(GpCapture, TheRestOfACaptureIsWaitedForWithinBounds)
{
    // Nothing more comes: one quiet second.
    {
        // The drain starts at time 0; with nothing seen it offers one quiet second, and a Timeout
        // at its end finishes it (nullopt).
        TGpCaptureDrain drain(0);
        EXPECT_EQ(drain.NextWait(0), TGpCaptureDrain::kQuietMs);
        drain.Seen(TGpEvent::Timeout, 1000);
        EXPECT_EQ(drain.NextWait(1000), std::nullopt);
    }
    // A file restarts the quiet second; other events do not.
    {
        TGpCaptureDrain drain(0);
        // Trace: a file at 300 sets the quiet deadline to 1300, so the wait is 1000. An Other at
        // 800 leaves it, giving 1300 - 800 = 500, and at 1400 the deadline has passed, giving 0.
        drain.Seen(TGpEvent::FileAdded, 300);
        EXPECT_EQ(drain.NextWait(300), 1000);
        drain.Seen(TGpEvent::Other, 800);
        EXPECT_EQ(drain.NextWait(800), 500);
        drain.Seen(TGpEvent::Other, 1400);
        EXPECT_EQ(drain.NextWait(1400), 0) << "past the quiet second: only what is queued";
    }
    // Complete: what is queued still counts, then it is over.
    {
        TGpCaptureDrain drain(0);
        // After CaptureComplete every wait is 0, even after a later file, and the next Timeout
        // ends the drain.
        drain.Seen(TGpEvent::CaptureComplete, 10);
        EXPECT_EQ(drain.NextWait(10), 0);
        drain.Seen(TGpEvent::FileAdded, 20);
        EXPECT_EQ(drain.NextWait(20), 0);
        drain.Seen(TGpEvent::Timeout, 20);
        EXPECT_EQ(drain.NextWait(20), std::nullopt);
    }
    // A camera that keeps talking is heard no longer than the limit, nor for more events than the cap.
    {
        TGpCaptureDrain drain(0);
        std::int64_t now = 0;
        // A file every 500 ms would restart the quiet second forever. The test expects the drain
        // to stop exactly at kLimitMs and never offer a wait past it. The 60000 guard ends the
        // loop if it never stops.
        while (drain.NextWait(now) && now < 60000) {
            now += 500;
            drain.Seen(TGpEvent::FileAdded, now);
            if (const auto wait = drain.NextWait(now)) {
                EXPECT_LE(now + *wait, TGpCaptureDrain::kLimitMs);
            }
        }
        EXPECT_EQ(now, TGpCaptureDrain::kLimitMs);
    }
    {
        TGpCaptureDrain drain(0);
        int events = 0;
        // All events land at time 0, so only the event count can end the drain; it must stop after
        // exactly kMaxEvents, with 1000 as a guard.
        while (drain.NextWait(0) && events < 1000) {
            drain.Seen(TGpEvent::Other, 0);
            ++events;
        }
        EXPECT_EQ(events, TGpCaptureDrain::kMaxEvents);
    }
}
