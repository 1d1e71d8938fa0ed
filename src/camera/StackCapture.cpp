/*
 * Keeps a focus series on disk. Each shot is written under a numbered name into a folder that is
 * made at the series' first shot. The list of written paths is what FuseSeries hands to the focus
 * stack. TakeFocusSeries steps the camera's focus and counts a shot only when Count() grew during
 * CapturePicture, that is when the capture reached the series through TakeCapture and Add. folder_
 * and files_ change only after a write has succeeded, and each change to them or to the collecting
 * switch runs OnChanged.
 */
#include "camera/StackCapture.h"

#include "camera/CameraSession.h"
#include "camera/CameraTables.h"
#include "camera/TarnApi.h"
#include "common/SafeWrite.h"
#include "imaging/FocusStack.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>

namespace fs = std::filesystem;

namespace {

// Local time to the second, so two series begun in the same second get the same name;
// MakeSeriesFolder adds a suffix to tell them apart.
std::string SeriesFolderName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r writes into local rather than into a buffer shared between threads.
    localtime_r(&now, &local);
    char text[32];
    // "stack-" plus fifteen characters of date and time fits the 32 bytes with its terminating
    // zero.
    std::strftime(text, sizeof text, "stack-%Y%m%d-%H%M%S", &local);
    return text;
}

// A fresh folder in base, never one that is there already (two series in a second).
std::string MakeSeriesFolder(const std::string& base)
{
    std::error_code ec;
    // An existing base is no error here; only a base that cannot be made stops the series before
    // any shot is written.
    fs::create_directories(base, ec);
    if (ec)
        throw EFileError("Cannot create the folder \"" + base + "\" for the focus series: " + ec.message());
    const std::string name = SeriesFolderName();
    // Tries name, then name-2 up to name-999. create_directory answers false without an error when
    // the folder is already there, so the next suffix is tried; any real error stops at once.
    for (int n = 1; n < 1000; ++n) {
        const fs::path folder = fs::path(base) / (n == 1 ? name : name + "-" + std::to_string(n));
        if (fs::create_directory(folder, ec))
            return folder.string();
        if (ec)
            throw EFileError("Cannot create the folder \"" + folder.string() + "\": " + ec.message());
    }
    throw EFileError("Cannot create a folder for the focus series in \"" + base + "\".");
}

} // namespace

TStackCapture::TStackCapture(std::function<std::string()> saveFolder) : saveFolder_(std::move(saveFolder)) {}

void TStackCapture::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TStackCapture::SetCollecting(bool collecting)
{
    if (collecting_ == collecting)
        return;
    collecting_ = collecting;
    Changed();
}

std::string TStackCapture::ResultName() const
{
    return folder_.empty() ? std::string() : fs::path(folder_).filename().string() + ".jpg";
}

void TStackCapture::NewSeries()
{
    folder_.clear();
    files_.clear();
    Changed();
}

void TStackCapture::Add(const std::uint8_t* data, std::size_t size, const std::string& cameraFileName)
{
    const bool first = folder_.empty();
    // Only the first shot of a series makes a folder; later shots reuse folder_. With no
    // saveFolder function the folder goes in the current directory.
    const std::string folder = first ? MakeSeriesFolder(saveFolder_ ? saveFolder_() : std::string(".")) : folder_;
    // Numbered, so the files sort in the order they were taken whatever the camera called them.
    char number[16];
    // Zero-padded to three digits so the names sort as text, for example "004_" for the fourth
    // shot.
    std::snprintf(number, sizeof number, "%03d_", Count() + 1);
    // filename() drops any directory part of the camera's name; an empty name, or one made only of
    // directories, falls back to "shot.jpg".
    std::string name = fs::path(cameraFileName).filename().string();
    if (name.empty())
        name = "shot.jpg";
    const std::string path = (fs::path(folder) / (number + name)).string();
    try {
        WriteFileAtomically(path, data, size);
    } catch (...) {
        // Only a folder this call made is removed. The error code keeps a failed removal from
        // replacing the write's own exception.
        if (first) {
            std::error_code ec;
            fs::remove(folder, ec); // empty: nothing of the operator's is lost
        }
        throw;
    }
    // Set only after the write, so after a failed first shot folder_ stays empty and the next Add
    // makes a fresh folder.
    folder_ = folder;
    files_.push_back(path);
    Changed();
}

