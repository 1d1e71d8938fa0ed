/*
 * Emulates Linux V4L2 capture nodes inside the test process, answering open, ioctl, mmap and poll
 * as a driver and the kernel core would. Each node is a TNode record in nodes_; each open
 * descriptor is a real eventfd keyed in fds_ to a TFile that points at its node, so descriptors
 * can be polled and closed like device files. All state sits behind lock_: public methods take it,
 * while helpers such as IoctlLocked, BufferIoctl, DequeueLocked and Tick expect it held. A stream
 * runs REQBUFS (memfd buffers), MapBuffer, QBUF and STREAMON; frames come from MakeFramesReady or
 * from Tick's clock, Poll waits for them, and DequeueLocked writes each frame into a buffer.
 * Writes to the eventfds wake Poll's real ::poll on every state change, and monitors_ queue
 * hotplug events for OpenDeviceMonitor readers.
 */
#include "FakeV4L2.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// The owner of a queue held by a program outside the test.
constexpr int kAnotherProgram = -2;

// Zero-fills the whole field and copies at most size - 1 bytes, so the result always ends in NUL
// and longer names are cut off; size must be nonzero or size - 1 wraps around.
void CopyName(std::uint8_t* dst, std::size_t size, const std::string& name)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, name.data(), std::min(size - 1, name.size()));
}

void CopyName(char* dst, std::size_t size, const std::string& name)
{
    // Lets char fields such as v4l2_input::name share the byte version.
    CopyName(reinterpret_cast<std::uint8_t*>(dst), size, name);
}

// The names the kernel core gives formats in ENUM_FMT (v4l2-ioctl.c, v4l_fill_fmtdesc).
std::string CoreFormatName(std::uint32_t pixelFormat)
{
    // An empty result tells the caller to fall back to the driver's own description from TFormat.
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV: return "YUYV 4:2:2";
    case V4L2_PIX_FMT_UYVY: return "UYVY 4:2:2";
    case V4L2_PIX_FMT_MJPEG: return "Motion-JPEG";
    case V4L2_PIX_FMT_JPEG: return "JFIF JPEG";
    case V4L2_PIX_FMT_GREY: return "8-bit Greyscale";
    case V4L2_PIX_FMT_Y16: return "16-bit Greyscale";
    case V4L2_PIX_FMT_NV12: return "Y/UV 4:2:0";
    case V4L2_PIX_FMT_BGR24: return "24-bit BGR 8-8-8";
    case V4L2_PIX_FMT_RGB24: return "24-bit RGB 8-8-8";
    case V4L2_PIX_FMT_XBGR32: return "32-bit BGRX 8-8-8-8";
    default: return "";
    }
}

// The standards table of the kernel core (v4l2-ioctl.c, standards[]), in its order.
struct TStdName {
    v4l2_std_id Id;
    const char* Name;
};
// KernelStandards depends on this order, since it walks the table front to back and each family
// name sits before its members.
const TStdName kStandards[] = {
    {V4L2_STD_NTSC, "NTSC"},         {V4L2_STD_NTSC_M, "NTSC-M"},     {V4L2_STD_NTSC_M_JP, "NTSC-M-JP"},
    {V4L2_STD_NTSC_M_KR, "NTSC-M-KR"}, {V4L2_STD_NTSC_443, "NTSC-443"}, {V4L2_STD_PAL, "PAL"},
    {V4L2_STD_PAL_BG, "PAL-BG"},     {V4L2_STD_PAL_B, "PAL-B"},       {V4L2_STD_PAL_B1, "PAL-B1"},
    {V4L2_STD_PAL_G, "PAL-G"},       {V4L2_STD_PAL_H, "PAL-H"},       {V4L2_STD_PAL_I, "PAL-I"},
    {V4L2_STD_PAL_DK, "PAL-DK"},     {V4L2_STD_PAL_D, "PAL-D"},       {V4L2_STD_PAL_D1, "PAL-D1"},
    {V4L2_STD_PAL_K, "PAL-K"},       {V4L2_STD_PAL_M, "PAL-M"},       {V4L2_STD_PAL_N, "PAL-N"},
    {V4L2_STD_PAL_Nc, "PAL-Nc"},     {V4L2_STD_PAL_60, "PAL-60"},     {V4L2_STD_SECAM, "SECAM"},
    {V4L2_STD_SECAM_B, "SECAM-B"},   {V4L2_STD_SECAM_G, "SECAM-G"},   {V4L2_STD_SECAM_H, "SECAM-H"},
    {V4L2_STD_SECAM_DK, "SECAM-DK"}, {V4L2_STD_SECAM_D, "SECAM-D"},   {V4L2_STD_SECAM_K, "SECAM-K"},
    {V4L2_STD_SECAM_K1, "SECAM-K1"}, {V4L2_STD_SECAM_L, "SECAM-L"},   {V4L2_STD_SECAM_LC, "SECAM-Lc"},
};

std::string StandardName(v4l2_std_id id)
{
    // Only an exact match gives a name; an id that is the union of two entries not in the table
    // yields an empty string.
    for (const TStdName& s : kStandards)
        if (s.Id == id)
            return s.Name;
    return "";
}

// As v4l2-ioctl.c, v4l2_video_std_construct: 525-line standards at 30000/1001 frames a second.
void FillStandard(v4l2_standard& s, v4l2_std_id id, const std::string& name)
{
    // The memset clears the whole struct, but VIDIOC_ENUMSTD must echo the caller's index back, so
    // the index is saved first and restored.
    const std::uint32_t index = s.index;
    std::memset(&s, 0, sizeof s);
    s.index = index;
    s.id = id;
    CopyName(s.name, sizeof s.name, name);
    // Any 525-line bit picks 1001/30000 seconds a frame and 525 lines; everything else gets 1/25
    // and 625. For example NTSC_M_JP takes the first branch and SECAM_L the second.
    if (id & V4L2_STD_525_60) {
        s.frameperiod = {1001, 30000};
        s.framelines = 525;
    } else {
        s.frameperiod = {1, 25};
        s.framelines = 625;
    }
}

int NodeNumberOf(const std::string& path)
{
    // The prefix "/dev/video" is 10 characters, so the path needs at least one character after it
    // and all of them must be digits: "/dev/video12" gives 12, while "/dev/video" and
    // "/dev/videoX" give -1.
    if (path.rfind("/dev/video", 0) != 0 || path.size() == 10)
        return -1;
    int n = 0;
    for (std::size_t i = 10; i < path.size(); ++i) {
        // Checking n before multiplying keeps n * 10 + 9 well inside int, so a long run of digits
        // returns -1 instead of overflowing.
        if (path[i] < '0' || path[i] > '9' || n > 100000)
            return -1;
        n = n * 10 + (path[i] - '0');
    }
    return n;
}

// Packs the running kernel's release the way KERNEL_VERSION does, major << 16 | minor << 8 |
// patch. Fields uname or sscanf could not fill keep their defaults of 6.1.0; for example
// "5.15.0-91" gives 0x050F00.
std::uint32_t KernelVersion()
{
    utsname u{};
    unsigned major = 6, minor = 1, patch = 0;
    if (uname(&u) == 0)
        std::sscanf(u.release, "%u.%u.%u", &major, &minor, &patch);
    // Patch is capped at 255 so it cannot spill into the minor byte.
    return (major << 16) | (minor << 8) | std::min(patch, 255u);
}

timeval Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Buffer timestamps are CLOCK_MONOTONIC in microseconds, which matches the TIMESTAMP_MONOTONIC
    // flag set on dequeued buffers.
    return {ts.tv_sec, ts.tv_nsec / 1000};
}

bool IsCaptureType(std::uint32_t type)
{
    return type == V4L2_BUF_TYPE_VIDEO_CAPTURE || type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
}

void ToMplane(const v4l2_pix_format& pix, v4l2_pix_format_mplane& mp)
{
    // Clearing first leaves the unused planes and reserved bytes zero; the single-plane format
    // maps to exactly one plane.
    std::memset(&mp, 0, sizeof mp);
    mp.width = pix.width;
    mp.height = pix.height;
    mp.pixelformat = pix.pixelformat;
    mp.field = pix.field;
    mp.colorspace = pix.colorspace;
    mp.num_planes = 1;
    mp.plane_fmt[0].bytesperline = pix.bytesperline;
    mp.plane_fmt[0].sizeimage = pix.sizeimage;
}

v4l2_pix_format FromMplane(const v4l2_pix_format_mplane& mp)
{
    // Only width, height and pixel format are carried over, since Adjust recomputes field,
    // colorspace, stride and size anyway.
    v4l2_pix_format pix{};
    pix.width = mp.width;
    pix.height = mp.height;
    pix.pixelformat = mp.pixelformat;
    return pix;
}

} // namespace

