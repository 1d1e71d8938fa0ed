#pragma once

#include "capture/graph/Interfaces.h"

class TFilterGraph;
class TCaptureGraphBuilder;

// Creation of the graph's objects by class identifier, as the platform's
// object creation does. Named failures of KAVELO_SYNTHETIC_VIDEO_FAIL make
// creation fail: "builder", "graph", "smart-tee", "inf-tee", "dv-decoder",
// "dv-splitter", "render-preview" (the video renderer), "audio-preview"
// (the audio renderer).
HRESULT CreateFilter(const TGuid& clsid, std::shared_ptr<IBaseFilter>& filter);
HRESULT CreateFilterGraph(std::shared_ptr<TFilterGraph>& graph);
HRESULT CreateCaptureGraphBuilder(std::shared_ptr<TCaptureGraphBuilder>& builder);
