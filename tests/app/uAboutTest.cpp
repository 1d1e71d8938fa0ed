/*
 * Tests the about box. The build label is read from the version record of the executable whose
 * path is passed in. The tests also cover its fixed size, the placement of its picture and labels,
 * and the generated product picture. Finally, they check that OK, Escape and Return hide the box
 * while its content survives. Each test builds its own TfrmAbout, and the default constructor is
 * used where the build label does not matter.
 */
#include "app/uAbout.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

TEST(AboutBox, BuildLabelComesFromTheExecutablesVersionRecord)
{
    // A file without a record and a missing file both give build 0. An empty path reads the
    // running program, whose label must be the fourth dot-separated field of the project version.
    const struct {
        QString exe;
        QString label;
    } cases[] = {
        {QStringLiteral(KAVELO_VERSION_PROBE_2_1_3_17), QStringLiteral("Build: 17")},
        {QStringLiteral(KAVELO_VERSION_PROBE_1_0_0_550), QStringLiteral("Build: 550")},
        {QStringLiteral(KAVELO_VERSION_PROBE_NONE), QStringLiteral("Build: 0")},
        {QStringLiteral("/nonexistent/Kavelo"), QStringLiteral("Build: 0")},
        // The running program carries the project's version.
        {QString(), QStringLiteral("Build: ") + QString::fromLatin1(KAVELO_PROJECT_VERSION).section(u'.', 3, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe.toStdString());
        TfrmAbout about(nullptr, c.exe);
        EXPECT_EQ(about.Label1->text(), c.label);
        // The version line is the same for every case, so it does not come from the executable's
        // record.
        EXPECT_EQ(about.Label2->text(), QString::fromUtf8("Verze: 1.0"));
    }
}

TEST(AboutBox, LayoutAndPicture)
{
    TfrmAbout about;
    about.show();
    EXPECT_EQ(about.size(), QSize(317, 244));
    // Equal minimum and maximum sizes mean the box cannot be resized.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("O programu:"));
    EXPECT_FALSE(about.isModal());
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(about.imgProduct->geometry(), QRect(0, 0, 317, 190));
    // Both labels lie on the picture panel, inside it.
    for (QLabel* label : {about.Label1, about.Label2})
        EXPECT_TRUE(QRect(0, 0, 317, 190).contains(label->geometry()));
    EXPECT_TRUE(about.btnOk->isDefault());

    const QImage picture = MakeAboutPicture();
    EXPECT_EQ(picture.size(), QSize(317, 190));
    // A drawn picture, not a blank: it has the product's dark ink and white.
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(AboutBox, OkEscAndEnterCloseItAndItComesBackUnchanged)
{
    TfrmAbout about(nullptr, QStringLiteral(KAVELO_VERSION_PROBE_2_1_3_17));
    // Each closing action first shows and activates the box, because key clicks only reach the
    // active window.
    const auto closeWith = [&](const std::function<void()>& action) {
        about.show();
        QApplication::setActiveWindow(&about);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&about));
        action();
        EXPECT_FALSE(about.isVisible());
    };
    closeWith([&] { QTest::mouseClick(about.btnOk, Qt::LeftButton); });
    closeWith([&] { QTest::keyClick(&about, Qt::Key_Escape); });
    closeWith([&] { QTest::keyClick(&about, Qt::Key_Return); });
    // Reshown after three closes without a new constructor, so the build label must have survived
    // each hide.
    about.show();
    EXPECT_EQ(about.Label1->text(), QStringLiteral("Build: 17"));
}