// Example: norms = V4L2_STD_PAL_M | V4L2_STD_PAL_N skips every entry until PAL-M and PAL-N, each
// of which is taken and cleared, giving those two names. Norms = V4L2_STD_NTSC keeps its bits
// after the family entry, giving NTSC, NTSC-M, NTSC-M-JP, NTSC-M-KR.
std::vector<std::pair<v4l2_std_id, std::string>> KernelStandards(v4l2_std_id norms)
{
    // As v4l_video_std_enumstd: walk the table, taking each entry the norms
    // cover whole, and drop what it covered except for the three family names.
    std::vector<std::pair<v4l2_std_id, std::string>> list;
    for (const TStdName& s : kStandards) {
        // Once every bit has been consumed, the remaining entries cannot match, so the walk stops.
        if (!norms)
            break;
        // An entry counts only when all of its bits are among the norms still left.
        if ((norms & s.Id) != s.Id)
            continue;
        list.emplace_back(s.Id, s.Name);
        if (s.Id != V4L2_STD_PAL && s.Id != V4L2_STD_SECAM && s.Id != V4L2_STD_NTSC)
            norms &= ~s.Id;
    }
    return list;
}

const std::vector<int>& TFakeV4L2::TFormat::RatesAt(int width, int height) const
{
    // A size with its own list overrides the format-wide Fps list; any other size falls back to
    // Fps.
    const auto it = FpsBySize.find({width, height});
    return it == FpsBySize.end() ? Fps : it->second;
}

TFakeV4L2::~TFakeV4L2()
{
    // The descriptors and monitors are real eventfds, so they are closed here; FreeBuffers
    // releases each node's memfds and its own mappings.
    for (const auto& [fd, file] : fds_)
        ::close(fd);
    for (const auto& [fd, events] : monitors_)
        ::close(fd);
    for (const auto& node : nodes_)
        FreeBuffers(*node);
}

TFakeV4L2::TNode& TFakeV4L2::AddNode(const std::string& path, const std::string& card)
{
    std::lock_guard guard(lock_);
    // The new node starts with one default TFormat offering 640x480 and 320x240 and a current
    // format of YUYV at 640x480; tests change the returned node before opening it.
    auto node = std::make_unique<TNode>();
    node->Path = path;
    node->Card = card;
    TFormat yuyv;
    yuyv.Sizes = {{640, 480}, {320, 240}};
    node->Formats.push_back(yuyv);
    node->PixelFormat = V4L2_PIX_FMT_YUYV;
    node->Width = 640;
    node->Height = 480;
    // nodes_ holds unique_ptrs, so the reference returned below stays valid when the vector grows.
    nodes_.push_back(std::move(node));
    // Monitors hear of the node as soon as it exists, just as a hotplug would appear.
    Notify(true, path);
    return *nodes_.back();
}

TFakeV4L2::TNode* TFakeV4L2::LiveNode(const std::string& path)
{
    // The caller holds lock_. Unplugged records with the same path are skipped, so only a present
    // device matches.
    for (const auto& n : nodes_)
        if (n->Path == path && !n->Unplugged)
            return n.get();
    return nullptr;
}

TFakeV4L2::TNode& TFakeV4L2::Node(const std::string& path)
{
    std::lock_guard guard(lock_);
    // A live node wins; otherwise the most recently added unplugged record with the path is
    // returned, so tests can still inspect a device after unplugging it.
    if (TNode* live = LiveNode(path))
        return *live;
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
        if ((*it)->Path == path)
            return **it;
    throw std::runtime_error("no fake node " + path);
}

std::string TFakeV4L2::NextNodePath()
{
    std::lock_guard guard(lock_);
    // Picks the lowest free number. A path counts as taken by a live node, or by an unplugged one
    // that still has open descriptors, so a new node never shares a path with stale descriptors.
    // Example: video0 live and video1 unplugged with no open descriptors gives /dev/video1.
    for (int n = 0;; ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        const bool taken = std::any_of(nodes_.begin(), nodes_.end(),
                                       [&](const auto& node) { return node->Path == path && (!node->Unplugged || node->OpenCount > 0); });
        if (!taken)
            return path;
    }
}

void TFakeV4L2::Signal(TNode& node)
{
    // Adding 1 to each of the node's eventfds makes them readable, which wakes a thread blocked in
    // Poll's ::poll so it re-evaluates the node. The caller holds lock_.
    const std::uint64_t one = 1;
    for (const auto& [fd, file] : fds_)
        if (file.Node == &node)
            [[maybe_unused]] auto w = ::write(fd, &one, sizeof one);
}

void TFakeV4L2::Notify(bool added, const std::string& path)
{
    const std::uint64_t one = 1;
    // Every monitor gets its own copy of the event, and its eventfd is bumped so a waiting reader
    // wakes.
    for (auto& [fd, events] : monitors_) {
        events.push_back({added, path});
        [[maybe_unused]] auto w = ::write(fd, &one, sizeof one);
    }
}

void TFakeV4L2::MakeFramesReady(const std::string& path, int count)
{
    // Node takes lock_ itself, so it is called before the guard is taken here.
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    // Unlike frames from Tick, these are counted even when no buffer is queued; DequeueLocked
    // consumes them once a buffer is queued.
    node.ReadyFrames += count;
    Signal(node);
}

void TFakeV4L2::Unplug(const std::string& path, bool asPollError)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    // A second unplug of the same record changes nothing and sends no event.
    if (node.Unplugged)
        return;
    node.Unplugged = true;
    // Chooses what Poll reports for the dead node: POLLERR when set, otherwise POLLIN, so a
    // reader's next ioctl sees ENODEV.
    node.PollError = asPollError;
    Signal(node);
    Notify(false, node.Path);
}

std::string TFakeV4L2::Replug(const std::string& path)
{
    // NextNodePath locks lock_ itself, so it runs before the guard. The new path can differ from
    // the old one: while /dev/video0 is unplugged but still open, the replug comes up as
    // /dev/video1 if that is free.
    const std::string newPath = NextNodePath();
    std::lock_guard guard(lock_);
    const TNode* old = nullptr;
    // Searches from the back so the newest unplugged record for the path is the one reborn.
    for (auto it = nodes_.rbegin(); it != nodes_.rend() && !old; ++it)
        if ((*it)->Path == path && (*it)->Unplugged)
            old = it->get();
    if (!old)
        throw std::runtime_error("no unplugged fake node " + path);
    // The device comes up as it was first opened (the driver's and the camera's power-on state).
    const auto saved = powerOn_.find(old);
    // The snapshot is the one Open took the first time this record was opened; a node never opened
    // is copied as it stands now.
    auto node = std::make_unique<TNode>(saved != powerOn_.end() ? saved->second : *old);
    node->Path = newPath;
    // A copy of the live record would list the old node's memfds and mappings, which the old
    // record still owns and frees, so the buffer list is emptied along with the rest of the stream
    // state.
    node->Buffers.clear();
    node->Queued.clear();
    node->Owner = -1;
    node->Streaming = false;
    node->ReadyFrames = 0;
    node->EagainBursts = 0;
    node->Unplugged = false;
    node->PollError = false;
    node->Sequence = 0;
    node->SetFormatCalls = 0;
    node->InputsSelected.clear();
    node->OpenCount = 0;
    node->FramesDue = 0;
    // The old record stays in nodes_ unchanged, so descriptors still open on it keep getting
    // ENODEV while new opens reach the new record.
    nodes_.push_back(std::move(node));
    Notify(true, newPath);
    return newPath;
}

void TFakeV4L2::SetShortFrames(const std::string& path, bool shortFrames)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    // When set, DequeueLocked halves bytesused for every later frame.
    node.ShortFrames = shortFrames;
}

int TFakeV4L2::ReadyFrames(const std::string& path)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    return node.ReadyFrames;
}

bool TFakeV4L2::Streaming(const std::string& path)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    return node.Streaming;
}

int TFakeV4L2::OpenDescriptors(const std::string& path)
{
    std::lock_guard guard(lock_);
    int count = 0;
    // Counts every record with the path, unplugged ones included, so descriptors left open across
    // an unplug still show.
    for (const auto& n : nodes_)
        if (n->Path == path)
            count += n->OpenCount;
    return count;
}

std::vector<std::string> TFakeV4L2::DeviceNodes()
{
    std::lock_guard guard(lock_);
    std::vector<std::pair<int, std::string>> live;
    for (const auto& n : nodes_)
        if (!n->Unplugged)
            live.emplace_back(NodeNumberOf(n->Path) < 0 ? INT32_MAX : NodeNumberOf(n->Path), n->Path);
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> paths;
    for (auto& n : live)
        paths.push_back(std::move(n.second));
    return paths;
}

int TFakeV4L2::NodeNumber(const std::string& path)
{
    std::lock_guard guard(lock_);
    // Returns -1 both when no live node has the path and when the path carries no number.
    return LiveNode(path) ? NodeNumberOf(path) : -1;
}

int TFakeV4L2::NodeNumberOfFd(int fd)
{
    std::lock_guard guard(lock_);
    const TFile* file = FileOf(fd);
    // Works for descriptors of unplugged nodes too, since fds_ still points at their old record.
    return file ? NodeNumberOf(file->Node->Path) : -1;
}

bool TFakeV4L2::IsDevice(int fd)
{
    std::lock_guard guard(lock_);
    return FileOf(fd) != nullptr;
}

