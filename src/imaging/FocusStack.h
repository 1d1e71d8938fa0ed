#pragma once

#include "common/Exception.h"
#include "imaging/Bitmap.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Fuses a focus series into one picture that is sharp wherever one of the
// shots was: align_image_stack (Debian hugin-tools) lines the shots up, then
// enfuse (Debian enfuse) keeps the sharpest pixels of each. Both run as
// processes on files in a private temporary folder, which goes when the
// fusing ends, however it ends. No widgets.

// A tool is missing, failed, or left no usable picture.
class EFocusStackError : public Exception {
public:
    using Exception::Exception;
};

// The operator cancelled; nothing was made.
class EFocusStackCancelled : public Exception {
public:
    EFocusStackCancelled() : Exception("Focus stacking cancelled.") {}
};

// The tools the fusing runs, and the Debian package each comes in.
struct TStackTool {
    const char* Name;
    const char* Package;
};
inline constexpr TStackTool kAlignTool{"align_image_stack", "hugin-tools"};
inline constexpr TStackTool kFuseTool{"enfuse", "enfuse"};

// KAVELO_STACK_TOOLS may name a folder searched before PATH (tests, or tools
// installed elsewhere).
constexpr const char* kStackToolsVariable = "KAVELO_STACK_TOOLS";

// The tool's full path; empty when it is nowhere to be found.
std::string FindStackTool(const char* name);

class TFocusStack {
public:
    // label: the step ("Aligning 3 of 10 pictures"); percent: 0..100 of the
    // whole run. Called often (also while a tool is silent), on the thread
    // that runs Fuse, so a window may process its events here and Cancel.
    using TProgress = std::function<void(const std::string& label, int percent)>;

    void SetProgress(TProgress progress) { progress_ = std::move(progress); }

    // Whether the shots are aligned first (the default). A camera fixed to a
    // stand whose focus moves the stage gives shots that already line up,
    // and resampling them only costs sharpness.
    void SetAlign(bool align) { align_ = align; }
    bool Align() const { return align_; }

    // Stops the running tool and makes Fuse raise EFocusStackCancelled; any thread.
    void Cancel() { cancelled_ = true; }

    // Aligns and fuses the pictures (at least 2, JPEG, TIFF or BMP, all of one
    // size) and reads the result back. Raises EFocusStackError with a message
    // for the user (a missing tool is named with its package; a failing one
    // with the last lines it wrote), EFocusStackCancelled, or what the picture
    // reader raises for an unreadable input.
    TBitmap Fuse(const std::vector<std::string>& pictures);

private:
    struct TStep;
    void Report(const std::string& label, int percent);
    void RunTool(const TStackTool& tool, const std::vector<std::string>& arguments, TStep& step);

    TProgress progress_;
    bool align_ = true;
    std::atomic<bool> cancelled_{false};
};
