/*
 * Implements the capture graph builder over one filter graph, set once by SetFiltergraph and
 * needed by most other calls. Pins are matched by direction, category, major type and whether they
 * are free. FindInterface takes its candidate list from here. With a category the list holds only
 * the matching output pins, the filter and its upstream parts; without one it comes from a
 * breadth-first walk downstream. RenderStream takes the source's free output, connects it through
 * an optional intermediate, then to a sink or lets the graph render it. The file helpers
 * preallocate a capture file and add a multiplexer joined directly to a file writer.
 */
#include "capture/graph/CaptureGraphBuilder.h"

#include "capture/graph/BaseFilter.h"
#include "capture/graph/ClassFactory.h"
#include "capture/graph/FaultPlan.h"
#include "capture/graph/Uuids.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A null category or type is not checked, and with unconnected false connected pins match too.
bool PinMatches(const std::shared_ptr<IPin>& pin, TPinDirection direction, const TGuid* category, const TGuid* type, bool unconnected)
{
    if (pin->Direction() != direction)
        return false;
    if (category && pin->Category() != *category)
        return false;
    if (type && PinMajorType(pin) != *type)
        return false;
    return !unconnected || !pin->ConnectedTo();
}

} // namespace

HRESULT TCaptureGraphBuilder::SetFiltergraph(const std::shared_ptr<IGraphBuilder>& graph)
{
    if (!graph)
        return E_POINTER;
    // The graph can be set only once; a second call fails even with the same graph.
    if (graph_)
        return E_UNEXPECTED;
    if (FaultRequested("set-graph"))
        return E_FAIL;
    graph_ = graph;
    return S_OK;
}

HRESULT TCaptureGraphBuilder::GetFiltergraph(std::shared_ptr<IGraphBuilder>& graph) const
{
    graph = graph_;
    return graph_ ? S_OK : E_UNEXPECTED;
}

std::vector<std::shared_ptr<IUnknown>> TCaptureGraphBuilder::InterfaceCandidates(const TGuid* category, const TGuid* type,
                                                                                  const std::shared_ptr<IBaseFilter>& filter) const
{
    std::vector<std::shared_ptr<IUnknown>> candidates;
    if (!filter)
        return candidates;
    const auto addUpstream = [&candidates](const std::shared_ptr<IBaseFilter>& f) {
        if (const auto parts = Query<IUpstreamParts>(f))
            for (const auto& part : parts->UpstreamParts())
                candidates.push_back(part);
    };
    if (category) {
        // The stream's pin, its filter, then the parts upstream of it;
        // nothing when the filter has no such stream.
        bool found = false;
        // Connected pins match here too, since unconnected is false.
        for (const auto& pin : filter->EnumPins())
            if (PinMatches(pin, TPinDirection::Output, category, type, false)) {
                candidates.push_back(pin);
                found = true;
            }
        if (found) {
            candidates.push_back(filter);
            addUpstream(filter);
        }
        return candidates;
    }
    // The filter and the parts upstream of it, its pins of that type, then
    // every filter downstream.
    std::vector<std::shared_ptr<IBaseFilter>> pending{filter};
    std::vector<std::shared_ptr<IBaseFilter>> seen;
    while (!pending.empty()) {
        const std::shared_ptr<IBaseFilter> f = pending.front();
        pending.erase(pending.begin());
        // A filter reached by more than one path is visited only once, which also ends the walk if
        // the graph loops.
        if (std::find(seen.begin(), seen.end(), f) != seen.end())
            continue;
        seen.push_back(f);
        candidates.push_back(f);
        addUpstream(f);
        for (const auto& pin : f->EnumPins()) {
            if (pin->Direction() != TPinDirection::Output)
                continue;
            // Outputs are listed whether or not they are connected, and each connected one queues
            // the filter it feeds.
            if (!type || PinMajorType(pin) == *type)
                candidates.push_back(pin);
            if (const std::shared_ptr<IPin> peer = pin->ConnectedTo())
                pending.push_back(peer->Filter());
        }
    }
    return candidates;
}

HRESULT TCaptureGraphBuilder::FindPin(const std::shared_ptr<IUnknown>& source, TPinDirection direction, const TGuid* category,
                                      const TGuid* type, bool unconnected, int index, std::shared_ptr<IPin>& pin) const
{
    pin.reset();
    if (auto given = std::dynamic_pointer_cast<IPin>(source)) {
        // A pin passed directly can only be match number 0, and any other index fails.
        if (index == 0 && PinMatches(given, direction, category, type, unconnected)) {
            pin = given;
            return S_OK;
        }
        return E_FAIL;
    }
    const auto filter = std::dynamic_pointer_cast<IBaseFilter>(source);
    if (!filter)
        return E_POINTER;
    int n = 0;
    for (const auto& p : filter->EnumPins())
        if (PinMatches(p, direction, category, type, unconnected) && n++ == index) {
            pin = p;
            return S_OK;
        }
    return E_FAIL;
}

