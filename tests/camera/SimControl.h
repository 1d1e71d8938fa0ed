#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The simulator library of this build, and its control calls. dlopen of the
// same file gives the same instance the wrapper loads, so a test can set up
// the simulated camera and watch the calls it receives.
class TSimControl {
public:
    static std::string LibraryPath()
    {
        const char* bin = std::getenv("KAVELO_BIN_DIR");
        return std::string(bin && *bin ? bin : ".") + "/libTarnDLL-sim.so";
    }

    TSimControl()
    {
        handle_ = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        configure_ = reinterpret_cast<int32_t (*)(const char*)>(dlsym(handle_, "TarnSimConfigure"));
        property_ = reinterpret_cast<int32_t (*)(int32_t, const char*)>(dlsym(handle_, "TarnSimProperty"));
        callLog_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "TarnSimCallLog"));
        lastError_ = reinterpret_cast<int32_t (*)(char*, int32_t)>(dlsym(handle_, "TarnLastError"));
    }

    bool Loaded() const { return handle_ && configure_ && property_ && callLog_ && lastError_; }

    // A fresh simulated world; transfers are instant unless the settings say otherwise.
    void Configure(const std::string& settings)
    {
        ASSERT_TRUE(Loaded()) << "simulator not found at " << LibraryPath();
        const std::string all = "rate=0;" + settings;
        ASSERT_EQ(configure_(all.c_str()), 0) << LastError();
    }

    // Settings the simulator may refuse: its answer, the reason in LastError.
    int32_t TryConfigure(const std::string& settings) { return configure_(settings.c_str()); }

    int32_t Property(const char* name, int32_t cam = 0) { return property_(cam, name); }

    std::vector<std::string> Calls()
    {
        std::vector<std::string> lines;
        std::istringstream in(callLog_());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string LastError()
    {
        char reason[512] = {};
        lastError_(reason, sizeof reason);
        return reason;
    }

private:
    void* handle_ = nullptr;
    int32_t (*configure_)(const char*) = nullptr;
    int32_t (*property_)(int32_t, const char*) = nullptr;
    const char* (*callLog_)() = nullptr;
    int32_t (*lastError_)(char*, int32_t) = nullptr;
};
