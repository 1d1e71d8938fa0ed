#include "wizard/SetupWizardDialog.h"
#include "config/uOptionsObject.h"

#include "TempDir.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SetupWizardTest : public ::testing::Test {
protected:
    TempDir home;
    ScopedHome scoped{home.Folder()};
};

TEST_F(SetupWizardTest, FinishWritesTheChosenSettingsWithDefaults)
{
    TSetupWizard wizard;
    ASSERT_EQ(wizard.cbCamera->count(), CameraModelCount);
    EXPECT_EQ(wizard.cbCamera->itemText(7).toStdString(), CameraModelName(7));
    EXPECT_EQ(wizard.eSaveFolder->text().toStdString(), TOptions::DefaultSaveFolder());
    int started = 0;
    wizard.OnConfigurationWritten = [&] { ++started; };
    const std::string folder = home.File("Pictures/Specimens");
    wizard.eSaveFolder->setText(QString::fromStdString(folder));
    wizard.cbCamera->setCurrentIndex(3);
    wizard.accept();

    EXPECT_EQ(started, 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const std::string xml = ReadWholeFile(home.File("config.xml"));
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<XML>"), std::string::npos);
    TOptions options;
    options.NoSave = true;
    EXPECT_EQ(options.CameraType, 3);
    EXPECT_EQ(options.SaveFolder, folder);
    EXPECT_EQ(options.Profile, 1);
    EXPECT_EQ(options.VideoFormat, 32);
}

TEST_F(SetupWizardTest, CancelWritesNothing)
{
    {
        TSetupWizard wizard;
        int started = 0;
        wizard.OnConfigurationWritten = [&] { ++started; };
        wizard.cbCamera->setCurrentIndex(2);
        wizard.reject();
        EXPECT_EQ(started, 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
}

TEST_F(SetupWizardTest, FolderThatCannotBeMadeIsReportedAndNothingWritten)
{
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

TEST_F(SetupWizardTest, RunAgainStartsFromTheCurrentSettings)
{
    WriteWholeFile(home.File("config.xml"), "<?xml version='1.0' encoding='UTF-8' ?>\r\n<XML>\r\n  <Kavelo>\r\n"
                                            "    <General CameraType='6' Profile='2'/>\r\n"
                                            "    <Folders SaveFolder='/data/pics'/>\r\n  </Kavelo>\r\n</XML>");
    TSetupWizard wizard;
    EXPECT_EQ(wizard.cbCamera->currentIndex(), 6);
    EXPECT_EQ(wizard.eSaveFolder->text(), "/data/pics");
    // Looking did not write.
    EXPECT_NE(ReadWholeFile(home.File("config.xml")).find("Profile='2'/>"), std::string::npos);
}

} // namespace
