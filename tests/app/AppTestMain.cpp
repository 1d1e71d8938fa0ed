#include "app/KaveloApplication.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

// Runs with the program's own application object, so exceptions that reach
// the event loop behave as in the program. ctest runs it offscreen.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's own settings may be touched.
    QStandardPaths::setTestModeEnabled(true);
    TKaveloApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
