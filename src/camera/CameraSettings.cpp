// The camera settings controls: value tables per camera type, the change
// handlers with their send rules, profiles applied and stored, and sending
// every setting before a capture. The controls are the program's record of
// what was last sent; nothing is read back from the camera.

#include "camera/CameraError.h"
#include "camera/CameraSession.h"
#include "camera/TarnDLL.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"

#include <string>

namespace {

// Camera type indexes that get their own zoom field in a profile. Type 6 also keeps its test shot
// when PictureCount is 0.
constexpr int CameraTypeVelt = 6;
constexpr int CameraTypeOrra = 7;
// Exposure modes written into TExposureProp: 2 by SendMetering, 1 by the manual record in
// cbApertureChange.
constexpr int AutomaticExposure = 2;
constexpr int ManualExposure = 1;
// Sent with the aperture code, which the tables hold as f-number times 10, so code 28 over 10
// gives f/2.8.
constexpr int ApertureDivisor = 10;

} // namespace

// Runs one send under shared rules. Nothing is sent while disconnected or while waiting_ is set.
// busy_ is counted by TCountScope and the HoldLiveView result is kept until the call ends.
// Failures are rethrown inside a profile or capture and go to CameraFailed otherwise.
template <class F>
void TCameraSession::SettingsHandler(bool uncheckProfiles, F&& send)
{
    // While a call waits for the camera nothing else may be sent.
    if (!connected_ || waiting_)
        return;
    TCountScope busy(busy_);
    const auto held = HoldLiveView();
    try {
        // A change by hand: the settings no longer match a profile.
        if (uncheckProfiles)
            SelectProfileAction(nullptr);
        // The send lambda's own SendSetting calls decide, per capability, whether anything reaches
        // the camera.
        send();
    } catch (...) {
        // Inside a capture or a profile the sequence decides what a failure ends.
        if (stepsDepth_ > 0)
            throw;
        // With stepsDepth_ at zero the failure stops here, so the UI event that triggered the
        // change returns normally.
        CameraFailed();
    }
}

// --- camera type

void TCameraSession::ConfigureForCameraType(int type)
{
    // -1 keeps the stored camera type and only reapplies its row and caption.
    if (type != -1)
        options_.CameraType = type;
    PublishCameraType();
    // An unknown stored type reads as row 0, so a valid row is always returned.
    const TCameraTypeRow& row = CameraTypeRow(CameraType());
    tbZoom.SetRange(row.ZoomMin, row.ZoomMax);
    host_.ShowZoomMarker(row.ZoomMarker);
    FillWhiteBalanceList(row.LongWhiteBalance);
    // The whole table is copied, empty slots included. FillApertureList then skips the slots coded
    // -1.
    apertureTable_ = *row.Apertures;
    tbShutter.SetMax(row.ShutterMax);
    FillApertureList();
    // Maps a resolution list index to this type's camera code. cbResolutionChange and
    // SendAllSettings read it.
    ResolutionCodes = row.ResolutionCodes;
    caption_ = "Digital camera control panel - PELION " + CameraModelName(CameraType());
    host_.SetCaption(caption_);
}

// Item index 0 is the first filled slot. For type 6 that is 2.8, since its first four slots are
// empty.
void TCameraSession::FillApertureList()
{
    cbAperture.Clear();
    for (const TAperture& slot : apertureTable_) {
        if (slot.Code != -1)
            cbAperture.Add(slot.Label, slot.Code);
    }
    cbAperture.SetItemIndex(0);
}

void TCameraSession::FillWhiteBalanceList(bool longList)
{
    // The list is rebuilt only on the first fill or when the long/short choice changes, so the
    // selection survives a switch between types with the same list.
    if (whiteBalanceFilled_ && longWhiteBalance_ == longList)
        return;
    cbWB.Clear();
    for (const TCodedItem& item : longList ? LongWhiteBalanceList() : ShortWhiteBalanceList())
        cbWB.Add(item.Label, item.Code);
    whiteBalanceFilled_ = true;
    longWhiteBalance_ = longList;
    // After a rebuild the selection is the current profile's WB index when profiles_ holds that
    // profile. Otherwise none is set here.
    if (profiles_[static_cast<std::size_t>(ProfileNumber())])
        cbWB.SetItemIndex(Profile(ProfileNumber()).WB);
}

