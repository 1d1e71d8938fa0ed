// The camera panel's window, offscreen, in English, on the simulated camera
// and the synthetic test pattern; the machine's own capture devices stay out.
#include "FakeV4L2.h"
#include "TempDir.h"

#include "capture/VCap.h"
#include "shell/Translations.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    SetV4L2Io(std::make_shared<TFakeV4L2>());
    setenv("KAVELO_SYNTHETIC_VIDEO", "pattern", 1);
    unsetenv("KAVELO_SYNTHETIC_VIDEO_FAIL");
    TempDir tmp;
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    SwitchToEnglish();
    // A failure of the live video fails the test that caused it; no box waits.
    TVideoCapture::SetErrorHandler([](const std::string& text) { ADD_FAILURE() << "capture error: " << text; });
    const int result = RUN_ALL_TESTS();
    SetV4L2Io(nullptr);
    return result;
}
