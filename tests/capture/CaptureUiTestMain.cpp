// The control's window, offscreen, with no devices but those a test names.
#include "FakeV4L2.h"
#include "TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    SetV4L2Io(std::make_shared<TFakeV4L2>());
    unsetenv("KAVELO_SYNTHETIC_VIDEO");
    unsetenv("KAVELO_SYNTHETIC_VIDEO_FAIL");
    TempDir tmp;
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    const int result = RUN_ALL_TESTS();
    SetV4L2Io(nullptr);
    return result;
}
