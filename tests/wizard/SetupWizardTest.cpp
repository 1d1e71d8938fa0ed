/*
 * Drives TSetupWizard without user input through accept, reject, next and restart in a temporary
 * home folder, then reads config.xml back through TOptions to see what Finish stored.
 * OnConfigurationWritten and OnCancelled tell the program the outcome, and ShowError can be
 * replaced to collect errors. Given an IWizardVideo with a device, the wizard adds a device page.
 * TFakeWizardVideo logs Start, Store and Stop, so tests can check that the live video starts only
 * on that page and is freed before the program is told. A second constructor argument of true
 * opens the wizard on the current settings.
 */
#include "wizard/SetupWizardDialog.h"

#include "config/LiveImageControls.h"
#include "config/uOptionsObject.h"
#include "config/uXMLConfigFile.h"
#include "SetupFakes.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The device page's live video, with the fake card underneath.
class TFakeWizardVideo : public IWizardVideo {
public:
    // The fake card behind the page's controls; tests edit Devices and read Current, Standard and
    // Routed.
    TFakeSetupVideo Card;
    std::vector<std::string> Log;

    ISetupVideo& Controls() override { return Card; }
    // As the program starts it: the configured device.
    bool Start() override
    {
        // Reads the settings in config.xml and selects the configured device when the card lists
        // it; with no config, CapSource is empty and the log shows "Start ".
        TOptions options;
        options.NoSave = true;
        Log.push_back("Start " + options.CapSource);
        const auto found = std::find(Card.Devices.begin(), Card.Devices.end(), options.CapSource);
        if (found != Card.Devices.end())
            Card.Current = static_cast<int>(found - Card.Devices.begin());
        return true;
    }
    QWidget* Preview() override { return nullptr; }
    void Store(TOptions& options) override
    {
        Log.push_back("Store");
        // Only the device name and the standard reach the options Finish writes.
        options.CapSource = Card.VideoDeviceName();
        options.VideoFormat = Card.Standard;
    }
    void Stop() override { Log.push_back("Stop"); }
};

class SetupWizardTest : public ::testing::Test {
protected:
    TempDir home;
    ScopedHome scoped{home.Folder()};

    // Writes a minimal config.xml with the given General attributes and SaveFolder, with CRLF line
    // ends.
    void WriteConfig(const std::string& general, const std::string& folder)
    {
        WriteWholeFile(home.File("config.xml"), "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n"
                                                "    <General " + general + "/>\r\n"
                                                "    <Folders SaveFolder='" + folder + "'/>\r\n  </Kavelo>\r\n</XML>");
    }
};

