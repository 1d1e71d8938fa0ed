#include "FakeV4L2.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

void CopyName(std::uint8_t* dst, std::size_t size, const std::string& name)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, name.data(), std::min(size - 1, name.size()));
}

int BytesPerPixel(std::uint32_t format)
{
    switch (format) {
    case V4L2_PIX_FMT_BGR24:
        return 3;
    case V4L2_PIX_FMT_XBGR32:
        return 4;
    default:
        return 2;
    }
}

} // namespace

TFakeV4L2::~TFakeV4L2()
{
    for (const auto& [fd, node] : fds_)
        ::close(fd);
}

TFakeV4L2::TNode& TFakeV4L2::AddNode(const std::string& path, const std::string& card)
{
    std::lock_guard guard(lock_);
    auto node = std::make_unique<TNode>();
    node->Path = path;
    node->Card = card;
    TFormat yuyv;
    yuyv.Sizes = {{640, 480}, {320, 240}};
    node->Formats.push_back(yuyv);
    node->PixelFormat = V4L2_PIX_FMT_YUYV;
    node->Width = 640;
    node->Height = 480;
    nodes_.push_back(std::move(node));
    return *nodes_.back();
}

TFakeV4L2::TNode& TFakeV4L2::Node(const std::string& path)
{
    std::lock_guard guard(lock_);
    for (const auto& n : nodes_)
        if (n->Path == path)
            return *n;
    throw std::runtime_error("no fake node " + path);
}

void TFakeV4L2::Signal(TNode& node)
{
    const std::uint64_t one = 1;
    for (const auto& [fd, n] : fds_)
        if (n == &node)
            [[maybe_unused]] auto w = ::write(fd, &one, sizeof one);
}

void TFakeV4L2::MakeFramesReady(const std::string& path, int count)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    node.ReadyFrames += count;
    Signal(node);
}

void TFakeV4L2::Unplug(const std::string& path, bool asPollError)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
    node.Unplugged = true;
    node.PollError = asPollError;
    Signal(node);
}

