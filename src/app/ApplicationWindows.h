#pragma once

#include <memory>

class TOptions;
class TfrmAbout;
class TfrmAdjust;
class TfrmCompress;
class TfrmGraphConfig;
class TfrmInfo;
class TfrmPelionControl;
class TfrmPrintSetup;
class TfrmProgress;
class TfrmResize;
class TfrmSetup;
class TSetupLinks;
class TfrmTwain;

// The program's windows, each made once in the fixed order and wired to the
// others: what one window asks of another goes through a guarded slot, so an
// error ends that command in the error box and never unwinds through Qt. The
// windows live until the program ends and go in reverse order.
class TApplicationWindows {
public:
    // options: the program's settings; they outlive the windows.
    explicit TApplicationWindows(TOptions& options);
    ~TApplicationWindows();
    TApplicationWindows(const TApplicationWindows&) = delete;
    TApplicationWindows& operator=(const TApplicationWindows&) = delete;

    TfrmTwain& MainWindow() const { return *frmTwain_; }
    TfrmAdjust& Adjust() const { return *frmAdjust_; }
    TfrmResize& Resize() const { return *frmResize_; }
    TfrmSetup& Setup() const { return *frmSetup_; }
    TfrmProgress& Progress() const { return *frmProgress_; }
    TfrmAbout& About() const { return *frmAbout_; }
    TfrmPrintSetup& PrintSetup() const { return *frmPrintSetup_; }
    TfrmInfo& Info() const { return *frmInfo_; }
    TfrmCompress& Compress() const { return *frmCompress_; }
    TfrmGraphConfig& GraphConfig() const { return *frmGraphConfig_; }
    TfrmPelionControl& PelionControl() const { return *frmPelionControl_; }

    // Writes config.xml now (the options, the profiles and the live image
    // settings), unless the options say not to: the program was asked to
    // end, and what asked may not wait for it.
    void StoreSettings();

private:
    void Wire();

    TOptions& options_;
    std::unique_ptr<TfrmTwain> frmTwain_;
    std::unique_ptr<TfrmAdjust> frmAdjust_;
    std::unique_ptr<TfrmResize> frmResize_;
    std::unique_ptr<TSetupLinks> setupLinks_; // the setup dialog's view of the panel
    std::unique_ptr<TfrmSetup> frmSetup_;
    std::unique_ptr<TfrmProgress> frmProgress_;
    std::unique_ptr<TfrmAbout> frmAbout_;
    std::unique_ptr<TfrmPrintSetup> frmPrintSetup_;
    std::unique_ptr<TfrmInfo> frmInfo_;
    std::unique_ptr<TfrmCompress> frmCompress_;
    std::unique_ptr<TfrmGraphConfig> frmGraphConfig_;
    std::unique_ptr<TfrmPelionControl> frmPelionControl_;
};
