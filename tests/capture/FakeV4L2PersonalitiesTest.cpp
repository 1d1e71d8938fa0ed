// The fake V4L2 devices behave as the kernel drivers they stand for: what each
// personality reports and streams, the drivers' refusals, control events, and
// devices coming and going. Driven through TV4L2Io, as the V4L2 source drives it.
#include "FakeV4L2Personalities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Reads a NUL-terminated driver string out of the fixed-size byte arrays of v4l2 structs such as
// v4l2_capability.
std::string Text(const std::uint8_t* s) { return reinterpret_cast<const char*>(s); }

// A descriptor of the fake, closed at the end of the scope.
class TFd {
public:
    // Non-blocking by default, so a DQBUF with no ready frame returns at once instead of waiting;
    // a failed open leaves a negative value in fd_.
    TFd(TFakeV4L2& fake, const std::string& path, int flags = O_RDWR | O_NONBLOCK) : fake_(fake), fd_(fake.OpenWithFlags(path, flags)) {}
    ~TFd()
    {
        // Only a descriptor the fake actually handed out is closed.
        if (fd_ >= 0)
            fake_.Close(fd_);
    }
    int operator*() const { return fd_; }
    // Passes arg by address, as ioctl expects; the result is 0 or a negative errno, which is what
    // the tests compare against.
    template <class T>
    int Io(unsigned long request, T& arg) const
    {
        return fake_.Ioctl(fd_, request, &arg);
    }

private:
    TFakeV4L2& fake_;
    int fd_;
};

// One dequeued frame: the buffer type it came on, a copy of its bytesused bytes, and the driver's
// sequence number.
struct TFrame {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Bytes;
    std::uint32_t Sequence = 0;
};

// Requests buffers, streams and takes n frames as a client does.
std::vector<TFrame> TakeFrames(TFakeV4L2& fake, const std::string& path, const TFd& fd, int n)
{
    v4l2_capability cap{};
    EXPECT_EQ(fd.Io(VIDIOC_QUERYCAP, cap), 0);
    // A node with only the multi-planar capability gets the MPLANE type, and every ioctl below
    // then uses it.
    const std::uint32_t type = (cap.device_caps & V4L2_CAP_VIDEO_CAPTURE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = type;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may change req.count (stk1160 raises any request to 8), so the loop below goes by
    // the returned count, not by 4.
    EXPECT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    std::vector<std::pair<std::uint8_t*, std::size_t>> maps;
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_plane plane{};
        v4l2_buffer b{};
        b.type = type;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        // For the MPLANE type the one-element plane array receives length and mem_offset; for the
        // single-plane type QUERYBUF overwrites b.length and b.m with the buffer's own length and
        // offset.
        b.m.planes = &plane;
        b.length = 1;
        EXPECT_EQ(fd.Io(VIDIOC_QUERYBUF, b), 0);
        const bool mplane = type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        const std::size_t length = mplane ? plane.length : b.length;
        maps.emplace_back(static_cast<std::uint8_t*>(fake.Mmap(*fd, length, mplane ? plane.m.mem_offset : b.m.offset)), length);
        EXPECT_TRUE(maps.back().first);
        EXPECT_EQ(fd.Io(VIDIOC_QBUF, b), 0);
    }
    int on = static_cast<int>(type);
    EXPECT_EQ(fd.Io(VIDIOC_STREAMON, on), 0);
    // Frames are produced only now, after every buffer is queued and streaming is on, so the fake
    // has buffers to fill.
    fake.MakeFramesReady(path, n);
    std::vector<TFrame> frames;
    for (int i = 0; i < n; ++i) {
        v4l2_plane plane{};
        v4l2_buffer b{};
        b.type = type;
        b.memory = V4L2_MEMORY_MMAP;
        b.m.planes = &plane;
        b.length = 1;
        // Stops at the first failed DQBUF, so the caller gets fewer than n frames rather than a
        // hang; the tests check the count.
        if (fd.Io(VIDIOC_DQBUF, b) != 0)
            break;
        const std::size_t used = type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE ? plane.bytesused : b.bytesused;
        // b.index names the mapping the driver filled; only bytesused bytes are copied, which for
        // MJPEG is less than the buffer.
        frames.push_back({type, std::vector<std::uint8_t>(maps[b.index].first, maps[b.index].first + used), b.sequence});
        // Requeueing keeps buffers available when n exceeds their number, as with 11 frames over 4
        // buffers.
        EXPECT_EQ(fd.Io(VIDIOC_QBUF, b), 0);
    }
    EXPECT_EQ(fd.Io(VIDIOC_STREAMOFF, on), 0);
    for (const auto& [p, length] : maps)
        fake.Munmap(p, length);
    // A zero count frees the queue, so later S_INPUT, S_STD or another descriptor's REQBUFS are
    // not refused with EBUSY.
    req.count = 0;
    EXPECT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    return frames;
}

