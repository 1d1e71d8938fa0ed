#pragma once

#include "capture/graph/Interfaces.h"
#include "capture/graph/Uuids.h"

#include <functional>

// Builds capture graphs on a filter graph: finds a filter's interfaces by
// stream, connects streams through optional intermediates, makes the
// capture file's multiplexer and writer.
class TCaptureGraphBuilder final : public virtual IUnknown {
public:
    HRESULT SetFiltergraph(const std::shared_ptr<IGraphBuilder>& graph);
    HRESULT GetFiltergraph(std::shared_ptr<IGraphBuilder>& graph) const;

    // Looks for the interface on the filter's output pin of that category and
    // major type (either may be null), then on the filter itself; without a
    // category also on the filters downstream.
    template <typename I>
    HRESULT FindInterface(const TGuid* category, const TGuid* type, const std::shared_ptr<IBaseFilter>& filter,
                          std::shared_ptr<I>& found) const
    {
        found.reset();
        for (const std::shared_ptr<IUnknown>& candidate : InterfaceCandidates(category, type, filter))
            if ((found = Query<I>(candidate)))
                return S_OK;
        return E_NOINTERFACE;
    }

    // Connects the source's output of that category and type (source may be a
    // filter or an output pin) through the intermediate to the sink; without
    // a sink the graph renders the stream.
    HRESULT RenderStream(const TGuid* category, const TGuid* type, const std::shared_ptr<IUnknown>& source,
                         const std::shared_ptr<IBaseFilter>& intermediate, const std::shared_ptr<IBaseFilter>& sink);

    // Creates the file (never through a symbolic link) and reserves that many bytes for it.
    HRESULT AllocCapFile(const std::string& path, std::uint64_t bytes);

    // Adds the AVI multiplexer and a file writer for the file to the graph.
    HRESULT SetOutputFileName(const TGuid& type, const std::string& file, std::shared_ptr<IBaseFilter>& mux,
                              std::shared_ptr<IFileSinkFilter2>& sink);

    HRESULT FindPin(const std::shared_ptr<IUnknown>& source, TPinDirection direction, const TGuid* category, const TGuid* type,
                    bool unconnected, int index, std::shared_ptr<IPin>& pin) const;

private:
    std::vector<std::shared_ptr<IUnknown>> InterfaceCandidates(const TGuid* category, const TGuid* type,
                                                               const std::shared_ptr<IBaseFilter>& filter) const;

    std::shared_ptr<IGraphBuilder> graph_;
};

// The interface on the filter's stream of that category: the interleaved
// stream (a DV source's) first unless told otherwise, then the video stream.
// None without a builder.
template <typename I>
std::shared_ptr<I> FindOnVideoStream(const TCaptureGraphBuilder* builder, const TGuid& category, const std::shared_ptr<IBaseFilter>& filter,
                                     bool interleavedFirst = true)
{
    std::shared_ptr<I> found;
    if (!builder)
        return found;
    if (interleavedFirst && SUCCEEDED(builder->FindInterface(&category, &MEDIATYPE_Interleaved, filter, found)))
        return found;
    builder->FindInterface(&category, &MEDIATYPE_Video, filter, found);
    return found;
}