// Opens read-write and nonblocking, the flags a capture program usually passes.
int TFakeV4L2::Open(const std::string& path) { return OpenWithFlags(path, O_RDWR | O_NONBLOCK); }

// Returns the new descriptor, or a negative errno rather than setting errno.
int TFakeV4L2::OpenWithFlags(const std::string& path, int flags)
{
    std::lock_guard guard(lock_);
    TNode* node = LiveNode(path);
    if (!node)
        return -ENOENT;
    // The power-on snapshot is taken on the first open of each record, before OpenError is
    // checked, so even a failed open records it; buffers are left out because the live record owns
    // them.
    if (!powerOn_.count(node)) {
        TNode& saved = powerOn_[node] = *node;
        saved.Buffers.clear();
    }
    if (node->OpenError)
        return -node->OpenError;
    // The eventfd's own O_NONBLOCK status mirrors the caller's flag, and Ioctl reads it back with
    // fcntl to decide whether DQBUF blocks.
    const int fd = eventfd(0, EFD_CLOEXEC | ((flags & O_NONBLOCK) ? EFD_NONBLOCK : 0));
    if (fd < 0)
        return -errno;
    fds_[fd].Node = node;
    ++node->OpenCount;
    return fd;
}

void TFakeV4L2::Close(int fd)
{
    std::lock_guard guard(lock_);
    TFile* file = FileOf(fd);
    // An unknown descriptor is neither closed nor reported.
    if (!file)
        return;
    TNode& node = *file->Node;
    // videobuf2's release: the owner's close stops the stream and frees the buffers.
    if (node.Owner == fd) {
        node.Streaming = false;
        node.Queued.clear();
        FreeBuffers(node);
        node.Owner = -1;
    }
    --node.OpenCount;
    fds_.erase(fd);
    ::close(fd);
}

TFakeV4L2::TFile* TFakeV4L2::FileOf(int fd)
{
    const auto it = fds_.find(fd);
    return it == fds_.end() ? nullptr : &it->second;
}

std::uint32_t TFakeV4L2::BufferType(const TNode& node) const
{
    // The multi-planar type is used only when the node offers multi-planar capture without
    // single-planar; a node with both caps uses single-planar.
    return (node.Caps & V4L2_CAP_VIDEO_CAPTURE_MPLANE) && !(node.Caps & V4L2_CAP_VIDEO_CAPTURE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE
                                                                                                 : V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

std::size_t TFakeV4L2::ImageSize(const TNode& node) const
{
    // Compressed formats have no fixed size. With a fixed JPEG frame the buffer holds that frame
    // and is at least 4096 bytes; otherwise width * height * 2 is used, e.g. 640x480 gives 614400.
    if (FakeFrameCompressed(node.PixelFormat)) {
        if (!node.JpegFrame.empty())
            return std::max<std::size_t>(node.JpegFrame.size(), 4096);
        // What UVC cameras commonly report as dwMaxVideoFrameSize for MJPEG.
        return std::max<std::size_t>(static_cast<std::size_t>(node.Width) * node.Height * 2, 4096);
    }
    return FakeFrameBytes(node.PixelFormat, static_cast<std::uint32_t>(node.Width), static_cast<std::uint32_t>(node.Height));
}

// As drivers do: an unknown format becomes the first one, a size the nearest one offered.
void TFakeV4L2::Adjust(const TNode& node, v4l2_pix_format& pix) const
{
    // Formats must not be empty. An unknown pixel format falls back to the first entry, and if a
    // format appears twice the last match wins.
    const TFormat* format = &node.Formats.front();
    for (const TFormat& f : node.Formats)
        if (f.PixelFormat == pix.pixelformat)
            format = &f;
    pix.pixelformat = format->PixelFormat;
    // Size and the other derived fields are chosen by one of three rules: standard-bound, stepwise
    // or discrete.
    if (node.SizeFollowsStd) {
        // stk1160-v4l.c, vidioc_try_fmt_vid_cap: the size is the standard's, whatever was asked.
        pix.width = static_cast<std::uint32_t>(node.Width);
        pix.height = static_cast<std::uint32_t>(node.Height);
    } else if (format->Stepwise) {
        const auto& s = format->Steps;
        // Clamps into range, then rounds down to the grid that starts at lo. Example: min 16, max
        // 1920, step 8 and a request of 645 gives 16 + 629 / 8 * 8 = 640.
        auto fit = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step) {
            v = std::clamp(v, lo, hi);
            return step > 1 ? lo + (v - lo) / step * step : v;
        };
        pix.width = fit(pix.width, s.min_width, s.max_width, s.step_width);
        pix.height = fit(pix.height, s.min_height, s.max_height, s.step_height);
    } else {
        // Nearest by summed width and height distance, with ties going to the earlier size.
        // Example: sizes 640x480 and 320x240 with a request of 500x400 give distances 220 and 340,
        // so 640x480.
        long best = -1;
        std::pair<int, int> chosen = format->Sizes.front();
        for (const auto& size : format->Sizes) {
            const long d = std::labs(size.first - static_cast<long>(pix.width)) + std::labs(size.second - static_cast<long>(pix.height));
            if (best < 0 || d < best) {
                best = d;
                chosen = size;
            }
        }
        pix.width = static_cast<std::uint32_t>(chosen.first);
        pix.height = static_cast<std::uint32_t>(chosen.second);
    }
    pix.field = node.Field;
    pix.colorspace = node.Colorspace;
    pix.bytesperline = FakeFrameBytesPerLine(format->PixelFormat, pix.width);
    // A scratch node lets ImageSize work out the size of the format being asked for rather than
    // the node's current one.
    TNode sized;
    sized.PixelFormat = format->PixelFormat;
    sized.Width = static_cast<int>(pix.width);
    sized.Height = static_cast<int>(pix.height);
    sized.JpegFrame = node.JpegFrame;
    pix.sizeimage = static_cast<std::uint32_t>(ImageSize(sized));
    // With a fixed JPEG frame set, the reported sizeimage is 4096 whatever the frame's length.
    if (FakeFrameCompressed(format->PixelFormat) && !node.JpegFrame.empty())
        pix.sizeimage = 4096;
    // The magic value tells the program that the extended fields below are filled in; zero in each
    // selects the default encoding, quantization and transfer.
    pix.priv = V4L2_PIX_FMT_PRIV_MAGIC;
    pix.flags = 0;
    pix.ycbcr_enc = 0;
    pix.quantization = 0;
    pix.xfer_func = 0;
}

// The caller holds lock_. Only this object's own mapping is unmapped and the memfd closed; a
// mapping the program made through MapBuffer keeps the memory alive by itself.
void TFakeV4L2::FreeBuffers(TNode& node)
{
    // Mappings a program still holds stay valid, as videobuf2's orphaned buffers do.
    for (TBuffer& b : node.Buffers) {
        if (b.Data)
            ::munmap(b.Data, b.Size);
        if (b.Memory >= 0)
            ::close(b.Memory);
    }
    node.Buffers.clear();
}

// Every buffer is the node's current ImageSize. On any failure all the node's buffers are freed,
// earlier ones included, and -errno is returned.
int TFakeV4L2::AllocateBuffers(TNode& node, std::uint32_t count)
{
    const std::size_t size = ImageSize(node);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::uint32_t i = 0; i < count; ++i) {
        TBuffer b;
        b.Size = size;
        // The offset is only a key that MapBuffer matches exactly; the memory itself is always
        // mapped from the start of the buffer's memfd.
        b.Offset = i * 0x100000u;
        b.Memory = memfd_create("fake-v4l2-buffer", MFD_CLOEXEC);
        // Rounds up to whole pages for the memfd's length: 614400 bytes with 4096-byte pages stays
        // 614400, while 4097 becomes 8192.
        const std::size_t mapped = (size + page - 1) / page * page;
        void* data = MAP_FAILED;
        if (b.Memory >= 0 && ftruncate(b.Memory, static_cast<off_t>(mapped)) == 0)
            data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, b.Memory, 0);
        if (data == MAP_FAILED) {
            const int e = errno;
            if (b.Memory >= 0)
                ::close(b.Memory);
            FreeBuffers(node);
            return -e;
        }
        b.Data = static_cast<std::uint8_t*>(data);
        node.Buffers.push_back(b);
    }
    return 0;
}

void TFakeV4L2::HoldByAnotherProgram(const std::string& path)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    // Refuses a node already owned by any descriptor, or one whose buffers cannot be allocated.
    if (node.Owner != -1 || AllocateBuffers(node, node.MinBuffers) < 0)
        throw std::runtime_error("the fake node " + path + " is in use");
    // With Owner set to kAnotherProgram, every descriptor of the test sees another owner, so
    // REQBUFS, QBUF, DQBUF and stream calls get EBUSY while format changes are busy too.
    node.Owner = kAnotherProgram;
    // No buffer is queued, so frames that Tick makes due are all dropped.
    node.Streaming = true;
    node.StreamStart = TClock::now();
}

