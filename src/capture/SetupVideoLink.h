#pragma once

#include "config/LiveImagePage.h"

class TVideoCapture;

// The live video control and its device controls as the setup dialog and
// the setup wizard use them. The control is also the parent window of the
// property page that "USB 2.0" sticks are driven through.
class TSetupVideoLink final : public ISetupVideo {
public:
    explicit TSetupVideoLink(TVideoCapture& control) : control_(control) {}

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
    TVideoCapture& control_;
};
