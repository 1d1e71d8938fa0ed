#pragma once

#include "camera/CameraPanelHost.h"
#include "camera/CameraPanelLink.h"
#include "camera/CameraSession.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;
class TLiveVideoAdapter;
class TOptions;
class TFocusAidButtons;
class TStepProgressBar;
class TVideoCapture;
class TfrmCameraWait;
class TfrmProgress;
class TfrmSpecimenRecord;
class TfrmStack;
class TStackCapture;

// The camera control panel: a window of its own (with its own task bar
// button) from which the operator frames the specimen on the live video,
// sets the camera, captures and erases the card. Its rules live in
// TCameraSession; this form shows the session's control models in widgets,
// hands the operator's commands to the session and does the window's part
// of what the session asks (ICameraPanelHost). To the main window it is the
// other end of the captured-picture hand-off (TCameraPanelLink).
class TfrmPelionControl : public QWidget, public ICameraPanelHost, public TCameraPanelLink {
    Q_OBJECT
public:
    // progress: the program's progress window; none makes one of the panel's own.
    // libraryPath: the camera library; empty for the program's own.
    explicit TfrmPelionControl(TOptions& options, TfrmProgress* progress = nullptr, const std::string& libraryPath = {},
                               QWidget* parent = nullptr);
    // At program exit: closes the camera and stores the profiles and the live image settings.
    ~TfrmPelionControl() override;

    TCameraSession& Session() const { return *session_; }
    bool Connected() const { return session_->Connected(); }
    bool NoVideo() const { return session_->LiveImage.NoVideo(); }

    // The setup and the advanced settings dialog: brought to the front with the panel.
    void AddFrontDialog(QWidget* dialog);
    // Lays the live video out in the video area again (border zoom, new size).
    void pnlVideoResize();
    // Writes the profiles and the live image settings now (the program was asked to end).
    void StoreSettings();
    // The advanced settings dialog closed: keep the TV standard chosen there.
    void GraphConfigClosed();

    // --- the captured-picture hand-off and the main window's commands
    const std::vector<std::uint8_t>& RawPicture() const override;
    void ShowPanel() override;
    void MinimizePanel() override;
    bool FullScreenChecked() const override;
    void SetMaximized(bool maximized) override;
    void ReloadConfiguration() override;
    void ShowCalibrations(const std::vector<std::string>& names, int current) override;