// The caller holds lock_. Turns elapsed stream time into frames. Example: Fps 30 and 0.5 s gives
// 15 due; with FramesDue 10, three buffers queued and one frame already ready, room is 2, so two
// frames are added, three are lost, and FramesDue becomes 15.
void TFakeV4L2::Tick(TNode& node)
{
    if (!node.AutoFrames || !node.Streaming || node.Fps <= 0)
        return;
    const double elapsed = std::chrono::duration<double>(TClock::now() - node.StreamStart).count();
    const auto due = static_cast<std::int64_t>(elapsed * node.Fps);
    // Nothing new is due yet, so no frames are added and FramesDue stays as it is.
    if (due <= node.FramesDue)
        return;
    // Frames that find no buffer queued are lost, as on the wire.
    const std::int64_t room = static_cast<std::int64_t>(node.Queued.size()) - node.ReadyFrames;
    node.ReadyFrames += static_cast<int>(std::clamp<std::int64_t>(due - node.FramesDue, 0, std::max<std::int64_t>(room, 0)));
    node.FramesDue = due;
}

std::int64_t TFakeV4L2::MsToNextFrame(const TNode& node) const
{
    // Returns -1 when no clock drives frames, so Poll's wait is left unbounded by it.
    if (!node.AutoFrames || !node.Streaming || node.Fps <= 0 || node.Unplugged)
        return -1;
    // The next frame is number FramesDue + 1 from the stream start: Fps 25 with FramesDue 4 falls
    // due at 0.2 s, rounded up to whole milliseconds and never negative.
    const auto next = node.StreamStart + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(double(node.FramesDue + 1) / node.Fps));
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - TClock::now()).count();
    return std::max<std::int64_t>(ms, 0);
}

bool TFakeV4L2::FrameReady(TNode& node)
{
    Tick(node);
    // A pending EAGAIN burst counts as readable, so a poller wakes and its DQBUF then gets EAGAIN.
    return node.Streaming && (node.EagainBursts > 0 || (node.ReadyFrames > 0 && !node.Queued.empty()));
}

// Returns 0 or a negative errno. The loop serves a blocking DQBUF: each pass starts over from the
// descriptor checks, so an unplug or a closed descriptor during the wait ends it with ENODEV or
// EBADF.
int TFakeV4L2::Ioctl(int fd, unsigned long request, void* arg)
{
    for (;;) {
        std::unique_lock guard(lock_);
        TFile* file = FileOf(fd);
        if (!file)
            return -EBADF;
        // An unplugged node refuses every request before the argument is looked at.
        if (file->Node->Unplugged)
            return -ENODEV;
        // The kernel copies the argument in first: no memory there, EFAULT.
        if (!arg && _IOC_SIZE(request) > 0)
            return -EFAULT;
        const int r = IoctlLocked(fd, *file, request, arg);
        // Only a DQBUF that found no frame on a blocking descriptor waits; fcntl reports the
        // nonblocking status the eventfd got at open.
        if (r != -EAGAIN || request != VIDIOC_DQBUF || (::fcntl(fd, F_GETFL) & O_NONBLOCK))
            return r;
        // Poll takes lock_ itself, and other threads must be able to queue buffers or deliver
        // frames while this one waits.
        guard.unlock();
        // A blocking descriptor waits for a frame, the end of the stream or of the device.
        pollfd p{fd, POLLIN, 0};
        // EINTR just starts the loop over; any other Poll error is returned.
        if (const int w = Poll(&p, 1, -1); w < 0 && w != -EINTR)
            return w;
    }
}

