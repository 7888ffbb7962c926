/*
 * Checks the renderer's matrix, vector, quaternion, half-float and random helpers against Qt's own
 * maths where Qt has a counterpart, and against numbers worked by hand elsewhere. Results flow
 * into one of the expectNear overloads, which allow for float rounding, or into EXPECT_EQ where
 * the answer must be exact. Matrices are stored by columns while Qt is read by row and column, so
 * the helpers bridge the two. Views and projections are tested by pushing points through them with
 * apply and projected.
 */
#include "output/render/VectorMath.h"

#include <QMatrix4x4>
#include <QQuaternion>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace pravelo::output;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// QMatrix4x4 is indexed (row, column) whatever its storage, so each of our columns is unpacked
// into an array and compared down its rows. Swapping r and c here would let a transposed matrix
// pass.
void expectNear(const Float4x4 &actual, const QMatrix4x4 &expected, float tolerance = 1e-5f)
{
    for (int c = 0; c < 4; ++c) {
        const Float4 col = actual.columns[c];
        const float values[4] = {col.x, col.y, col.z, col.w};
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(values[r], expected(r, c), tolerance) << "row " << r << " column " << c;
    }
}

// Quaternions are compared here too, as x, y, z, w with w the scalar. The signs must agree: q and
// -q are the same rotation but count as different.
void expectNear(Float4 a, Float4 b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// Both w lanes are set to 0, so only x, y and z can fail.
void expectNear(Float3 a, Float3 b, float tolerance = 1e-5f) { expectNear(Float4{a.x, a.y, a.z, 0}, Float4{b.x, b.y, b.z, 0}, tolerance); }

// Multiplies the matrix by a column vector: the result is the sum of the columns, each weighted by
// one lane of v. With w = 1 the fourth column is added whole as the translation; with w = 0 it
// drops out.
Float4 apply(const Float4x4 &m, Float4 v)
{
    const auto &c = m.columns;
    return {c[0].x * v.x + c[1].x * v.y + c[2].x * v.z + c[3].x * v.w,
            c[0].y * v.x + c[1].y * v.y + c[2].y * v.z + c[3].y * v.w,
            c[0].z * v.x + c[1].z * v.y + c[2].z * v.z + c[3].z * v.w,
            c[0].w * v.x + c[1].w * v.y + c[2].w * v.z + c[3].w * v.w};
}

// Treats p as a point (w = 1) and divides by the resulting w, as the GPU does after the vertex
// stage. The matrix must not give w = 0 for the point.
Float3 projected(const Float4x4 &m, Float3 p)
{
    const Float4 v = apply(m, {p.x, p.y, p.z, 1});
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

} // namespace

TEST(VectorMath, RotationByZeroAboutZIsExactlyTheIdentity)
{
    // Compared without a tolerance: sin 0 and cos 0 are exact, so a zero turn has no excuse for
    // rounding.
    EXPECT_EQ(matrix4x4Rotation(0, 0, 0, 1), matrix4x4Identity());
    EXPECT_EQ(matrix4x4Rotation(0, Float3{0, 0, 1}), matrix4x4Identity());
}

TEST(VectorMath, RotationsMatchQtForAnyAxisAndAngle)
{
    // The axes are deliberately not of unit length. The half turn is the hard case for reading a
    // quaternion back from a matrix: its w is about 0, so a conversion that divides by w breaks
    // down.
    const struct {
        float degrees;
        Float3 axis;
    } cases[] = {{90, {0, 0, 1}}, {-37, {1, 2, 3}}, {180, {0, 5, 0}}, {12.5f, {-1, 0.5f, 0.25f}}};
    for (const auto &c : cases) {
        QMatrix4x4 expected;
        expected.rotate(c.degrees, c.axis.x, c.axis.y, c.axis.z);
        expectNear(matrix4x4Rotation(radiansFromDegrees(c.degrees), c.axis), expected);
        // The quaternion road gives the same rotation.
        const Float3 unit = normalize(c.axis);
        // This overload is given a unit axis, while the matrix functions above and below get the
        // raw one and must normalize it themselves, as Qt does.
        const Quaternion q = quaternion(unit, radiansFromDegrees(c.degrees));
        const QQuaternion qt = QQuaternion::fromAxisAndAngle(c.axis.x, c.axis.y, c.axis.z, c.degrees);
        expectNear(q, Float4{qt.x(), qt.y(), qt.z(), qt.scalar()});
        expectNear(matrix4x4FromQuaternion(q), expected);
        // The way through a matrix and back gathers more rounding, hence the wider tolerance. The
        // sign of q must survive as well.
        expectNear(quaternion(matrix4x4FromQuaternion(q)), q, 1e-4f);
        const Float3x3 m3 = matrix3x3Rotation(radiansFromDegrees(c.degrees), c.axis);
        expectNear(m3.columns[1], Float3{expected(0, 1), expected(1, 1), expected(2, 1)});
    }
}

TEST(VectorMath, RandomGeneratorFollowsItsRecurrence)
{
    // The generator keeps state between calls, so each sequence checked starts from a known seed.
    // All ones rotated by 16 bits is still all ones, so the second value is the sum of two such
    // numbers, wrapped at 32 bits: 4294967294.
    seedRand(0);
    EXPECT_EQ(randi(), 4294967295u);
    // A = 0 + r, B = r; next: r = A + rotr(B, 16).
    EXPECT_EQ(randi(), 4294967295u + 4294967295u);
    seedRand(0);
    // The first value after seed 0 has all bits set, which is -1 as a signed number. Scaled by
    // 2^-31 and then by the argument 2, it gives -2^-30.
    EXPECT_FLOAT_EQ(randf(2.0f), -1.0f * 2.0f * 0x1p-31f);
    const Float3 v = generateRandomFloat3(-2, 3);
    for (float lane : {v.x, v.y, v.z}) {
        EXPECT_GE(lane, -2.0f);
        EXPECT_LE(lane, 3.0f);
    }
}

TEST(VectorMath, ConversionsAndAngles)
{
    // Each value fits a half exactly, so both directions can be compared with ==. 65504 is the
    // largest finite half.
    const struct {
        float value;
        uint16_t half;
    } halves[] = {{0.0f, 0x0000}, {1.0f, 0x3c00}, {-2.0f, 0xc000}, {65504.0f, 0x7bff}, {0.5f, 0x3800}};
    for (const auto &h : halves) {
        EXPECT_EQ(halfFromFloat(h.value), h.half) << h.value;
        EXPECT_EQ(floatFromHalf(h.half), h.value);
    }
    EXPECT_FLOAT_EQ(degreesFromRadians(kPi), 180.0f);
    EXPECT_FLOAT_EQ(radiansFromDegrees(90.0f), kPi / 2);
    expectNear(lerp({0, 0, 0, 0}, {2, 4, 6, 8}, 0.25f), {0.5f, 1, 1.5f, 2});
    EXPECT_EQ(vector4(Float3{1, 2, 3}, 4), (Float4{1, 2, 3, 4}));
}

TEST(VectorMath, MatricesFromRowsScalesTranslationsAndInverses)
{
    // The arguments are read row by row but stored by column, so the first column takes every
    // fourth number: 1, 5, 9, 13.
    const Float4x4 rows = matrix4x4FromRows(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(rows.columns[0], (Float4{1, 5, 9, 13}));
    EXPECT_EQ(rows.columns[3], (Float4{4, 8, 12, 16}));
    EXPECT_EQ(matrix3x3FromRows(1, 2, 3, 4, 5, 6, 7, 8, 9).columns[2], (Float3{3, 6, 9}));

    const Float4x4 st = matrix4x4ScaleTranslation({2, 3, 4}, {5, 6, 7});
    // Scale comes first, then translation: 1 * 2 + 5 = 7. The other order would give (1 + 5) * 2 =
    // 12.
    expectNear(apply(st, {1, 1, 1, 1}), {7, 9, 11, 1});
    EXPECT_EQ(matrix4x4Translation(5, 6, 7).columns[3], (Float4{5, 6, 7, 1}));
    EXPECT_EQ(matrix3x3Scale(Float3{2, 3, 4}).columns[1], (Float3{0, 3, 0}));

    QMatrix4x4 qt;
    qt.translate(1, 2, 3);
    qt.rotate(30, 1, 1, 0);
    // The uneven scale matters: for a pure rotation the inverse transpose is the matrix itself,
    // and a function that returned its input would pass.
    qt.scale(2, 0.5f, 3);
    Float4x4 m;
    for (int c = 0; c < 4; ++c)
        m.columns[c] = {qt(0, c), qt(1, c), qt(2, c), qt(3, c)};
    const QMatrix4x4 expected = qt.inverted().transposed();
    expectNear(matrix4x4InverseTranspose(m), expected);
    // Comparing with the upper left of the 4x4 result is valid because transposing the inverse
    // moves the translation into the bottom row, out of these nine entries.
    const Float3x3 normal = matrix3x3InverseTranspose(m);
    for (int c = 0; c < 3; ++c)
        expectNear(normal.columns[c], Float3{expected(0, c), expected(1, c), expected(2, c)});
}

TEST(VectorMath, ViewsMatchQtAndTheirHandedness)
{
    QMatrix4x4 qt;
    qt.lookAt({1, 2, 5}, {0, 0, 0}, {0, 1, 0});
    expectNear(matrixLookAtRightHand({1, 2, 5}, {0, 0, 0}, {0, 1, 0}), qt);
    expectNear(matrixLookAtRightHand(1, 2, 5, 0, 0, 0, 0, 1, 0), qt);
    // Left-handed: the target lies on +z.
    const Float4x4 left = matrixLookAtLeftHand(0, 0, -5, 0, 0, 0, 0, 1, 0);
    // The eye is 5 behind the target, so the target lands at z = +5; a right-handed view would put
    // it at -5.
    expectNear(apply(left, {0, 0, 0, 1}), {0, 0, 5, 1});
}

TEST(VectorMath, ProjectionsMapNearAndFarToZeroAndOne)
{
    // Each case sends one point on the near plane to depth 0 and one on the far plane to depth 1.
    // With a 90 degree field of view, aspect 2 and near 1, the near plane reaches 1 up and 2
    // across, so (2, 1, 1) is its corner and lands on (1, 1, 0).
    const struct {
        const char *name;
        Float4x4 m;
        Float3 nearPoint, farPoint;
        Float3 nearExpected, farExpected;
    } cases[] = {
        {"ortho left", matrixOrthoLeftHand(-2, 2, -1, 1, 1, 10), {-2, -1, 1}, {2, 1, 10}, {-1, -1, 0}, {1, 1, 1}},
        {"ortho right", matrixOrthoRightHand(-2, 2, -1, 1, 1, 10), {-2, -1, -1}, {2, 1, -10}, {-1, -1, 0}, {1, 1, 1}},
        {"perspective left", matrixPerspectiveLeftHand(kPi / 2, 2, 1, 10), {2, 1, 1}, {0, 0, 10}, {1, 1, 0}, {0, 0, 1}},
        {"perspective right", matrixPerspectiveRightHand(kPi / 2, 2, 1, 10), {2, 1, -1}, {0, 0, -10}, {1, 1, 0}, {0, 0, 1}},
        {"off centre", matrixPerspectiveOffCenterLeftHand(-1, 3, -1, 1, 1, 10), {3, 1, 1}, {-10, -10, 10}, {1, 1, 0}, {-1, -1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(projected(c.m, c.nearPoint), c.nearExpected);
        expectNear(projected(c.m, c.farPoint), c.farExpected);
    }
}

TEST(VectorMath, QuaternionEdgesAndIdentities)
{
    // The identity turns about no axis, so its vector part is zero and cannot be normalized; x is
    // the agreed answer.
    EXPECT_EQ(quaternionAxis(quaternionIdentity()), (Float3{1, 0, 0}));
    const Quaternion q = quaternionNormalize({0.1f, -0.4f, 0.3f, 0.8f});
    // The angle between equal ends is 0, where the plain slerp formula divides by sin 0. The
    // result must be q itself, bit for bit.
    EXPECT_EQ(quaternionSlerp(q, q, 0.3f), q);
    EXPECT_NEAR(quaternionLength(q), 1.0f, 1e-6f);

    // A quarter turn about z, about (0, 0, 0.707, 0.707): x goes to y, y goes to -x and z stays.
    const Quaternion a = quaternion(Float3{0, 0, 1}, kPi / 2);
    expectNear(quaternionRotateVector(a, {1, 0, 0}), {0, 1, 0});
    expectNear(quaternionRightDirection(a), {0, 1, 0});
    expectNear(quaternionUpDirection(a), {-1, 0, 0});
    expectNear(quaternionForwardDirection(a), {0, 0, 1});
    EXPECT_NEAR(quaternionAngle(a), kPi / 2, 1e-6f);
    expectNear(quaternionAxis(a), {0, 0, 1});
    expectNear(quaternionMultiply(a, quaternionInverse(a)), quaternionIdentity());
    expectNear(quaternionConjugate(a), {0, 0, -a.z, a.w});
    EXPECT_NEAR(quaternionLengthSquared({1, 2, 2, 0}), 9.0f, 1e-6f);

    // Half-way between 0 and 90 degrees about z is 45 degrees, as Qt's slerp says.
    const Quaternion mid = quaternionSlerp(quaternionIdentity(), a, 0.5f);
    const QQuaternion qt = QQuaternion::slerp(QQuaternion(), QQuaternion::fromAxisAndAngle(0, 0, 1, 90), 0.5f);
    expectNear(mid, {qt.x(), qt.y(), qt.z(), qt.scalar()});

    const QQuaternion euler = QQuaternion::fromEulerAngles(0, 0, 30); // a roll about z only
    // With only one angle set, this check does not depend on the order in which the three turns
    // are combined.
    expectNear(quaternionFromEuler(0, 0, radiansFromDegrees(30)), {euler.x(), euler.y(), euler.z(), euler.scalar()});
}