void TFakeV4L2::SetShortFrames(const std::string& path, bool shortFrames)
{
    TNode& node = Node(path);
    std::lock_guard guard(lock_);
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

std::vector<std::string> TFakeV4L2::DeviceNodes()
{
    std::lock_guard guard(lock_);
    std::vector<std::string> paths;
    for (const auto& n : nodes_)
        paths.push_back(n->Path);
    return paths;
}

int TFakeV4L2::Open(const std::string& path)
{
    std::lock_guard guard(lock_);
    for (const auto& n : nodes_)
        if (n->Path == path) {
            if (n->Unplugged)
                return -ENOENT;
            const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            fds_[fd] = n.get();
            return fd;
        }
    return -ENOENT;
}

void TFakeV4L2::Close(int fd)
{
    std::lock_guard guard(lock_);
    if (fds_.erase(fd))
        ::close(fd);
}

TFakeV4L2::TNode* TFakeV4L2::NodeOfFd(int fd)
{
    const auto it = fds_.find(fd);
    return it == fds_.end() ? nullptr : it->second;
}

std::size_t TFakeV4L2::ImageSize(const TNode& node) const
{
    if (node.PixelFormat == V4L2_PIX_FMT_MJPEG)
        return std::max<std::size_t>(node.JpegFrame.size(), 4096);
    return static_cast<std::size_t>(node.Width) * node.Height * BytesPerPixel(node.PixelFormat);
}

// As drivers do: an unknown format becomes the first one, a size the nearest one offered.
void TFakeV4L2::Adjust(TNode& node, v4l2_pix_format& pix) const
{
    const TFormat* format = &node.Formats.front();
    for (const TFormat& f : node.Formats)
        if (f.PixelFormat == pix.pixelformat)
            format = &f;
    pix.pixelformat = format->PixelFormat;
    if (format->Stepwise) {
        const auto& s = format->Steps;
        auto fit = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step) {
            v = std::clamp(v, lo, hi);
            return step > 1 ? lo + (v - lo) / step * step : v;
        };
        pix.width = fit(pix.width, s.min_width, s.max_width, s.step_width);
        pix.height = fit(pix.height, s.min_height, s.max_height, s.step_height);
    } else {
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
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = format->PixelFormat == V4L2_PIX_FMT_MJPEG ? 0 : pix.width * static_cast<std::uint32_t>(BytesPerPixel(format->PixelFormat));
    pix.sizeimage = format->PixelFormat == V4L2_PIX_FMT_MJPEG ? 4096 : pix.bytesperline * pix.height;
}

int TFakeV4L2::Ioctl(int fd, unsigned long request, void* arg)
{
    std::lock_guard guard(lock_);
    TNode* node = NodeOfFd(fd);
    if (!node)
        return -EBADF;
    if (node->Unplugged)
        return -ENODEV;
    return IoctlLocked(*node, request, arg);
}

int TFakeV4L2::IoctlLocked(TNode& node, unsigned long request, void* arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        CopyName(cap->driver, sizeof cap->driver, "fake");
        CopyName(cap->card, sizeof cap->card, node.Card);
        CopyName(cap->bus_info, sizeof cap->bus_info, "fake:" + node.Path);
        cap->device_caps = node.Caps | (node.Tuner ? V4L2_CAP_TUNER : 0);
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= node.Formats.size())
            return -EINVAL;
        d->pixelformat = node.Formats[d->index].PixelFormat;
        d->flags = node.Formats[d->index].PixelFormat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* fs = static_cast<v4l2_frmsizeenum*>(arg);
        for (const TFormat& f : node.Formats) {
            if (f.PixelFormat != fs->pixel_format)
                continue;
            if (f.Stepwise) {
                if (fs->index != 0)
                    return -EINVAL;
                fs->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                fs->stepwise = f.Steps;
                return 0;
            }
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
        auto* iv = static_cast<v4l2_frmivalenum*>(arg);
        for (const TFormat& f : node.Formats)
            if (f.PixelFormat == iv->pixel_format) {
                if (iv->index >= f.Fps.size())
                    return -EINVAL;
                iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                iv->discrete = {1, static_cast<std::uint32_t>(f.Fps[iv->index])};
                return 0;
            }
        return -EINVAL;
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        f->fmt.pix = {};
        f->fmt.pix.pixelformat = node.PixelFormat;
        f->fmt.pix.width = static_cast<std::uint32_t>(node.Width);
        f->fmt.pix.height = static_cast<std::uint32_t>(node.Height);
        Adjust(node, f->fmt.pix);
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        if (request == VIDIOC_TRY_FMT && !node.HasTryFmt)
            return -ENOTTY;
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        Adjust(node, f->fmt.pix);
        if (request == VIDIOC_S_FMT) {
            if (node.Streaming || !node.Buffers.empty())
                return -EBUSY;
            ++node.SetFormatCalls;
            node.PixelFormat = f->fmt.pix.pixelformat;
            node.Width = static_cast<int>(f->fmt.pix.width);
            node.Height = static_cast<int>(f->fmt.pix.height);
        }
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (request == VIDIOC_S_PARM) {
            const auto& t = p->parm.capture.timeperframe;
            const double fps = t.numerator ? static_cast<double>(t.denominator) / t.numerator : 30;
            const TFormat* format = &node.Formats.front();
            for (const TFormat& f : node.Formats)
                if (f.PixelFormat == node.PixelFormat)
                    format = &f;
            int best = format->Fps.front();
            for (int r : format->Fps)
                if (std::abs(r - fps) < std::abs(best - fps))
                    best = r;
            node.Fps = best;
        }
        p->parm.capture = {};
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = {1, static_cast<std::uint32_t>(node.Fps)};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->memory != V4L2_MEMORY_MMAP || r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (node.Streaming)
            return -EBUSY;
        node.Buffers.clear();
        node.Queued.clear();
        r->count = std::min<std::uint32_t>(r->count, 8);
        for (std::uint32_t i = 0; i < r->count; ++i)
            node.Buffers.emplace_back(ImageSize(node));
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= node.Buffers.size())
            return -EINVAL;
        b->length = static_cast<std::uint32_t>(node.Buffers[b->index].size());
        b->m.offset = b->index * 0x100000u;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= node.Buffers.size() || node.Queued.count(b->index))
            return -EINVAL;
        node.Queued.insert(b->index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (!node.Streaming)
            return -EINVAL;
        if (node.EagainBursts > 0) {
            --node.EagainBursts;
            return -EAGAIN;
        }
        if (node.ReadyFrames <= 0 || node.Queued.empty())
            return -EAGAIN;
        --node.ReadyFrames;
        const std::uint32_t index = *node.Queued.begin();
        node.Queued.erase(node.Queued.begin());
        std::vector<std::uint8_t>& buffer = node.Buffers[index];
        std::size_t used = ImageSize(node);
        if (node.PixelFormat == V4L2_PIX_FMT_MJPEG) {
            used = std::min(buffer.size(), node.JpegFrame.size());
            std::memcpy(buffer.data(), node.JpegFrame.data(), used);
        } else if (node.PixelFormat == V4L2_PIX_FMT_YUYV) {
            const std::uint8_t y = FrameLuma(node.Sequence);
            for (std::size_t i = 0; i + 1 < used; i += 2) {
                buffer[i] = y;
                buffer[i + 1] = 128;
            }
        } else {
            std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(used), FrameLuma(node.Sequence));
        }
        if (node.ShortFrames)
            used /= 2;
        std::memset(b, 0, sizeof *b);
        b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b->memory = V4L2_MEMORY_MMAP;
        b->index = index;
        b->bytesused = static_cast<std::uint32_t>(used);
        b->length = static_cast<std::uint32_t>(buffer.size());
        b->sequence = node.Sequence++;
        b->flags = V4L2_BUF_FLAG_DONE;
        return 0;
    }
    case VIDIOC_STREAMON:
        if (node.Buffers.empty() || node.Queued.empty())
            return -EINVAL;
        node.Streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        node.Streaming = false;
        for (std::uint32_t i = 0; i < node.Buffers.size(); ++i)
            node.Queued.erase(i);
        return 0;
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        if (in->index >= node.Inputs.size())
            return -EINVAL;
        const TInput& i = node.Inputs[in->index];
        CopyName(in->name, sizeof in->name, i.Name);
        in->type = i.Type;
        in->std = i.Std;
        return 0;
    }
    case VIDIOC_G_INPUT:
        if (node.Inputs.empty())
            return -ENOTTY;
        *static_cast<int*>(arg) = node.Input;
        return 0;
    case VIDIOC_S_INPUT: {
        const int i = *static_cast<int*>(arg);
        if (i < 0 || i >= static_cast<int>(node.Inputs.size()))
            return -EINVAL;
        node.Input = i;
        node.InputsSelected.push_back(i);
        return 0;
    }
    case VIDIOC_ENUMSTD: {
        auto* s = static_cast<v4l2_standard*>(arg);
        if (s->index >= node.Standards.size())
            return -EINVAL;
        s->id = node.Standards[s->index];
        return 0;
    }
    case VIDIOC_G_STD:
        if (node.Standards.empty())
            return -ENODATA;
        *static_cast<v4l2_std_id*>(arg) = node.Std;
        return 0;
    case VIDIOC_S_STD: {
        const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
        for (v4l2_std_id s : node.Standards)
            if (s & id) {
                node.Std = s & id;
                return 0;
            }
        return -EINVAL;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        auto it = node.Controls.end();
        if (q->id & V4L2_CTRL_FLAG_NEXT_CTRL)
            it = node.Controls.upper_bound(q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND));
        else
            it = node.Controls.find(q->id);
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
        q->flags = c.Flags;
        return 0;
    }
    case VIDIOC_G_TUNER: {
        auto* t = static_cast<v4l2_tuner*>(arg);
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
        node.Frequency = std::clamp(f->frequency, node.RangeLow, node.RangeHigh);
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto* m = static_cast<v4l2_querymenu*>(arg);
        const auto it = node.Controls.find(m->id);
        if (it == node.Controls.end())
            return -EINVAL;
        if (const auto item = it->second.Menu.find(m->index); item != it->second.Menu.end()) {
            CopyName(m->name, sizeof m->name, item->second);
            return 0;
        }
        if (const auto item = it->second.IntegerMenu.find(m->index); item != it->second.IntegerMenu.end()) {
            m->value = item->second;
            return 0;
        }
        return -EINVAL;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        const auto it = node.Controls.find(c->id);
        if (it == node.Controls.end())
            return -EINVAL;
        if (request == VIDIOC_G_CTRL) {
            c->value = it->second.Value;
            return 0;
        }
        if (c->value < it->second.Min || c->value > it->second.Max)
            return -ERANGE;
        it->second.Value = c->value;
        return 0;
    }
    default:
        return -ENOTTY;
    }
}

