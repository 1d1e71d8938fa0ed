/*
 * Tests TErrorBox with its static Hook collecting each shown text. Guarded wraps a slot so an
 * exception it throws is reported and the signal still reaches the slots connected after it.
 * RunGuarded returns true only when the command threw nothing. Without a hook, Show goes to the
 * program's error notice, visible in the message log as a kind 0 line.
 */
#include "shell/ErrorBox.h"

#include "common/Exception.h"

#include "QtPrinters.h"
#include "TempDir.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hook is static, so TearDown clears it before the fixture holding shown is destroyed.
        TErrorBox::Hook = [this](const QString& text) { shown.push_back(text); };
    }
    void TearDown() override { TErrorBox::Hook = nullptr; }
    QStringList shown;
};

TEST_F(ErrorBoxTest, AFailingSlotShowsItsErrorAndTheSignalGoesOn)
{
    QPushButton button;
    int later = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, Guarded([] { throw Exception("Resize failed"); }));
    QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++later; });
    button.click(); // returns: nothing unwinds through the signal
    EXPECT_EQ(shown, QStringList{"Resize failed"});
    EXPECT_EQ(later, 1);
}

TEST_F(ErrorBoxTest, GuardedSlotsGetTheSignalsArguments)
{
    QPushButton button;
    button.setCheckable(true);
    bool seen = false;
    QObject::connect(&button, &QPushButton::toggled, &button, Guarded([&](bool checked) { seen = checked; }));
    button.click();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ErrorBoxTest, RunGuardedTellsWhetherTheCommandFailed)
{
    EXPECT_TRUE(RunGuarded([] {}));
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("disk full"); }));
    // A thrown int is reported as "Unknown error".
    EXPECT_FALSE(RunGuarded([] { throw 42; }));
    EXPECT_EQ(shown, (QStringList{"disk full", "Unknown error"}));
}

TEST(ErrorBox, WithoutAHookItIsTheProgramsErrorNotice)
{
    TempDir dir;
    const std::string log = dir.File("messages.log");
    setenv("KAVELO_MESSAGE_LOG", log.c_str(), 1);
    TErrorBox::Show("Cannot write file x.jpg");
    unsetenv("KAVELO_MESSAGE_LOG");
    EXPECT_EQ(ReadWholeFile(log), "0\tCannot write file x.jpg\n");
}

} // namespace
