#pragma once

#include "imaging/Bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the main window needs of the camera control panel: the captured-picture
// hand-off and a few window commands. The panel implements it; tests use a
// fake.
class TCameraPanelLink {
public:
    virtual ~TCameraPanelLink() = default;

    // The decoded picture of the last download. Ownership passes to the
    // receiver of OnPictureCaptured, which takes it out of here.
    std::unique_ptr<TBitmap> CapturedGraphic;
    // The camera's file name with ".jpg" or ".tif".
    std::string CapturedFileName;
    // The file's bytes; the panel owns the buffer for the whole run, the main
    // window only reads it.
    virtual const std::vector<std::uint8_t>& RawPicture() const = 0;

    // Called synchronously after each complete download, with the panel.
    std::function<void(TCameraPanelLink* sender)> OnPictureCaptured;
    // The picture in the main window (null when none is wired), for reading
    // a label from the last capture.
    std::function<const TBitmap*()> MainWindowPicture;
    // A picture the panel made (a fused focus series) in CapturedGraphic,
    // named CapturedFileName; it has no camera file.
    std::function<void(TCameraPanelLink* sender)> OnPictureFused;

    // Window commands the main window gives the panel.
    virtual void ShowPanel() = 0;          // show, or bring to the front when visible
    virtual void MinimizePanel() = 0;
    virtual bool FullScreenChecked() const = 0;
    virtual void SetMaximized(bool maximized) = 0;
    // The configuration was reloaded: set the capture device up again.
    virtual void ReloadConfiguration() {}

    // The calibrations captures may be taken with, and the current one (-1
    // none); the operator's choice in the panel comes back through
    // OnCalibrationChosen.
    virtual void ShowCalibrations(const std::vector<std::string>& /*names*/, int /*current*/) {}
    std::function<void(int index)> OnCalibrationChosen;
};
