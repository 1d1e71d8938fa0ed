#pragma once

#include "config/SetupRules.h"

#include <memory>

class TSetupVideoLink;
class TfrmPelionControl;

// The camera control panel and its live video control as the setup dialog
// uses them. The dialog is made before the panel, so the panel comes later
// (Attach); until then there is no camera and no video.
class TSetupLinks final : public ISetupPanel, public ISetupVideo {
public:
    TSetupLinks();
    ~TSetupLinks() override;
    TSetupLinks(const TSetupLinks&) = delete;
    TSetupLinks& operator=(const TSetupLinks&) = delete;

    void Attach(TfrmPelionControl& panel);

    // ISetupPanel
    bool Connected() override;
    bool NoVideo() override;
    TProfile& Profile(int n) override;
    void StoreCurrentSettings(int n) override;
    void CheckProfileButton(int n) override;
    void ReadBackVideoDevice() override;
    void pnlVideoResize() override;
    void ConfigureForCameraType(int type) override;
    void LoadVideoAdjustments(bool reset) override;
    void ApplyTVFormatAndInput() override;
    void StartLiveVideo() override;
    void BringToFront() override;

    // ISetupVideo
    std::vector<std::string> VideoDeviceNames() override;
    std::string VideoDeviceName() override;
    void SelectDevicesByIndex(int videoIndex, int audioIndex, bool force) override;
    void TearDownGraph() override;
    bool ResetInputDefaults() override;
    bool RouteCrossbarInput(int connectorType) override;
    int RoutedInputType() override;
    bool SetTVStandard(int standard) override;
    int GetTVStandard() override;
    std::vector<TTVStandardChoice> ListTVStandards() override;
    bool HasPageButtons() override;
    bool ReadPageButton(const std::string& caption) override;
    bool ClickPageButton(const std::string& caption) override;
    void RescanDevices() override;

private:
    TfrmPelionControl* panel_ = nullptr;
    std::unique_ptr<TSetupVideoLink> video_;
};
