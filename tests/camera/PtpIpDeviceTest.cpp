// The PTP/IP test camera's device driven directly by its operations, for
// what the gphoto2 program cannot show: answers libgphoto2 never survives
// (a generic camera busy), pictures left in the camera's memory, the raw
// files' structure.

#include "camera/ptpip/PtpCodes.h"
#include "camera/ptpip/PtpData.h"
#include "camera/ptpip/PtpDevice.h"
#include "camera/ptpip/PtpRawFile.h"
#include "camera/ptpip/PtpVendorCodes.h"
#include "camera/sim/SimPicture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Drives a TPtpDevice in-process, without a network. Each call gets a new transaction id counting
// up from 1, and tests read transaction after a call to learn the id that call used.
class PtpIpDevice : public ::testing::Test {
protected:
    void Open(const std::string& settings)
    {
        // "rate=0;" is prefixed to every test's settings. Open must come first: it opens session 1
        // before any other operation.
        device = TPtpDevice::Create(ParsePtpIpCameraConfig("rate=0;" + settings));
        ASSERT_EQ(Call(ptp::kOpenSession, {1}).Code, ptp::kOK);
    }

    TPtpResult Call(std::uint16_t operation, const std::vector<std::uint32_t>& params = {})
    {
        // Sends no data phase; the operations that need data call Execute directly with the same
        // ++transaction.
        return device->Execute(operation, params, {}, ++transaction);
    }

    // Until the picture under way has been filed (a bound, not a timing).
    void WaitForShot()
    {
        // Poll stays true while a picture is under way. The loop checks every 10 ms for up to a
        // minute, and the final assert fails if the picture is still not filed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (device->Poll() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(device->Poll()) << "the picture was not made within a minute";
    }

    std::unique_ptr<TPtpDevice> device;
    std::uint32_t transaction = 0;
};

TEST_F(PtpIpDevice, BusyAnswersTheNextCapturesThenCaptures)
{
    // With busy=2, the next two capture requests answer DeviceBusy and queue no events; the third
    // is accepted.
    Open("busy=2;capacity=5");
    EXPECT_EQ(Call(ptp::kInitiateCapture, {0, 0}).Code, ptp::kDeviceBusy);
    EXPECT_EQ(Call(ptp::kInitiateCapture, {0, 0}).Code, ptp::kDeviceBusy);
    EXPECT_TRUE(device->TakeEvents().empty());
    EXPECT_EQ(Call(ptp::kInitiateCapture, {0, 0}).Code, ptp::kOK);
    // Keeps the accepted capture's transaction id, since CaptureComplete must echo it.
    const std::uint32_t capture = transaction;
    WaitForShot();
    const std::vector<TPtpEvent> events = device->TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Code, ptp::kObjectAdded);
    EXPECT_EQ(events[1].Code, ptp::kCaptureComplete);
    EXPECT_EQ(events[1].Transaction, capture);
    // capacity=5 leaves room on the card, so the picture is filed there as KAV00001.JPG and
    // nothing waits in memory.
    EXPECT_EQ(device->Contents(), "card=KAV00001.JPG memory=0");
}

TEST_F(PtpIpDevice, FullCardRefusesTheCapture)
{
    // stored=2 with capacity=2 means the card is already full, so the capture is refused and
    // nothing is under way.
    Open("stored=2;capacity=2");
    EXPECT_EQ(Call(ptp::kInitiateCapture, {0, 0}).Code, ptp::kStoreFull);
    EXPECT_FALSE(device->Poll());
}

