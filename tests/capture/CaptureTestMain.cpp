// Every capture test starts from no devices at all: an empty fake in place of
// the kernel's V4L2 devices (so a machine's real cameras never take part),
// no synthetic devices and no named failures.
#include "FakeV4L2.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class TNoDevicesEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetV4L2Io(std::make_shared<TFakeV4L2>());
        unsetenv("KAVELO_SYNTHETIC_VIDEO");
        unsetenv("KAVELO_SYNTHETIC_VIDEO_FAIL");
        // Capture files go to the temporary folder: a folder of the test's own.
        tmp_ = std::make_unique<TempDir>();
        setenv("TMPDIR", tmp_->Path().c_str(), 1);
    }
    void TearDown() override
    {
        SetV4L2Io(nullptr);
        tmp_.reset();
    }

private:
    std::unique_ptr<TempDir> tmp_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TNoDevicesEnvironment);
    return RUN_ALL_TESTS();
}
