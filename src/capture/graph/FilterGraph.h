#pragma once

#include "capture/graph/Interfaces.h"

#include <deque>
#include <mutex>

// The filter graph: owns its filters, connects them (inserting a colour
// converter where two pins share no type), finds renderers, runs and stops
// the filters, and queues their events for the GUI thread.
class TFilterGraph final : public IGraphBuilder, public IMediaControl, public IMediaEventEx, public IMediaEventSink {
public:
    TFilterGraph() = default;
    ~TFilterGraph() override;
    TFilterGraph(const TFilterGraph&) = delete;
    TFilterGraph& operator=(const TFilterGraph&) = delete;

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::string& name) override;
    HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) override;
    std::vector<std::shared_ptr<IBaseFilter>> EnumFilters() const override { return filters_; }
    HRESULT FindFilterByName(const std::string& name, std::shared_ptr<IBaseFilter>& filter) const override;
    HRESULT ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in, const TMediaType* mt) override;
    HRESULT Disconnect(const std::shared_ptr<IPin>& pin) override;
    HRESULT Connect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in) override;
    HRESULT Render(const std::shared_ptr<IPin>& out) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Stop() override;
    TFilterState GetState() const override { return state_; }

    // IMediaEventEx
    HRESULT GetEvent(long& code, std::intptr_t& param1, std::intptr_t& param2, long timeoutMs) override;
    HRESULT FreeEventParams(long code, std::intptr_t param1, std::intptr_t param2) override;
    HRESULT SetNotifyWindow(HWND window, std::uint32_t message, std::intptr_t instance) override;

    // IMediaEventSink: any thread.
    HRESULT Notify(long code, std::intptr_t param1, std::intptr_t param2) override;
    // Drops the events still waiting: they belong to a graph that was taken
    // down, and must not act on the one built next.
    void ClearEvents();

    // The renderer's video window, none when the graph has no renderer offering one.
    std::shared_ptr<IVideoWindow> VideoWindow() const;

private:
    struct TEvent {
        long Code;
        std::intptr_t Param1, Param2;
    };
    HRESULT ConnectThrough(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in, const TGuid& converterClass);
    HRESULT RenderWith(const std::shared_ptr<IPin>& out, const TGuid& rendererClass, const std::string& name);

    std::vector<std::shared_ptr<IBaseFilter>> filters_;
    TFilterState state_ = TFilterState::Stopped;

    std::mutex eventLock_;
    std::deque<TEvent> events_;
    HWND notifyWindow_ = nullptr;
    std::uint32_t notifyMessage_ = 0;
    std::intptr_t notifyInstance_ = 0;
};