// A Nikon picture in the memory waits there until it is deleted; with the
// memory full the camera is busy.
TEST_F(PtpIpDevice, NikonMemoryFillsUpUntilPicturesAreDeleted)
{
    // buffer=1 lets one picture wait in the camera's memory. The image size is set beforehand as
    // PTP string data.
    Open("personality=nikon;buffer=1");
    const std::vector<std::uint8_t> size = TPtpWriter().String("2992x2000").Data();
    ASSERT_EQ(device->Execute(ptp::kSetDevicePropValue, {ptp::kImageSize}, size, ++transaction).Code, ptp::kOK);

    ASSERT_EQ(Call(ptp::nikon::kInitiateCaptureRecInMedia, {0xFFFFFFFF, 1}).Code, ptp::kOK);
    WaitForShot();
    EXPECT_EQ(Call(ptp::nikon::kDeviceReady).Code, ptp::kOK);
    // The Nikon event data starts with a U16 count (2 here), followed by each event's U16 code and
    // U32 parameter.
    const TPtpResult events = Call(ptp::nikon::kGetEvent);
    TPtpReader r(events.Data);
    ASSERT_EQ(r.U16(), 2);
    EXPECT_EQ(r.U16(), ptp::nikon::kObjectAddedInSdram);
    EXPECT_EQ(r.U32(), ptp::nikon::kSdramHandle);
    EXPECT_EQ(device->Contents(), "card= memory=1");

    // In the memory, not on the card.
    const TPtpResult info = Call(ptp::kGetObjectInfo, {ptp::nikon::kSdramHandle});
    // ObjectInfo begins with the storage id; 0 means the picture belongs to no storage.
    EXPECT_EQ(TPtpReader(info.Data).U32(), 0u) << "storage";
    const TPtpResult handles = Call(ptp::kGetObjectHandles, {0xFFFFFFFF, 0, 0});
    // The handle list starts with its count: only the two folders, not the picture held in memory.
    EXPECT_EQ(TPtpReader(handles.Data).U32(), 2u) << "DCIM and its folder";

    // The one-picture memory is full, so captures are busy until that picture is deleted; after
    // the delete, a capture is accepted again.
    EXPECT_EQ(Call(ptp::nikon::kInitiateCaptureRecInMedia, {0xFFFFFFFF, 1}).Code, ptp::kDeviceBusy);
    EXPECT_EQ(Call(ptp::kDeleteObject, {ptp::nikon::kSdramHandle}).Code, ptp::kOK);
    EXPECT_EQ(device->Contents(), "card= memory=0");
    EXPECT_EQ(Call(ptp::nikon::kInitiateCaptureRecInMedia, {0xFFFFFFFF, 1}).Code, ptp::kOK);
    WaitForShot();
}

// A reader that trusts an ObjectInfo size longer than the data is stopped
// at the end rather than answered with nothing for ever.
TEST_F(PtpIpDevice, ReadingPastTheEndIsRefused)
{
    // stored=1 puts one picture on the card. With grow=-100, ObjectInfo claims 100 bytes more than
    // GetObject returns.
    Open("stored=1;grow=-100");
    const std::uint32_t picture = 3; // after DCIM and its folder
    const TPtpResult objectInfo = Call(ptp::kGetObjectInfo, {picture});
    TPtpReader info(objectInfo.Data);
    // Skips storage id, format and protection status to reach the compressed size in the PTP
    // ObjectInfo layout.
    info.U32();
    info.U16();
    info.U16();
    const std::uint32_t claimed = info.U32();
    const TPtpResult whole = Call(ptp::kGetObject, {picture});
    ASSERT_EQ(whole.Code, ptp::kOK);
    EXPECT_EQ(whole.FileLength + 100, claimed);
    // Asking for 1000 bytes starting 10 before the end returns only those 10. Starting exactly at
    // the end is refused with InvalidParameter.
    const TPtpResult tail = Call(ptp::kGetPartialObject, {picture, static_cast<std::uint32_t>(whole.FileLength) - 10, 1000});
    ASSERT_EQ(tail.Code, ptp::kOK);
    EXPECT_EQ(tail.FileLength, 10u);
    EXPECT_EQ(Call(ptp::kGetPartialObject, {picture, static_cast<std::uint32_t>(whole.FileLength), 1000}).Code,
              ptp::kInvalidParameter);
}