int TFakeV4L2::IoctlLocked(int fd, TFile& file, unsigned long request, void* arg)
{
    TNode& node = *file.Node;
    // Buffers allocated by any descriptor make the queue busy, which blocks S_FMT and, where the
    // node asks for it, S_INPUT and S_STD.
    const bool busy = !node.Buffers.empty(); // videobuf2's vb2_is_busy
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        CopyName(cap->driver, sizeof cap->driver, node.Driver);
        CopyName(cap->card, sizeof cap->card, node.Card);
        CopyName(cap->bus_info, sizeof cap->bus_info, node.BusInfo.empty() ? "fake:" + node.Path : node.BusInfo);
        // Version comes from the running kernel, as the core fills it in.
        cap->version = KernelVersion();
        // v4l2-ioctl.c, v4l_querycap: the core adds V4L2_CAP_EXT_PIX_FORMAT to both.
        cap->device_caps = node.Caps | (node.Tuner ? V4L2_CAP_TUNER : 0) | V4L2_CAP_EXT_PIX_FORMAT;
        // capabilities is the device's set plus DEVICE_CAPS, which tells the program that
        // device_caps is valid.
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_G_PRIORITY: {
        // Reports the highest priority any descriptor of this node holds; with none above it,
        // UNSET.
        int highest = V4L2_PRIORITY_UNSET;
        for (const auto& [other, f] : fds_)
            if (f.Node == &node)
                highest = std::max(highest, f.Priority);
        *static_cast<std::uint32_t*>(arg) = static_cast<std::uint32_t>(highest);
        return 0;
    }
    case VIDIOC_S_PRIORITY: {
        const std::uint32_t p = *static_cast<std::uint32_t*>(arg);
        // Only values from BACKGROUND to RECORD are accepted; UNSET itself is refused.
        if (p == V4L2_PRIORITY_UNSET || p > V4L2_PRIORITY_RECORD)
            return -EINVAL;
        file.Priority = static_cast<int>(p);
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        // The type must be the node's own buffer type exactly, so asking a multi-planar node with
        // the single-planar type fails.
        if (d->type != BufferType(node) || d->index >= node.Formats.size())
            return -EINVAL;
        const TFormat& f = node.Formats[d->index];
        const std::uint32_t index = d->index, type = d->type;
        std::memset(d, 0, sizeof *d);
        d->index = index;
        d->type = type;
        d->pixelformat = f.PixelFormat;
        d->flags = FakeFrameCompressed(f.PixelFormat) ? V4L2_FMT_FLAG_COMPRESSED : 0;
        // v4l2-ioctl.c, v4l_fill_fmtdesc: the core writes its own description over the driver's.
        const std::string core = CoreFormatName(f.PixelFormat);
        CopyName(d->description, sizeof d->description, core.empty() ? f.Description : core);
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        if (!node.EnumFrameSizes)
            return -ENOTTY;
        auto* fs = static_cast<v4l2_frmsizeenum*>(arg);
        std::memset(fs->reserved, 0, sizeof fs->reserved);
        for (const TFormat& f : node.Formats) {
            if (f.PixelFormat != fs->pixel_format)
                continue;
            // A stepwise format has a single entry at index 0 describing the whole range.
            if (f.Stepwise) {
                if (fs->index != 0)
                    return -EINVAL;
                fs->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                fs->stepwise = f.Steps;
                return 0;
            }
            // Discrete sizes are listed by index; an index past the end, or a pixel format the
            // node lacks, ends the enumeration with EINVAL.
            if (fs->index >= f.Sizes.size())
                return -EINVAL;
            fs->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            fs->discrete.width = static_cast<std::uint32_t>(f.Sizes[fs->index].first);
            fs->discrete.height = static_cast<std::uint32_t>(f.Sizes[fs->index].second);
            return 0;
        }
        return -EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        if (!node.EnumFrameSizes)
            return -ENOTTY;
        auto* iv = static_cast<v4l2_frmivalenum*>(arg);
        std::memset(iv->reserved, 0, sizeof iv->reserved);
        for (const TFormat& f : node.Formats) {
            if (f.PixelFormat != iv->pixel_format)
                continue;
            const int w = static_cast<int>(iv->width), h = static_cast<int>(iv->height);
            // A stepwise format accepts any size within its bounds, off the step grid too; a
            // discrete one needs an exact listed size.
            const bool offered = f.Stepwise ? (iv->width >= f.Steps.min_width && iv->width <= f.Steps.max_width && iv->height >= f.Steps.min_height
                                               && iv->height <= f.Steps.max_height)
                                            : std::find(f.Sizes.begin(), f.Sizes.end(), std::make_pair(w, h)) != f.Sizes.end();
            const std::vector<int>& rates = f.RatesAt(w, h);
            if (!offered || iv->index >= rates.size())
                return -EINVAL;
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            // Intervals are reported as 1/fps: rates {30, 15} at index 1 give 1/15.
            iv->discrete = {1, static_cast<std::uint32_t>(rates[iv->index])};
            return 0;
        }
        return -EINVAL;
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != BufferType(node))
            return -EINVAL;
        v4l2_pix_format pix{};
        pix.pixelformat = node.PixelFormat;
        pix.width = static_cast<std::uint32_t>(node.Width);
        pix.height = static_cast<std::uint32_t>(node.Height);
        // The current state goes through Adjust so the reply carries stride, size and colour
        // fields derived the same way as TRY_FMT and S_FMT.
        Adjust(node, pix);
        if (f->type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE)
            ToMplane(pix, f->fmt.pix_mp);
        else
            f->fmt.pix = pix;
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        // Nodes without TRY_FMT answer ENOTTY, while S_FMT on them still works.
        if (request == VIDIOC_TRY_FMT && !node.HasTryFmt)
            return -ENOTTY;
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != BufferType(node))
            return -EINVAL;
        if (request == VIDIOC_S_FMT && Outranked(file))
            return -EBUSY;
        const bool mplane = f->type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
        v4l2_pix_format pix = mplane ? FromMplane(f->fmt.pix_mp) : f->fmt.pix;
        Adjust(node, pix);
        if (mplane)
            ToMplane(pix, f->fmt.pix_mp);
        else
            f->fmt.pix = pix;
        // The caller's struct has already been adjusted, so even an EBUSY reply carries the format
        // that would have been chosen.
        if (request == VIDIOC_S_FMT) {
            if (node.Streaming || busy)
                return -EBUSY;
            ++node.SetFormatCalls;
            node.PixelFormat = pix.pixelformat;
            node.Width = static_cast<int>(pix.width);
            node.Height = static_cast<int>(pix.height);
            // uvc_v4l2.c, uvc_v4l2_try_format: a new size starts at its default (first) interval.
            for (const TFormat& format : node.Formats)
                if (format.PixelFormat == node.PixelFormat && !format.RatesAt(node.Width, node.Height).empty())
                    node.Fps = format.RatesAt(node.Width, node.Height).front();
        }
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        if (!node.FrameRates)
            return -ENOTTY;
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != BufferType(node))
            return -EINVAL;
        if (request == VIDIOC_S_PARM) {
            if (Outranked(file))
                return -EBUSY;
            // uvc_v4l2.c, uvc_ioctl_s_parm: no change of rate while streaming.
            if (node.Streaming)
                return -EBUSY;
            const auto& t = p->parm.capture.timeperframe;
            // Example: 1001/30000 asks for 29.97 fps, and from rates {30, 15} picks 30. A zero
            // numerator or denominator is taken as 1e9 fps, which picks the highest rate.
            const double fps = t.numerator && t.denominator ? static_cast<double>(t.denominator) / t.numerator : 1e9;
            const TFormat* format = &node.Formats.front();
            for (const TFormat& f : node.Formats)
                if (f.PixelFormat == node.PixelFormat)
                    format = &f;
            // The rate list for the current size must not be empty, since the search starts from
            // its first entry; ties keep the earlier rate.
            const std::vector<int>& rates = format->RatesAt(node.Width, node.Height);
            int best = rates.front();
            for (int r : rates)
                if (std::abs(r - fps) < std::abs(best - fps))
                    best = r;
            node.Fps = best;
        }
        const std::uint32_t type = p->type;
        // G_PARM and S_PARM both answer with the node's rate as 1/Fps, whatever was asked.
        std::memset(p, 0, sizeof *p);
        p->type = type;
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = {1, static_cast<std::uint32_t>(node.Fps)};
        return 0;
    }
    case VIDIOC_G_SELECTION: {
        // uvc_v4l2.c, uvc_ioctl_g_selection: the crop default and bounds are the frame.
        if (!node.Selection)
            return -ENOTTY;
        auto* s = static_cast<v4l2_selection*>(arg);
        // Only the default and bounds targets are served; the active crop target gets EINVAL.
        if (!IsCaptureType(s->type) || (s->target != V4L2_SEL_TGT_CROP_DEFAULT && s->target != V4L2_SEL_TGT_CROP_BOUNDS))
            return -EINVAL;
        s->r = {0, 0, static_cast<std::uint32_t>(node.Width), static_cast<std::uint32_t>(node.Height)};
        return 0;
    }
    case VIDIOC_REQBUFS:
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF:
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        return BufferIoctl(fd, file, request, arg);
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        // Inputs are listed by index; an index past the end ends the enumeration.
        if (in->index >= node.Inputs.size())
            return -EINVAL;
        const TInput& i = node.Inputs[in->index];
        const std::uint32_t index = in->index;
        std::memset(in, 0, sizeof *in);
        in->index = index;
        CopyName(in->name, sizeof in->name, i.Name);
        in->type = i.Type;
        // Norms set on the node replace each input's own standard mask.
        in->std = node.TvNorms ? node.TvNorms : i.Std;
        // v4l2-ioctl.c, v4l_enuminput: standards are a capability of every input of a device that sets them.
        if (node.TvNorms || !node.Standards.empty())
            in->capabilities = V4L2_IN_CAP_STD;
        return 0;
    }
    case VIDIOC_G_INPUT:
        if (node.Inputs.empty())
            return -ENOTTY;
        *static_cast<int*>(arg) = node.Input;
        return 0;
    case VIDIOC_S_INPUT: {
        if (node.Inputs.empty())
            return -ENOTTY;
        if (Outranked(file))
            return -EBUSY;
        // uvc_v4l2.c, uvc_ioctl_s_input: busy before anything else.
        if (node.InputBusyWhileBuffers && busy)
            return -EBUSY;
        const int i = *static_cast<int*>(arg);
        if (i < 0 || i >= static_cast<int>(node.Inputs.size()))
            return -EINVAL;
        node.Input = i;
        // Every successful selection is recorded, repeats included, so tests can check which
        // inputs a program chose and in what order.
        node.InputsSelected.push_back(i);
        return 0;
    }
    case VIDIOC_ENUMSTD:
    case VIDIOC_G_STD:
    case VIDIOC_S_STD:
    case VIDIOC_QUERYSTD:
        // All four standard ioctls answer ENOTTY on a node without them, before StdIoctl sees the
        // request.
        if (!node.StdIoctls)
            return -ENOTTY;
        return StdIoctl(file, request, arg);
    case VIDIOC_G_TUNER: {
        auto* t = static_cast<v4l2_tuner*>(arg);
        // Only tuner 0 exists, and only on nodes with Tuner set.
        if (!node.Tuner || t->index != 0)
            return -EINVAL;
        CopyName(t->name, sizeof t->name, "Tuner");
        t->type = V4L2_TUNER_ANALOG_TV;
        t->capability = node.TunerLow ? V4L2_TUNER_CAP_LOW : 0;
        t->rangelow = node.RangeLow;
        t->rangehigh = node.RangeHigh;
        return 0;
    }
    case VIDIOC_G_FREQUENCY:
    case VIDIOC_S_FREQUENCY: {
        auto* f = static_cast<v4l2_frequency*>(arg);
        if (!node.Tuner || f->tuner != 0)
            return -EINVAL;
        if (request == VIDIOC_G_FREQUENCY) {
            f->type = V4L2_TUNER_ANALOG_TV;
            f->frequency = node.Frequency;
            return 0;
        }
        if (f->type != V4L2_TUNER_ANALOG_TV)
            return -EINVAL;
        // An out-of-range frequency is pulled into the tuner's range rather than rejected.
        node.Frequency = std::clamp(f->frequency, node.RangeLow, node.RangeHigh);
        return 0;
    }
    default:
        // Anything not matched above, including unknown requests, goes to the control and event
        // handler.
        return ControlIoctl(fd, file, request, arg);
    }
}

// Serves the standard ioctls in one of two modes: from TvNorms with the kernel core's table and
// naming, or from the node's explicit Standards list.
int TFakeV4L2::StdIoctl(TFile& file, unsigned long request, void* arg)
{
    TNode& node = *file.Node;
    switch (request) {
    case VIDIOC_ENUMSTD: {
        auto* s = static_cast<v4l2_standard*>(arg);
        if (node.TvNorms) {
            const auto list = KernelStandards(node.TvNorms);
            if (s->index >= list.size())
                return -EINVAL;
            FillStandard(*s, list[s->index].first, list[s->index].second);
            return 0;
        }
        if (s->index >= node.Standards.size())
            return -EINVAL;
        // The name comes from the core's table, so an id that is not an entry there is listed with
        // an empty name.
        FillStandard(*s, node.Standards[s->index], StandardName(node.Standards[s->index]));
        return 0;
    }
    case VIDIOC_G_STD:
        // A node with neither norms nor a standards list has no standard to report.
        if (node.Standards.empty() && !node.TvNorms)
            return -ENODATA;
        *static_cast<v4l2_std_id*>(arg) = node.Std;
        return 0;
    case VIDIOC_QUERYSTD:
        if (!node.SignalStd)
            return -ENOTTY;
        *static_cast<v4l2_std_id*>(arg) = node.SignalStd & (node.TvNorms ? node.TvNorms : V4L2_STD_ALL);
        return 0;
    default: { // VIDIOC_S_STD
        if (Outranked(file))
            return -EBUSY;
        const bool busy = !node.Buffers.empty();
        const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
        if (node.TvNorms) {
            // v4l2-ioctl.c, v4l_s_std: the driver gets what of its norms was asked for.
            const v4l2_std_id norm = id & node.TvNorms;
            if (!norm)
                return -EINVAL;
            // stk1160-v4l.c, vidioc_s_std: the same standard is fine; another one only without buffers.
            if (norm == node.Std)
                return 0;
            if (node.StdBusyWhileBuffers && busy)
                return -EBUSY;
            node.Std = norm;
            if (node.SizeFollowsStd) {
                node.Width = 720;
                node.Height = (norm & V4L2_STD_525_60) ? 480 : 576;
                node.Fps = (norm & V4L2_STD_525_60) ? 30 : 25;
            }
            return 0;
        }
        // In list mode the first listed standard that overlaps the request wins, and the overlap
        // is stored.
        for (v4l2_std_id s : node.Standards)
            if (s & id) {
                if (node.StdBusyWhileBuffers && busy && (s & id) != node.Std)
                    return -EBUSY;
                node.Std = s & id;
                return 0;
            }
        return -EINVAL;
    }
    }
}