void* TFakeV4L2::Mmap(int fd, std::size_t length, std::int64_t offset)
{
    std::lock_guard guard(lock_);
    TNode* node = NodeOfFd(fd);
    if (!node)
        return nullptr;
    const std::size_t index = static_cast<std::size_t>(offset) / 0x100000u;
    if (index >= node->Buffers.size() || node->Buffers[index].size() < length)
        return nullptr;
    return node->Buffers[index].data();
}

int TFakeV4L2::Poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    for (;;) {
        int ready = 0;
        {
            std::lock_guard guard(lock_);
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                TNode* node = NodeOfFd(fds[i].fd);
                if (!node)
                    continue;
                if (node->Unplugged)
                    fds[i].revents = node->PollError ? POLLERR : POLLIN;
                else if (node->Streaming && (node->EagainBursts > 0 || (node->ReadyFrames > 0 && !node->Queued.empty())))
                    fds[i].revents = static_cast<short>(fds[i].events & POLLIN);
                if (fds[i].revents)
                    ++ready;
            }
        }
        // Other descriptors (the stream's stop signal) and the fakes' change signals.
        std::vector<pollfd> real(fds, fds + count);
        for (pollfd& p : real)
            p.revents = 0;
        const int r = ::poll(real.data(), count, ready ? 0 : timeoutMs);
        if (r < 0)
            return -errno;
        bool changed = false;
        {
            std::lock_guard guard(lock_);
            for (nfds_t i = 0; i < count; ++i) {
                if (!real[i].revents)
                    continue;
                if (NodeOfFd(fds[i].fd)) {
                    std::uint64_t drained;
                    [[maybe_unused]] auto n = ::read(fds[i].fd, &drained, sizeof drained);
                    changed = true;
                } else {
                    fds[i].revents = real[i].revents;
                    ++ready;
                }
            }
        }
        if (ready || (r == 0 && !changed))
            return ready;
    }
}
