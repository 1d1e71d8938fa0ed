/*
 * Wraps the loaded camera library for the rest of the program. Every call goes through Call, which
 * holds lock_ and turns TarnLastError into an exception of the matching kind. For the foreground
 * thread, Call also installs the wait callback for as long as the call runs. A background thread
 * takes its turn through TTurn, which marks background_ so that its calls neither reset LastResult
 * nor show waits. Optional library functions are tested for null and replaced by defaults.
 * Download chains the count, selection, size, fetch and file name into PictureStream and
 * PictureFileName.
 */
#include "camera/TarnDLL.h"
#include "camera/TarnLibrary.h"

#include <chrono>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

TTarnDLL::TTarnDLL() : TTarnDLL(TarnLibraryPath()) {}

TTarnDLL::TTarnDLL(const std::string& libraryPath) : path_(libraryPath)
{
    // Loads the library and initialises it in the constructor, so a failure to load or an
    // InitControl error escapes the constructor.
    InitControl();
}

TTarnDLL::~TTarnDLL() = default;

// While a call runs, the library's waits come to this wrapper (and to no other
// on the same library); a call that waited is reported as ended afterwards.
// A call made from inside a callback leaves that to the call around it.
class TTarnDLL::TWaitScope {
public:
    // callDepth_ is raised here and lowered in the destructor, so only the scope that found the
    // depth at 0 does the work.
    explicit TWaitScope(TTarnDLL& owner) : owner_(owner), outermost_(owner.callDepth_++ == 0)
    {
        if (!outermost_)
            return;
        // Cleared so that a wait of an earlier call is not reported for this one.
        owner_.waited_ = false;
        // Installed only when someone listens and the library has the optional function; otherwise
        // the library's waits go unseen.
        if (owner_.OnWait && owner_.lib_->SetWaitCallback) {
            owner_.lib_->SetWaitCallback(&TTarnDLL::WaitCallback, &owner_);
            installed_ = true;
        }
    }
    ~TWaitScope()
    {
        // Lowered before the outermost test so that the depth stays balanced for nested scopes
        // too.
        --owner_.callDepth_;
        if (!outermost_)
            return;
        if (installed_)
            owner_.lib_->SetWaitCallback(nullptr, nullptr);
        // exchange reads and clears waited_ together; OnWaitEnded runs only when WaitCallback
        // marked a wait during this call.
        if (std::exchange(owner_.waited_, false) && owner_.OnWaitEnded) {
            try {
                owner_.OnWaitEnded();
            } catch (...) {
                // Only the display of the wait; the call's own result counts.
            }
        }
    }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    TTarnDLL& owner_;
    bool outermost_;
    bool installed_ = false;
};

void TTarnDLL::CheckFailure(const char* name)
{
    char reason[512] = {};
    const std::int32_t kind = lib_->TarnLastError(reason, sizeof reason);
    if (kind == 0)
        return;
    // An empty reason falls back to the call's name, for example "Connect failed".
    const std::string text = reason[0] ? std::string(reason) : std::string(name) + " failed";
    switch (kind) {
    case TARN_UNSUPPORTED:
        throw ECameraUnsupported(text);
    case TARN_REFUSED:
        throw ECameraRefused(text);
    case TARN_CANCELLED:
        throw ECameraCancelled(text);
    default:
        // A kind this program does not know: the safe reading is a lost camera.
        throw ECameraError(text);
    }
}

TTarnDLL::TTurn::TTurn(TTarnDLL& owner, const std::function<bool()>& cancelled) : owner_(owner)
{
    // Short tries: a call of the other thread may wait long for the camera.
    while (!(cancelled && cancelled())) {
        if (owner_.lock_.try_lock_for(std::chrono::milliseconds(10))) {
            acquired_ = true;
            // While this thread holds the lock, the other thread's Calls block, so only calls made
            // under this turn see background_ true.
            owner_.background_ = true;
            return;
        }
    }
}

TTarnDLL::TTurn::~TTurn()
{
    if (!acquired_)
        return;
    // Cleared before unlocking so the next holder of the lock finds it false.
    owner_.background_ = false;
    owner_.lock_.unlock();
}