bool TFakeV4L2::Outranked(const TFile& file) const
{
    // Only a strictly higher priority on another descriptor of the same node blocks a change;
    // equal priorities do not.
    return std::any_of(fds_.begin(), fds_.end(), [&](const auto& f) { return f.second.Node == file.Node && f.second.Priority > file.Priority; });
}

int TFakeV4L2::BufferIoctl(int fd, TFile& file, unsigned long request, void* arg)
{
    TNode& node = *file.Node;
    const std::uint32_t type = BufferType(node);
    const bool mplane = type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    // videobuf2's vb2_queue_is_busy: the queue belongs to the descriptor that asked for buffers.
    const bool otherOwner = node.Owner != -1 && node.Owner != fd;
    switch (request) {
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->memory != V4L2_MEMORY_MMAP || r->type != type)
            return -EINVAL;
        if (otherOwner)
            return -EBUSY;
        if (node.Streaming)
            return -EBUSY;
        std::memset(r->reserved, 0, sizeof r->reserved);
        r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS;
        r->flags = 0;
        // Earlier buffers are dropped before the new count is applied, so a count of 0 frees the
        // queue and gives up ownership.
        FreeBuffers(node);
        node.Queued.clear();
        if (r->count == 0) {
            node.Owner = -1;
            return 0;
        }
        // The count is written back clamped: asking for 1 with MinBuffers 2 gives 2. MinBuffers
        // must not exceed MaxBuffers.
        r->count = std::clamp(r->count, node.MinBuffers, node.MaxBuffers);
        if (const int e = AllocateBuffers(node, r->count); e < 0)
            return e;
        node.Owner = fd;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != type || b->index >= node.Buffers.size())
            return -EINVAL;
        // A multi-planar request must supply a plane array with room for at least one plane.
        if (mplane && (b->length < 1 || !b->m.planes))
            return -EINVAL;
        // QUERYBUF works from any descriptor; only QBUF needs ownership, and a buffer already
        // queued cannot be queued again.
        if (request == VIDIOC_QBUF) {
            if (otherOwner)
                return -EBUSY;
            if (b->memory != V4L2_MEMORY_MMAP || node.Queued.count(b->index))
                return -EINVAL;
            node.Queued.insert(b->index);
            // A newly queued buffer can turn a waiting frame into a ready one, so pollers are
            // woken.
            Signal(node);
        }
        const TBuffer& buffer = node.Buffers[b->index];
        b->memory = V4L2_MEMORY_MMAP;
        // Flags follow the buffer's state: MAPPED once the program has mapped it, QUEUED while it
        // waits in the queue.
        b->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE | (buffer.Mapped ? V4L2_BUF_FLAG_MAPPED : 0)
                   | (node.Queued.count(b->index) ? V4L2_BUF_FLAG_QUEUED : 0);
        b->field = node.Field;
        if (mplane) {
            b->length = 1;
            b->m.planes[0].length = static_cast<std::uint32_t>(buffer.Size);
            b->m.planes[0].m.mem_offset = buffer.Offset;
            if (request == VIDIOC_QUERYBUF)
                b->m.planes[0].bytesused = 0;
        } else {
            b->length = static_cast<std::uint32_t>(buffer.Size);
            b->m.offset = buffer.Offset;
        }
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != type || b->memory != V4L2_MEMORY_MMAP)
            return -EINVAL;
        if (mplane && (b->length < 1 || !b->m.planes))
            return -EINVAL;
        // Type, memory and plane checks come before ownership, so a malformed request from another
        // descriptor gets EINVAL.
        if (otherOwner)
            return -EBUSY;
        return DequeueLocked(node, *b);
    }
    case VIDIOC_STREAMON: {
        if (*static_cast<int*>(arg) != static_cast<int>(type))
            return -EINVAL;
        if (otherOwner)
            return -EBUSY;
        // A stream cannot start without buffers.
        if (node.Buffers.empty())
            return -EINVAL;
        // A repeated STREAMON leaves the start time alone, so the frame clock is not reset.
        if (!node.Streaming) {
            node.Streaming = true;
            node.StreamStart = TClock::now();
            node.FramesDue = 0;
        }
        return 0;
    }
    case VIDIOC_STREAMOFF:
        if (*static_cast<int*>(arg) != static_cast<int>(type))
            return -EINVAL;
        if (otherOwner)
            return -EBUSY;
        // Buffers stay allocated but leave the queue; waking pollers lets a blocked DQBUF return
        // EINVAL now that the stream is off.
        node.Streaming = false;
        node.Queued.clear();
        Signal(node);
        return 0;
    default:
        return -ENOTTY;
    }
}

// The caller holds lock_ and has checked type, memory and owner. A pending EAGAIN burst is spent
// first, even when frames are ready.
int TFakeV4L2::DequeueLocked(TNode& node, v4l2_buffer& b)
{
    if (!node.Streaming)
        return -EINVAL;
    if (node.EagainBursts > 0) {
        --node.EagainBursts;
        return -EAGAIN;
    }
    Tick(node);
    if (node.ReadyFrames <= 0 || node.Queued.empty())
        return -EAGAIN;
    --node.ReadyFrames;
    // The buffer taken is the first in Queued's order, and Sequence grows by one for each frame
    // delivered.
    const std::uint32_t index = *node.Queued.begin();
    node.Queued.erase(node.Queued.begin());
    TBuffer& buffer = node.Buffers[index];
    const std::uint32_t sequence = node.Sequence++;
    std::size_t used = 0;
    if (FakeFrameCompressed(node.PixelFormat)) {
        if (!node.JpegFrame.empty()) {
            used = std::min(buffer.Size, node.JpegFrame.size());
            std::memcpy(buffer.Data, node.JpegFrame.data(), used);
        } else {
            // Encodings are cached by size and by the frame's luma and bars flag, so two sequence
            // numbers with the same luma share one encoded frame.
            const std::uint64_t key = (std::uint64_t(FakeFrameLuma(sequence)) << 1) | (node.Bars ? 1 : 0);
            // Width and height are packed into one word for the key, width in the high 16 bits.
            std::vector<std::uint8_t>& jpeg = jpegs_[{std::uint32_t(node.Width << 16 | node.Height), key}];
            if (jpeg.empty())
                jpeg = FakeJpegFrame(node.Width, node.Height, sequence, node.Bars, 0);
            // The padding goes before the EOI marker, as UVC cameras put it.
            const std::size_t body = jpeg.size() - 2;
            std::vector<std::uint8_t> frame(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(body));
            frame.insert(frame.end(), node.JpegPadding, 0);
            frame.insert(frame.end(), jpeg.end() - 2, jpeg.end());
            used = std::min(buffer.Size, frame.size());
            // A frame cut short on the wire: uvc_video.c passes compressed frames on as they came.
            if (node.CutShortEvery > 0 && sequence % static_cast<std::uint32_t>(node.CutShortEvery) == static_cast<std::uint32_t>(node.CutShortEvery) - 1)
                used = used * 2 / 3;
            std::memcpy(buffer.Data, frame.data(), used);
        }
    } else if (FakeFrameFormatKnown(node.PixelFormat) && FakeFrameBytes(node.PixelFormat, node.Width, node.Height) <= buffer.Size) {
        FillFakeFrame(node.PixelFormat, node.Width, node.Height, sequence, node.Bars, buffer.Data);
        used = FakeFrameBytes(node.PixelFormat, node.Width, node.Height);
    } else {
        used = buffer.Size;
        std::memset(buffer.Data, FakeFrameLuma(sequence), used);
    }
    // Halving comes after every other rule, so it applies to compressed and uncompressed frames
    // alike.
    if (node.ShortFrames)
        used /= 2;
    const bool mplane = b.type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    // The program's plane array pointer is kept, since the memset below would clear it, and is
    // restored into the reply.
    v4l2_plane* planes = mplane ? b.m.planes : nullptr;
    const std::uint32_t type = b.type;
    std::memset(&b, 0, sizeof b);
    b.type = type;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = index;
    b.field = node.Field;
    b.timestamp = Now();
    b.sequence = sequence;
    b.flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE | (buffer.Mapped ? V4L2_BUF_FLAG_MAPPED : 0);
    if (mplane) {
        b.length = 1;
        b.m.planes = planes;
        std::memset(&planes[0], 0, sizeof planes[0]);
        planes[0].bytesused = static_cast<std::uint32_t>(used);
        planes[0].length = static_cast<std::uint32_t>(buffer.Size);
        planes[0].m.mem_offset = buffer.Offset;
    } else {
        b.bytesused = static_cast<std::uint32_t>(used);
        b.length = static_cast<std::uint32_t>(buffer.Size);
        b.m.offset = buffer.Offset;
    }
    return 0;
}

