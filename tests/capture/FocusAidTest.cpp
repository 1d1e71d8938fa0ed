/*
 * Exercises TFocusAid, which keeps the aid settings under a revision number, accepts a measured
 * result only if it carries the current revision and the frame size it knows, and tracks the best
 * sharpness since the last reset. Results are made by a helper that stamps them with the aid's
 * current revision and flags, so a result built before a settings change is refused after it. The
 * tests cover which changes restart the best value, what another frame size clears, hiding the
 * result when switched off, and refusing out-of-range settings.
 */
#include "capture/FocusAid.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds a result as if measured under the aid's present state; pass another width or height to
// act as a frame of a new size.
std::shared_ptr<TFocusAidResult> Result(const TFocusAid& aid, double sharpness, int width = 300, int height = 200)
{
    auto r = std::make_shared<TFocusAidResult>();
    r->Width = width, r->Height = height;
    r->Revision = aid.Revision();
    r->Focus = aid.Settings().Focus;
    r->Exposure = aid.Settings().Exposure;
    r->Sharpness = sharpness;
    return r;
}

TEST(FocusAid, BestHoldsTheSharpestSinceTheLastReset)
{
    TFocusAid aid;
    aid.SetFocus(true);
    // Best keeps the maximum (40) while Result is only the last accepted one (5).
    for (double v : {10.0, 40.0, 25.0, 5.0})
        ASSERT_TRUE(aid.Accept(Result(aid, v)));
    EXPECT_DOUBLE_EQ(aid.Best().Best(), 40);
    EXPECT_DOUBLE_EQ(aid.Result()->Sharpness, 5);
    aid.ResetBest();
    // After ResetBest the next figure becomes the best even though it is lower than 40.
    ASSERT_TRUE(aid.Accept(Result(aid, 3)));
    EXPECT_DOUBLE_EQ(aid.Best().Best(), 3);
}

TEST(FocusAid, ChangesThatStartANewBestValue)
{
    struct TCase {
        const char* Name;
        std::function<void(TFocusAid&)> Change;
        bool Resets;
    };
    // Only a different region or switching the focus aid off and on restart the best; setting the
    // region it has, or another empty one, keeps it, as do threshold, colour, loupe and exposure
    // changes.
    const TCase cases[] = {
        {"another region", [](TFocusAid& a) { a.SetRegion({10, 10, 50, 50}); }, true},
        {"focus aid off and on", [](TFocusAid& a) { a.SetFocus(false), a.SetFocus(true); }, true},
        {"the region it already has", [](TFocusAid& a) { a.SetRegion({}); }, false},
        {"an empty region with an origin", [](TFocusAid& a) { a.SetRegion({5, 5, 0, 0}); }, false},
        {"edge threshold", [](TFocusAid& a) { a.SetThreshold(80); }, false},
        {"peaking colour", [](TFocusAid& a) { a.SetPeakingColour({0, 255, 0, 0}); }, false},
        {"loupe", [](TFocusAid& a) { a.SetLoupeFactor(4); }, false},
        {"exposure aid", [](TFocusAid& a) { a.SetExposure(true); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFocusAid aid;
        aid.SetFocus(true);
        ASSERT_TRUE(aid.Accept(Result(aid, 50)));
        c.Change(aid);
        // Right after a restarting change there is no best until a new result arrives.
        EXPECT_EQ(aid.Best().HasValue(), !c.Resets);
        ASSERT_TRUE(aid.Accept(Result(aid, 20)));
        EXPECT_DOUBLE_EQ(aid.Best().Best(), c.Resets ? 20 : 50);
    }
}

TEST(FocusAid, ResultsMeasuredWithOlderSettingsAreDropped)
{
    TFocusAid aid;
    aid.SetFocus(true);
    const auto old = Result(aid, 99);
    aid.SetRegion({0, 0, 40, 40});
    // The result carries the revision from before SetRegion, so it is refused and never counted
    // towards the new best.
    EXPECT_FALSE(aid.Accept(old));
    EXPECT_FALSE(aid.Best().HasValue()) << "a figure of the old region must not become the best of the new one";
    EXPECT_FALSE(aid.Accept(nullptr));
    EXPECT_TRUE(aid.Accept(Result(aid, 1)));
}

TEST(FocusAid, AnotherFrameSizeDropsTheRegionAndTheBest)
{
    TFocusAid aid;
    aid.SetFocus(true);
    ASSERT_TRUE(aid.Accept(Result(aid, 10)));
    aid.SetRegion({10, 10, 100, 100});
    ASSERT_TRUE(aid.Accept(Result(aid, 30)));
    const std::uint64_t before = aid.Revision();

    // A 640 x 480 result after 300 x 200 ones is refused, but it clears the region, the best and
    // the current result and moves the revision on.
    EXPECT_FALSE(aid.Accept(Result(aid, 70, 640, 480)));
    EXPECT_TRUE(aid.Settings().Region.Empty());
    EXPECT_FALSE(aid.Best().HasValue());
    EXPECT_NE(aid.Revision(), before);
    EXPECT_EQ(aid.Result(), nullptr);
    // Stamped with the new revision, the first result of the new size becomes the best.
    ASSERT_TRUE(aid.Accept(Result(aid, 8, 640, 480)));
    EXPECT_DOUBLE_EQ(aid.Best().Best(), 8);
}

TEST(FocusAid, SwitchingOffHidesTheLastResult)
{
    TFocusAid aid;
    aid.SetExposure(true);
    ASSERT_TRUE(aid.Accept(Result(aid, 0)));
    EXPECT_NE(aid.Result(), nullptr);
    // Turning on the focus aid hides the exposure-only result until one is measured with focus.
    aid.SetFocus(true);
    EXPECT_EQ(aid.Result(), nullptr) << "the tint showed only clipped highlights";
    ASSERT_TRUE(aid.Accept(Result(aid, 5)));
    aid.SetFocus(false), aid.SetExposure(false);
    EXPECT_FALSE(aid.Active());
    EXPECT_EQ(aid.Result(), nullptr);
}

TEST(FocusAid, RefusesBadSettings)
{
    TFocusAid aid;
    EXPECT_THROW(aid.SetThreshold(0), Exception);
    EXPECT_THROW(aid.SetThreshold(256), Exception);
    EXPECT_THROW(aid.SetLoupeFactor(3), Exception);
    EXPECT_THROW(aid.SetRegion({0, 0, -5, 10}), Exception);
    EXPECT_EQ(aid.Settings().Threshold, kPeakingDefault);
    EXPECT_EQ(aid.Settings().LoupeFactor, 2);
}

} // namespace
