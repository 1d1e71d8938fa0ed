// The camera settings controls: value tables per camera type, the change
// handlers with their send rules, profiles applied and stored, and sending
// every setting before a capture. The controls are the program's record of
// what was last sent; nothing is read back from the camera.

#include "camera/CameraSession.h"
#include "camera/TarnDLL.h"
#include "config/uOptionsObject.h"
#include "config/uProfile.h"

#include <string>

namespace {

constexpr int CameraTypeVelt = 6;
constexpr int CameraTypeOrra = 7;
constexpr int AutomaticExposure = 2;
constexpr int ManualExposure = 1;
constexpr int ApertureDivisor = 10;

} // namespace

template <class F>
void TCameraSession::SettingsHandler(bool uncheckProfiles, F&& send)
{
    if (!connected_)
        return;
    TCountScope busy(busy_);
    try {
        // A change by hand: the settings no longer match a profile.
        if (uncheckProfiles)
            SelectProfileAction(nullptr);
        send();
    } catch (...) {
        ConnectionLost();
    }
}

// --- camera type

void TCameraSession::ConfigureForCameraType(int type)
{
    if (type != -1)
        options_.CameraType = type;
    PublishCameraType();
    const TCameraTypeRow& row = CameraTypeRow(CameraType());
    tbZoom.SetRange(row.ZoomMin, row.ZoomMax);
    host_.ShowZoomMarker(row.ZoomMarker);
    FillWhiteBalanceList(row.LongWhiteBalance);
    apertureTable_ = *row.Apertures;
    tbShutter.SetMax(row.ShutterMax);
    FillApertureList();
    ResolutionCodes = row.ResolutionCodes;
    caption_ = "Digital camera control panel - PELION " + CameraModelName(CameraType());
    host_.SetCaption(caption_);
}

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
    if (whiteBalanceFilled_ && longWhiteBalance_ == longList)
        return;
    cbWB.Clear();
    for (const TCodedItem& item : longList ? LongWhiteBalanceList() : ShortWhiteBalanceList())
        cbWB.Add(item.Label, item.Code);
    whiteBalanceFilled_ = true;
    longWhiteBalance_ = longList;
    if (profiles_[static_cast<std::size_t>(ProfileNumber())])
        cbWB.SetItemIndex(Profile(ProfileNumber()).WB);
}

// --- change handlers

void TCameraSession::cbResolutionChange()
{
    if (!cbResolution.HasSelection())
        return;
    SettingsHandler(false, [&] {
        const std::int32_t code = ResolutionCodes[static_cast<std::size_t>(cbResolution.ItemIndex())];
        tarn_->SetPropResolution(code);
        LogValue("Resolution", code);
        SelectProfileAction(nullptr);
    });
}

void TCameraSession::cbSensitivityChange()
{
    if (!cbSensitivity.HasSelection())
        return;
    SettingsHandler(true, [&] {
        tarn_->SetPropIsoSpeed(cbSensitivity.ItemIndex());
        LogValue("IsoSpeed", cbSensitivity.ItemIndex());
        acRefreshLCDExecute();
    });
}

void TCameraSession::cbWBChange()
{
    if (!cbWB.HasSelection())
        return;
    SettingsHandler(true, [&] {
        tarn_->SetPropWhiteBalance(cbWB.SelectedCode());
        LogValue("WB", cbWB.SelectedCode());
        acRefreshLCDExecute();
    });
}

void TCameraSession::cbFlashChange()
{
    if (!cbFlash.HasSelection())
        return;
    SettingsHandler(true, [&] {
        tarn_->SetPropFlash(cbFlash.ItemIndex());
        LogValue("Flash", tarn_->GetPropFlash());
    });
}

void TCameraSession::cbCameraModeChange()
{
    if (!cbCameraMode.HasSelection())
        return;
    SettingsHandler(true, [&] {
        const int index = cbCameraMode.ItemIndex();
        SetFocusControlsEnabled(index == FocusModeManual);
        SendFocusMode(index);
        LogValue("Focusmode", index + 1);
    });
}

void TCameraSession::SendFocusMode(int index)
{
    // Automatic focus is reached through manual, or the camera keeps the old focus.
    if (index == FocusModeAutomatic)
        tarn_->SetPropFocusMode(3);
    tarn_->SetPropFocusMode(index + 1);
}

void TCameraSession::SendMetering(int index)
{
    TExposureProp record{};
    tarn_->GetExposureProp(record);
    if (record.ExposureMode != AutomaticExposure) {
        record.ExposureMode = AutomaticExposure;
        tarn_->SetExposureProp(record);
    }
    tarn_->SetPropMetering(index == 0 ? 5 : 3);
}

void TCameraSession::cbExposureMeteringChange()
{
    const int index = cbExposureMetering.ItemIndex();
    if (index != 0 && index != 1)
        return;
    SettingsHandler(true, [&] {
        SetShutterPanelEnabled(false);
        if (!applyingProfile_) {
            lblExposureAdjustment.SetEnabled(true);
            cbExposureAdjustment.SetEnabled(true);
        }
        SendMetering(index);
    });
}

void TCameraSession::cbExposureAdjustmentChange()
{
    if (!cbExposureAdjustment.HasSelection())
        return;
    SettingsHandler(true, [&] {
        tarn_->SetPropExpoBias(cbExposureAdjustment.SelectedCode());
        LogValue("ExpoBias", cbExposureAdjustment.SelectedCode());
        acRefreshLCDExecute();
    });
}

