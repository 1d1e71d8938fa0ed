/*
 * The preview renderer. Frames already converted to 32 bits go into the frame slot as they are,
 * while raw RGB32 samples are copied into a pooled frame only when the slot wants frames. Window
 * position and visibility are stored, so a surface made later by put_Owner gets them, and each
 * setter also forwards to a live surface.
 */
#include "capture/graph/VideoRenderer.h"

#include "capture/graph/FaultPlan.h"
#include "capture/graph/FrameConvert.h"
#include "capture/graph/Uuids.h"

#include <cstdlib>

TVideoRenderer::TVideoRenderer() : input_(AddPin(TPinDirection::Input, "Input"))
{
}

TVideoRenderer::~TVideoRenderer()
{
    // The slot is shared through Frames() and can outlive the renderer, so its listener is
    // detached here.
    frames_->SetListener(nullptr);
}

TGuid TVideoRenderer::ClassId() const
{
    return CLSID_VideoRenderer;
}

bool TVideoRenderer::Offers(const std::type_info& type) const
{
    // Declining the interface when "video-window" is requested makes Query<IVideoWindow> return
    // null, as for a device without it.
    if (type == typeid(IVideoWindow))
        return !FaultRequested("video-window");
    return true;
}

HRESULT TVideoRenderer::put_Owner(HWND owner)
{
    // The old surface is destroyed before a new one is made; a null owner leaves none.
    surface_.reset();
    if (owner) {
        surface_ = owner->CreateVideoSurface(frames_);
        if (surface_) {
            surface_->SetBounds(left_, top_, width_, height_);
            surface_->SetVisible(visible_);
        }
    }
    return S_OK;
}

HRESULT TVideoRenderer::put_WindowStyle(long style)
{
    style_ = style;
    return S_OK;
}

HRESULT TVideoRenderer::SetWindowPosition(int left, int top, int width, int height)
{
    if (width < 0 || height < 0)
        return E_INVALIDARG;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (surface_)
        surface_->SetBounds(left, top, width, height);
    return S_OK;
}

HRESULT TVideoRenderer::put_Visible(bool visible)
{
    visible_ = visible;
    if (surface_)
        surface_->SetVisible(visible);
    return S_OK;
}

bool TVideoRenderer::FramesWanted() const
{
    return frames_->Wanted();
}

HRESULT TVideoRenderer::CheckMediaType(const TBasePin&, const TMediaType& mt)
{
    BITMAPINFOHEADER bih;
    if (mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_RGB32 || !VideoBitmapHeader(mt, bih))
        return S_FALSE;
    // Accepts widths from 1 to 16384 and heights up to 16384 either way up; a negative height
    // means rows run from the top.
    return bih.biWidth > 0 && bih.biWidth <= 16384 && bih.biHeight != 0 && std::abs(bih.biHeight) <= 16384 ? S_OK : S_FALSE;
}

HRESULT TVideoRenderer::Receive(TBasePin&, const TMediaSample& sample)
{
    if (sample.Frame && sample.Frame->BytesPerPixel == 4) {
        frames_->Push(sample.Frame);
        return S_OK;
    }
    // 32-bit frames straight from a device: one copy into a frame of our own,
    // none while the video is hidden.
    if (!frames_->Wanted())
        return S_OK;
    BITMAPINFOHEADER bih;
    VideoBitmapHeader(input_.Type(), bih);
    const int w = bih.biWidth, h = std::abs(bih.biHeight);
    // A sample without a stride is taken as tightly packed: 640 pixels wide gives 2560 bytes per
    // row.
    const std::ptrdiff_t stride = sample.Stride > 0 ? sample.Stride : static_cast<std::ptrdiff_t>(w) * 4;
    // The last row needs only w*4 bytes, not a full stride: 640x480 at stride 2560 needs
    // 2560*479+2560 = 1228800 bytes.
    if (!sample.Data || stride < w * 4
        || sample.Length < static_cast<std::size_t>(stride) * static_cast<std::size_t>(h - 1) + static_cast<std::size_t>(w) * 4)
        return S_FALSE;
    // Read before the pool lookup, so the frame's CPU cost includes any allocation.
    const std::int64_t cpu0 = ThreadCpuNs();
    std::shared_ptr<TVideoFrame> frame;
    try {
        frame = pool_.Get(w, h, 4);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ConvertRGB32ToRGB32(sample.Data, stride, frame->Pixels.get(), frame->Stride, w, h);
    StampFrame(*frame, sample, cpu0);
    frames_->Push(std::move(frame));
    return S_OK;
}
