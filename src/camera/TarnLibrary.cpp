/*
 * Finds the camera library file and loads it once per path, binding every required function and
 * any optional ones into one shared table of function pointers. TarnLibraryPath prefers the file
 * KAVELO_TARNDLL names, made absolute when possible, over the program's libraries folder.
 * LoadTarnLibrary keeps tables by the exact path string under a mutex, so later calls with the
 * same string get the first table. A load that fails is not kept, so the next call tries again.
 */
#include "camera/TarnLibrary.h"

#include "camera/CameraError.h"
#include "common/AppFolder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

constexpr const char* kLibraryName = "libTarnDLL.so";

template <class T>
void Resolve(void* handle, const std::string& path, const char* name, T& slot)
{
    // Clears any pending linker error first; only a null result is taken as a missing function.
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol)
        throw ECameraError("The camera library " + path + " lacks the function " + name);
    slot = reinterpret_cast<T>(symbol);
}

// Leaves slot null when the library lacks the name and raises nothing; a null slot means the
// library cannot do it.
template <class T>
void ResolveOptional(void* handle, const char* name, T& slot)
{
    dlerror();
    slot = reinterpret_cast<T>(dlsym(handle, name));
}

} // namespace

std::string TarnLibraryPath()
{
    if (const char* named = std::getenv("KAVELO_TARNDLL"); named && *named) {
        // Always a path, so dlopen never searches the system folders for it.
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(named, ec);
        // When the absolute form cannot be made, the name is used as given; for example "lib/t.so"
        // normally becomes the current folder joined with "lib/t.so".
        return ec ? std::string(named) : absolute.string();
    }
    return ProgramFile(TProgramFiles::Libraries, kLibraryName);
}

std::shared_ptr<const TTarnFunctions> LoadTarnLibrary(const std::string& path)
{
    static std::mutex lock;
    // Entries are never removed, matching handles that are never closed.
    static std::map<std::string, std::shared_ptr<const TTarnFunctions>> loaded;
    std::lock_guard<std::mutex> guard(lock);
    if (auto found = loaded.find(path); found != loaded.end())
        return found->second;

    std::error_code ec;
    // Checked before dlopen, so a missing file gets a plain "not found" message rather than the
    // linker's.
    if (!std::filesystem::is_regular_file(path, ec))
        throw ECameraError("The camera library " + path + " was not found");
    // The handle is never closed: the library's own cleanup runs at exit.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol of the library at load, so unresolved dependencies fail here
    // and not at a later call.
    if (!handle) {
        const char* reason = dlerror();
        throw ECameraError("The camera library " + path + " cannot be loaded: " + (reason ? reason : "unknown reason"));
    }
    auto f = std::make_shared<TTarnFunctions>();
    f->Path = path;
    try {
// Any required name that is missing raises from Resolve and leaves the loop at once.
#define KAVELO_RESOLVE(name) Resolve(handle, path, #name, f->name)
        KAVELO_RESOLVE(InitControl);
        KAVELO_RESOLVE(GetPropCameraCount);
        KAVELO_RESOLVE(Connect);
        KAVELO_RESOLVE(DisConnect);
        KAVELO_RESOLVE(SetLcdMode);
        KAVELO_RESOLVE(Capture);
        KAVELO_RESOLVE(GetPropPicCount);
        KAVELO_RESOLVE(GetRemainCount);
        KAVELO_RESOLVE(SetPropCurrentPicture);
        KAVELO_RESOLVE(GetPropPicSize);
        KAVELO_RESOLVE(GetPropFileName);
        KAVELO_RESOLVE(GetPicture);
        KAVELO_RESOLVE(EraseAll);
        KAVELO_RESOLVE(EraseLast);
        KAVELO_RESOLVE(ErasePicture);
        KAVELO_RESOLVE(GetPropOpticalZoom);
        KAVELO_RESOLVE(SetPropOpticalZoom);
        KAVELO_RESOLVE(GetPropFlash);
        KAVELO_RESOLVE(SetPropFlash);
        KAVELO_RESOLVE(SetPropResolution);
        KAVELO_RESOLVE(SetPropIsoSpeed);
        KAVELO_RESOLVE(SetPropWhiteBalance);
        KAVELO_RESOLVE(SetPropExpoBias);
        KAVELO_RESOLVE(SetPropMetering);
        KAVELO_RESOLVE(SetPropFocusMode);
        KAVELO_RESOLVE(SetPropFocusPosition);
        KAVELO_RESOLVE(GetExposureProp);
        KAVELO_RESOLVE(SetExposureProp);
        KAVELO_RESOLVE(GetCaptureProp);
        KAVELO_RESOLVE(SetCaptureProp);
        KAVELO_RESOLVE(TarnLastError);
#undef KAVELO_RESOLVE
        ResolveOptional(handle, "GetPropSupport", f->GetPropSupport);
        ResolveOptional(handle, "ReleaseCapture", f->ReleaseCapture);
        ResolveOptional(handle, "SetWaitCallback", f->SetWaitCallback);
        ResolveOptional(handle, "GetPropCaptureInLibrary", f->GetPropCaptureInLibrary);
        ResolveOptional(handle, "StartLiveView", f->StartLiveView);
        ResolveOptional(handle, "GetLiveViewFrame", f->GetLiveViewFrame);
        ResolveOptional(handle, "StopLiveView", f->StopLiveView);
        ResolveOptional(handle, "GetPropCameraModel", f->GetPropCameraModel);
        // Half a live view is none.
        if (!f->StartLiveView || !f->GetLiveViewFrame || !f->StopLiveView)
            f->StartLiveView = nullptr, f->GetLiveViewFrame = nullptr, f->StopLiveView = nullptr;
    } catch (...) {
        // The handle is released and nothing is stored, so nothing half-bound is ever handed out.
        dlclose(handle);
        throw;
    }
    // Stored only after every required function was found.
    loaded[path] = f;
    return f;
}
