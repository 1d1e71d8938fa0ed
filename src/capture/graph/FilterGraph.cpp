/*
 * Keeps its filters in the order they were added. Pins are connected or disconnected, and filters
 * removed, only while stopped. Connect tries a direct link and, for video outputs only, falls back
 * to a colour converter placed in between; Render makes a renderer by the pin's major type and
 * links it the same way. Run and Stop walk the filters in two passes split by IsSource. Events
 * from any thread are queued under eventLock_ and announced to the notify window, and GetEvent
 * drains them.
 */
#include "capture/graph/FilterGraph.h"

#include "capture/graph/BaseFilter.h"
#include "capture/graph/ClassFactory.h"
#include "capture/graph/Uuids.h"

#include <algorithm>
#include <cstdio>

TFilterGraph::~TFilterGraph()
{
    // The window is detached first, so nothing is posted during teardown, and the graph is stopped
    // before any pin is touched; at the end every filter leaves the graph, so none keeps a pointer
    // to it.
    SetNotifyWindow(nullptr, 0, 0);
    Stop();
    // Break every connection, so filters that hold each other are freed.
    for (const auto& f : filters_)
        for (const auto& pin : f->EnumPins())
            pin->Disconnect();
    for (const auto& f : filters_)
        f->JoinFilterGraph(nullptr, std::string());
}

HRESULT TFilterGraph::AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::string& name)
{
    if (!filter)
        return E_POINTER;
    // The same filter added twice stays in the list once, and S_FALSE says so; a filter that
    // already belongs to some graph is refused.
    if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end())
        return S_FALSE;
    if (filter->Graph())
        return E_UNEXPECTED;
    const std::string wanted = name.empty() ? filter->DefaultName() : name;
    std::string unique = wanted;
    std::shared_ptr<IBaseFilter> existing;
    // Each try appends a new suffix to the wanted name, not to the last try: if "Capture" and
    // "Capture 0001" exist, the filter becomes "Capture 0002" and the call returns
    // VFW_S_DUPLICATE_NAME.
    for (int n = 1; SUCCEEDED(FindFilterByName(unique, existing)); ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %04d", n);
        unique = wanted + suffix;
    }
    const HRESULT hr = filter->JoinFilterGraph(this, unique);
    if (FAILED(hr)) {
        // The filter is told to leave again, so a failed join leaves it in no graph and out of the
        // list.
        filter->JoinFilterGraph(nullptr, std::string());
        return hr;
    }
    filters_.push_back(filter);
    return unique == wanted ? S_OK : VFW_S_DUPLICATE_NAME;
}

