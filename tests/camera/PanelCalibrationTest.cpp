// The panel's list of calibrations, without the rest of the panel.

#include "camera/PanelCalibration.h"

#include <QComboBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PanelCalibration, ListsNoneFirstAndPassesOnlyTheOperatorsChoice)
{
    QWidget parent;
    TPanelCalibration chooser(&parent);
    std::vector<int> chosen;
    chooser.OnChosen = [&](int index) { chosen.push_back(index); };
    // Index 1 of two names shows at row 2, because row 0 is the added none entry.
    chooser.Show({"a", "b"}, 1);
    ASSERT_EQ(chooser.List()->count(), 3);
    EXPECT_EQ(chooser.List()->currentIndex(), 2);
    EXPECT_TRUE(chosen.empty()) << "set by the program";
    chooser.Show({"a"}, 5);
    EXPECT_EQ(chooser.List()->count(), 2);
    EXPECT_EQ(chooser.List()->currentIndex(), 0) << "an index past the list is none";
    // Only activated, the operator's signal, reaches OnChosen; row 1 maps to index 0 and row 0 to
    // -1, none.
    emit chooser.List()->activated(1);
    emit chooser.List()->activated(0);
    EXPECT_EQ(chosen, (std::vector<int>{0, -1}));
}

} // namespace