// --- change handlers

void TCameraSession::cbResolutionChange()
{
    // No send without a selected item.
    if (!cbResolution.HasSelection())
        return;
    SettingsHandler(false, [&] {
        // For example, SQ1 is index 2, which for row 0 sends code 9.
        const std::int32_t code = ResolutionCodes[static_cast<std::size_t>(cbResolution.ItemIndex())];
        SendSetting(TARN_HAS_RESOLUTION, "Resolution", [&] {
            tarn_->SetPropResolution(code);
            LogValue("Resolution", code);
        });
        SelectProfileAction(nullptr);
    });
}

void TCameraSession::cbSensitivityChange()
{
    if (!cbSensitivity.HasSelection())
        return;
    // Logs the list index only when SendIsoSpeed reports a send. The LCD refresh runs either way.
    SettingsHandler(true, [&] {
        if (SendIsoSpeed(cbSensitivity.ItemIndex()))
            LogValue("IsoSpeed", cbSensitivity.ItemIndex());
        acRefreshLCDExecute();
    });
}

void TCameraSession::cbWBChange()
{
    if (!cbWB.HasSelection())
        return;
    SettingsHandler(true, [&] {
        SendSetting(TARN_HAS_WHITEBALANCE, "WB", [&] {
            tarn_->SetPropWhiteBalance(cbWB.SelectedCode());
            LogValue("WB", cbWB.SelectedCode());
        });
        acRefreshLCDExecute();
    });
}

void TCameraSession::cbFlashChange()
{
    if (!cbFlash.HasSelection())
        return;
    SettingsHandler(true, [&] {
        SendSetting(TARN_HAS_FLASH, "Flash", [&] {
            tarn_->SetPropFlash(cbFlash.ItemIndex());
            // The logged value is read back with GetPropFlash after the set, not taken from the
            // list index.
            LogValue("Flash", tarn_->GetPropFlash());
        });
    });
}

void TCameraSession::cbCameraModeChange()
{
    if (!cbCameraMode.HasSelection())
        return;
    SettingsHandler(true, [&] {
        const int index = cbCameraMode.ItemIndex();
        // Focus controls are enabled only for Manual (index 2) on a camera offering a focus
        // position. This is set before the send, so it holds even when the send is skipped.
        SetFocusControlsEnabled(index == FocusModeManual && Offered(TARN_HAS_FOCUSPOSITION));
        // The log gets index + 1, the same value SendFocusMode sends as the mode.
        if (SendFocusMode(index))
            LogValue("Focusmode", index + 1);
    });
}

// The camera mode is the list index plus one: Macro 1, Auto 2, Manual 3. Automatic therefore sends
// 3 and then 2.
bool TCameraSession::SendFocusMode(int index)
{
    return SendSetting(TARN_HAS_FOCUSMODE, "Focusmode", [&] {
        // Automatic focus is reached through manual, or the camera keeps the old focus.
        if (index == FocusModeAutomatic)
            tarn_->SetPropFocusMode(3);
        tarn_->SetPropFocusMode(index + 1);
    });
}

// The list index itself is sent, so "200" at index 2 sends 2. Returns what SendSetting returns.
bool TCameraSession::SendIsoSpeed(int index)
{
    // "Auto" and the numbers are offered apart ("Auto" is often missing).
    return SendSetting(index == 0 ? TARN_HAS_ISO_AUTO : TARN_HAS_ISO, "IsoSpeed",
                       [&] { tarn_->SetPropIsoSpeed(index); });
}