// A control with no Master keeps its own flags; a slave turns INACTIVE while its master's value
// differs from MasterManual.
std::uint32_t TFakeV4L2::ControlFlags(const TNode& node, const TControl& control) const
{
    std::uint32_t flags = control.Flags;
    // uvc_ctrl.c, __uvc_query_v4l2_ctrl: a control whose master is not in manual mode is inactive.
    if (control.Master) {
        const auto master = node.Controls.find(control.Master);
        if (master != node.Controls.end() && master->second.Value != control.MasterManual)
            flags |= V4L2_CTRL_FLAG_INACTIVE;
    }
    return flags;
}

// With apply false the value is only checked, as TRY_EXT_CTRLS and the first pass of S_EXT_CTRLS
// need. Read-only and disabled controls refuse any write with EACCES.
int TFakeV4L2::SetControl(int fd, TNode& node, std::uint32_t id, std::int32_t value, bool apply)
{
    const auto it = node.Controls.find(id);
    if (it == node.Controls.end())
        return -EINVAL;
    TControl& c = it->second;
    if (c.Flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_DISABLED))
        return -EACCES;
    switch (c.Type) {
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        // Menu values are never clamped: they must be in range and name an item in either menu
        // map.
        if (value < c.Min || value > c.Max)
            return -ERANGE;
        if (!c.Menu.count(static_cast<std::uint32_t>(value)) && !c.IntegerMenu.count(static_cast<std::uint32_t>(value)))
            return -EINVAL;
        break;
    default:
        if (value < c.Min || value > c.Max) {
            if (!node.ClampControls)
                return -ERANGE;
            // v4l2-ctrls-core.c, ROUND_TO_RANGE (and uvc_ctrl.c, uvc_ctrl_set): clamped, then to a step.
            value = std::clamp(value, c.Min, c.Max);
        }
        // Rounding to the step happens only when clamping is on: Min 0, Max 255, Step 10 turns 254
        // into 250 and 255 into 260, which the cap below pulls back to 255.
        if (node.ClampControls && c.Step > 1)
            value = c.Min + (value - c.Min + c.Step / 2) / c.Step * c.Step;
        value = std::min(value, c.Max);
        break;
    }
    // An unchanged value stores nothing and sends no event.
    if (!apply || c.Value == value)
        return 0;
    // Slaves' flags are recorded before the change so that only slaves whose flags really change
    // get a flags event.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slaves;
    for (const auto& [slaveId, slave] : node.Controls)
        if (slave.Master == id)
            slaves.emplace_back(slaveId, ControlFlags(node, slave));
    c.Value = value;
    ControlChanged(fd, node, id, V4L2_EVENT_CTRL_CH_VALUE);
    // uvc_ctrl.c, uvc_ctrl_send_slave_event: the slaves' flags change with their master.
    for (const auto& [slaveId, before] : slaves)
        if (ControlFlags(node, node.Controls[slaveId]) != before)
            ControlChanged(fd, node, slaveId, V4L2_EVENT_CTRL_CH_FLAGS);
    return 0;
}

void TFakeV4L2::ControlChanged(int fd, TNode& node, std::uint32_t id, std::uint32_t changes)
{
    // Only descriptors of this node that subscribed to the control are told.
    for (auto& [other, file] : fds_) {
        if (file.Node != &node)
            continue;
        const auto sub = file.ControlSubscriptions.find(id);
        // The changer hears of its own change only when it asked for that.
        if (sub != file.ControlSubscriptions.end() && (other != fd || (sub->second & V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK)))
            QueueControlEvent(other, file, id, changes);
    }
}

void TFakeV4L2::QueueControlEvent(int fd, TFile& file, std::uint32_t id, std::uint32_t changes)
{
    // The event carries the control's state after the change, with flags worked out fresh.
    const TControl& c = file.Node->Controls[id];
    v4l2_event ev{};
    ev.type = V4L2_EVENT_CTRL;
    ev.id = id;
    ev.u.ctrl.changes = changes;
    ev.u.ctrl.type = c.Type;
    ev.u.ctrl.value = c.Value;
    ev.u.ctrl.flags = ControlFlags(*file.Node, c);
    ev.u.ctrl.minimum = c.Min;
    ev.u.ctrl.maximum = c.Max;
    ev.u.ctrl.step = c.Step;
    ev.u.ctrl.default_value = c.Default;
    // One event a control waits at most: a newer one merges into it (v4l2-event.c, __v4l2_event_queue_fh: a full queue of one merges).
    const auto queued = std::find_if(file.Events.begin(), file.Events.end(), [&](const v4l2_event& e) { return e.id == id; });
    if (queued != file.Events.end()) {
        // Merging ORs the change bits together and keeps the first event's sequence number, so a
        // burst of changes reads as one event with the latest value.
        ev.u.ctrl.changes |= queued->u.ctrl.changes;
        ev.sequence = queued->sequence;
        *queued = ev;
        return;
    }
    // Only a new event takes a sequence number and bumps the eventfd; a merged one has already
    // woken the reader.
    ev.sequence = file.EventSequence++;
    file.Events.push_back(ev);
    const std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(fd, &one, sizeof one);
}

int TFakeV4L2::ControlIoctl(int fd, TFile& file, unsigned long request, void* arg)
{
    TNode& node = *file.Node;
    auto find = [&](std::uint32_t id) {
        // With NEXT_CTRL the search takes the first control whose id follows the masked id, so
        // NEXT_CTRL with id 0 yields the lowest id and each answer seeds the next query.
        if (id & V4L2_CTRL_FLAG_NEXT_CTRL)
            return node.Controls.upper_bound(id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND));
        return node.Controls.find(id);
    };
    switch (request) {
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        const auto it = find(q->id);
        if (it == node.Controls.end())
            return -EINVAL;
        const TControl& c = it->second;
        std::memset(q, 0, sizeof *q);
        q->id = it->first;
        q->type = c.Type;
        CopyName(q->name, sizeof q->name, c.Name);
        q->minimum = c.Min;
        q->maximum = c.Max;
        q->step = c.Step;
        q->default_value = c.Default;
        q->flags = ControlFlags(node, c);
        return 0;
    }
    case VIDIOC_QUERY_EXT_CTRL: {
        auto* q = static_cast<v4l2_query_ext_ctrl*>(arg);
        const auto it = find(q->id);
        if (it == node.Controls.end())
            return -EINVAL;
        const TControl& c = it->second;
        std::memset(q, 0, sizeof *q);
        q->id = it->first;
        q->type = c.Type;
        CopyName(q->name, sizeof q->name, c.Name);
        q->minimum = c.Min;
        q->maximum = c.Max;
        q->step = static_cast<std::uint64_t>(c.Step);
        q->default_value = c.Default;
        q->flags = ControlFlags(node, c);
        q->elem_size = 4;
        q->elems = 1;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto* m = static_cast<v4l2_querymenu*>(arg);
        const auto it = node.Controls.find(m->id);
        if (it == node.Controls.end())
            return -EINVAL;
        const std::uint32_t id = m->id, index = m->index;
        // A Menu item at the index takes precedence over an IntegerMenu item at the same index.
        if (const auto item = it->second.Menu.find(m->index); item != it->second.Menu.end()) {
            std::memset(m, 0, sizeof *m);
            m->id = id;
            m->index = index;
            CopyName(m->name, sizeof m->name, item->second);
            return 0;
        }
        if (const auto item = it->second.IntegerMenu.find(m->index); item != it->second.IntegerMenu.end()) {
            std::memset(m, 0, sizeof *m);
            m->id = id;
            m->index = index;
            m->value = item->second;
            return 0;
        }
        return -EINVAL;
    }
    case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        const auto it = node.Controls.find(c->id);
        if (it == node.Controls.end())
            return -EINVAL;
        c->value = it->second.Value;
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        if (Outranked(file))
            return -EBUSY;
        if (const int r = SetControl(fd, node, c->id, c->value, true); r < 0)
            return r;
        // The reply carries the value actually stored, after any clamping or step rounding.
        c->value = node.Controls[c->id].Value;
        return 0;
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS: {
        auto* c = static_cast<v4l2_ext_controls*>(arg);
        // An empty request succeeds at once, before the array pointer or priority is checked.
        if (c->count == 0)
            return 0;
        if (c->count > 1024 || !c->controls) // V4L2_CID_MAX_CTRLS
            return -EINVAL;
        if (request == VIDIOC_S_EXT_CTRLS && Outranked(file))
            return -EBUSY;
        for (std::uint32_t i = 0; i < c->count; ++i) {
            v4l2_ext_control& x = c->controls[i];
            const auto it = node.Controls.find(x.id);
            // Every control is checked before any is set, so a failure leaves all values
            // unchanged: with three controls and the second out of range, TRY reports error_idx 1
            // and S reports 3.
            int r = it == node.Controls.end() ? -EINVAL : 0;
            if (r == 0 && request == VIDIOC_G_EXT_CTRLS)
                x.value = c->which == V4L2_CTRL_WHICH_DEF_VAL ? it->second.Default : it->second.Value;
            else if (r == 0)
                r = SetControl(fd, node, x.id, x.value, false);
            if (r < 0) {
                // uvc_v4l2.c, uvc_ioctl_s_try_ext_ctrls: a failed set names no control.
                c->error_idx = request == VIDIOC_S_EXT_CTRLS ? c->count : i;
                return r;
            }
        }
        // The second pass applies values already validated, sending change events, and writes back
        // what each control now holds.
        if (request == VIDIOC_S_EXT_CTRLS)
            for (std::uint32_t i = 0; i < c->count; ++i) {
                SetControl(fd, node, c->controls[i].id, c->controls[i].value, true);
                c->controls[i].value = node.Controls[c->controls[i].id].Value;
            }
        c->error_idx = 0;
        return 0;
    }
    case VIDIOC_SUBSCRIBE_EVENT: {
        if (!node.ControlEvents)
            return -ENOTTY;
        auto* s = static_cast<v4l2_event_subscription*>(arg);
        // uvc_v4l2.c, uvc_ioctl_subscribe_event (and v4l2_ctrl_subscribe_event): control events only.
        if (s->type != V4L2_EVENT_CTRL || !node.Controls.count(s->id))
            return -EINVAL;
        // Subscribing again replaces the earlier flags for that control.
        file.ControlSubscriptions[s->id] = s->flags;
        // The initial event reports both value and flags, so the program starts with the full
        // state.
        if (s->flags & V4L2_EVENT_SUB_FL_SEND_INITIAL)
            QueueControlEvent(fd, file, s->id, V4L2_EVENT_CTRL_CH_VALUE | V4L2_EVENT_CTRL_CH_FLAGS);
        return 0;
    }
    case VIDIOC_UNSUBSCRIBE_EVENT: {
        if (!node.ControlEvents)
            return -ENOTTY;
        auto* s = static_cast<v4l2_event_subscription*>(arg);
        // Unsubscribing also drops events already queued for the control, or for all controls with
        // V4L2_EVENT_ALL; other types are ignored and succeed.
        if (s->type == V4L2_EVENT_ALL) {
            file.ControlSubscriptions.clear();
            file.Events.clear();
        } else if (s->type == V4L2_EVENT_CTRL) {
            file.ControlSubscriptions.erase(s->id);
            std::erase_if(file.Events, [&](const v4l2_event& e) { return e.id == s->id; });
        }
        return 0;
    }
    case VIDIOC_DQEVENT: {
        if (!node.ControlEvents)
            return -ENOTTY;
        // No event pending gives ENOENT; the eventfd's counter is drained by Poll, not here.
        if (file.Events.empty())
            return -ENOENT;
        auto* ev = static_cast<v4l2_event*>(arg);
        *ev = file.Events.front();
        file.Events.pop_front();
        // pending tells the program how many events remain after this one; the timestamp is the
        // time of dequeue.
        ev->pending = static_cast<std::uint32_t>(file.Events.size());
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        ev->timestamp = ts;
        return 0;
    }
    default:
        return -ENOTTY;
    }
}

