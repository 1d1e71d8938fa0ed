/*
 * Implements the two filters that end the capture branch. The multiplexer accepts video,
 * interleaved and audio streams on its inputs and counts every sample it receives. Each time its
 * last free input is connected it adds another, so the inputs are named Input 01, Input 02 and so
 * on. The file writer keeps a name that must be set before the graph runs, creates or opens that
 * file on Run and closes it on Stop.
 */
#include "capture/graph/AviMux.h"

#include "capture/graph/FaultPlan.h"
#include "capture/graph/Uuids.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
TMediaType AviStreamType()
{
    TMediaType mt;
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = MEDIASUBTYPE_Avi;
    return mt;
}
} // namespace

TAviMux::TAviMux()
{
    AddPin(TPinDirection::Output, "AVI Out");
    AddPinOf<TStreamControlPin>(TPinDirection::Input, "Input 01");
    inputs_ = 1;
}

TGuid TAviMux::ClassId() const
{
    return CLSID_AviDest;
}

HRESULT TAviMux::SetMasterStream(int stream)
{
    if (FaultRequested("master-stream"))
        return E_FAIL;
    // Only connected inputs count, so with two connected the accepted streams are -1, 0 and 1, and
    // 2 is rejected.
    int connected = 0;
    for (const auto& pin : EnumPins())
        if (pin->Direction() == TPinDirection::Input && pin->ConnectedTo())
            ++connected;
    if (stream < -1 || stream >= connected)
        return E_INVALIDARG;
    master_ = stream;
    return S_OK;
}

HRESULT TAviMux::GetMasterStream(int& stream) const
{
    stream = master_;
    return S_OK;
}

HRESULT TAviMux::SetOutputCompatibilityIndex(bool oldIndex)
{
    oldIndex_ = oldIndex;
    return S_OK;
}

HRESULT TAviMux::CheckMediaType(const TBasePin& pin, const TMediaType& mt)
{
    if (pin.Direction() == TPinDirection::Output)
        return mt.majortype == MEDIATYPE_Stream && mt.subtype == MEDIASUBTYPE_Avi ? S_OK : S_FALSE;
    if (mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_Interleaved)
        return FaultRequested("render-capture") ? S_FALSE : S_OK;
    if (mt.majortype == MEDIATYPE_Audio)
        return FaultRequested("render-audio-capture") ? S_FALSE : S_OK;
    return S_FALSE;
}

std::vector<TMediaType> TAviMux::GetMediaTypes(const TBasePin& pin)
{
    if (pin.Direction() == TPinDirection::Output)
        return {AviStreamType()};
    return {};
}

HRESULT TAviMux::CompleteConnect(TBasePin& pin, const TMediaType&)
{
    // Runs only when the input just connected was the last free one, so exactly one free input
    // remains after it. inputs_ keeps the numbering going, giving Input 02 after the first
    // connection.
    if (pin.Direction() == TPinDirection::Input && !FirstFreePin(shared_from_this(), TPinDirection::Input)) {
        char name[24];
        std::snprintf(name, sizeof name, "Input %02d", ++inputs_);
        AddPinOf<TStreamControlPin>(TPinDirection::Input, name);
    }
    return S_OK;
}

HRESULT TAviMux::Receive(TBasePin&, const TMediaSample&)
{
    ++received_;
    return S_OK;
}

TFileWriter::TFileWriter()
{
    AddPin(TPinDirection::Input, "in");
}

TFileWriter::~TFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TGuid TFileWriter::ClassId() const
{
    return CLSID_FileWriter;
}

HRESULT TFileWriter::SetFileName(const std::string& name, const TMediaType*)
{
    if (name.empty())
        return E_INVALIDARG;
    fileName_ = name;
    return S_OK;
}

HRESULT TFileWriter::GetCurFile(std::string& name) const
{
    name = fileName_;
    return fileName_.empty() ? E_FAIL : S_OK;
}

HRESULT TFileWriter::SetMode(std::uint32_t flags)
{
    mode_ = flags;
    return S_OK;
}

HRESULT TFileWriter::CheckMediaType(const TBasePin&, const TMediaType& mt)
{
    return mt.majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT TFileWriter::OnRun()
{
    if (fileName_.empty())
        return E_FAIL;
    // A preallocated file keeps its space: it is opened, not truncated.
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // On failure errno becomes the HRESULT and fd_ stays negative, so OnStop and the destructor
    // close nothing.
    return fd_ >= 0 ? S_OK : HResultFromErrno(errno);
}

HRESULT TFileWriter::OnStop()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return S_OK;
}