bool TStackCapture::TakeCapture(TCameraSession& session)
{
    if (!collecting_)
        return false;
    Add(session.RawPicture.Memory(), session.RawPicture.Size(), session.CapturedFileName);
    // The series keeps the file; the decoded picture is not wanted.
    session.CapturedGraphic.reset();
    return true;
}

int TStackCapture::TakeFocusSeries(TCameraSession& session, int from, int to, int shots,
                                   const std::function<bool(int, int)>& goOn)
{
    if (!session.Connected())
        throw Exception("The camera is not connected.");
    // Stepping the focus needs SetPropFocusPosition; without it the series can only be taken by
    // hand.
    if ((session.CameraSupport() & TARN_HAS_FOCUSPOSITION) == 0)
        throw Exception("This camera cannot set its focus from the program.\n"
                        "Take the series by turning the focus yourself: each Capture adds a picture.");
    const int low = session.tbFocus.Min(), high = session.tbFocus.Max();
    if (from < low || from > high || to < low || to > high)
        throw Exception("The focus positions must lie within " + std::to_string(low) + ".." + std::to_string(high)
                        + ".");
    // Positions counted inclusively. For example, from 10 to 4 gives span 7, so 2 to 7 shots are
    // allowed.
    const int span = std::abs(to - from) + 1;
    if (shots < 2 || shots > std::min(span, MaxSeriesShots))
        throw Exception("A series from " + std::to_string(from) + " to " + std::to_string(to) + " takes 2.."
                        + std::to_string(std::min(span, MaxSeriesShots)) + " shots, not " + std::to_string(shots) + ".");

    const int mode = session.cbCameraMode.ItemIndex();
    const int position = session.tbFocus.Position();
    const bool wasCollecting = collecting_;
    // Turned on so that each capture of the loop lands in the series; the earlier state is put
    // back on every way out.
    SetCollecting(true);
    int taken = 0;
    try {
        if (mode != FocusModeManual)
            session.cbCameraMode.Choose(FocusModeManual);
        // Automatic focus would take every shot at the same depth.
        if (session.cbCameraMode.ItemIndex() != FocusModeManual)
            throw Exception("The camera cannot be switched to manual focus for the series.");
        for (int i = 0; i < shots; ++i) {
            if (goOn && !goOn(i, shots))
                break;
            // t runs evenly from 0 to 1, and shots is at least 2, so there is no division by zero.
            // For example, from 10 to 4 with 3 shots gives t = 0, 0.5 and 1, which are positions
            // 10, 7 and 4.
            const double t = double(i) / (shots - 1);
            session.tbFocus.SetPosition(from + static_cast<int>(std::lround((to - from) * t)));
            const int before = Count();
            session.CapturePicture();
            // A capture that added nothing, or a lost camera, ends the loop; taken counts only the
            // shots that were added.
            if (Count() == before || !session.Connected())
                break;
            ++taken;
        }
    } catch (...) {
        // On an exception only the collecting switch is put back before rethrowing.
        SetCollecting(wasCollecting);
        throw;
    }
    SetCollecting(wasCollecting);
    // Focus and mode are put back only while the camera is still there; a negative mode index is
    // not chosen again.
    if (session.Connected()) {
        session.tbFocus.SetPosition(position);
        if (mode != FocusModeManual && mode >= 0)
            session.cbCameraMode.Choose(mode);
    }
    return taken;
}

TStackCapture::TFuseResult
TStackCapture::FuseSeries(TFocusStack& stack,
                          const std::function<void(TBitmap picture, const std::string& name)>& handOff) const
{
    if (!CanFuse())
        return {TFuseOutcome::Failed, "A focus stack needs at least 2 pictures; the series has "
                                          + std::to_string(Count()) + "."};
    TBitmap fused;
    try {
        // Fuse reads the files written by Add. The handlers are ordered so that a cancel and a
        // lack of memory are caught before the general std::exception.
        fused = stack.Fuse(files_);
    } catch (const EFocusStackCancelled&) {
        return {TFuseOutcome::Cancelled, {}};
    } catch (const std::bad_alloc&) {
        return {TFuseOutcome::Failed, "Not enough memory to fuse the focus stack."};
    } catch (const std::exception& e) {
        return {TFuseOutcome::Failed, e.what()};
    }
    // Outside the try, so an exception from handOff reaches the caller rather than becoming
    // Failed.
    handOff(std::move(fused), ResultName());
    return {TFuseOutcome::Done, {}};
}
