#pragma once

#include <string>

// The program's notices: the number selects the message box's icon.
enum class TPanelMessageKind {
    Error = 0,
    Warning = 1,
    Information = 2,
};

enum class TPanelAnswer {
    Yes,
    No,
    Cancel,
};

// What the camera panel's logic cannot do itself: the window around it. The
// panel form implements it; tests use a recording fake. Every call comes on
// the user-interface thread, from inside a session command.
class ICameraPanelHost {
public:
    virtual ~ICameraPanelHost() = default;

    // A message box with the program's caption, an OK button and the kind's icon.
    virtual void ShowMessage(const std::string& text, TPanelMessageKind kind) = 0;
    // A question box owned by the panel: Yes, No and Cancel, No the default.
    virtual TPanelAnswer AskYesNoCancel(const std::string& text) = 0;

    // The progress window: shown centred with the label, the bar's maximum
    // and the bar at 0, in front of the program's windows.
    virtual void ShowProgressWindow(const std::string& label, int maximum) = 0;
    virtual bool ProgressWindowVisible() const = 0;
    virtual void CloseProgressWindow() = 0;
    // The window's label, repainted at once.
    virtual void SetProgressLabel(const std::string& label) = 0;
    // One step of the window's bar, repainted.
    virtual void StepProgressWindow() = 0;

    // The progress strip of full screen: bar maximum, position 0, shown.
    virtual void ShowFullScreenProgress(int maximum) = 0;
    virtual void StepFullScreenProgress() = 0;
    virtual void HideFullScreenProgress() = 0;

    // Lets pending paint and timer events run. The session's commands do not
    // nest: user input has to wait until the command returns.
    virtual void ProcessEvents() = 0;

    // Hides or shows the live video control (it must not draw over the progress).
    virtual void ShowLiveVideo(bool shown) = 0;

    // The hand-off: the session's CapturedGraphic, CapturedFileName and
    // RawPicture hold a complete new capture. The form passes them on to the
    // main window's OnPictureCaptured. Raises when the picture could not be
    // handed over (no receiver, or the receiver failed): the session then
    // leaves it in the camera and says so. Returning means it is safe.
    virtual void PictureCaptured() = 0;

    // The camera keeps a call waiting. After about a second the session shows
    // that it waits (the label, with a Cancel button) until the call ends.
    // Meanwhile ProcessCameraWait lets pending events run (the operator's
    // input only to the Cancel button, once shown) and tells whether Cancel
    // has been pressed since the wait was shown.
    virtual void ShowCameraWait(const std::string& /*label*/) {}
    virtual bool ProcessCameraWait()
    {
        ProcessEvents();
        return false;
    }
    virtual void HideCameraWait() {}

    // Starts or stops the 2500 ms polling timer, which calls TimerTick.
    virtual void SetPollingTimer(bool running) = 0;

    // The current time in the system's time format, for the debug log.
    virtual std::string TimeText() = 0;

    // The window caption.
    virtual void SetCaption(const std::string& caption) = 0;
    // The marker bar over the zoom slider's right part.
    virtual void ShowZoomMarker(bool shown) = 0;

    // Full screen on or off: the window's part of the switch (border, bounds,
    // order, the full-screen toolbar and strip placed at the top, the tool
    // band and settings pages hidden) and a repaint.
    virtual void SetFullScreenWindow(bool fullScreen) = 0;
    // The live video's place in the video area must be worked out again.
    virtual void VideoLayoutChanged() = 0;
};