HRESULT TCaptureGraphBuilder::RenderStream(const TGuid* category, const TGuid* type, const std::shared_ptr<IUnknown>& source,
                                           const std::shared_ptr<IBaseFilter>& intermediate, const std::shared_ptr<IBaseFilter>& sink)
{
    if (!graph_)
        return E_UNEXPECTED;
    if (!source)
        return E_POINTER;
    std::shared_ptr<IPin> out;
    // The stream must start from a free output; a connected one gives E_FAIL.
    if (FAILED(FindPin(source, TPinDirection::Output, category, type, true, 0, out)))
        return E_FAIL;

    std::vector<std::shared_ptr<IPin>> outputs{out};
    if (intermediate) {
        const std::shared_ptr<IPin> in = FirstFreePin(intermediate, TPinDirection::Input);
        if (!in)
            return E_FAIL;
        const HRESULT hr = graph_->Connect(out, in);
        if (FAILED(hr))
            return hr;
        // Past the intermediate, any of its free outputs may carry the stream on.
        outputs.clear();
        for (const auto& p : intermediate->EnumPins())
            if (p->Direction() == TPinDirection::Output && !p->ConnectedTo())
                outputs.push_back(p);
    }
    if (!sink) {
        // The first output the graph can render wins, and the rest stay free.
        for (const auto& o : outputs)
            if (SUCCEEDED(graph_->Render(o)))
                return S_OK;
        return VFW_E_CANNOT_RENDER;
    }
    const std::shared_ptr<IPin> in = FirstFreePin(sink, TPinDirection::Input);
    if (!in)
        return E_FAIL;
    // Starting at VFW_E_CANNOT_CONNECT means an empty output list still reports failure; otherwise
    // the last output's error is returned.
    HRESULT last = VFW_E_CANNOT_CONNECT;
    for (const auto& o : outputs) {
        last = graph_->Connect(o, in);
        if (SUCCEEDED(last))
            return S_OK;
    }
    return last;
}

HRESULT TCaptureGraphBuilder::AllocCapFile(const std::string& path, std::uint64_t bytes)
{
    if (path.empty())
        return E_INVALIDARG;
    if (FaultRequested("prealloc"))
        return HResultFromErrno(ENOSPC);
    // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link. Without O_TRUNC
    // an existing file keeps its contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return HResultFromErrno(errno);
    // posix_fallocate returns its error number instead of setting errno, so that number is
    // converted directly. Zero bytes only creates the file.
    const int error = bytes > 0 ? ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) : 0;
    ::close(fd);
    return error == 0 ? S_OK : HResultFromErrno(error);
}

HRESULT TCaptureGraphBuilder::SetOutputFileName(const TGuid& type, const std::string& file, std::shared_ptr<IBaseFilter>& mux,
                                                std::shared_ptr<IFileSinkFilter2>& sink)
{
    mux.reset();
    sink.reset();
    if (!graph_)
        return E_UNEXPECTED;
    // Only the AVI subtype is handled.
    if (type != MEDIASUBTYPE_Avi || file.empty())
        return E_INVALIDARG;
    if (FaultRequested("output-file"))
        return E_FAIL;
    std::shared_ptr<IBaseFilter> m, writer;
    HRESULT hr = CreateFilter(CLSID_AviDest, m);
    if (SUCCEEDED(hr))
        hr = CreateFilter(CLSID_FileWriter, writer);
    if (FAILED(hr))
        return hr;
    const auto fileSink = Query<IFileSinkFilter2>(writer);
    if (!fileSink)
        return E_NOINTERFACE;
    hr = fileSink->SetFileName(file, nullptr);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(m, "AVI Mux");
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(writer, file);
    if (SUCCEEDED(hr))
        hr = graph_->ConnectDirect(FirstFreePin(m, TPinDirection::Output), FirstFreePin(writer, TPinDirection::Input), nullptr);
    if (FAILED(hr)) {
        // Both filters are removed on any failure, including one that was never added, and the
        // results of the removals are not checked.
        graph_->RemoveFilter(m);
        graph_->RemoveFilter(writer);
        return hr;
    }
    // The outputs are filled only on success; they were cleared at the start, so on failure both
    // stay empty.
    mux = m;
    sink = fileSink;
    return S_OK;
}