    // --- parts of the window (names as in the window design)
    QWidget* ToolBand;
    QToolButton* btnConnect;
    QToolButton* btnLCD;
    QToolButton* ToolButton2; // refresh the live image
    QToolButton* btnErase;
    QToolButton* btnSetup;
    QToolButton* btnStack = nullptr; // the focus series; shows its count while collecting
    QLabel* lblProfiles;
    QToolButton* btnStandard;
    QToolButton* btnMicroscope;
    QToolButton* btnMakro;
    QToolButton* btnUser;
    TFocusAidButtons* AidButtons; // the live video's focus and exposure aids
    QWidget* pnlVideo;
    TVideoCapture* Cap;
    QWidget* pnlFullscreenCapture;
    QToolButton* bbCapture;
    QToolButton* bbRefreshLCD;
    QToolButton* bbFullscreen;
    QWidget* pnlFullscreenProgress;
    TStepProgressBar* pbFullscreen;
    QListWidget* LogView = nullptr; // while Ctrl+Alt+F2 is held
    QTabWidget* PageControl;
    QWidget* tsCamera;
    QWidget* tsLiveImage;
    QComboBox* cbResolution;
    QComboBox* cbSensitivity;
    QComboBox* cbWB;
    QComboBox* cbFlash;
    QComboBox* cbCameraMode;
    QComboBox* cbExposureMetering;
    QComboBox* cbExposureAdjustment;
    QLabel* lblExposureAdjustment;
    QSlider* tbZoom;
    QWidget* ZoomMarker;
    QSlider* tbShutter;
    QLabel* Label33; // the shutter speed shown
    QComboBox* cbAperture;
    QSlider* tbFocus;
    QPushButton* btnCapture;
    QPushButton* btnFullscreen;
    class TPanelCalibration* calibration_ = nullptr; // the calibration captures get
    QSlider* tbBrightness;
    QSlider* tbContrast;
    QSlider* tbHue;
    QSlider* tbSaturation;
    QSlider* tbBorderZoom;
    QPushButton* btnDefault;
    QTimer* Timer1;
    // The specimen record beside the panel, and its button in the tool band.
    QToolButton* btnRecord = nullptr;
    TfrmSpecimenRecord* frmRecord = nullptr;

signals:
    // The Settings command: the setup dialog is shown from here.
    void SetupRequested();
    // Video devices came or went and the live video has followed.
    void VideoDevicesChanged();

protected:
    // --- the window's part of the session's sequences
    void ShowMessage(const std::string& text, TPanelMessageKind kind) override;
    TPanelAnswer AskYesNoCancel(const std::string& text) override;
    void ShowProgressWindow(const std::string& label, int maximum) override;
    bool ProgressWindowVisible() const override;
    void CloseProgressWindow() override;
    void SetProgressLabel(const std::string& label) override;
    void StepProgressWindow() override;
    void ShowFullScreenProgress(int maximum) override;
    void StepFullScreenProgress() override;
    void HideFullScreenProgress() override;
    void ProcessEvents() override;
    void ShowLiveVideo(bool shown) override;
    void PictureCaptured() override;
    void ShowCameraWait(const std::string& label) override;
    bool ProcessCameraWait() override;
    void HideCameraWait() override;
    void SetPollingTimer(bool running) override;
    std::string TimeText() override;
    void SetCaption(const std::string& caption) override;
    void ShowZoomMarker(bool shown) override;
    void SetFullScreenWindow(bool fullScreen) override;
    void VideoLayoutChanged() override;

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateSpecimenRecord(TOptions& options);
    void RetranslateSpecimenRecord();
    void PlaceSpecimenRecord();
    // What "Read label" reads: the live image, else the main window's picture.
    TBitmap LabelPicture() const;
    void CreateToolBand();
    // A captioned button of the tool band.
    static QToolButton* CommandButton(QWidget* parent, const char* name, const char* icon);
    void CreateVideoArea();
    void CreatePages();
    QWidget* CreateCameraPage();
    QWidget* CreateLiveImagePage();
    void Bind();
    void RetranslateUi();
    void FitWidth();
    void FormShow();
    void PlaceFullScreenParts();
    void PlaceZoomMarker();
    bool HandleKey(QKeyEvent* event);
    void ShowLogView();
    void HideLogView();
    // The live video control read its device list anew.
    void DevicesChanged();
    // Runs an operator's command guarded; a reload that waited for it follows.
    void RunCommand(void (TCameraSession::*command)());
    void RunCommand(const std::function<void()>& command);
    // The shown text of a list item that is a design text.
    QString ItemText(const QComboBox* box, int index) const;

    // The focus series (uPelionControlStack.cpp).
    void CreateStackCapture(TOptions& options);
    void StackChanged();
    void ShowStackWindow();
    // The capture went into the focus series instead of the main window.
    bool StackTakesCapture();

    // The texts of the window design, translated on a language change.
    struct TDesignLabels {
        QLabel* Resolution;
        QLabel* Sensitivity;
        QLabel* WB;
        QLabel* Flash;
        QLabel* CameraMode;
        QLabel* Metering;
        QLabel* Zoom;
        QLabel* ZoomMin;
        QLabel* ZoomMax;
        QLabel* Shutter;
        QLabel* Aperture;
        QLabel* Focus;
        QLabel* FocusNear;
        QLabel* FocusFar;
        QLabel* Adjustments[4];
        QLabel* BorderZoom;
    };
    std::unique_ptr<TDesignLabels> labels_;
    // The full-screen toolbar holds three small buttons; the strip starts where it ends.
    static constexpr int FullScreenButtonSize = 23;
    static constexpr int FullScreenStripLeft = 3 * FullScreenButtonSize;
    static constexpr int FullScreenStripHeight = 17;
    // The zoom marker: a bar over the right part of the zoom slider.
    static constexpr int ZoomMarkerWidth = 3;
    static constexpr int ZoomMarkerHeight = 33;
    std::unique_ptr<TfrmProgress> ownProgress_;
    // The video adapter goes after the session that uses it, the live video
    // control (a child) after both.
    std::unique_ptr<TLiveVideoAdapter> video_;
    std::unique_ptr<TCameraSession> session_;
    TfrmProgress* progress_;
    TfrmCameraWait* waitBox_ = nullptr; // made when the camera first keeps the panel waiting
    std::vector<QPointer<QWidget>> frontDialogs_;
    QRect normalBounds_; // the window's place before full screen
    bool reloadPending_ = false;
    bool devicesPending_ = false; // a device change waits for the sequence that runs
    bool shown_ = false;          // the live video was set up when the panel was first shown
    std::unique_ptr<TStackCapture> stack_;
    TfrmStack* stackWindow_ = nullptr;
};
