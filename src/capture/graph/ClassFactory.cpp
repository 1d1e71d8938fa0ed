/*
 * Creates graph filters, the filter graph and the capture graph builder. CreateFilter looks the
 * class identifier up in a fixed table that pairs each identifier with a factory and an optional
 * fault name. A requested fault makes creation fail with E_FAIL before anything is built. Every
 * function clears its output first, so the output holds null on any failure.
 */
#include "capture/graph/ClassFactory.h"

#include "capture/graph/AudioRenderer.h"
#include "capture/graph/AviMux.h"
#include "capture/graph/CaptureGraphBuilder.h"
#include "capture/graph/ColorConverter.h"
#include "capture/graph/DVFilters.h"
#include "capture/graph/FaultPlan.h"
#include "capture/graph/FilterGraph.h"
#include "capture/graph/SampleGrabber.h"
#include "capture/graph/Tees.h"
#include "capture/graph/Uuids.h"
#include "capture/graph/VideoRenderer.h"

#include <new>

namespace {

struct TFilterClass {
    const TGuid* Clsid;
    const char* Fault; // null: never fails
    std::shared_ptr<IBaseFilter> (*Make)();
};

template <typename T>
std::shared_ptr<IBaseFilter> Make()
{
    return std::make_shared<T>();
}

const TFilterClass kClasses[] = {
    {&CLSID_SmartTee, "smart-tee", &Make<TSmartTee>},
    {&CLSID_InfTee, "inf-tee", &Make<TInfTee>},
    {&CLSID_DVVideoCodec, "dv-decoder", &Make<TDVDecoder>},
    {&CLSID_DVSplitter, "dv-splitter", &Make<TDVSplitter>},
    {&CLSID_SampleGrabber, nullptr, &Make<TSampleGrabber>},
    {&CLSID_AviDest, nullptr, &Make<TAviMux>},
    {&CLSID_FileWriter, nullptr, &Make<TFileWriter>},
    {&CLSID_VideoRenderer, "render-preview", &Make<TVideoRenderer>},
    {&CLSID_Colour, nullptr, &Make<TColorConverter>},
    {&CLSID_DSoundRender, "audio-preview", &Make<TAudioRenderer>},
};

} // namespace

HRESULT CreateFilter(const TGuid& clsid, std::shared_ptr<IBaseFilter>& filter)
{
    filter.reset();
    // Linear search over the table; an identifier absent from it gives E_NOINTERFACE.
    for (const TFilterClass& c : kClasses) {
        if (*c.Clsid != clsid)
            continue;
        if (c.Fault && FaultRequested(c.Fault))
            return E_FAIL;
        try {
            filter = c.Make();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CreateFilterGraph(std::shared_ptr<TFilterGraph>& graph)
{
    graph.reset();
    // The fault is checked before allocating, so a failed creation builds nothing.
    if (FaultRequested("graph"))
        return E_FAIL;
    graph = std::make_shared<TFilterGraph>();
    return S_OK;
}

HRESULT CreateCaptureGraphBuilder(std::shared_ptr<TCaptureGraphBuilder>& builder)
{
    builder.reset();
    if (FaultRequested("builder"))
        return E_FAIL;
    builder = std::make_shared<TCaptureGraphBuilder>();
    return S_OK;
}
