/*
 * Passes setup calls to a camera control panel and to a video link built over that panel's capture
 * object. Nothing reaches the hardware until Attach has run. Before that, each call does nothing
 * or returns a neutral answer: false, empty, -1, or 32 for the TV standard. Profile is the
 * exception and throws. Queries about the camera session go to the panel, while device, crossbar,
 * TV standard and page-button calls go to the video link.
 */
#include "app/SetupLinks.h"

#include "camera/uPelionControl.h"
#include "capture/SetupVideoLink.h"
#include "capture/VCap.h"
#include "common/Exception.h"

// Defined here, where TSetupVideoLink is a complete type, so the unique_ptr member can be created
// and destroyed.
TSetupLinks::TSetupLinks() = default;

TSetupLinks::~TSetupLinks() = default;

void TSetupLinks::Attach(TfrmPelionControl& panel)
{
    // The panel is kept only as a plain pointer; nothing here clears it, so the panel must outlive
    // this object.
    panel_ = &panel;
    // A later Attach replaces the video link and destroys the previous one.
    video_ = std::make_unique<TSetupVideoLink>(*panel.Cap);
}

bool TSetupLinks::Connected()
{
    return panel_ && panel_->Connected();
}

bool TSetupLinks::NoVideo()
{
    // With no panel attached, the answer is that there is no video.
    return !panel_ || panel_->NoVideo();
}

TProfile& TSetupLinks::Profile(int n)
{
    // Asked for only while Connected, which needs the panel.
    if (!panel_)
        throw Exception("The camera control panel is not there");
    // The reference belongs to the panel's session, so it is valid only while that session is.
    return panel_->Session().Profile(n);
}

void TSetupLinks::StoreCurrentSettings(int n)
{
    if (panel_)
        panel_->Session().StoreCurrentSettings(n);
}

void TSetupLinks::CheckProfileButton(int n)
{
    if (panel_)
        panel_->Session().CheckProfileButton(n);
}

void TSetupLinks::ReadBackVideoDevice()
{
    if (panel_)
        panel_->Session().LiveImage.ReadBackVideoDevice();
}

void TSetupLinks::pnlVideoResize()
{
    if (panel_)
        panel_->pnlVideoResize();
}

void TSetupLinks::ConfigureForCameraType(int type)
{
    if (panel_)
        panel_->Session().ConfigureForCameraType(type);
}

void TSetupLinks::LoadVideoAdjustments(bool reset)
{
    if (panel_)
        panel_->Session().LiveImage.LoadVideoAdjustments(reset);
}

void TSetupLinks::ApplyTVFormatAndInput()
{
    if (panel_)
        panel_->Session().LiveImage.ApplyTVFormatAndInput();
}

void TSetupLinks::StartLiveVideo()
{
    if (!panel_)
        return;
    panel_->Session().LiveImage.StartLiveVideo();
    // The video area is resized after live video starts, not before.
    panel_->pnlVideoResize();
}

void TSetupLinks::BringToFront()
{
    if (panel_)
        panel_->ShowPanel();
}

std::vector<std::string> TSetupLinks::VideoDeviceNames()
{
    // An empty list when no video link exists yet.
    return video_ ? video_->VideoDeviceNames() : std::vector<std::string>{};
}

std::string TSetupLinks::VideoDeviceName()
{
    return video_ ? video_->VideoDeviceName() : std::string();
}

void TSetupLinks::SelectDevicesByIndex(int videoIndex, int audioIndex, bool force)
{
    if (video_)
        video_->SelectDevicesByIndex(videoIndex, audioIndex, force);
}

void TSetupLinks::TearDownGraph()
{
    if (video_)
        video_->TearDownGraph();
}

bool TSetupLinks::ResetInputDefaults()
{
    // False without a link; otherwise the link's own answer.
    return video_ && video_->ResetInputDefaults();
}

bool TSetupLinks::RouteCrossbarInput(int connectorType)
{
    return video_ && video_->RouteCrossbarInput(connectorType);
}

int TSetupLinks::RoutedInputType()
{
    // -1 stands for no routed input when no link exists.
    return video_ ? video_->RoutedInputType() : -1;
}

bool TSetupLinks::SetTVStandard(int standard)
{
    return video_ && video_->SetTVStandard(standard);
}

int TSetupLinks::GetTVStandard()
{
    // What a card without a decoder answers.
    return video_ ? video_->GetTVStandard() : 32;
}

std::vector<TTVStandardChoice> TSetupLinks::ListTVStandards()
{
    return video_ ? video_->ListTVStandards() : std::vector<TTVStandardChoice>{};
}

bool TSetupLinks::HasPageButtons()
{
    return video_ && video_->HasPageButtons();
}

bool TSetupLinks::ReadPageButton(const std::string& caption)
{
    return video_ && video_->ReadPageButton(caption);
}

bool TSetupLinks::ClickPageButton(const std::string& caption)
{
    return video_ && video_->ClickPageButton(caption);
}

void TSetupLinks::RescanDevices()
{
    if (video_)
        video_->RescanDevices();
}