// Live view answers libgphoto2 relies on (library.c camera_capture_preview):
// no frame before live view is on, none while a picture is made, and the
// Nikon's live view ended by a shot until it is started again.
TEST_F(PtpIpDevice, NikonLiveViewEndsWithAShotAndStartsAgain)
{
    Open("personality=nikon;lvfps=60");
    // Before StartLiveView, no frame is given.
    EXPECT_EQ(Call(ptp::nikon::kGetLiveViewImage).Code, ptp::nikon::kNotLiveView);
    ASSERT_EQ(Call(ptp::nikon::kStartLiveView).Code, ptp::kOK);
    const TPtpResult frame = Call(ptp::nikon::kGetLiveViewImage);
    ASSERT_EQ(frame.Code, ptp::kOK);
    ASSERT_GT(frame.Data.size(), 384u);
    EXPECT_EQ(frame.Data[384], 0xFF) << "the JPEG follows the 384-byte header";
    EXPECT_EQ(frame.Data[385], 0xD8);
    ASSERT_EQ(Call(ptp::nikon::kInitiateCaptureRecInMedia, {0xFFFFFFFF, 1}).Code, ptp::kOK);
    // Starting a shot turns live view off, and the status property reads 0 at once.
    EXPECT_EQ(Call(ptp::kGetDevicePropValue, {ptp::nikon::kLiveViewStatus}).Data, std::vector<std::uint8_t>{0});
    EXPECT_EQ(Call(ptp::nikon::kGetLiveViewImage).Code, ptp::nikon::kNotLiveView);
    EXPECT_EQ(Call(ptp::nikon::kStartLiveView).Code, ptp::kDeviceBusy) << "while the picture is made";
    WaitForShot();
    // Once the picture is filed, live view can start again and the status reads 1.
    ASSERT_EQ(Call(ptp::nikon::kStartLiveView).Code, ptp::kOK);
    EXPECT_EQ(Call(ptp::kGetDevicePropValue, {ptp::nikon::kLiveViewStatus}).Data, std::vector<std::uint8_t>{1});
    EXPECT_EQ(Call(ptp::nikon::kGetLiveViewImage).Code, ptp::kOK);
}