// The exposure record is read, and only its mode is changed before it is written back. Metering
// then sends 5 for Digital QVM (index 0) and 3 for Spot (index 1).
void TCameraSession::SendMetering(int index, bool always)
{
    // Automatic exposure is what every camera has; a record it cannot take is skipped.
    SendSetting(0, "Exposure", [&] {
        TExposureProp record{};
        tarn_->GetExposureProp(record);
        // When always is false, a camera already in automatic exposure gets no write.
        // SendAllSettings passes true to rewrite it before a capture.
        if (always || record.ExposureMode != AutomaticExposure) {
            record.ExposureMode = AutomaticExposure;
            tarn_->SetExposureProp(record);
        }
    });
    SendSetting(TARN_HAS_METERING, "Metering", [&] { tarn_->SetPropMetering(index == 0 ? 5 : 3); });
}

void TCameraSession::cbExposureMeteringChange()
{
    const int index = cbExposureMetering.ItemIndex();
    // Only the first two items send. Any other index, including -1, returns before
    // SettingsHandler.
    if (index != 0 && index != 1)
        return;
    SettingsHandler(true, [&] {
        SetShutterPanelEnabled(false);
        // During a profile the controls stay as EnableControls left them. ApplyProfileSteps reruns
        // this handler after clearing applyingProfile_ to do this enabling.
        if (!applyingProfile_) {
            lblExposureAdjustment.SetEnabled(true);
            cbExposureAdjustment.SetEnabled(true);
            GreyAbsentControls();
        }
        SendMetering(index);
    });
}

void TCameraSession::cbExposureAdjustmentChange()
{
    if (!cbExposureAdjustment.HasSelection())
        return;
    SettingsHandler(true, [&] {
        SendSetting(TARN_HAS_EXPOBIAS, "ExpoBias", [&] {
            // The code is tenths of EV, so "+ 1/3" sends 3.
            tarn_->SetPropExpoBias(cbExposureAdjustment.SelectedCode());
            LogValue("ExpoBias", cbExposureAdjustment.SelectedCode());
        });
        acRefreshLCDExecute();
    });
}

void TCameraSession::tbZoomChange()
{
    SettingsHandler(true, [&] {
        SendSetting(TARN_HAS_ZOOM, "Zoom", [&] {
            // The slider position is sent as it is. Its range comes from the type row, for example
            // 57..229 for type 6.
            tarn_->SetPropOpticalZoom(tbZoom.Position());
            LogValue("Zoom", tbZoom.Position());
        });
    });
}

void TCameraSession::tbFocusChange()
{
    SettingsHandler(false, [&] {
        // A camera without a focus position is never sent one (a profile moves the slider too).
        SendSetting(TARN_HAS_FOCUSPOSITION, "Focus", [&] {
            tarn_->SetPropFocusPosition(tbFocus.Position());
            LogValue("Focus", tbFocus.Position());
        });
        // The hint follows the slider even when no focus position was sent.
        tbFocus.SetHint(std::to_string(tbFocus.Position()));
    });
}

void TCameraSession::cbApertureChange()
{
    const auto speeds = ShutterSpeeds();
    const int position = tbShutter.Position();
    // A position outside the 49 speeds leaves the label and the camera untouched.
    if (position < 0 || position >= static_cast<int>(speeds.size()))
        return;
    // The shutter caption is updated before the aperture check, so it follows the slider even with
    // no aperture selected.
    Label33.SetCaption(speeds[static_cast<std::size_t>(position)].Label);
    if (!cbAperture.HasSelection())
        return;
    // Sending the manual exposure record leaves the selected profile as it is.
    SettingsHandler(false, [&] {
        // Built from ManualExposure, the aperture code, ApertureDivisor, the shutter code and 0.
        // For example, aperture 56 at shutter position 27 carries 56, 10 and 33333 (1/30).
        const TExposureProp record{ManualExposure, cbAperture.SelectedCode(), ApertureDivisor,
                                   speeds[static_cast<std::size_t>(position)].Code, 0};
        SendSetting(TARN_HAS_EXPOSURE, "Exposure", [&] { tarn_->SetExposureProp(record); });
    });
}

// --- profiles

