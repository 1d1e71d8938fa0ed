/*
 * Identifies the audio renderer by its class id and accepts only PCM audio on its pin.
 */
#include "capture/graph/AudioRenderer.h"

#include "capture/graph/Uuids.h"

TGuid TAudioRenderer::ClassId() const
{
    return CLSID_DSoundRender;
}

HRESULT TAudioRenderer::CheckMediaType(const TBasePin&, const TMediaType& mt)
{
    return mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_PCM ? S_OK : S_FALSE;
}