TEST_F(PtpIpDevice, EosViewFinderNeedsEvfModeAndOutputToTheComputer)
{
    Open("personality=eos;lvfps=60");
    // Builds SetDevicePropValueEx data as one record: its size of 12 bytes (three U32s), the
    // property code, then the value.
    auto set = [&](std::uint16_t code, std::uint32_t value) {
        TPtpWriter w;
        w.U32(12).U32(code).U32(value);
        return device->Execute(ptp::eos::kSetDevicePropValueEx, {}, w.Data(), ++transaction).Code;
    };
    // No frame is given until EvfMode is set and output goes to the computer; either setting alone
    // is not enough.
    EXPECT_EQ(Call(ptp::eos::kGetViewFinderData, {0x00200000, 0, 0}).Code, ptp::eos::kObjectNotReady);
    ASSERT_EQ(set(ptp::eos::kEvfMode, 1), ptp::kOK);
    EXPECT_EQ(Call(ptp::eos::kGetViewFinderData, {0x00200000, 0, 0}).Code, ptp::eos::kObjectNotReady)
        << "the output still goes to the camera's screen";
    ASSERT_EQ(set(ptp::eos::kEvfOutputDevice, 2), ptp::kOK);
    const TPtpResult frame = Call(ptp::eos::kGetViewFinderData, {0x00200000, 0, 0});
    ASSERT_EQ(frame.Code, ptp::kOK);
    TPtpReader r(frame.Data);
    // Reads the frame as one record whose length is the whole data size, type 1, with the JPEG
    // starting at offset 8.
    EXPECT_EQ(r.U32(), frame.Data.size()) << "one record: length, type 1, the JPEG";
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(frame.Data[8], 0xFF);
    EXPECT_EQ(frame.Data[9], 0xD8);
    ASSERT_EQ(Call(ptp::eos::kSetRemoteMode, {1}).Code, ptp::kOK);
    // Remote mode followed by a release starts a shot, and the view finder answers busy while it
    // is made.
    ASSERT_EQ(Call(ptp::eos::kRemoteReleaseOn, {3}).Code, ptp::kOK);
    EXPECT_EQ(Call(ptp::eos::kGetViewFinderData, {0x00200000, 0, 0}).Code, ptp::kDeviceBusy);
    WaitForShot();
    // The next frame comes once it is due; a bound, not a timing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uint16_t code = 0;
    // Polls every 5 ms for up to 10 s while the answer is ObjectNotReady; any other code ends the
    // loop.
    while ((code = Call(ptp::eos::kGetViewFinderData, {0x00200000, 0, 0}).Code) == ptp::eos::kObjectNotReady &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(code, ptp::kOK) << "live view comes back after the shot";
}

TEST(PtpIpSettings, RejectsWhatNoBodyCanDo)
{
    // Rejected settings: an unknown personality, an AF failure on a generic body, a zero buffer,
    // an unsupported live view size, and 4 or 61 frames per second.
    EXPECT_THROW(ParsePtpIpCameraConfig("personality=sony"), std::invalid_argument);
    EXPECT_THROW(ParsePtpIpCameraConfig("affail=1"), std::invalid_argument) << "a generic camera cannot report it";
    EXPECT_THROW(ParsePtpIpCameraConfig("buffer=0"), std::invalid_argument);
    EXPECT_THROW(ParsePtpIpCameraConfig("lvsize=800x600"), std::invalid_argument);
    EXPECT_THROW(ParsePtpIpCameraConfig("lvfps=4"), std::invalid_argument) << "libgphoto2 gives a Nikon 0.2 s";
    EXPECT_THROW(ParsePtpIpCameraConfig("lvfps=61"), std::invalid_argument);
    // affail comes before personality, yet it is accepted for eos, so the whole string is checked
    // after parsing. Negative skew and grow values are accepted.
    const TPtpIpCameraConfig c =
        ParsePtpIpCameraConfig("affail=2;personality=eos;skew=-60;grow=-5;lvsize=1920x1080;lvfps=12");
    EXPECT_EQ(c.Personality, TPtpIpCameraConfig::TPersonality::Eos);
    EXPECT_EQ(c.AfFail, 2);
    EXPECT_EQ(c.Skew, -60);
    EXPECT_EQ(c.Grow, -5);
    EXPECT_EQ(c.LiveViewWidth, 1920);
    EXPECT_EQ(c.LiveViewHeight, 1080);
    EXPECT_EQ(c.LiveViewFps, 12);
}

// The CR2 holds the same picture as the TIFF it was made from, as libtiff
// reads them.
TEST(PtpIpRawFile, IsTheTiffWithCanonsSignature)
{
    // Develops a 64x400 picture as a TIFF to be wrapped.
    TShotRequest shot;
    shot.Width = 64;
    shot.Height = 400; // several strips
    shot.Tiff = true;
    const std::vector<std::uint8_t> tiff = DevelopShot(shot);
    const std::vector<std::uint8_t> raw = CanonRawFile(tiff);
    // CanonRawFile adds exactly 8 bytes, and bytes 8 to 11 hold the "CR", 2, 0 signature.
    ASSERT_EQ(raw.size(), tiff.size() + 8);
    EXPECT_EQ(std::string(raw.begin() + 8, raw.begin() + 12), std::string("CR\x02\0", 4));

    // The structural checks above have already run; only the pixel comparison is skipped when
    // tiffcmp is absent.
    if (std::system("command -v tiffcmp >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tiffcmp is not installed (package libtiff-tools)";
    TempDir dir;
    std::ofstream(dir.File("a.tif"), std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), tiff.size());
    std::ofstream(dir.File("a.cr2"), std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), raw.size());
    const std::string command = "tiffcmp '" + dir.File("a.tif") + "' '" + dir.File("a.cr2") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    // A buffer beginning with JPEG marker bytes is not a TIFF, so it is refused with
    // invalid_argument.
    EXPECT_THROW(CanonRawFile({0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0, 0}), std::invalid_argument);
}

} // namespace