void TCameraSession::ApplyProfile(int n)
{
    // Only profiles 0..3 are applied. Out-of-range numbers and a disconnected camera do nothing.
    if (!connected_ || n < 0 || n > 3)
        return;
    const auto held = HoldLiveView();
    try {
        // Any exception from the steps ends here: the flag is cleared, the controls are re-enabled
        // and CameraFailed runs.
        ApplyProfileSteps(n);
    } catch (...) {
        applyingProfile_ = false;
        EnableControls(-1, true);
        CameraFailed();
        // Refused: the profile stops where it was, the camera stays.
        if (connected_ && host_.ProgressWindowVisible())
            host_.CloseProgressWindow();
    }
    // Cleared on both paths.
    applyingProfile_ = false;
}

// Overwrites resolution with code 1 and flash with 2 ("Off" in the flash list) before the capture.
// The caller restores both afterwards.
void TCameraSession::TakeTestShot(int type)
{
    SendSetting(TARN_HAS_RESOLUTION, "Resolution", [&] { tarn_->SetPropResolution(1); });
    SendSetting(TARN_HAS_FLASH, "Flash", [&] { tarn_->SetPropFlash(2); });
    try {
        tarn_->Capture(0);
    } catch (const ECameraError& e) {
        // No shot (focus not found, busy): nothing to erase, and the profile goes on.
        if (e.EndsConnection())
            throw;
        ShowRefusal(e.Reason().empty() ? e.what() : e.Reason());
        return;
    }
    // The shot stays on the card only for type 6 with PictureCount 0.
    if (!(type == CameraTypeVelt && PictureCount == 0))
        tarn_->EraseLast();
}

void TCameraSession::ApplyProfileSteps(int n)
{
    // While stepsDepth_ is above zero, SettingsHandler rethrows, so a failing handler aborts the
    // remaining steps.
    TCountScope steps(stepsDepth_);
    const TProfile& p = Profile(n);
    LogValue("Profile", n);
    // Set before the handlers run, so cbExposureMeteringChange leaves the controls disabled.
    applyingProfile_ = true;
    options_.Profile = n;
    EnableControls(-1, false);
    progressOnStrip_ = false;
    host_.ShowProgressWindow("Setting up profile", 8);

    // Each step first checks that the handlers before it kept the camera.
    auto nextStep = [this] {
        RequireConnected();
        StepProgress();
    };
    nextStep();
    // Each control gets the profile's index and its change handler runs as a user change would.
    // The order is metering first; flash and resolution come last.
    cbExposureMetering.SetItemIndex(p.Mode);
    cbExposureMeteringChange();
    nextStep();
    cbSensitivity.SetItemIndex(p.Sensitivity);
    cbSensitivityChange();
    nextStep();
    cbCameraMode.SetItemIndex(p.Exposure);
    cbCameraModeChange();
    nextStep();
    cbWB.SetItemIndex(p.WB);
    cbWBChange();
    nextStep();
    cbExposureAdjustment.SetItemIndex(p.Correction);
    cbExposureAdjustmentChange();
    nextStep();
    const int type = CameraType();
    // Types 6 and 7 keep their own zoom because their ranges (57..229, 71..356) differ from the
    // others' 71..213.
    tbZoom.SetPosition(type == CameraTypeVelt ? p.ZoomVelt : type == CameraTypeOrra ? p.ZoomOrra : p.Zoom);
    tbZoomChange(); // sent even when the position stayed
    tbFocus.SetPosition(p.Focus);
    // The focus position is sent only in Manual focus mode. Otherwise only the slider moves.
    if (cbCameraMode.ItemIndex() == FocusModeManual)
        tbFocusChange();
    StepProgress();

    // The aperture is matched by code. A code missing from this type's list keeps the current
    // item. Neither the aperture nor the shutter is sent here.
    for (int i = 0; i < cbAperture.Count(); ++i) {
        if (cbAperture.Items()[static_cast<std::size_t>(i)].Code == p.ApertureSize) {
            cbAperture.SetItemIndex(i);
            break;
        }
    }
    // -1, for a code not in the table, leaves the slider where it was.
    const int shutter = ShutterIndexOfCode(p.ShutterSpeed);
    if (shutter >= 0) {
        tbShutter.SetPosition(shutter);
        // The slider may have clamped a code its camera type does not reach.
        Label33.SetCaption(ShutterSpeeds()[static_cast<std::size_t>(tbShutter.Position())].Label);
    }

    ReadCardCounts();
    // Reading the card counts may lose the camera, so this is checked before shooting.
    RequireConnected();
    if (RemainCount == 0) {
        ShowCardFull();
    } else {
        // A test shot settles the new settings; it is erased again, except
        // as the priming shot of a camera that needs one.
        TakeTestShot(type);
    }

    // Set after the test shot because TakeTestShot overwrote flash and resolution on the camera.
    cbFlash.SetItemIndex(p.Flash);
    cbFlashChange();
    cbResolution.SetItemIndex(p.Resolution);
    cbResolutionChange();

    // A handler that found the camera gone returns without throwing, so this check guards the
    // finishing steps.
    if (connected_) {
        StepProgress();
        host_.CloseProgressWindow();
        EnableControls(-1, true);
        applyingProfile_ = false;
        // Rerun with applyingProfile_ cleared so the adjustment controls get enabled and greyed by
        // capability. It also sends the metering once more.
        cbExposureMeteringChange();
        // Cleared after the rerun, so the freshly applied profile counts as unmodified.
        settingsModified_ = false;
        // The metering may have lost the camera; then the refresh stays off.
        if (connected_) {
            const bool live = acLCD.Checked() && Offered(TARN_HAS_LCD);
            acRefreshLCD.SetEnabled(live);
            ToolButton2.SetEnabled(live);
            bbRefreshLCD.SetEnabled(live);
        }
    }
}