template <class F>
auto TTarnDLL::Call(const char* name, F&& call) -> decltype(call())
{
    // lock_ is taken again inside GetLiveViewFrame and under a TTurn, so the lock must allow the
    // same thread to enter twice.
    const std::lock_guard turn(lock_);
    if (!background_)
        LastResult = 0;
    // The error is read before the scope ends, so uninstalling the wait
    // callback cannot disturb it. Another thread's calls show no wait.
    std::optional<TWaitScope> wait;
    // Declared after the lock guard, so the wait scope ends, and the callback is removed, before
    // the lock is released.
    if (!background_)
        wait.emplace(*this);
    using R = decltype(call());
    if constexpr (std::is_void_v<R>) {
        try {
            call();
        } catch (...) {
            // A C library should not raise; if one does, it is a failed call.
            throw ECameraError(std::string(name) + " failed");
        }
        CheckFailure(name);
    } else {
        // The value is kept apart from the call so that CheckFailure can run before it is
        // returned; R must be default-constructible.
        R result{};
        try {
            result = call();
        } catch (...) {
            throw ECameraError(std::string(name) + " failed");
        }
        CheckFailure(name);
        return result;
    }
}

template <class F>
void TTarnDLL::PropertyCall(const char* name, F&& call)
{
    try {
        Call(name, std::forward<F>(call));
    } catch (const ECameraError& e) {
        // Turns a camera error of a property call into a PropertyError with the same kind and
        // reason; other exceptions pass through as they are.
        throw PropertyError(e.Kind(), e.Reason());
    }
}

std::int32_t TTarnDLL::InitControl()
{
    // The library is loaded once and then kept, so calling InitControl again only initialises it
    // again.
    if (!lib_)
        lib_ = LoadTarnLibrary(path_);
    const std::int32_t result = Call("InitControl", [&] { return lib_->InitControl(); });
    // Set after Call, because for the foreground thread Call first resets LastResult to 0.
    LastResult = result;
    return result;
}

std::int32_t TTarnDLL::GetPropCameraCount()
{
    return Call("GetPropCameraCount", [&] { return lib_->GetPropCameraCount(); });
}

std::int32_t TTarnDLL::Connect()
{
    const std::int32_t result = Call("Connect", [&] { return lib_->Connect(CameraIndex); });
    LastResult = result;
    return result;
}

std::int32_t TTarnDLL::DisConnect()
{
    const std::int32_t result = Call("DisConnect", [&] { return lib_->DisConnect(CameraIndex); });
    LastResult = result;
    return result;
}

void TTarnDLL::SetLcdMode(std::int32_t mode)
{
    PropertyCall("SetLcdMode", [&] { lib_->SetLcdMode(CameraIndex, mode); });
}

std::int32_t TTarnDLL::Capture(std::int32_t arg)
{
    return Call("Capture", [&] { return lib_->Capture(CameraIndex, arg); });
}

std::int32_t TTarnDLL::GetPropPicCount()
{
    return Call("GetPropPicCount", [&] { return lib_->GetPropPicCount(CameraIndex); });
}

std::int32_t TTarnDLL::GetRemainCount()
{
    return Call("GetRemainCount", [&] { return lib_->GetRemainCount(CameraIndex); });
}

void TTarnDLL::SetPropCurrentPicture(std::int32_t index)
{
    PropertyCall("SetPropCurrentPicture", [&] { lib_->SetPropCurrentPicture(CameraIndex, index); });
}

std::int32_t TTarnDLL::GetPropPicSize()
{
    return Call("GetPropPicSize", [&] { return lib_->GetPropPicSize(CameraIndex); });
}

std::string TTarnDLL::GetPropFileName()
{
    // The library's text lives only until its next call: copy it at once.
    return Call("GetPropFileName", [&] {
        const char* name = lib_->GetPropFileName(CameraIndex);
        return std::string(name ? name : "");
    });
}

std::int32_t TTarnDLL::GetPicture(std::int32_t size, void* buffer, TTarnProgressCallback callback, void* userData)
{
    return Call("GetPicture", [&] { return lib_->GetPicture(CameraIndex, size, buffer, callback, userData); });
}

std::int32_t TTarnDLL::EraseAll()
{
    return Call("EraseAll", [&] { return lib_->EraseAll(CameraIndex); });
}

std::int32_t TTarnDLL::EraseLast()
{
    return Call("EraseLast", [&] { return lib_->EraseLast(CameraIndex); });
}

std::int32_t TTarnDLL::ErasePicture()
{
    return Call("ErasePicture", [&] { return lib_->ErasePicture(CameraIndex); });
}

std::int32_t TTarnDLL::GetPropOpticalZoom()
{
    return Call("GetPropOpticalZoom", [&] { return lib_->GetPropOpticalZoom(CameraIndex); });
}

void TTarnDLL::SetPropOpticalZoom(std::int32_t position)
{
    PropertyCall("SetPropOpticalZoom", [&] { lib_->SetPropOpticalZoom(CameraIndex, position); });
}

std::int32_t TTarnDLL::GetPropFlash()
{
    return Call("GetPropFlash", [&] { return lib_->GetPropFlash(CameraIndex); });
}