// The mean of every step-th byte from an offset over count samples.
double MeanOf(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t step, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes.at(offset + i * step);
    return sum / static_cast<double>(count);
}

// Decodes a JPEG as far as it goes, warnings accepted; width, height and mean luma.
std::tuple<int, int, double> DecodeJpeg(const std::vector<std::uint8_t>& jpeg)
{
    tjhandle h = tjInitDecompress();
    int w = 0, hgt = 0, sub = 0, cs = 0;
    EXPECT_EQ(tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &hgt, &sub, &cs), 0);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * hgt);
    // Decoding to TJPF_GRAY gives one luma byte per pixel, directly comparable with FakeFrameLuma.
    const int r = tjDecompress2(h, jpeg.data(), jpeg.size(), grey.data(), w, 0, hgt, TJPF_GRAY, 0);
    // Warnings are accepted because padded frames trigger the extraneous-bytes warning and
    // cut-short frames end early; any other error fails the test.
    EXPECT_TRUE(r == 0 || tjGetErrorCode(h) == TJERR_WARNING) << tjGetErrorStr2(h);
    tjDestroy(h);
    return {w, hgt, MeanOf(grey, 0, 1, grey.size())};
}

// One row of the table: the name for AddPersonality, the QUERYCAP strings it must report, its
// formats in ENUM_FMT order and its default size.
struct TPersonalityCase {
    const char* Name;
    const char* Driver;
    const char* Card;
    const char* Bus;
    std::vector<std::uint32_t> Formats;
    int Width, Height;
    std::size_t LumaOffset, LumaStep; // where luma samples sit in a frame (0 step: a JPEG)
};

class Personality : public ::testing::TestWithParam<TPersonalityCase> {};

