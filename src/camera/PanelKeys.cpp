/*
 * Maps one key event, with the full-screen and debug-log state, to a single panel command and
 * keeps no state between calls. Releases matter only for hiding the log, while presses dispatch by
 * key, where modifiers, auto-repeat or typing in a text field can suppress a command.
 */
#include "camera/PanelKeys.h"

TPanelKeyCommand PanelKeyCommand(const TPanelKeyEvent& key, bool fullScreen, bool logShown)
{
    if (!key.Press) {
        // A held key repeats as release and press; only letting go counts.
        const bool logKey = key.Key == TPanelKey::F2 || key.Key == TPanelKey::Control || key.Key == TPanelKey::Alt;
        return logShown && logKey && !key.AutoRepeat ? TPanelKeyCommand::HideLog : TPanelKeyCommand::None;
    }
    switch (key.Key) {
    case TPanelKey::Enter:
        // Alt is excluded, so Ctrl+Alt+Enter captures nothing, and a held Enter captures only
        // once.
        return key.Ctrl && !key.Alt && !key.AutoRepeat ? TPanelKeyCommand::Capture : TPanelKeyCommand::None;
    case TPanelKey::Escape:
        return fullScreen ? TPanelKeyCommand::LeaveFullScreen : TPanelKeyCommand::None;
    case TPanelKey::F1:
        return TPanelKeyCommand::Help;
    case TPanelKey::F2:
        return key.Ctrl && key.Alt && !logShown ? TPanelKeyCommand::ShowLog : TPanelKeyCommand::None;
    case TPanelKey::F:
    case TPanelKey::H:
        // A held key would flicker the aid on and off.
        if (key.Ctrl || key.Alt || key.AutoRepeat || key.Typing)
            return TPanelKeyCommand::None;
        return key.Key == TPanelKey::F ? TPanelKeyCommand::ToggleFocusAid : TPanelKeyCommand::ToggleExposureAid;
    default:
        return TPanelKeyCommand::None;
    }
}
