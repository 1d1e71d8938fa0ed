/*
 * The renderer's state: the shared slot it pushes frames to, a private pool for the frames it
 * copies, and window settings it keeps so it can apply them to a surface made later.
 */
#pragma once

#include "capture/graph/BaseFilter.h"
#include "capture/graph/FrameSlot.h"
#include "capture/graph/VideoFrame.h"

// The preview's end: takes 32-bit RGB frames and hands the newest to its
// video surface, a child of the owner window given through IVideoWindow.
class TVideoRenderer final : public TBaseFilter, public IVideoWindow {
public:
    TVideoRenderer();
    ~TVideoRenderer() override;
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "Video Renderer"; }
    bool Offers(const std::type_info& type) const override;

    HRESULT put_Owner(HWND owner) override;
    HRESULT put_WindowStyle(long style) override;
    HRESULT SetWindowPosition(int left, int top, int width, int height) override;
    HRESULT put_Visible(bool visible) override;

    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

    const std::shared_ptr<TFrameSlot>& Frames() const { return frames_; }
    bool FramesWanted() const override;
    long WindowStyle() const { return style_; }

private:
    TBasePin& input_;
    // Made with the renderer and shared through Frames(), so a surface can hold it.
    std::shared_ptr<TFrameSlot> frames_ = std::make_shared<TFrameSlot>();
    TFramePool pool_;
    // Declared after frames_, so it is destroyed before the slot it shows.
    std::unique_ptr<IVideoSurface> surface_;
    long style_ = 0;
    // Kept even without a surface, so put_Owner can apply them to a new one.
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = false;
};
