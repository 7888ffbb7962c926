#pragma once
// Expects a rectangle to equal another within rounding of the last bits.

#include <QRectF>

#include <gtest/gtest.h>

namespace pravelo::test {

inline void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace pravelo::test