HRESULT TFilterGraph::RemoveFilter(const std::shared_ptr<IBaseFilter>& filter)
{
    const auto it = std::find(filters_.begin(), filters_.end(), filter);
    if (it == filters_.end())
        return VFW_E_NOT_FOUND;
    if (state_ != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // Each pin is unlinked through the graph's own Disconnect, so its peer in another filter is
    // unlinked too, before the filter leaves the list.
    for (const auto& pin : filter->EnumPins())
        Disconnect(pin);
    filters_.erase(it);
    filter->JoinFilterGraph(nullptr, std::string());
    return S_OK;
}

HRESULT TFilterGraph::FindFilterByName(const std::string& name, std::shared_ptr<IBaseFilter>& filter) const
{
    for (const auto& f : filters_)
        if (f->Name() == name) {
            filter = f;
            return S_OK;
        }
    filter.reset();
    return VFW_E_NOT_FOUND;
}

HRESULT TFilterGraph::ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in, const TMediaType* mt)
{
    if (!out || !in)
        return E_POINTER;
    if (state_ != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    return out->Connect(in, mt);
}

HRESULT TFilterGraph::Disconnect(const std::shared_ptr<IPin>& pin)
{
    if (!pin)
        return E_POINTER;
    if (state_ != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // Both sides, as a disconnect from either end must leave no half connection.
    const std::shared_ptr<IPin> peer = pin->ConnectedTo();
    const HRESULT hr = pin->Disconnect();
    if (peer)
        peer->Disconnect();
    return hr;
}

HRESULT TFilterGraph::ConnectThrough(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in, const TGuid& converterClass)
{
    // Reached only from Connect, after ConnectDirect has passed its stopped check, so the
    // RemoveFilter below is not refused. If the converter's output cannot reach in, its input link
    // is undone before it is removed, and out is left unconnected.
    std::shared_ptr<IBaseFilter> converter;
    if (FAILED(CreateFilter(converterClass, converter)))
        return VFW_E_CANNOT_CONNECT;
    if (FAILED(AddFilter(converter, std::string())))
        return VFW_E_CANNOT_CONNECT;
    const std::shared_ptr<IPin> convIn = FirstFreePin(converter, TPinDirection::Input);
    const std::shared_ptr<IPin> convOut = FirstFreePin(converter, TPinDirection::Output);
    if (convIn && convOut && SUCCEEDED(out->Connect(convIn, nullptr))) {
        if (SUCCEEDED(convOut->Connect(in, nullptr)))
            return S_OK;
        Disconnect(convIn);
    }
    RemoveFilter(converter);
    return VFW_E_CANNOT_CONNECT;
}

HRESULT TFilterGraph::Connect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in)
{
    const HRESULT direct = ConnectDirect(out, in, nullptr);
    // These results mean a bad argument, a wrong state or a pin already in use, which a converter
    // cannot help; they also keep a null out from reaching PinMajorType.
    if (SUCCEEDED(direct) || direct == VFW_E_ALREADY_CONNECTED || direct == VFW_E_NOT_STOPPED || direct == E_POINTER
        || direct == E_INVALIDARG)
        return direct;
    if (PinMajorType(out) == MEDIATYPE_Video)
        return ConnectThrough(out, in, CLSID_Colour);
    return VFW_E_CANNOT_CONNECT;
}

HRESULT TFilterGraph::RenderWith(const std::shared_ptr<IPin>& out, const TGuid& rendererClass, const std::string& name)
{
    std::shared_ptr<IBaseFilter> renderer;
    if (FAILED(CreateFilter(rendererClass, renderer)))
        return VFW_E_CANNOT_RENDER;
    if (FAILED(AddFilter(renderer, name)))
        return VFW_E_CANNOT_RENDER;
    // A renderer with no free input pin reaches Connect as null and fails with E_POINTER, so it is
    // removed again; every failure is reported as VFW_E_CANNOT_RENDER.
    const HRESULT hr = Connect(out, FirstFreePin(renderer, TPinDirection::Input));
    if (SUCCEEDED(hr))
        return S_OK;
    RemoveFilter(renderer);
    return VFW_E_CANNOT_RENDER;
}

HRESULT TFilterGraph::Render(const std::shared_ptr<IPin>& out)
{
    if (!out)
        return E_POINTER;
    if (out->Direction() != TPinDirection::Output)
        return E_INVALIDARG;
    if (out->ConnectedTo())
        return VFW_E_ALREADY_CONNECTED;
    if (state_ != TFilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    const TGuid major = PinMajorType(out);
    if (major == MEDIATYPE_Video)
        return RenderWith(out, CLSID_VideoRenderer, "Video Renderer");
    if (major == MEDIATYPE_Audio)
        return RenderWith(out, CLSID_DSoundRender, "Audio Renderer");
    return VFW_E_CANNOT_RENDER;
}

HRESULT TFilterGraph::Run()
{
    if (state_ == TFilterState::Running)
        return S_OK;
    // Downstream filters first, so the sources find them ready.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& f : filters_) {
            // Pass 0 runs the non-sources and pass 1 the sources.
            if (f->IsSource() != (pass == 1))
                continue;
            const HRESULT hr = f->Run();
            if (FAILED(hr)) {
                // state_ is set to Running only so that Stop does not return early. Stop then
                // stops every filter, including ones never run, and the graph ends Stopped with
                // the run's error returned.
                state_ = TFilterState::Running;
                Stop();
                return hr;
            }
        }
    state_ = TFilterState::Running;
    return S_OK;
}

HRESULT TFilterGraph::Stop()
{
    if (state_ == TFilterState::Stopped)
        return S_OK;
    // Sources first: once they are stopped nothing streams any more.
    HRESULT result = S_OK;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& f : filters_) {
            // Pass 0 stops the sources and pass 1 the rest. A failure does not end the walk: the
            // first error is returned, and the graph counts as stopped anyway.
            if (f->IsSource() != (pass == 0))
                continue;
            const HRESULT hr = f->Stop();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    state_ = TFilterState::Stopped;
    return result;
}

HRESULT TFilterGraph::GetEvent(long& code, std::intptr_t& param1, std::intptr_t& param2, long)
{
    std::lock_guard lock(eventLock_);
    // The timeout is not used, so an empty queue returns E_ABORT at once; events come out in the
    // order Notify queued them.
    if (events_.empty())
        return E_ABORT;
    const TEvent e = events_.front();
    events_.pop_front();
    code = e.Code;
    param1 = e.Param1;
    param2 = e.Param2;
    return S_OK;
}

HRESULT TFilterGraph::FreeEventParams(long, std::intptr_t, std::intptr_t)
{
    // Our events carry plain numbers only.
    return S_OK;
}

HRESULT TFilterGraph::SetNotifyWindow(HWND window, std::uint32_t message, std::intptr_t instance)
{
    std::lock_guard lock(eventLock_);
    notifyWindow_ = window;
    notifyMessage_ = message;
    notifyInstance_ = instance;
    // Events that came while no window listened are announced to the new one.
    if (notifyWindow_ && !events_.empty())
        notifyWindow_->PostMessage(notifyMessage_, 0, notifyInstance_);
    return S_OK;
}

HRESULT TFilterGraph::Notify(long code, std::intptr_t param1, std::intptr_t param2)
{
    std::lock_guard lock(eventLock_);
    // A device that keeps failing must not fill memory with events.
    if (events_.size() >= 64)
        return E_OUTOFMEMORY;
    events_.push_back({code, param1, param2});
    if (notifyWindow_)
        notifyWindow_->PostMessage(notifyMessage_, 0, notifyInstance_);
    return S_OK;
}

void TFilterGraph::ClearEvents()
{
    std::lock_guard lock(eventLock_);
    events_.clear();
}

std::shared_ptr<IVideoWindow> TFilterGraph::VideoWindow() const
{
    for (const auto& f : filters_)
        if (auto window = Query<IVideoWindow>(f))
            return window;
    return nullptr;
}
