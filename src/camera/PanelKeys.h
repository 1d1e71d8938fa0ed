#pragma once

// The camera panel's keys, which reach the window before its controls.
enum class TPanelKey {
    Other,
    Enter, // either Enter key
    Escape,
    F1,
    F2,
    Control,
    Alt,
    F, // the letter keys of the aids
    H,
};

struct TPanelKeyEvent {
    TPanelKey Key = TPanelKey::Other;
    bool Press = true;       // false: released
    bool AutoRepeat = false; // a held key repeating
    bool Ctrl = false;       // the modifiers held with it
    bool Alt = false;
    bool Typing = false;     // the focus is in a text field, which wants letters
};

enum class TPanelKeyCommand {
    None,
    Capture,        // Ctrl+Enter
    LeaveFullScreen, // ESC, only in full screen
    Help,           // F1
    ShowLog,        // Ctrl+Alt+F2 pressed: the debug log in place of the video
    HideLog,        // any of the three released again
    ToggleFocusAid,    // F
    ToggleExposureAid, // H
};

// What a key does; logShown: the debug log is on the screen.
TPanelKeyCommand PanelKeyCommand(const TPanelKeyEvent& key, bool fullScreen, bool logShown);
