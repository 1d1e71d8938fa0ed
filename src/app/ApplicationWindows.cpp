#include "app/ApplicationWindows.h"

#include "app/SetupLinks.h"
#include "app/TwainFrame.h"
#include "app/uAbout.h"
#include "app/uInfo.h"
#include "camera/uPelionControl.h"
#include "capture/VCap.h"
#include "capture/uGraphConfig.h"
#include "config/uOptionsObject.h"
#include "config/uSetup.h"
#include "imaging/PrintPicture.h"
#include "imaging/imageProcess.h"
#include "imaging/uAdjust.h"
#include "imaging/uCompress.h"
#include "imaging/uPrintSetup.h"
#include "imaging/uResize.h"
#include "shell/ErrorBox.h"
#include "shell/HHComp.h"
#include "shell/uProgress.h"

#include <cstdio>
#include <exception>

TApplicationWindows::TApplicationWindows(TOptions& options) : options_(options)
{
    frmTwain_ = std::make_unique<TfrmTwain>();
    TfrmTwain* main = frmTwain_.get();
    frmAdjust_ = std::make_unique<TfrmAdjust>(main);
    frmResize_ = std::make_unique<TfrmResize>(main);
    // The panel comes last; the setup dialog reaches it once it is there.
    setupLinks_ = std::make_unique<TSetupLinks>();
    frmSetup_ = std::make_unique<TfrmSetup>(options, *setupLinks_, *setupLinks_, main);
    frmProgress_ = std::make_unique<TfrmProgress>(main);
    frmAbout_ = std::make_unique<TfrmAbout>(main);
    frmPrintSetup_ = std::make_unique<TfrmPrintSetup>(main, &options, &Printer());
    frmInfo_ = std::make_unique<TfrmInfo>(main);
    frmCompress_ = std::make_unique<TfrmCompress>(main);
    frmGraphConfig_ = std::make_unique<TfrmGraphConfig>(main);
    // A window of its own, with its own task bar button.
    frmPelionControl_ = std::make_unique<TfrmPelionControl>(options, frmProgress_.get());
    // The tool windows the main window keeps in front of itself, in order.
    for (QWidget* w : std::initializer_list<QWidget*>{frmInfo_.get(), frmCompress_.get(), frmAbout_.get(),
                                                       frmResize_.get(), frmAdjust_.get(), frmPrintSetup_.get(),
                                                       frmGraphConfig_.get(), frmSetup_.get(), frmProgress_.get()})
        main->AddDialog(w);
    Wire();
}

TApplicationWindows::~TApplicationWindows()
{
    // The main window, which goes last, must not reach the panel any more.
    frmTwain_->SetCameraPanel(nullptr);
    frmPelionControl_.reset();
    frmGraphConfig_.reset();
    frmCompress_.reset();
    frmInfo_.reset();
    frmPrintSetup_.reset();
    frmAbout_.reset();
    frmProgress_.reset();
    frmSetup_.reset();
    setupLinks_.reset();
    frmResize_.reset();
    frmAdjust_.reset();
    frmTwain_.reset();
}

void TApplicationWindows::Wire()
{
    TfrmTwain* main = frmTwain_.get();
    TfrmResize* resize = frmResize_.get();
    TfrmAdjust* adjust = frmAdjust_.get();
    TfrmPrintSetup* printSetup = frmPrintSetup_.get();
    TfrmInfo* info = frmInfo_.get();
    TfrmAbout* about = frmAbout_.get();
    TfrmPelionControl* panel = frmPelionControl_.get();
    main->SetCompressDialog(frmCompress_.get());
    main->SetCameraPanel(panel);
    panel->setWindowIcon(main->windowIcon());
    // The standard chosen in the advanced settings is kept when they close.
    panel->AddFrontDialog(frmGraphConfig_.get());
    QObject::connect(frmGraphConfig_.get(), &TfrmGraphConfig::Closed, panel, [panel] { panel->GraphConfigClosed(); });

    // The setup dialog: shown by the panel's Settings command, filled again
    // after a reload; its Advanced button opens the advanced settings on the
    // panel's live video, and its Wizard button has the settings written first.
    TfrmSetup* setup = frmSetup_.get();
    TfrmGraphConfig* graphConfig = frmGraphConfig_.get();
    setupLinks_->Attach(*panel);
    panel->AddFrontDialog(setup);
    QObject::connect(panel, &TfrmPelionControl::SetupRequested, setup, Guarded([setup] {
        setup->show();
        setup->raise();
        setup->activateWindow();
    }));
    QObject::connect(main, &TfrmTwain::ConfigurationReloaded, setup, Guarded([setup] { setup->FormShow(); }));
    // Its device list follows devices coming and going, after the panel's live video.
    QObject::connect(panel, &TfrmPelionControl::VideoDevicesChanged, setup, Guarded([setup] { setup->DevicesChanged(); }));
    setup->ShowAdvanced = [graphConfig, panel] {
        graphConfig->Capture = panel->Cap;
        graphConfig->show();
        graphConfig->raise();
        graphConfig->activateWindow();
    };
    setup->Rules().StoreSettings = [this] { StoreSettings(); };

    QObject::connect(main, &TfrmTwain::HelpRequested, main, Guarded([] { ShowHelpContents(); }));
    QObject::connect(main, &TfrmTwain::AboutRequested, about, Guarded([about] { about->show(); }));
    QObject::connect(main, &TfrmTwain::InfoRequested, info, Guarded([main, info] {
        info->ShowInfo(main->Picture(), main->PictureOptions());
        info->show();
    }));
    QObject::connect(main, &TfrmTwain::ResizeRequested, resize, Guarded([main, resize] {
        resize->SetPictureSize(main->Picture().Width(), main->Picture().Height());
        resize->show();
    }));
    QObject::connect(resize, &TfrmResize::Confirmed, main,
                     Guarded([main, resize] { main->ResizePictureTo(resize->NewWidth(), resize->NewHeight()); }));
    QObject::connect(main, &TfrmTwain::ColorBalanceRequested, adjust,
                     Guarded([main, adjust] { adjust->Open(main->Picture(), TfrmAdjust::PageColors); }));
    QObject::connect(main, &TfrmTwain::ContrastRequested, adjust,
                     Guarded([main, adjust] { adjust->Open(main->Picture(), TfrmAdjust::PageBrightnessContrast); }));
    QObject::connect(adjust, &TfrmAdjust::Confirmed, main,
                     Guarded([main, adjust] { main->ApplyAdjustment(adjust->Values()); }));
    auto print = Guarded([this, main] {
        ExecutePrint(main->Picture(), QString::fromStdString(main->PictureOptions().FileName), options_, Printer(),
                     main);
    });
    QObject::connect(main, &TfrmTwain::PrintRequested, main, print);
    QObject::connect(printSetup, &TfrmPrintSetup::PrintRequested, main, print);
    QObject::connect(main, &TfrmTwain::PrintSetupRequested, printSetup, Guarded([main, printSetup] {
        printSetup->SetPictureSize(main->Picture().Width(), main->Picture().Height());
        printSetup->show();
    }));
}

void TApplicationWindows::StoreSettings()
{
    if (options_.NoSave)
        return;
    frmPelionControl_->StoreSettings();
    try {
        options_.SaveToXml();
    } catch (const std::exception& e) {
        // Nobody may be there to read a box; the end of the run tries again.
        std::fprintf(stderr, "Kavelo: %s\n", e.what());
    }
}
