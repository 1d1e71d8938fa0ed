// Capture and transfer times of the camera simulator, through its C functions
// as the program calls them. Transfers run at full speed (rate=0).

#include "camera/TarnApi.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times the camera simulator library through function pointers looked up by name with dlopen and
// dlsym, so it is called through the same C functions the program uses. Sim loads the library
// once, on first use, into a static table. Open configures full-speed transfers and a large
// capacity, then initializes, connects and sets the resolution, in that order. BM_Capture times
// captures alone and erases the pictures outside the timed part. BM_Transfer captures one picture
// once and then times repeated downloads of it.
struct TSim {
    decltype(&::InitControl) InitControl;
    decltype(&::Connect) Connect;
    decltype(&::SetPropResolution) SetPropResolution;
    decltype(&::Capture) Capture;
    decltype(&::EraseAll) EraseAll;
    decltype(&::GetPropPicCount) GetPropPicCount;
    decltype(&::SetPropCurrentPicture) SetPropCurrentPicture;
    decltype(&::GetPropPicSize) GetPropPicSize;
    decltype(&::GetPicture) GetPicture;
    int32_t (*Configure)(const char*);
};

const TSim& Sim()
{
    // The static's initializer runs once, on the first call; if the library cannot be loaded, the
    // whole benchmark aborts.
    static const TSim sim = [] {
        void* h = dlopen(KAVELO_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!h)
            std::abort();
        TSim s{};
        s.InitControl = reinterpret_cast<decltype(s.InitControl)>(dlsym(h, "InitControl"));
        s.Connect = reinterpret_cast<decltype(s.Connect)>(dlsym(h, "Connect"));
        s.SetPropResolution = reinterpret_cast<decltype(s.SetPropResolution)>(dlsym(h, "SetPropResolution"));
        s.Capture = reinterpret_cast<decltype(s.Capture)>(dlsym(h, "Capture"));
        s.EraseAll = reinterpret_cast<decltype(s.EraseAll)>(dlsym(h, "EraseAll"));
        s.GetPropPicCount = reinterpret_cast<decltype(s.GetPropPicCount)>(dlsym(h, "GetPropPicCount"));
        s.SetPropCurrentPicture = reinterpret_cast<decltype(s.SetPropCurrentPicture)>(dlsym(h, "SetPropCurrentPicture"));
        s.GetPropPicSize = reinterpret_cast<decltype(s.GetPropPicSize)>(dlsym(h, "GetPropPicSize"));
        s.GetPicture = reinterpret_cast<decltype(s.GetPicture)>(dlsym(h, "GetPicture"));
        // The configuration entry point is exported under the name TarnSimConfigure.
        s.Configure = reinterpret_cast<decltype(s.Configure)>(dlsym(h, "TarnSimConfigure"));
        return s;
    }();
    return sim;
}

void Open(int type, int code)
{
    const TSim& s = Sim();
    // Configure runs before InitControl, so the settings are in place when the control starts;
    // type selects the simulated camera.
    s.Configure(("rate=0;capacity=9999;type=" + std::to_string(type)).c_str());
    s.InitControl();
    s.Connect(0);
    s.SetPropResolution(0, code);
}

// Arguments: camera type, resolution code.
void BM_Capture(benchmark::State& state)
{
    Open(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const TSim& s = Sim();
    for (auto _ : state) {
        // Erasing after every capture, with the timer paused, keeps pictures from piling up over
        // many iterations without counting the erase.
        s.Capture(0, 0);
        state.PauseTiming();
        s.EraseAll(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Capture)
    ->ArgNames({"type", "code"})
    ->Args({1, 6})   // SQ2, 640 x 480 JPEG
    ->Args({1, 3})   // SHQ, 3.1 MP JPEG
    ->Args({3, 10})  // SHQ, 3.9 MP JPEG
    ->Args({3, 36})  // TIFF, 3.9 MP
    ->Args({7, 20})  // SHQ, 8 MP JPEG
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Progress callback passed to GetPicture; it returns the progress record's Second field unchanged.
int32_t Ignore(void*, const TTransferProgress* progress, void*)
{
    return progress->Second;
}

void BM_Transfer(benchmark::State& state)
{
    Open(3, 36);
    const TSim& s = Sim();
    s.Capture(0, 0);
    // Selects the picture whose number is the current count, then reads its size once, so the
    // buffer is sized outside the timed loop.
    s.SetPropCurrentPicture(0, s.GetPropPicCount(0));
    const int32_t size = s.GetPropPicSize(0);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    for (auto _ : state)
        s.GetPicture(0, size, buffer.data(), &Ignore, nullptr);
    // Throughput is reported as iterations times the picture size, in bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_Transfer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