void TTarnDLL::SetPropFlash(std::int32_t mode)
{
    PropertyCall("SetPropFlash", [&] { lib_->SetPropFlash(CameraIndex, mode); });
}

void TTarnDLL::SetPropResolution(std::int32_t code)
{
    PropertyCall("SetPropResolution", [&] { lib_->SetPropResolution(CameraIndex, code); });
}

void TTarnDLL::SetPropIsoSpeed(std::int32_t index)
{
    PropertyCall("SetPropIsoSpeed", [&] { lib_->SetPropIsoSpeed(CameraIndex, index); });
}

void TTarnDLL::SetPropWhiteBalance(std::int32_t code)
{
    PropertyCall("SetPropWhiteBalance", [&] { lib_->SetPropWhiteBalance(CameraIndex, code); });
}

void TTarnDLL::SetPropExpoBias(std::int32_t tenthsEv)
{
    PropertyCall("SetPropExpoBias", [&] { lib_->SetPropExpoBias(CameraIndex, tenthsEv); });
}

void TTarnDLL::SetPropMetering(std::int32_t code)
{
    PropertyCall("SetPropMetering", [&] { lib_->SetPropMetering(CameraIndex, code); });
}

void TTarnDLL::SetPropFocusMode(std::int32_t mode)
{
    PropertyCall("SetPropFocusMode", [&] { lib_->SetPropFocusMode(CameraIndex, mode); });
}

void TTarnDLL::SetPropFocusPosition(std::int32_t position)
{
    PropertyCall("SetPropFocusPosition", [&] { lib_->SetPropFocusPosition(CameraIndex, position); });
}

void TTarnDLL::GetExposureProp(TExposureProp& prop)
{
    // The library fills a copy that starts from the caller's values; prop is written only when the
    // call raised nothing.
    TExposureProp local = prop;
    PropertyCall("GetExposureProp", [&] { lib_->GetExposureProp(CameraIndex, &local); });
    prop = local;
}

void TTarnDLL::SetExposureProp(const TExposureProp& prop)
{
    const TExposureProp copy = prop;
    PropertyCall("SetExposureProp", [&] { lib_->SetExposureProp(CameraIndex, &copy); });
}

void TTarnDLL::GetCaptureProp(TCaptureProp& prop)
{
    TCaptureProp local = prop;
    PropertyCall("GetCaptureProp", [&] { lib_->GetCaptureProp(CameraIndex, &local); });
    prop = local;
}

void TTarnDLL::SetCaptureProp(const TCaptureProp& prop)
{
    const TCaptureProp copy = prop;
    PropertyCall("SetCaptureProp", [&] { lib_->SetCaptureProp(CameraIndex, &copy); });
}

std::int32_t TTarnDLL::GetPropSupport()
{
    // A library without this function is taken to offer every setting. The mask drops bits beyond
    // TARN_HAS_ALL, TARN_HAS_LIVEVIEW among them, so HasLiveView asks the library itself.
    if (!lib_->GetPropSupport)
        return TARN_HAS_ALL;
    return Call("GetPropSupport", [&] { return lib_->GetPropSupport(CameraIndex); }) & TARN_HAS_ALL;
}

std::int32_t TTarnDLL::ReleaseCapture()
{
    // With no such function, nothing is ever held back for release.
    if (!lib_->ReleaseCapture)
        return 0;
    return Call("ReleaseCapture", [&] { return lib_->ReleaseCapture(CameraIndex); });
}

std::string TTarnDLL::CameraModel()
{
    if (!lib_->GetPropCameraModel)
        return {};
    char name[256] = {};
    const std::int32_t length = Call("GetPropCameraModel", [&] { return lib_->GetPropCameraModel(CameraIndex, name, sizeof name); });
    // The terminating zero counts, whatever the length claims.
    name[sizeof name - 1] = '\0';
    // A length of zero or less means no model, whatever the buffer holds.
    return length > 0 ? std::string(name) : std::string();
}

bool TTarnDLL::HasLiveView()
{
    // Only StartLiveView is tested among the three live view functions; GetLiveViewFrame and
    // StopLiveView test their own.
    if (!lib_->StartLiveView || !lib_->GetPropSupport)
        return false;
    return (Call("GetPropSupport", [&] { return lib_->GetPropSupport(CameraIndex); }) & TARN_HAS_LIVEVIEW) != 0;
}

void TTarnDLL::StartLiveView()
{
    if (!lib_->StartLiveView)
        throw ECameraUnsupported("The camera library has no live view");
    // The 0 or 1 answer is not read; a failure reaches the caller only through CheckFailure.
    Call("StartLiveView", [&] { return lib_->StartLiveView(CameraIndex); });
}