// Sends each selected control's value without the handlers' logging, LCD refresh or profile
// deselection. Exceptions go to the caller. Zoom, focus position and aperture are not sent.
// Metering goes last with always true.
void TCameraSession::SendAllSettings()
{
    if (cbResolution.HasSelection()) {
        SendSetting(TARN_HAS_RESOLUTION, "Resolution", [&] {
            tarn_->SetPropResolution(ResolutionCodes[static_cast<std::size_t>(cbResolution.ItemIndex())]);
        });
    }
    if (cbSensitivity.HasSelection())
        SendIsoSpeed(cbSensitivity.ItemIndex());
    if (cbWB.HasSelection())
        SendSetting(TARN_HAS_WHITEBALANCE, "WB", [&] { tarn_->SetPropWhiteBalance(cbWB.SelectedCode()); });
    if (cbFlash.HasSelection())
        SendSetting(TARN_HAS_FLASH, "Flash", [&] { tarn_->SetPropFlash(cbFlash.ItemIndex()); });
    if (cbCameraMode.HasSelection())
        SendFocusMode(cbCameraMode.ItemIndex());
    if (cbExposureAdjustment.HasSelection()) {
        SendSetting(TARN_HAS_EXPOBIAS, "ExpoBias",
                    [&] { tarn_->SetPropExpoBias(cbExposureAdjustment.SelectedCode()); });
    }
    const int metering = cbExposureMetering.ItemIndex();
    if (metering == 0 || metering == 1)
        SendMetering(metering, true);
}

void TCameraSession::StoreCurrentSettings(int n)
{
    TProfile& p = Profile(n);
    // All three zoom fields get the same position, whichever type is active.
    p.Zoom = p.ZoomVelt = p.ZoomOrra = tbZoom.Position();
    p.Flash = cbFlash.ItemIndex();
    p.Exposure = cbCameraMode.ItemIndex();
    p.Mode = cbExposureMetering.ItemIndex();
    p.Resolution = cbResolution.ItemIndex();
    p.Correction = cbExposureAdjustment.ItemIndex();
    p.Sensitivity = cbSensitivity.ItemIndex();
    p.WB = cbWB.ItemIndex();
    p.Focus = tbFocus.Position();
    // The aperture is stored only with a selection. Otherwise the profile keeps its previous code.
    if (cbAperture.HasSelection())
        p.ApertureSize = cbAperture.SelectedCode();
    // The shutter is stored as its microsecond code. ApplyProfileSteps finds the position again
    // with ShutterIndexOfCode.
    p.ShutterSpeed = ShutterSpeeds()[static_cast<std::size_t>(tbShutter.Position())].Code;
}
