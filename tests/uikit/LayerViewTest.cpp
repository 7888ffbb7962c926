/*
 * Draws a bordered, rounded view with a child that covers it completely and reads single pixels to
 * see which layer ended up on top. The picture is drawn over magenta, a colour used nowhere else,
 * so magenta marks the places where nothing of the view was painted.
 */
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include "support/WidgetPicture.h"

#include "uikit/LayerView.h"

using namespace pravelo::uikit;

namespace {

// Like a layer, the view's border lies over its children and its rounded corners cut them.
TEST(LayerViewTest, TheBorderLiesOverChildrenAndTheCornersCutThem)
{
    LayerView view;
    view.resize(100, 40);
    view.setBackground(QColor(Qt::darkBlue));
    view.setCornerRadius(8);
    view.setBorder(QColor(Qt::red), 2);
    auto *child = new QLabel(&view);
    // Without this the label would not fill itself with its palette's window colour, and the
    // view's background would show through.
    child->setAutoFillBackground(true);
    QPalette palette = child->palette();
    palette.setColor(QPalette::Window, Qt::green);
    child->setPalette(palette);
    // The child reaches every edge, so red pixels there can only come from a border painted after
    // it.
    child->setGeometry(0, 0, 100, 40);

    const QImage picture = pravelo::test::drawnOver(view, Qt::magenta);
    EXPECT_EQ(picture.pixelColor(50, 0), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(50, 39), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(0, 20), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(50, 20), QColor(Qt::green));
    // With a radius of 8 the corner pixel lies outside the arc, so neither border nor child may
    // cover it.
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::magenta)) << "the child is cut at the corner";

    child->hide();
    // With the child hidden the same point shows the view's own background.
    EXPECT_EQ(pravelo::test::drawnOver(view, Qt::magenta).pixelColor(50, 20), QColor(Qt::darkBlue));
}

} // namespace