void TCameraSession::tbZoomChange()
{
    SettingsHandler(true, [&] {
        tarn_->SetPropOpticalZoom(tbZoom.Position());
        LogValue("Zoom", tbZoom.Position());
    });
}

void TCameraSession::tbFocusChange()
{
    SettingsHandler(false, [&] {
        tarn_->SetPropFocusPosition(tbFocus.Position());
        LogValue("Focus", tbFocus.Position());
        tbFocus.SetHint(std::to_string(tbFocus.Position()));
    });
}

void TCameraSession::cbApertureChange()
{
    const auto speeds = ShutterSpeeds();
    const int position = tbShutter.Position();
    if (position < 0 || position >= static_cast<int>(speeds.size()))
        return;
    Label33.SetCaption(speeds[static_cast<std::size_t>(position)].Label);
    if (!cbAperture.HasSelection())
        return;
    SettingsHandler(false, [&] {
        const TExposureProp record{ManualExposure, cbAperture.SelectedCode(), ApertureDivisor,
                                   speeds[static_cast<std::size_t>(position)].Code, 0};
        tarn_->SetExposureProp(record);
    });
}

// --- profiles

void TCameraSession::ApplyProfile(int n)
{
    if (!connected_ || n < 0 || n > 3)
        return;
    try {
        ApplyProfileSteps(n);
    } catch (...) {
        applyingProfile_ = false;
        EnableControls(-1, true);
        ConnectionLost();
    }
    applyingProfile_ = false;
}

void TCameraSession::ApplyProfileSteps(int n)
{
    const TProfile& p = Profile(n);
    LogValue("Profile", n);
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
    tbZoom.SetPosition(type == CameraTypeVelt ? p.ZoomVelt : type == CameraTypeOrra ? p.ZoomOrra : p.Zoom);
    tbZoomChange(); // sent even when the position stayed
    tbFocus.SetPosition(p.Focus);
    if (cbCameraMode.ItemIndex() == FocusModeManual)
        tbFocusChange();
    StepProgress();

    for (int i = 0; i < cbAperture.Count(); ++i) {
        if (cbAperture.Items()[static_cast<std::size_t>(i)].Code == p.ApertureSize) {
            cbAperture.SetItemIndex(i);
            break;
        }
    }
    const int shutter = ShutterIndexOfCode(p.ShutterSpeed);
    if (shutter >= 0) {
        tbShutter.SetPosition(shutter);
        // The slider may have clamped a code its camera type does not reach.
        Label33.SetCaption(ShutterSpeeds()[static_cast<std::size_t>(tbShutter.Position())].Label);
    }

    RefreshCardCounts();
    RequireConnected();
    if (RemainCount == 0) {
        ShowCardFull();
    } else {
        // A test shot settles the new settings; it is erased again, except
        // as the priming shot of a camera that needs one.
        tarn_->SetPropResolution(1);
        tarn_->SetPropFlash(2);
        tarn_->Capture(0);
        if (!(type == CameraTypeVelt && PictureCount == 0))
            tarn_->EraseLast();
    }

    cbFlash.SetItemIndex(p.Flash);
    cbFlashChange();
    cbResolution.SetItemIndex(p.Resolution);
    cbResolutionChange();

    if (connected_) {
        StepProgress();
        host_.CloseProgressWindow();
        EnableControls(-1, true);
        applyingProfile_ = false;
        cbExposureMeteringChange();
        settingsModified_ = false;
        // The metering may have lost the camera; then the refresh stays off.
        if (connected_) {
            const bool live = acLCD.Checked();
            acRefreshLCD.SetEnabled(live);
            ToolButton2.SetEnabled(live);
            bbRefreshLCD.SetEnabled(live);
        }
    }
}

void TCameraSession::SendAllSettings()
{
    if (cbResolution.HasSelection())
        tarn_->SetPropResolution(ResolutionCodes[static_cast<std::size_t>(cbResolution.ItemIndex())]);
    if (cbSensitivity.HasSelection())
        tarn_->SetPropIsoSpeed(cbSensitivity.ItemIndex());
    if (cbWB.HasSelection())
        tarn_->SetPropWhiteBalance(cbWB.SelectedCode());
    if (cbFlash.HasSelection())
        tarn_->SetPropFlash(cbFlash.ItemIndex());
    if (cbCameraMode.HasSelection())
        SendFocusMode(cbCameraMode.ItemIndex());
    if (cbExposureAdjustment.HasSelection())
        tarn_->SetPropExpoBias(cbExposureAdjustment.SelectedCode());
    const int metering = cbExposureMetering.ItemIndex();
    if (metering == 0 || metering == 1)
        SendMetering(metering);
}

void TCameraSession::StoreCurrentSettings(int n)
{
    TProfile& p = Profile(n);
    p.Zoom = p.ZoomVelt = p.ZoomOrra = tbZoom.Position();
    p.Flash = cbFlash.ItemIndex();
    p.Exposure = cbCameraMode.ItemIndex();
    p.Mode = cbExposureMetering.ItemIndex();
    p.Resolution = cbResolution.ItemIndex();
    p.Correction = cbExposureAdjustment.ItemIndex();
    p.Sensitivity = cbSensitivity.ItemIndex();
    p.WB = cbWB.ItemIndex();
    p.Focus = tbFocus.Position();
    if (cbAperture.HasSelection())
        p.ApertureSize = cbAperture.SelectedCode();
    p.ShutterSpeed = ShutterSpeeds()[static_cast<std::size_t>(tbShutter.Position())].Code;
}
