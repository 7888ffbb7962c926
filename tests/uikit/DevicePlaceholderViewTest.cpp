/*
 * Checks that the placeholder centres its picture 25 above the middle, puts the text 13 below the
 * picture, and moves both when another picture is set.
 */
#include <QLabel>

#include <gtest/gtest.h>

#include "uikit/AppImage.h"
#include "uikit/DevicePlaceholderView.h"
#include "uikit/RectTextField.h"

using namespace pravelo::uikit;

namespace {

TEST(DevicePlaceholderViewTest, PictureAboveTheMiddleAndTextBelowIt)
{
    DevicePlaceholderView view(QRect(0, 0, 250, 250));
    const QSize picture = appImage(QStringLiteral("device_placeholder")).deviceIndependentSize().toSize();
    // A picture that failed to load would have no size, and the layout checks would prove nothing.
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(view.imgView()->geometry().center(), QRect(0, 0, 250, 250).center() - QPoint(0, 25));
    EXPECT_EQ(view.imgView()->size(), picture);
    EXPECT_EQ(view.textField()->text(), QString());
    EXPECT_EQ(view.textField()->x(), 0);
    EXPECT_EQ(view.textField()->width(), 250);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap.
    EXPECT_EQ(view.textField()->y(), view.imgView()->geometry().bottom() + 1 + 13);
    EXPECT_EQ(view.textField()->palette().color(QPalette::Text), QColor(67, 99, 124));
    EXPECT_EQ(view.textField()->font().pixelSize(), 12);

    QPixmap other(40, 30);
    other.fill(Qt::gray);
    view.setImage(other);
    view.setText(QStringLiteral("No camera"));
    // For 40 x 30 in a square of 250: (250 - 40) / 2 = 105 across and (250 - 30) / 2 - 25 = 85
    // down.
    EXPECT_EQ(view.imgView()->geometry(), QRect(105, 85, 40, 30));
    EXPECT_EQ(view.textField()->y(), 85 + 30 + 13);
    EXPECT_EQ(view.textField()->text(), QStringLiteral("No camera"));
}

} // namespace
