#pragma once

#include "capture/graph/BaseFilter.h"

// The capture branch's multiplexer. The program only previews, so the
// capture streams are held before they get here; whatever arrives is counted
// and dropped. One input is always free for the next stream.
class TAviMux final : public TBaseFilter, public IConfigAviMux {
public:
    TAviMux();
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "AVI Mux"; }

    HRESULT SetMasterStream(int stream) override;
    HRESULT GetMasterStream(int& stream) const override;
    HRESULT SetOutputCompatibilityIndex(bool oldIndex) override;

    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;
    std::vector<TMediaType> GetMediaTypes(const TBasePin& pin) override;
    HRESULT CompleteConnect(TBasePin& pin, const TMediaType& mt) override;
    HRESULT Receive(TBasePin& pin, const TMediaSample& sample) override;

    std::uint64_t SamplesReceived() const { return received_.load(); }

private:
    int inputs_ = 0;
    int master_ = -1;
    bool oldIndex_ = false;
    std::atomic<std::uint64_t> received_{0};
};

// Writes the multiplexer's stream to a file. The file is created (never
// through a symbolic link) when the graph runs and closed when it stops.
class TFileWriter final : public TBaseFilter, public IFileSinkFilter2 {
public:
    TFileWriter();
    ~TFileWriter() override;
    TGuid ClassId() const override;
    std::string DefaultName() const override { return "File Writer"; }

    HRESULT SetFileName(const std::string& name, const TMediaType* mt) override;
    HRESULT GetCurFile(std::string& name) const override;
    HRESULT SetMode(std::uint32_t flags) override;

    HRESULT CheckMediaType(const TBasePin& pin, const TMediaType& mt) override;

protected:
    HRESULT OnRun() override;
    HRESULT OnStop() override;

private:
    std::string fileName_;
    std::uint32_t mode_ = 0;
    int fd_ = -1;
};