void TTarnDLL::GetLiveViewFrame(std::vector<std::uint8_t>& frame)
{
    if (!lib_->GetLiveViewFrame)
        throw ECameraUnsupported("The camera library has no live view");
    // The buffer is shared: filled and copied out in one turn.
    const std::lock_guard turn(lock_);
    // One buffer of the largest frame, left unfilled: only what a frame
    // writes is ever touched.
    if (!frameBuffer_)
        frameBuffer_.reset(new std::uint8_t[TARN_MAX_LIVEVIEW_BYTES]);
    const std::int32_t size = Call("GetLiveViewFrame", [&] {
        return lib_->GetLiveViewFrame(CameraIndex, frameBuffer_.get(), TARN_MAX_LIVEVIEW_BYTES);
    });
    // A zero size that TarnLastError did not explain, or a size beyond the buffer, becomes an
    // ECameraError.
    if (size <= 0 || size > TARN_MAX_LIVEVIEW_BYTES)
        throw ECameraError("GetLiveViewFrame gave a frame of " + std::to_string(size) + " bytes");
    frame.assign(frameBuffer_.get(), frameBuffer_.get() + size);
}

void TTarnDLL::StopLiveView()
{
    // Without the function, there is no live view to stop, so nothing is done.
    if (!lib_->StopLiveView)
        return;
    Call("StopLiveView", [&] { return lib_->StopLiveView(CameraIndex); });
}

bool TTarnDLL::CaptureInLibrary()
{
    if (!lib_->GetPropCaptureInLibrary)
        return false;
    // Only exactly 1 counts as held in the library.
    return Call("GetPropCaptureInLibrary", [&] { return lib_->GetPropCaptureInLibrary(CameraIndex); }) == 1;
}

std::int32_t TTarnDLL::WaitCallback(std::int32_t elapsedMs, void* userData)
{
    auto* self = static_cast<TTarnDLL*>(userData);
    // With no listener, the answer 0 lets the call wait on.
    if (!self || !self->OnWait)
        return 0;
    // Marked before the listener answers, so OnWaitEnded runs even when OnWait fails.
    self->waited_ = true;
    // Nothing may unwind through the library's frames; a listener that fails
    // lets the call wait on.
    try {
        // A true answer gives the call up, and it then fails with TARN_CANCELLED.
        return self->OnWait(elapsedMs) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

std::int32_t TTarnDLL::TransferCallback(void* /*context*/, const TTransferProgress* progress, void* userData)
{
    if (!progress)
        return 0;
    auto* self = static_cast<TTarnDLL*>(userData);
    // Once a listener has failed, later progress of the same download is not reported.
    if (self && self->OnProgress && !self->listenerFailure_) {
        // Nothing may unwind through the library's frames: keep the failure
        // and raise it once GetPicture has returned.
        try {
            self->OnProgress(nullptr, progress->BytesDone, progress->Second);
        } catch (...) {
            self->listenerFailure_ = std::current_exception();
        }
    }
    // The library's own Second value is handed back to it unchanged.
    return progress->Second;
}

void TTarnDLL::Download(std::int32_t index)
{
    const std::int32_t count = GetPropPicCount();
    // -1, or an index beyond the count, selects the index equal to the count. For example, with
    // count 5, index 9 becomes 5 and index 3 stays 3.
    if (index == -1 || count < index)
        index = count;
    SetPropCurrentPicture(index);
    const std::int32_t size = GetPropPicSize();
    // Checked before allocating, so a size above 1 << 30 or below zero costs no memory; a size of
    // 0 gives an empty buffer.
    if (size > TARN_MAX_PICTURE_BYTES)
        throw ECameraPictureTooLarge("The camera reports a picture of " + std::to_string(size)
                                     + " bytes; a picture may have at most " + std::to_string(TARN_MAX_PICTURE_BYTES)
                                     + " bytes.");
    if (size < 0)
        throw ECameraRefused("The camera reports a picture of " + std::to_string(size) + " bytes.");

    // The one buffer of the picture: filled by the library, then kept as the stream.
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw Exception("Not enough memory for a picture of " + std::to_string(size) + " bytes");
    }
    // Cleared so that only a failure of this download is raised below.
    listenerFailure_ = nullptr;
    GetPicture(size, buffer.data(), &TTarnDLL::TransferCallback, this);
    if (listenerFailure_)
        std::rethrow_exception(std::exchange(listenerFailure_, nullptr));
    std::string fileName = GetPropFileName();

    // Both are assigned only after every step has succeeded, so a failed download leaves the
    // earlier picture and name in place.
    PictureFileName = std::move(fileName);
    PictureStream.Assign(std::move(buffer));
}