TEST_F(SetupWizardTest, FinishWritesTheChosenSettingsWithDefaults)
{
    TSetupWizard wizard;
    // One entry per camera model, each "Pelion " followed by the model's name.
    ASSERT_EQ(wizard.cbCamera->count(), CameraModelCount);
    EXPECT_EQ(wizard.cbCamera->itemText(7).toStdString(), "Pelion " + CameraModelName(7));
    // A first configuration saves to the user's pictures folder.
    EXPECT_EQ(wizard.eSaveFolder->text(), TSetupWizard::DefaultPictureFolder());
    EXPECT_FALSE(wizard.HasDevicePage());
    int started = 0;
    wizard.OnConfigurationWritten = [&] { ++started; };
    const std::string folder = home.File("Pictures/Specimens");
    wizard.eSaveFolder->setText(QString::fromStdString(folder));
    wizard.cbCamera->setCurrentIndex(3);
    // accept() is Finish: it makes the save folder, writes config.xml and then calls
    // OnConfigurationWritten once.
    wizard.accept();

    EXPECT_EQ(started, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const std::string xml = ReadWholeFile(home.File("config.xml"));
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<XML>"), std::string::npos);
    TOptions options;
    options.NoSave = true;
    // Index 3 came back as CameraType 3; Profile 1 and VideoFormat 32 were written without being
    // chosen.
    EXPECT_EQ(options.CameraType, 3);
    EXPECT_EQ(options.SaveFolder, folder);
    EXPECT_EQ(options.Profile, 1);
    EXPECT_EQ(options.VideoFormat, 32);
}

TEST_F(SetupWizardTest, CancelWritesNothing)
{
    {
        TSetupWizard wizard;
        int started = 0, cancelled = 0;
        wizard.OnConfigurationWritten = [&] { ++started; };
        wizard.OnCancelled = [&] { ++cancelled; };
        wizard.cbCamera->setCurrentIndex(2);
        wizard.reject();
        EXPECT_EQ(started, 0);
        EXPECT_EQ(cancelled, 0) << "no running program waits for this wizard";
    }
    // The home folder is still empty: reject wrote no config.
    EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
}

TEST_F(SetupWizardTest, FolderThatCannotBeMadeIsReportedAndNothingWritten)
{
    // A plain file where a folder is needed makes creating blocker/sub fail.
    WriteWholeFile(home.File("blocker"), "a file, not a folder");
    TSetupWizard wizard;
    std::vector<QString> errors;
    wizard.ShowError = [&](const QString& text) { errors.push_back(text); };
    int started = 0;
    wizard.OnConfigurationWritten = [&] { ++started; };
    wizard.eSaveFolder->setText(QString::fromStdString(home.File("blocker/sub")));
    wizard.accept();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(std::filesystem::exists(home.File("config.xml")));
}

TEST_F(SetupWizardTest, FromTheSetupDialogItOpensOnTheCurrentSettings)
{
    WriteConfig("CameraType='6' Profile='2'", "/data/pics");
    TSetupWizard wizard(nullptr, true);
    // Index 6 is CameraType 6 from the config written above.
    EXPECT_EQ(wizard.cbCamera->currentIndex(), 6);
    EXPECT_EQ(wizard.eSaveFolder->text(), "/data/pics");
    // No welcome: the first page is the folder's.
    wizard.restart();
    EXPECT_EQ(wizard.currentPage()->findChild<QLineEdit*>("eSaveFolder"), wizard.eSaveFolder);
    // Looking did not write.
    EXPECT_NE(ReadWholeFile(home.File("config.xml")).find("Profile='2'/>"), std::string::npos);

    // Cancelled, it still tells the program, which waits for its live video.
    int cancelled = 0;
    wizard.OnCancelled = [&] { ++cancelled; };
    wizard.reject();
    EXPECT_EQ(cancelled, 1);
}

TEST_F(SetupWizardTest, DevicePageShowsOnlyWithADevice)
{
    TFakeWizardVideo none;
    none.Card.Devices.clear();
    TSetupWizard without(&none);
    EXPECT_FALSE(without.HasDevicePage());
    EXPECT_TRUE(none.Log.empty()) << "no live video without the page";

    TFakeWizardVideo video;
    TSetupWizard with(&video);
    EXPECT_TRUE(with.HasDevicePage());
    EXPECT_TRUE(video.Log.empty()) << "the live video starts on the page, not before";
}

TEST_F(SetupWizardTest, DevicePageActsOnTheDeviceAndFinishStoresIt)
{
    WriteConfig("CameraType='1' CapSource='WinFast TV' VideoFormat='32'", "/data/pics");
    TFakeWizardVideo video;
    TSetupWizard wizard(&video);
    wizard.OnConfigurationWritten = [&] { video.Log.push_back("reload or start"); };
    wizard.restart();
    while (wizard.currentPage() && !wizard.currentPage()->findChild<TLiveImageControls*>())
        wizard.next();
    ASSERT_NE(wizard.currentPage(), nullptr);
    EXPECT_EQ(video.Log, std::vector<std::string>({"Start WinFast TV"}));

    TLiveImageControls& controls = *wizard.LiveImageControls;
    EXPECT_EQ(controls.cbDevices->currentText(), "WinFast TV");
    EXPECT_EQ(controls.cbTVFormats->currentText(), "PAL-D   ");
    // Emitted by hand because activated is only sent on user interaction, not by setCurrentIndex.
    emit controls.cbTVFormats->activated(0); // NTSC-M
    // The choice reached the card at once, as standard 0x1.
    EXPECT_EQ(video.Card.Standard, 0x1);
    controls.rbSVideo->click();
    EXPECT_EQ(video.Card.Routed, 3);
    // Another device gets its defaults at once.
    emit controls.cbDevices->activated(0);
    // Device 0 is now selected on the card, and its defaults replaced the earlier choices: PAL-B
    // and composite.
    EXPECT_EQ(video.Card.Current, 0);
    EXPECT_EQ(controls.cbTVFormats->currentText(), "PAL-B   ");
    EXPECT_TRUE(controls.rbComposite->isChecked());
    emit controls.cbTVFormats->activated(0);

    wizard.eSaveFolder->setText(QString::fromStdString(home.File("pics")));
    wizard.accept();
    // The device is free before the program is asked to take it.
    EXPECT_EQ(video.Log, std::vector<std::string>({"Start WinFast TV", "Store", "Stop", "reload or start"}));
    TOptions options;
    options.NoSave = true;
    // The stored source is device 0, chosen last, with standard 0x1 from the activation that
    // followed it.
    EXPECT_EQ(options.CapSource, "Grand Capture");
    EXPECT_EQ(options.VideoFormat, 0x1);
    EXPECT_EQ(options.CameraType, 1);
}

TEST_F(SetupWizardTest, CancelOnTheDevicePageFreesTheDeviceAndWritesNothing)
{
    TFakeWizardVideo video;
    // Opened from the setup dialog, it starts on the folder page, and two steps on is the device
    // page.
    TSetupWizard wizard(&video, true);
    wizard.OnCancelled = [&] { video.Log.push_back("reload"); };
    wizard.restart();
    wizard.next();
    wizard.next();
    ASSERT_TRUE(wizard.currentPage()->findChild<TLiveImageControls*>());
    wizard.reject();
    // No config exists here, so Start logs an empty name; the device is stopped before OnCancelled
    // runs and nothing is stored.
    EXPECT_EQ(video.Log, std::vector<std::string>({"Start ", "Stop", "reload"}));
    EXPECT_FALSE(std::filesystem::exists(home.File("config.xml")));
}

} // namespace