TEST_P(Personality, ReportsAndStreamsAsItsDriver)
{
    const TPersonalityCase& p = GetParam();
    TFakeV4L2 fake;
    ASSERT_TRUE(AddPersonality(fake, p.Name, "/dev/video0"));
    TFd fd(fake, "/dev/video0");
    ASSERT_GE(*fd, 0);
    v4l2_capability cap{};
    ASSERT_EQ(fd.Io(VIDIOC_QUERYCAP, cap), 0);
    EXPECT_EQ(Text(cap.driver), p.Driver);
    EXPECT_EQ(Text(cap.card), p.Card);
    EXPECT_EQ(Text(cap.bus_info), p.Bus);
    std::vector<std::uint32_t> formats;
    v4l2_fmtdesc d{};
    d.type = (cap.device_caps & V4L2_CAP_VIDEO_CAPTURE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    // Walks ENUM_FMT from index 0 until it fails, keeping the driver's order, which must match
    // p.Formats exactly.
    for (d.index = 0; fd.Io(VIDIOC_ENUM_FMT, d) == 0; ++d.index)
        formats.push_back(d.pixelformat);
    EXPECT_EQ(formats, p.Formats);
    v4l2_format f{};
    f.type = d.type;
    ASSERT_EQ(fd.Io(VIDIOC_G_FMT, f), 0);
    // Single- and multi-planar formats keep width and height in different union members.
    const std::uint32_t width = d.type == V4L2_BUF_TYPE_VIDEO_CAPTURE ? f.fmt.pix.width : f.fmt.pix_mp.width;
    const std::uint32_t height = d.type == V4L2_BUF_TYPE_VIDEO_CAPTURE ? f.fmt.pix.height : f.fmt.pix_mp.height;
    EXPECT_EQ(std::make_pair(int(width), int(height)), std::make_pair(p.Width, p.Height));

    const auto frames = TakeFrames(fake, "/dev/video0", fd, 2);
    ASSERT_EQ(frames.size(), 2u);
    for (const TFrame& frame : frames) {
        // The expected mean comes from each frame's own sequence, so the check holds whichever
        // frames were delivered.
        const double want = FakeFrameLuma(frame.Sequence);
        if (p.LumaStep == 0) {
            const auto [w, h, mean] = DecodeJpeg(frame.Bytes);
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(p.Width, p.Height));
            // JPEG loss is allowed 2 luma steps.
            EXPECT_NEAR(mean, want, 2);
        } else {
            // Exact equality holds because every default width here is a multiple of 16, so each
            // row has as many bars below the mean as above it.
            EXPECT_EQ(MeanOf(frame.Bytes, p.LumaOffset, p.LumaStep, std::size_t(p.Width) * p.Height), want) << "frame " << frame.Sequence;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, Personality,
    ::testing::Values(
        TPersonalityCase{"uvc-webcam", "uvcvideo", "USB 2.0 Camera", "usb-0000:00:14.0-1", {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV}, 1920, 1080, 0, 0},
        TPersonalityCase{"jpeg-fourcc", "uvcvideo", "USB 2.0 Camera", "usb-0000:00:14.0-2", {V4L2_PIX_FMT_JPEG, V4L2_PIX_FMT_YUYV}, 1920, 1080, 0, 0},
        TPersonalityCase{"stk1160", "stk1160", "stk1160", "usb-0000:00:14.0-3", {V4L2_PIX_FMT_UYVY}, 720, 480, 1, 2},
        TPersonalityCase{"mono-camera", "uvcvideo", "USB Monochrome Camera", "usb-0000:00:14.0-4", {V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_Y16}, 1280, 960, 0, 1},
        TPersonalityCase{"nv12-only", "uvcvideo", "HD USB Camera", "usb-0000:00:14.0-5", {V4L2_PIX_FMT_NV12}, 1280, 720, 0, 1},
        TPersonalityCase{"multiplanar", "vivid", "vivid", "platform:vivid-000", {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12}, 640, 480, 0, 2}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "uvc-webcam"
        // becomes "uvc_webcam".
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(Personalities, EveryNameMakesANode)
{
    TFakeV4L2 fake;
    for (const std::string& name : PersonalityNames())
        EXPECT_TRUE(AddPersonality(fake, name, fake.NextNodePath())) << name;
    // An unknown name returns null and adds no node, which the count check below relies on.
    EXPECT_FALSE(AddPersonality(fake, "no-such-camera", "/dev/video9"));
    EXPECT_EQ(fake.DeviceNodes().size(), PersonalityNames().size());
}

TEST(Personalities, DeniedNodeIsListedButCannotBeOpened)
{
    TFakeV4L2 fake;
    AddDeniedWebcam(fake, "/dev/video0");
    EXPECT_THAT(fake.DeviceNodes(), ElementsAre("/dev/video0"));
    // Open returns the negative errno, and afterwards no descriptor is counted on the node.
    EXPECT_EQ(fake.Open("/dev/video0"), -EACCES);
    EXPECT_EQ(fake.OpenDescriptors("/dev/video0"), 0);
}

TEST(Personalities, Y16IsLittleEndianOverTheWholeRange)
{
    TFakeV4L2 fake;
    TFakeV4L2::TNode& node = AddMonoCamera(fake, "/dev/video0");
    node.PixelFormat = V4L2_PIX_FMT_Y16;
    node.Width = 640;
    node.Height = 480;
    node.Bars = false;
    TFd fd(fake, "/dev/video0");
    const auto frames = TakeFrames(fake, "/dev/video0", fd, 1);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].Bytes.size(), 640u * 480 * 2);
    // Bytes 100 and 101 are pixel 50, low byte first; with bars off every pixel carries the mean,
    // and frame 0's mean of 40 gives 40 * 257 = 10280.
    const unsigned value = frames[0].Bytes[100] | frames[0].Bytes[101] << 8;
    EXPECT_EQ(value, FakeFrameLuma(0) * 257u);
}

TEST(Personalities, WebcamMjpegIsPaddedBeforeEoiAndNowAndThenCutShort)
{
    TFakeV4L2 fake;
    TFakeV4L2::TNode& node = AddUvcWebcam(fake, "/dev/video0");
    // A small size keeps the eleven JPEG encodes quick.
    node.Width = 320;
    node.Height = 240;
    TFd fd(fake, "/dev/video0");
    // Eleven frames span sequences 0 to 10, so exactly one of them, sequence 9, is cut short by
    // CutShortEvery.
    const auto frames = TakeFrames(fake, "/dev/video0", fd, 11);
    ASSERT_EQ(frames.size(), 11u);
    for (const TFrame& frame : frames) {
        const auto& b = frame.Bytes;
        ASSERT_GT(b.size(), 100u);
        EXPECT_EQ(b[0], 0xFF);
        EXPECT_EQ(b[1], 0xD8);
        const bool cut = frame.Sequence % 10 == 9;
        EXPECT_EQ(b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9, !cut) << "frame " << frame.Sequence;
        if (!cut) {
            // The 1531 bytes before the EOI marker are the node's JpegPadding zeros.
            EXPECT_TRUE(std::all_of(b.end() - 2 - 1531, b.end() - 2, [](std::uint8_t x) { return x == 0; }));
        }
        // A cut frame still yields its header size, but its mean is not checked because the
        // missing tail leaves part of the picture undecoded.
        const auto [w, h, mean] = DecodeJpeg(b);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(320, 240));
        if (!cut) {
            EXPECT_NEAR(mean, FakeFrameLuma(frame.Sequence), 2);
        }
    }
}

TEST(Personalities, WebcamYuyvIsSlowAtItsWidestSize)
{
    TFakeV4L2 fake;
    AddUvcWebcam(fake, "/dev/video0");
    TFd fd(fake, "/dev/video0");
    auto rates = [&](std::uint32_t format, std::uint32_t w, std::uint32_t h) {
        std::vector<std::uint32_t> fps;
        v4l2_frmivalenum iv{};
        iv.pixel_format = format;
        iv.width = w;
        iv.height = h;
        for (; fd.Io(VIDIOC_ENUM_FRAMEINTERVALS, iv) == 0; ++iv.index)
            fps.push_back(iv.discrete.denominator / iv.discrete.numerator);
        return fps;
    };
    EXPECT_THAT(rates(V4L2_PIX_FMT_YUYV, 1920, 1080), ElementsAre(5u));
    EXPECT_EQ(rates(V4L2_PIX_FMT_YUYV, 640, 480).front(), 30u);
    EXPECT_EQ(rates(V4L2_PIX_FMT_MJPEG, 1920, 1080).front(), 30u);
    // A size absent from the camera's list enumerates nothing.
    EXPECT_THAT(rates(V4L2_PIX_FMT_YUYV, 1000, 1000), IsEmpty()) << "a size the camera lacks";
    // S_FMT starts a size at its default rate.
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix = {1920, 1080, V4L2_PIX_FMT_YUYV, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(fd.Io(VIDIOC_S_FMT, f), 0);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(fd.Io(VIDIOC_G_PARM, parm), 0);
    // FpsBySize lists only 5 fps for YUYV at 1920 x 1080, so that is the rate S_FMT leaves in
    // force.
    EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 5u);
}

TEST(Personalities, WebcamHasNoStandardsAndOneInputThatIsBusyWhileBuffersExist)
{
    TFakeV4L2 fake;
    AddUvcWebcam(fake, "/dev/video0");
    TFd fd(fake, "/dev/video0");
    v4l2_standard s{};
    v4l2_std_id id = V4L2_STD_PAL;
    // AddUvcNode turns StdIoctls off, so both the standard queries and S_STD answer ENOTTY.
    EXPECT_EQ(fd.Io(VIDIOC_ENUMSTD, s), -ENOTTY);
    EXPECT_EQ(fd.Io(VIDIOC_S_STD, id), -ENOTTY);
    v4l2_input in{};
    ASSERT_EQ(fd.Io(VIDIOC_ENUMINPUT, in), 0);
    EXPECT_EQ(Text(in.name), "Camera 1");
    in.index = 1;
    EXPECT_EQ(fd.Io(VIDIOC_ENUMINPUT, in), -EINVAL);
    v4l2_requestbuffers req{4, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    ASSERT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    int input = 0;
    // Even the single input is refused while this descriptor owns buffers (InputBusyWhileBuffers).
    EXPECT_EQ(fd.Io(VIDIOC_S_INPUT, input), -EBUSY);
    // Another program meanwhile: the queue belongs to the first descriptor.
    TFd other(fake, "/dev/video0");
    EXPECT_EQ(other.Io(VIDIOC_REQBUFS, req), -EBUSY);
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Any descriptor may read the format, but S_FMT is refused here, even for the same format,
    // because the first descriptor owns the queue.
    ASSERT_EQ(other.Io(VIDIOC_G_FMT, f), 0);
    EXPECT_EQ(other.Io(VIDIOC_S_FMT, f), -EBUSY);
    req.count = 0;
    ASSERT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    // Once the buffers are freed, selecting the single input succeeds.
    EXPECT_EQ(fd.Io(VIDIOC_S_INPUT, input), 0);
}

TEST(Personalities, Stk1160SizeFollowsTheStandardWhichIsBusyWhileBuffersExist)
{
    TFakeV4L2 fake;
    AddStk1160(fake, "/dev/video0");
    TFd fd(fake, "/dev/video0");
    auto size = [&] {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        EXPECT_EQ(fd.Io(VIDIOC_G_FMT, f), 0);
        return std::make_pair(f.fmt.pix.width, f.fmt.pix.height);
    };
    // The node starts at NTSC-M's 720 x 480.
    EXPECT_EQ(size(), std::make_pair(720u, 480u));
    v4l2_frmsizeenum fs{};
    fs.pixel_format = V4L2_PIX_FMT_UYVY;
    // EnumFrameSizes and FrameRates are off for this personality, so frame sizes and stream
    // parameters answer ENOTTY.
    EXPECT_EQ(fd.Io(VIDIOC_ENUM_FRAMESIZES, fs), -ENOTTY);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(fd.Io(VIDIOC_G_PARM, parm), -ENOTTY);
    // TRY_FMT answers the standard's size whatever is asked.
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix = {320, 240, V4L2_PIX_FMT_YUYV, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(fd.Io(VIDIOC_TRY_FMT, f), 0);
    // With SizeFollowsStd, TRY_FMT replaces both the size and the format with the current
    // standard's 720 x 480 and the only format, UYVY.
    EXPECT_EQ(std::make_tuple(f.fmt.pix.width, f.fmt.pix.height, f.fmt.pix.pixelformat), std::make_tuple(720u, 480u, V4L2_PIX_FMT_UYVY));

    v4l2_std_id pal = V4L2_STD_PAL_BG, ntsc = V4L2_STD_NTSC_M, secamOnly = V4L2_STD_ATSC_8_VSB;
    // A standard outside the node's TvNorms (525_60 | 625_50) is refused with EINVAL, even with no
    // buffers.
    EXPECT_EQ(fd.Io(VIDIOC_S_STD, secamOnly), -EINVAL) << "no norm of the device";
    v4l2_requestbuffers req{2, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    ASSERT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    // The request for 2 buffers is raised to MinBuffers, which is 8.
    EXPECT_EQ(req.count, 8u) << "STK1160_MIN_VIDEO_BUFFERS";
    // While buffers exist a different standard is EBUSY, yet re-setting the one in force succeeds
    // (StdBusyWhileBuffers).
    EXPECT_EQ(fd.Io(VIDIOC_S_STD, pal), -EBUSY);
    EXPECT_EQ(fd.Io(VIDIOC_S_STD, ntsc), 0) << "the standard it has";
    int sVideo = 4;
    EXPECT_EQ(fd.Io(VIDIOC_S_INPUT, sVideo), 0) << "vidioc_s_input does not look at the queue";
    req.count = 0;
    ASSERT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    ASSERT_EQ(fd.Io(VIDIOC_S_STD, pal), 0);
    // The 625-line standard gives 576 lines.
    EXPECT_EQ(size(), std::make_pair(720u, 576u));
    v4l2_std_id now = 0;
    ASSERT_EQ(fd.Io(VIDIOC_G_STD, now), 0);
    // G_STD returns the exact id that was set, not its family.
    EXPECT_EQ(now, V4L2_STD_PAL_BG);
    v4l2_std_id detected = 0;
    ASSERT_EQ(fd.Io(VIDIOC_QUERYSTD, detected), 0);
    // QUERYSTD reports the node's SignalStd, whatever standard is set.
    EXPECT_EQ(detected, V4L2_STD_625_50);
}

TEST(Personalities, KernelStandardsInTheCoresOrder)
{
    std::vector<std::string> names;
    // KernelStandards expands a norm mask into id and name pairs in the order checked below.
    for (const auto& [id, name] : KernelStandards(V4L2_STD_525_60 | V4L2_STD_625_50))
        names.push_back(name);
    // A group's members are not listed again after it, but the families' are.
    EXPECT_THAT(names, ElementsAre("NTSC", "NTSC-M", "NTSC-M-JP", "NTSC-M-KR", "NTSC-443", "PAL", "PAL-BG", "PAL-H", "PAL-I", "PAL-DK", "PAL-M",
                                   "PAL-N", "PAL-Nc", "PAL-60", "SECAM", "SECAM-B", "SECAM-G", "SECAM-H", "SECAM-DK", "SECAM-L", "SECAM-Lc"));
    std::vector<std::string> palOnly;
    for (const auto& [id, name] : KernelStandards(V4L2_STD_PAL_BG))
        palOnly.push_back(name);
    // A single-member mask yields just that member's name.
    EXPECT_THAT(palOnly, ElementsAre("PAL-BG"));
}

TEST(Personalities, ControlsClampAndTellEveryOtherDescriptorOfChanges)
{
    TFakeV4L2 fake;
    AddUvcWebcam(fake, "/dev/video0");
    TFd panel(fake, "/dev/video0");
    TFd other(fake, "/dev/video0");
    v4l2_event_subscription sub{};
    sub.type = V4L2_EVENT_CTRL;
    sub.id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    sub.flags = V4L2_EVENT_SUB_FL_SEND_INITIAL;
    // SEND_INITIAL queues each control's current state on subscription, so two events wait before
    // any change is made.
    ASSERT_EQ(panel.Io(VIDIOC_SUBSCRIBE_EVENT, sub), 0);
    sub.id = V4L2_CID_BRIGHTNESS;
    ASSERT_EQ(panel.Io(VIDIOC_SUBSCRIBE_EVENT, sub), 0);
    v4l2_event ev{};
    ASSERT_EQ(panel.Io(VIDIOC_DQEVENT, ev), 0);
    EXPECT_EQ(ev.id, unsigned(V4L2_CID_WHITE_BALANCE_TEMPERATURE));
    EXPECT_TRUE(ev.u.ctrl.flags & V4L2_CTRL_FLAG_INACTIVE) << "automatic white balance is on";
    // pending counts the events still queued after this one.
    EXPECT_EQ(ev.pending, 1u);
    ASSERT_EQ(panel.Io(VIDIOC_DQEVENT, ev), 0);
    EXPECT_EQ(panel.Io(VIDIOC_DQEVENT, ev), -ENOENT);

    pollfd p{*panel, POLLPRI, 0};
    // With a zero timeout and nothing queued, Poll reports no ready descriptor.
    EXPECT_EQ(fake.Poll(&p, 1, 0), 0);
    v4l2_control c{V4L2_CID_BRIGHTNESS, 1000};
    ASSERT_EQ(other.Io(VIDIOC_S_CTRL, c), 0);
    // 1000 exceeds Brightness's maximum of 64, so it is clamped (ClampControls) and the adjusted
    // value is written back.
    EXPECT_EQ(c.value, 64) << "clamped, as uvc_ctrl_set does";
    v4l2_control wb{V4L2_CID_AUTO_WHITE_BALANCE, 0};
    ASSERT_EQ(other.Io(VIDIOC_S_CTRL, wb), 0);
    // Turning automatic white balance off reaches the temperature's MasterManual value 0, which
    // makes the temperature active and raises a flags-change event for it.
    ASSERT_EQ(fake.Poll(&p, 1, 10000), 1);
    EXPECT_EQ(p.revents, POLLPRI);
    ASSERT_EQ(panel.Io(VIDIOC_DQEVENT, ev), 0);
    // Events arrive in the order of the changes: brightness's value first, then the temperature's
    // flags.
    EXPECT_EQ(std::make_tuple(ev.id, ev.u.ctrl.changes, ev.u.ctrl.value), std::make_tuple(unsigned(V4L2_CID_BRIGHTNESS), unsigned(V4L2_EVENT_CTRL_CH_VALUE), 64));
    ASSERT_EQ(panel.Io(VIDIOC_DQEVENT, ev), 0);
    EXPECT_EQ(std::make_tuple(ev.id, ev.u.ctrl.changes), std::make_tuple(unsigned(V4L2_CID_WHITE_BALANCE_TEMPERATURE), unsigned(V4L2_EVENT_CTRL_CH_FLAGS)));
    EXPECT_FALSE(ev.u.ctrl.flags & V4L2_CTRL_FLAG_INACTIVE);
    // The panel's own change comes back only when it asked for that.
    c.value = 3;
    ASSERT_EQ(panel.Io(VIDIOC_S_CTRL, c), 0);
    // The panel subscribed without V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK, so its own brightness change
    // queues nothing for it.
    EXPECT_EQ(panel.Io(VIDIOC_DQEVENT, ev), -ENOENT);
    v4l2_control menu{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_SHUTTER_PRIORITY};
    // Shutter priority lies between the menu's bounds but is not among its items, so it is
    // refused.
    EXPECT_EQ(panel.Io(VIDIOC_S_CTRL, menu), -EINVAL) << "a mode the camera lacks";
}

TEST(Personalities, ABlockingDescriptorWaitsForItsFrame)
{
    TFakeV4L2 fake;
    AddNv12Camera(fake, "/dev/video0");
    // Without O_NONBLOCK, DQBUF must wait for a frame instead of returning EAGAIN.
    TFd fd(fake, "/dev/video0", O_RDWR);
    // No buffers are mapped, because the test reads only bytesused and never the pixels.
    v4l2_requestbuffers req{2, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    ASSERT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        ASSERT_EQ(fd.Io(VIDIOC_QBUF, b), 0);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(fd.Io(VIDIOC_STREAMON, type), 0);
    // The frame is made ready from another thread while the main thread blocks in DQBUF; the join
    // comes after the check so the thread's reference to fake stays valid.
    std::thread camera([&] { fake.MakeFramesReady("/dev/video0", 1); });
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    EXPECT_EQ(fd.Io(VIDIOC_DQBUF, b), 0) << "no EAGAIN on a blocking descriptor";
    // NV12 at the default 1280 x 720 is 1382400 bytes.
    EXPECT_EQ(b.bytesused, 1280u * 720 * 3 / 2);
    camera.join();
}

TEST(Personalities, FramesComeByThemselvesAtTheFrameRate)
{
    TFakeV4L2 fake;
    TFakeV4L2::TNode& node = AddStk1160(fake, "/dev/video0");
    // AutoFrames makes the node produce frames on its own at its Fps (30 here), with no
    // MakeFramesReady call.
    node.AutoFrames = true;
    TFd fd(fake, "/dev/video0");
    v4l2_requestbuffers req{8, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    ASSERT_EQ(fd.Io(VIDIOC_REQBUFS, req), 0);
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        ASSERT_EQ(fd.Io(VIDIOC_QBUF, b), 0);
    }
    pollfd p{*fd, POLLIN, 0};
    // Buffers are queued but streaming is off: Poll counts the descriptor as ready with POLLERR
    // (PollErrWhenIdle).
    EXPECT_EQ(fake.Poll(&p, 1, 0), 1);
    EXPECT_EQ(p.revents, POLLERR) << "videobuf2 answers POLLERR before STREAMON";
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(fd.Io(VIDIOC_STREAMON, type), 0);
    for (std::uint32_t want = 0; want < 2; ++want) {
        // The generous timeout only bounds a failure; at 30 fps a frame comes long before it.
        ASSERT_EQ(fake.Poll(&p, 1, 30000), 1);
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(fd.Io(VIDIOC_DQBUF, b), 0);
        // Sequence numbers count from 0 at STREAMON.
        EXPECT_EQ(b.sequence, want);
        EXPECT_EQ(b.field, unsigned(V4L2_FIELD_INTERLACED));
        ASSERT_EQ(fd.Io(VIDIOC_QBUF, b), 0);
    }
}

TEST(Personalities, MultiplanarNodeRefusesTheSinglePlaneApi)
{
    TFakeV4L2 fake;
    AddMultiplanarCamera(fake, "/dev/video0");
    TFd fd(fake, "/dev/video0");
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The node lacks V4L2_CAP_VIDEO_CAPTURE, so the single-plane buffer type is refused for
    // formats and buffers alike.
    EXPECT_EQ(fd.Io(VIDIOC_G_FMT, f), -EINVAL);
    v4l2_requestbuffers req{2, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    EXPECT_EQ(fd.Io(VIDIOC_REQBUFS, req), -EINVAL);
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    f.fmt.pix_mp.width = 1280;
    f.fmt.pix_mp.height = 720;
    f.fmt.pix_mp.pixelformat = V4L2_PIX_FMT_NV12;
    ASSERT_EQ(fd.Io(VIDIOC_S_FMT, f), 0);
    // NV12 stays one contiguous plane under the multi-planar API, so sizeimage covers luma and
    // chroma: 1280 * 720 * 3 / 2 = 1382400.
    EXPECT_EQ(f.fmt.pix_mp.num_planes, 1);
    EXPECT_EQ(f.fmt.pix_mp.plane_fmt[0].sizeimage, 1280u * 720 * 3 / 2);
}

// Devices come and go as udev reports them; a lost device's node is released
// by its descriptors, and the device comes back under a node of its own.
TEST(Plugging, UnplugAndReplugDuringStreaming)
{
    TFakeV4L2 fake;
    TFakeV4L2::TNode& first = AddUvcWebcam(fake, "/dev/video0");
    first.Width = 640;
    first.Height = 480;
    // This default differs from the S_FMT below, so the replug check can tell the node's own setup
    // from a later change.
    first.PixelFormat = V4L2_PIX_FMT_YUYV;
    AddStk1160(fake, "/dev/video1");
    // The monitor is a real descriptor, polled with ::poll rather than fake.Poll.
    const int monitor = fake.OpenDeviceMonitor();
    ASSERT_GE(monitor, 0);
    pollfd m{monitor, POLLIN, 0};
    // No device change has happened yet, so nothing is readable.
    EXPECT_EQ(::poll(&m, 1, 0), 0);

    auto fd = std::make_unique<TFd>(fake, "/dev/video0");
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix = {320, 240, V4L2_PIX_FMT_YUYV, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(fd->Io(VIDIOC_S_FMT, f), 0);
    v4l2_requestbuffers req{2, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    ASSERT_EQ(fd->Io(VIDIOC_REQBUFS, req), 0);
    // The descriptor holding the buffers is the only one open on the node.
    EXPECT_EQ(fake.OpenDescriptors("/dev/video0"), 1);

    // Unplugged while a descriptor still holds buffers on it.
    fake.Unplug("/dev/video0", true);
    ASSERT_EQ(::poll(&m, 1, 10000), 1);
    auto events = fake.ReadDeviceEvents(monitor);
    ASSERT_EQ(events.size(), 1u);
    // One removal event, naming the lost path.
    EXPECT_EQ(std::make_pair(events[0].Added, events[0].Path), std::make_pair(false, std::string("/dev/video0")));
    EXPECT_THAT(fake.DeviceNodes(), ElementsAre("/dev/video1"));
    v4l2_capability cap{};
    // The still-open descriptor sees ENODEV for ioctls and POLLERR from poll.
    EXPECT_EQ(fd->Io(VIDIOC_QUERYCAP, cap), -ENODEV);
    pollfd p{**fd, POLLIN, 0};
    ASSERT_EQ(fake.Poll(&p, 1, 0), 1);
    EXPECT_EQ(p.revents, POLLERR);
    // The path itself is gone, so opening it fails with ENOENT.
    EXPECT_EQ(fake.Open("/dev/video0"), -ENOENT);

    // Back in while the lost node is still held: a new number, the same device at power-on.
    EXPECT_EQ(fake.Replug("/dev/video0"), "/dev/video2");
    // Replug reports a single addition under the new path.
    events = fake.ReadDeviceEvents(monitor);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::make_pair(events[0].Added, events[0].Path), std::make_pair(true, std::string("/dev/video2")));
    EXPECT_THAT(fake.DeviceNodes(), ElementsAre("/dev/video1", "/dev/video2"));
    TFd again(fake, "/dev/video2");
    ASSERT_EQ(again.Io(VIDIOC_QUERYCAP, cap), 0);
    EXPECT_EQ(Text(cap.card), "USB 2.0 Camera");
    EXPECT_EQ(Text(cap.bus_info), "usb-0000:00:14.0-1");
    ASSERT_EQ(again.Io(VIDIOC_G_FMT, f), 0);
    EXPECT_EQ(f.fmt.pix.width, 640u) << "the format it had when first opened, not the one set since";
    // The replugged node streams normally.
    EXPECT_EQ(TakeFrames(fake, "/dev/video2", again, 1).size(), 1u);

    // Closing the last descriptor of the lost node releases it.
    fd.reset();
    EXPECT_EQ(fake.OpenDescriptors("/dev/video0"), 0) << "the lost device was released";
    // /dev/video0 is offered again although /dev/video1 and /dev/video2 are in use.
    EXPECT_EQ(fake.NextNodePath(), "/dev/video0") << "its number is free again";
    fake.AddNode("/dev/video0", "Another");
    // AddNode also reports an addition to the monitor.
    EXPECT_EQ(fake.ReadDeviceEvents(monitor).size(), 1u);
    fake.CloseDeviceMonitor(monitor);
}

TEST(Plugging, AnotherProgramHoldsTheDevice)
{
    TFakeV4L2 fake;
    AddStk1160(fake, "/dev/video0");
    // With another program holding the device, this descriptor owns no queue, so REQBUFS, S_STD
    // and even STREAMOFF answer EBUSY.
    fake.HoldByAnotherProgram("/dev/video0");
    TFd fd(fake, "/dev/video0");
    v4l2_requestbuffers req{8, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    EXPECT_EQ(fd.Io(VIDIOC_REQBUFS, req), -EBUSY);
    v4l2_std_id pal = V4L2_STD_PAL;
    EXPECT_EQ(fd.Io(VIDIOC_S_STD, pal), -EBUSY);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(fd.Io(VIDIOC_STREAMOFF, type), -EBUSY);
}

} // namespace
