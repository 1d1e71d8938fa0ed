#pragma once

#include "common/Exception.h"
#include "imaging/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TCameraSession;
class TFocusStack;

// A focus series to be fused: the "Stack" capture of the camera panel. While
// collecting, each capture goes into the series instead of the main window.
//
// Each shot is written at once, byte for byte as the camera made it, into a
// folder of its own in the save folder ("stack-20261217-101500"); the fused
// picture is named after that folder. The camera may let a picture go once it
// is downloaded, so these files are the only copy: they go where pictures are
// kept and stay there whatever becomes of the fused picture. No widgets.
class TStackCapture {
public:
    // saveFolder: where series folders are made, asked at each new series.
    explicit TStackCapture(std::function<std::string()> saveFolder);

    bool Collecting() const { return collecting_; }
    void SetCollecting(bool collecting);

    int Count() const { return static_cast<int>(files_.size()); }
    const std::vector<std::string>& Files() const { return files_; }
    // The series' folder; empty until its first shot.
    const std::string& Folder() const { return folder_; }
    // The fused picture's file name: the folder's name with ".jpg".
    std::string ResultName() const;
    // Begins a new, empty series; the earlier one's files stay on disk.
    void NewSeries();

    // Keeps one shot. Raises EFileError when it cannot be written: the
    // series is then as it was.
    void Add(const std::uint8_t* data, std::size_t size, const std::string& cameraFileName);
    // The session's hand-off: takes its last capture into the series when
    // collecting (true) and leaves it for the main window otherwise (false).
    bool TakeCapture(TCameraSession& session);

    // The camera steps its focus from `from` to `to` (the panel's focus
    // positions) in `shots` shots and captures each into the series; the
    // focus mode and position are put back afterwards. goOn(done, shots) is
    // asked before each shot. Returns how many shots were added: it stops at
    // the first capture that brought none (the session has said why).
    // Raises Exception for a camera that is not connected or cannot set its
    // focus, and for a range or count that does not fit.
    int TakeFocusSeries(TCameraSession& session, int from, int to, int shots,
                        const std::function<bool(int done, int shots)>& goOn = {});

    bool CanFuse() const { return Count() >= 2; }
    // Fuses the series and hands the picture on, named ResultName(). Only a
    // complete picture is handed on: a failure or Cancel hands on nothing.
    enum class TFuseOutcome { Done, Cancelled, Failed };
    struct TFuseResult {
        TFuseOutcome Outcome = TFuseOutcome::Failed;
        std::string Message; // for the operator when Failed
    };
    TFuseResult FuseSeries(TFocusStack& stack,
                           const std::function<void(TBitmap picture, const std::string& name)>& handOff) const;

    // Runs when the series or the collecting switch changes (the counter).
    std::function<void()> OnChanged;

    static constexpr int MaxSeriesShots = 200;

private:
    void Changed();

    std::function<std::string()> saveFolder_;
    bool collecting_ = false;
    std::string folder_;
    std::vector<std::string> files_;
};
