// The wizard's device page when capture devices come and go: a device
// plugged in after the start gets its page, the page's list follows, and the
// device unplugged and plugged back in shows again.
#include "wizard/SetupWizardDialog.h"
#include "wizard/WizardVideo.h"

#include "capture/CapDeviceCatalogue.h"
#include "capture/VCap.h"
#include "config/LiveImageControls.h"
#include "HotplugIo.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The same bus string is passed to both plugs, so the replug differs from the first plug only in
// its device node.
constexpr const char* Bus = "usb-0000:00:14.0-6";

class WizardHotplugTest : public ::testing::Test {
protected:
    WizardHotplugTest()
    {
        // Each capture error is collected here, so the test can check that unplugging reports
        // exactly one message and the replug adds none.
        TVideoCapture::SetErrorHandler([this](const std::string& text) { messages.push_back(text); });
    }
    ~WizardHotplugTest() override
    {
        // The handler captures this fixture, so it is removed before the fixture's members go
        // away.
        TVideoCapture::SetErrorHandler(nullptr);
        ClearAllDevices();
    }
    QStringList Listed(const TSetupWizard& wizard)
    {
        QStringList names;
        for (int i = 0; i < wizard.LiveImageControls->cbDevices->count(); ++i)
            names << wizard.LiveImageControls->cbDevices->itemText(i);
        return names;
    }

    TScopedHotplugIo io;
    TempDir home;
    ScopedHome scoped{home.Folder()};
    // The synthetic-device variable is given no value here, unlike the video test, which sets it,
    // so only the devices this test plugs are seen.
    ScopedEnvVar noSynthetic{"KAVELO_SYNTHETIC_VIDEO", nullptr};
    std::vector<std::string> messages;
};

TEST_F(WizardHotplugTest, ADevicePluggedInLaterGetsItsPageAndComesBackAfterAReplug)
{
    TWizardVideo video;
    auto* preview = static_cast<TVideoCapture*>(video.Preview());
    TSetupWizard wizard(&video);
    wizard.OnConfigurationWritten = [] {};
    // No device exists at start, so the device page can only come from the later plug.
    ASSERT_FALSE(wizard.HasDevicePage());
    // The save folder lies inside the temporary home, so accepting writes nothing outside it.
    wizard.eSaveFolder->setText(QString::fromStdString(home.File("Pictures")));
    wizard.show();

    io->Plug("/dev/video0", "Cam", Bus);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.HasDevicePage(); }, 30000));
    // Steps forward to the last page, where the live preview runs.
    while (wizard.currentId() != wizard.pageIds().back())
        wizard.next();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Previewing(); }, 30000));
    EXPECT_EQ(Listed(wizard), QStringList{"Cam"});
    EXPECT_EQ(wizard.LiveImageControls->cbDevices->currentText(), "Cam");

    io->Unplug("/dev/video0");
    // The list empties and the message arrives separately, so the wait lasts until both have
    // happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed(wizard).isEmpty() && !messages.empty(); }, 30000));
    EXPECT_EQ(messages, std::vector<std::string>{DeviceDisconnectedText});
    // Unplugging must leave no descriptor open on the old node.
    EXPECT_EQ(io->OpenDescriptors("/dev/video0"), 0);

    io->Plug("/dev/video1", "Cam", Bus);
    // Preview resumes on the new node without any further step by the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Previewing() && Listed(wizard) == QStringList{"Cam"}; }, 30000));
    EXPECT_EQ(wizard.LiveImageControls->cbDevices->currentText(), "Cam");
    EXPECT_EQ(messages, std::vector<std::string>{DeviceDisconnectedText});

    // What the program takes over names the device.
    wizard.accept();
    // Accepting writes config.xml into the temporary home.
    const std::string xml = ReadWholeFile(home.File("config.xml"));
    EXPECT_NE(xml.find("VCapSource='Cam'"), std::string::npos) << xml;
    // The stream stops on its own thread, soon after.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !io->Fake().Streaming("/dev/video1"); }, 30000)) << "the device is free for the program";
}

} // namespace