void* TFakeV4L2::Mmap(int fd, std::size_t length, std::int64_t offset)
{
    void* p = MapBuffer(fd, nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, offset);
    // Returns nullptr on failure instead of MAP_FAILED, with errno set by MapBuffer.
    return p == MAP_FAILED ? nullptr : p;
}

void TFakeV4L2::Munmap(void* address, std::size_t length) { ::munmap(address, length); }

// Behaves like mmap on a device: on failure errno is set and MAP_FAILED returned. The offset must
// equal one buffer's Offset exactly and the length must be from 1 up to that buffer's size; the
// memfd is always mapped from its start.
void* TFakeV4L2::MapBuffer(int fd, void* address, std::size_t length, int prot, int flags, std::int64_t offset)
{
    std::lock_guard guard(lock_);
    TFile* file = FileOf(fd);
    int error = 0;
    TBuffer* buffer = nullptr;
    if (!file)
        error = EBADF;
    else if (file->Node->Unplugged)
        error = ENODEV;
    else if (!(flags & MAP_SHARED)) // videobuf2's vb2_mmap
        error = EINVAL;
    else {
        for (TBuffer& b : file->Node->Buffers)
            if (b.Offset == offset)
                buffer = &b;
        if (!buffer || length == 0 || length > buffer->Size)
            error = EINVAL;
    }
    if (error) {
        errno = error;
        return MAP_FAILED;
    }
    void* p = ::mmap(address, length, prot, flags, buffer->Memory, 0);
    if (p != MAP_FAILED)
        buffer->Mapped = true;
    return p;
}

// Polls fake and real descriptors together and returns the ready count, 0 on timeout or a negative
// errno. Each pass works out fake readiness under lock_, then waits in ::poll on the real
// descriptors and the fakes' eventfds, which any state change bumps, and loops to look again.
int TFakeV4L2::Poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    const auto start = TClock::now();
    for (;;) {
        int ready = 0;
        // A negative timeout means no limit; otherwise the wait is what is left of it.
        std::int64_t wait = timeoutMs < 0 ? -1 : std::max<std::int64_t>(0, timeoutMs - std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
        {
            std::lock_guard guard(lock_);
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                TFile* file = FileOf(fds[i].fd);
                if (!file)
                    continue;
                TNode& node = *file->Node;
                // An unplugged node reports POLLERR or POLLIN whatever events were asked for, so
                // the program wakes and meets ENODEV.
                if (node.Unplugged)
                    fds[i].revents = node.PollError ? POLLERR : POLLIN;
                else {
                    // Pending control events show as POLLPRI when it was asked for.
                    if (!file->Events.empty())
                        fds[i].revents |= static_cast<short>(fds[i].events & POLLPRI);
                    if (fds[i].events & (POLLIN | POLLRDNORM)) {
                        if (FrameReady(node))
                            fds[i].revents |= static_cast<short>(fds[i].events & (POLLIN | POLLRDNORM));
                        else if (!node.Streaming && node.PollErrWhenIdle) // videobuf2's vb2_core_poll
                            fds[i].revents |= POLLERR;
                    }
                    // The wait is cut to the next automatic frame so Tick can run on time even
                    // with no other wake-up.
                    if (const std::int64_t next = MsToNextFrame(node); next >= 0)
                        wait = wait < 0 ? next : std::min(wait, next);
                }
                if (fds[i].revents)
                    ++ready;
            }
        }
        // Other descriptors (the stream's stop signal) and the fakes' change signals.
        std::vector<pollfd> real(fds, fds + count);
        {
            std::lock_guard guard(lock_);
            for (pollfd& p : real) {
                p.revents = 0;
                if (FileOf(p.fd))
                    p.events = POLLIN;
            }
        }
        // With a fake descriptor already ready the poll does not block and only gathers real
        // descriptors; with no timeout and no frame clock, wait stays -1 and only an eventfd or
        // real descriptor ends it.
        const int r = ::poll(real.data(), count, ready ? 0 : static_cast<int>(std::min<std::int64_t>(wait, INT32_MAX)));
        if (r < 0)
            return -errno;
        {
            std::lock_guard guard(lock_);
            for (nfds_t i = 0; i < count; ++i) {
                if (!real[i].revents)
                    continue;
                if (FileOf(fds[i].fd)) {
                    // Draining resets the eventfd so it does not stay readable; the fake's revents
                    // from the first pass stand as worked out.
                    std::uint64_t drained;
                    [[maybe_unused]] auto n = ::read(fds[i].fd, &drained, sizeof drained);
                } else {
                    // Real descriptors report only what was asked for plus the error bits poll
                    // always delivers.
                    fds[i].revents = static_cast<short>(real[i].revents & (fds[i].events | POLLERR | POLLHUP | POLLNVAL));
                    if (fds[i].revents)
                        ++ready;
                }
            }
        }
        if (ready)
            return ready;
        // A timeout of 0 makes one pass and returns 0 if nothing was ready.
        if (timeoutMs >= 0 && TClock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return 0;
    }
}

int TFakeV4L2::OpenDeviceMonitor()
{
    std::lock_guard guard(lock_);
    // A monitor is an eventfd that Notify bumps; its event list is created empty by the lookup
    // below.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -errno;
    monitors_[fd];
    return fd;
}

std::vector<TV4L2Io::TDeviceEvent> TFakeV4L2::ReadDeviceEvents(int monitor)
{
    std::lock_guard guard(lock_);
    const auto it = monitors_.find(monitor);
    if (it == monitors_.end())
        return {};
    std::uint64_t drained;
    // The counter is drained and all queued events handed over at once, so one read returns every
    // add and removal since the last.
    [[maybe_unused]] auto n = ::read(monitor, &drained, sizeof drained);
    std::vector<TDeviceEvent> events(it->second.begin(), it->second.end());
    it->second.clear();
    return events;
}

void TFakeV4L2::CloseDeviceMonitor(int monitor)
{
    std::lock_guard guard(lock_);
    // Only a known monitor is closed; an unknown descriptor is left alone.
    if (monitors_.erase(monitor))
        ::close(monitor);
}
