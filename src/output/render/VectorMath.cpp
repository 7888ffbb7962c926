/*
 * Builds and combines the vectors, matrices and quaternions used for rendering. Matrices act on
 * column vectors, so in a product the right-hand factor applies first, and each initialiser below
 * lists columns, not rows. Most 3 x 3 builders cut the upper-left corner from their 4 x 4
 * counterpart, and quaternions reuse the Float4 helpers. Lengths are normalised through one shared
 * reciprocal square root. The only state is the pair of generator words, which seedRand must set
 * before randi or randf gives useful values.
 */
#include "output/render/VectorMath.h"

#include <QMatrix4x4>
#include <QQuaternion>
#include <QtNumeric>
#include <qfloat16.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace pravelo::output {

namespace {

// The reciprocal square root as the hardware estimates it, refined by two Newton steps.
float reciprocalSqrt(float x)
{
#if defined(__SSE__)
    // The estimate is good to about 12 bits, which is why refinement follows. x must be positive:
    // at zero the estimate is infinite and the first step turns it into NaN, so normalising a zero
    // vector or quaternion yields NaN.
    float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
    float y = 1.0f / std::sqrt(x);
#endif
    // Each step roughly squares the relative error. For x = 4 and y = 0.49, the step gives 0.49 *
    // (1.5 - 0.4802), about 0.4997, against the exact 0.5.
    for (int i = 0; i < 2; ++i)
        y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

float dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float3 cross(Float3 a, Float3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Float3 minus(Float3 a, Float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Float4 a, Float4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Float4 scaled(Float4 v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
Float4 plus(Float4 a, Float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Float4 extend(Float3 v, float w) { return {v.x, v.y, v.z, w}; }
Float3 xyz(Float4 v) { return {v.x, v.y, v.z}; }

// Element at row r, column c of a matrix given by columns.
float at(const Float3x3 &m, int r, int c)
{
    const Float3 &col = m.columns[c];
    return r == 0 ? col.x : r == 1 ? col.y : col.z;
}

Float3x3 upperLeft(const Float4x4 &m)
{
    return {{xyz(m.columns[0]), xyz(m.columns[1]), xyz(m.columns[2])}};
}

Float4x4 fromQt(const QMatrix4x4 &m)
{
    Float4x4 out;
    for (int c = 0; c < 4; ++c) {
        const QVector4D col = m.column(c);
        out.columns[c] = {col.x(), col.y(), col.z(), col.w()};
    }
    return out;
}

QMatrix4x4 toQt(const Float4x4 &m)
{
    const std::array<float, 16> values = m.data();
    return QMatrix4x4(values.data()).transposed(); // QMatrix4x4 takes rows
}

// A view matrix from its three axes and the eye.
Float4x4 viewMatrix(Float3 x, Float3 y, Float3 z, Float3 eye)
{
    // The axes become the rows of the rotation part, which inverts the camera's own frame as long
    // as they are perpendicular unit vectors. The last column then moves the eye to the origin:
    // with eye (0, 0, 5) and z = (0, 0, 1) its z is -5.
    return {{Float4{x.x, y.x, z.x, 0}, Float4{x.y, y.y, z.y, 0}, Float4{x.z, y.z, z.z, 0},
             Float4{-dot(x, eye), -dot(y, eye), -dot(z, eye), 1}}};
}

Float4x4 lookAt(Float3 eye, Float3 z, Float3 up)
{
    // z must already have unit length. An up vector parallel to z makes the cross product zero and
    // the whole view NaN. The second axis needs no normalising, as z and x are perpendicular unit
    // vectors.
    const Float3 x = normalize(cross(up, z));
    return viewMatrix(x, cross(z, x), z, eye);
}

// While both words are zero, randi returns 0 and leaves them at zero.
uint32_t gRandA = 0;
uint32_t gRandB = 0;

} // namespace

std::array<float, 16> Float4x4::data() const
{
    std::array<float, 16> values{};
    for (int c = 0; c < 4; ++c) {
        values[c * 4 + 0] = columns[c].x;
        values[c * 4 + 1] = columns[c].y;
        values[c * 4 + 2] = columns[c].z;
        values[c * 4 + 3] = columns[c].w;
    }
    return values;
}

// The bits are reinterpreted, not converted to an integer: 1.0f gives 0x3C00, not 1.
uint16_t halfFromFloat(float value) { return std::bit_cast<uint16_t>(qfloat16(value)); }
float floatFromHalf(uint16_t bits) { return float(std::bit_cast<qfloat16>(bits)); }
// The double constants make the arithmetic run in double precision; only the result is narrowed.
float degreesFromRadians(float radians) { return static_cast<float>(radians / std::numbers::pi * 180.0); }
float radiansFromDegrees(float degrees) { return static_cast<float>(degrees / 180.0 * std::numbers::pi); }

void seedRand(uint32_t seed)
{
    gRandA = seed;
    // The complement keeps the two words from both being zero, whatever the seed, 0 included.
    gRandB = ~seed;
}

uint32_t randi()
{
    // Sums wrap modulo 2^32. After seedRand(1) the words are 1 and 0xFFFFFFFE; the rotation gives
    // 0xFFFEFFFF, so the first result is 0xFFFF0000 and the words become 0xFFFF0001 and
    // 0xFFFF0000.
    const uint32_t r = gRandA + std::rotr(gRandB, 16);
    gRandB = r;
    gRandA = r + gRandA;
    return r;
}

// Reading the 32 bits as signed and scaling by 2^-31 spreads the result over -x to x. For example,
// 0x40000000 with x = 2 gives 1.
float randf(float x) { return static_cast<float>(static_cast<int32_t>(randi())) * x * 0x1p-31f; }

Float3 generateRandomFloat3(float min, float max)
{
    // Draws from the C library's sequence, so seedRand has no effect here. The divisor is the
    // largest value random() returns, so both min and max can occur.
    const auto next = [&] { return min + (max - min) * static_cast<float>(random()) / 2147483647.0f; };
    const float x = next();
    const float y = next();
    return {x, y, next()};
}

Float4 vector4(float x, float y, float z, float w) { return {x, y, z, w}; }
Float4 vector4(Float3 v, float w) { return extend(v, w); }

Float3 normalize(Float3 v)
{
    const float s = reciprocalSqrt(dot(v, v));
    return {v.x * s, v.y * s, v.z * s};
}

// The two-weight form returns exactly a at t = 0 and b at t = 1 for finite values. t is not
// clamped, so values outside 0 to 1 extrapolate.
Float4 lerp(Float4 a, Float4 b, float t) { return plus(scaled(a, 1 - t), scaled(b, t)); }

Float3x3 matrix3x3FromRows(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                           float m22)
{
    // Arguments arrive in reading order, row by row; each stored column picks the same position
    // from every row.
    return {{Float3{m00, m10, m20}, Float3{m01, m11, m21}, Float3{m02, m12, m22}}};
}

Float3x3 matrix3x3Rotation(float radians, Float3 axis) { return upperLeft(matrix4x4Rotation(radians, axis)); }
Float3x3 matrix3x3Scale(float sx, float sy, float sz) { return {{Float3{sx, 0, 0}, Float3{0, sy, 0}, Float3{0, 0, sz}}}; }
Float3x3 matrix3x3Scale(Float3 s) { return matrix3x3Scale(s.x, s.y, s.z); }
Float3x3 matrix3x3FromQuaternion(Quaternion q) { return upperLeft(matrix4x4FromQuaternion(q)); }

Float3x3 matrix3x3InverseTranspose(const Float4x4 &m)
{
    // inverse = adjugate / det, and the adjugate is the transposed cofactor matrix, so the
    // inverse transpose is the cofactor matrix / det.
    const Float3x3 a = upperLeft(m);
    const auto cofactor = [&](int r, int c) {
        // Taking the next two indices cyclically builds the cofactor's sign into the order of the
        // products. For r = 0, c = 1 it yields a12 * a20 - a10 * a22, already negated compared
        // with the plain minor.
        const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
        return at(a, r0, c0) * at(a, r1, c1) - at(a, r0, c1) * at(a, r1, c0);
    };
    const float det = at(a, 0, 0) * cofactor(0, 0) + at(a, 0, 1) * cofactor(0, 1) + at(a, 0, 2) * cofactor(0, 2);
    // The matrix must be invertible, as a zero determinant is not caught. With scale (2, 1, 1) the
    // determinant is 2 and the first cofactor 1, so normals get 0.5 along x.
    const float inv = 1.0f / det;
    Float3x3 out;
    for (int c = 0; c < 3; ++c)
        out.columns[c] = {cofactor(0, c) * inv, cofactor(1, c) * inv, cofactor(2, c) * inv};
    return out;
}

Float4x4 matrix4x4FromRows(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                           float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
{
    return {{Float4{m00, m10, m20, m30}, Float4{m01, m11, m21, m31}, Float4{m02, m12, m22, m32},
             Float4{m03, m13, m23, m33}}};
}

Float4x4 matrix4x4Identity() { return matrix4x4Scale(1, 1, 1); }
Float4x4 matrix4x4Scale(float sx, float sy, float sz)
{
    return {{Float4{sx, 0, 0, 0}, Float4{0, sy, 0, 0}, Float4{0, 0, sz, 0}, Float4{0, 0, 0, 1}}};
}
Float4x4 matrix4x4Scale(Float3 s) { return matrix4x4Scale(s.x, s.y, s.z); }
Float4x4 matrix4x4Translation(float tx, float ty, float tz) { return matrix4x4ScaleTranslation({1, 1, 1}, {tx, ty, tz}); }
Float4x4 matrix4x4Translation(Float3 t) { return matrix4x4Translation(t.x, t.y, t.z); }
Float4x4 matrix4x4ScaleTranslation(Float3 s, Float3 t)
{
    // Scaling applies first and the translation is not scaled: with scale 2 and offset 3, x = 1
    // goes to 5.
    Float4x4 m = matrix4x4Scale(s);
    m.columns[3] = extend(t, 1);
    return m;
}

Float4x4 matrix4x4FromQuaternion(Quaternion q)
{
    // Assumes a unit quaternion; other lengths distort the result. A quarter turn about z has z =
    // w = 0.7071, so zz and wz are 0.5 and the first column becomes (0, 1, 0): x turns towards y.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return {{Float4{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
             Float4{2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
             Float4{2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0}, Float4{0, 0, 0, 1}}};
}

// Qt does the inversion and returns the identity for a singular matrix, so that case looks like a
// valid result here, whereas the 3 x 3 version divides by zero.
Float4x4 matrix4x4InverseTranspose(const Float4x4 &m) { return fromQt(toQt(m).inverted().transposed()); }

Float4x4 matrix4x4Rotation(float radians, float x, float y, float z)
{
    const Float3 a = normalize({x, y, z});
    const float s = std::sin(radians), c = std::cos(radians), t = 1 - c;
    // The axis-angle formula: t weights the part along the axis, c the part kept, and s the turn
    // around it. A positive angle about +z takes x towards y, matching the quaternion builders.
    return {{Float4{t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0},
             Float4{t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x, 0},
             Float4{t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c, 0}, Float4{0, 0, 0, 1}}};
}

Float4x4 matrix4x4Rotation(float radians, Float3 axis) { return matrix4x4Rotation(radians, axis.x, axis.y, axis.z); }

// The two conventions differ only in the sign of z. Eye and target must differ, or the direction
// is a zero vector.
Float4x4 matrixLookAtLeftHand(Float3 eye, Float3 target, Float3 up) { return lookAt(eye, normalize(minus(target, eye)), up); }
Float4x4 matrixLookAtRightHand(Float3 eye, Float3 target, Float3 up) { return lookAt(eye, normalize(minus(eye, target)), up); }

Float4x4 matrixLookAtLeftHand(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                              float upX, float upY, float upZ)
{
    return matrixLookAtLeftHand({eyeX, eyeY, eyeZ}, {targetX, targetY, targetZ}, {upX, upY, upZ});
}

Float4x4 matrixLookAtRightHand(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                               float upX, float upY, float upZ)
{
    return matrixLookAtRightHand({eyeX, eyeY, eyeZ}, {targetX, targetY, targetZ}, {upX, upY, upZ});
}

Float4x4 matrixOrthoLeftHand(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    // Opposite bounds must differ, since each pair's difference is a divisor. With near 1 and far
    // 3 the depth is 0.5 * z - 0.5, giving 0 at z = 1 and 1 at z = 3.
    return {{Float4{2 / (right - left), 0, 0, 0}, Float4{0, 2 / (top - bottom), 0, 0},
             Float4{0, 0, 1 / (farZ - nearZ), 0},
             Float4{(left + right) / (left - right), (top + bottom) / (bottom - top), nearZ / (nearZ - farZ), 1}}};
}

Float4x4 matrixOrthoRightHand(float left, float right, float bottom, float top, float nearZ, float farZ)
{
    Float4x4 m = matrixOrthoLeftHand(left, right, bottom, top, nearZ, farZ);
    // A right-handed view looks along -z, so only the depth scale changes sign; the offset stays,
    // and z = -nearZ still lands on 0.
    m.columns[2].z = -m.columns[2].z;
    return m;
}

Float4x4 matrixPerspectiveLeftHand(float fovyRadians, float aspect, float nearZ, float farZ)
{
    const float ys = 1 / std::tan(fovyRadians * 0.5f);
    const float zs = farZ / (farZ - nearZ);
    // The 1 in the third column copies view z into w, and the later divide by w makes distant
    // things smaller. With near 1 and far 3, zs is 1.5: z = 1 gives 0 / 1 and z = 3 gives 3 / 3.
    return {{Float4{ys / aspect, 0, 0, 0}, Float4{0, ys, 0, 0}, Float4{0, 0, zs, 1}, Float4{0, 0, -nearZ * zs, 0}}};
}

Float4x4 matrixPerspectiveRightHand(float fovyRadians, float aspect, float nearZ, float farZ)
{
    const float ys = 1 / std::tan(fovyRadians * 0.5f);
    const float zs = farZ / (nearZ - farZ);
    // Here w is -z, as visible points have negative z. With near 1 and far 3, zs is -1.5, so z =
    // -1 gives depth 0 and z = -3 gives 3 / 3.
    return {{Float4{ys / aspect, 0, 0, 0}, Float4{0, ys, 0, 0}, Float4{0, 0, zs, -1}, Float4{0, 0, nearZ * zs, 0}}};
}

Float4x4 matrixPerspectiveOffCenterLeftHand(float left, float right, float bottom, float top, float nearZ,
                                            float farZ)
{
    // The bounds are measured on the near plane. The first two entries of the third column shift
    // an off-centre window to the middle and vanish when the bounds are symmetric; x = right at z
    // = nearZ comes out as nearZ, which is 1 after the divide.
    return {{Float4{2 * nearZ / (right - left), 0, 0, 0}, Float4{0, 2 * nearZ / (top - bottom), 0, 0},
             Float4{(left + right) / (left - right), (top + bottom) / (bottom - top), farZ / (farZ - nearZ), 1},
             Float4{0, 0, nearZ * farZ / (nearZ - farZ), 0}}};
}

Quaternion quaternionIdentity() { return {0, 0, 0, 1}; }

Quaternion quaternion(Float3 axis, float radians)
{
    // Half the angle is used because rotating a vector applies the quaternion twice. The axis must
    // have unit length; unlike matrix4x4Rotation, this does not normalise it.
    const float s = std::sin(radians * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f)};
}

Quaternion quaternionFromEuler(float x, float y, float z)
{
    const float cx = std::cos(x * 0.5f), sx = std::sin(x * 0.5f);
    const float cy = std::cos(y * 0.5f), sy = std::sin(y * 0.5f);
    const float cz = std::cos(z * 0.5f), sz = std::sin(z * 0.5f);
    // Equals the product qz * qy * qx written out: the turn about x happens first, then y, then z,
    // all about fixed axes.
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

Quaternion quaternion(const Float3x3 &m)
{
    const float m00 = at(m, 0, 0), m11 = at(m, 1, 1), m22 = at(m, 2, 2);
    const float trace = m00 + m11 + m22;
    // For a pure rotation the trace is 4w^2 - 1, so a positive one means w is above 0.5 and s = 4w
    // is a sound divisor. The matrix must carry no scale.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1) * 2;
        return {(at(m, 2, 1) - at(m, 1, 2)) / s, (at(m, 0, 2) - at(m, 2, 0)) / s, (at(m, 1, 0) - at(m, 0, 1)) / s,
                0.25f * s};
    }
    // Otherwise the largest diagonal element marks the largest of x, y and z, and s is four times
    // that component, which keeps the divisor away from zero. A half turn about x has diagonal (1,
    // -1, -1): s is 4 and x comes out as 1.
    if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
        return {0.25f * s, (at(m, 0, 1) + at(m, 1, 0)) / s, (at(m, 0, 2) + at(m, 2, 0)) / s,
                (at(m, 2, 1) - at(m, 1, 2)) / s};
    }
    if (m11 > m22) {
        const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
        return {(at(m, 0, 1) + at(m, 1, 0)) / s, 0.25f * s, (at(m, 1, 2) + at(m, 2, 1)) / s,
                (at(m, 0, 2) - at(m, 2, 0)) / s};
    }
    const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
    return {(at(m, 0, 2) + at(m, 2, 0)) / s, (at(m, 1, 2) + at(m, 2, 1)) / s, 0.25f * s,
            (at(m, 1, 0) - at(m, 0, 1)) / s};
}

Quaternion quaternion(const Float4x4 &m) { return quaternion(upperLeft(m)); }

float quaternionLength(Quaternion q) { return std::sqrt(dot(q, q)); }
float quaternionLengthSquared(Quaternion q) { return dot(q, q); }
Quaternion quaternionNormalize(Quaternion q) { return scaled(q, reciprocalSqrt(dot(q, q))); }
Quaternion quaternionConjugate(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
// Dividing by the squared length makes this hold for quaternions of other lengths: (0, 0, 0, 2)
// gives (0, 0, 0, 0.5). A zero quaternion has no inverse.
Quaternion quaternionInverse(Quaternion q) { return scaled(quaternionConjugate(q), 1 / dot(q, q)); }

Quaternion quaternionMultiply(Quaternion a, Quaternion b)
{
    // The order matters: used as a rotation, the product applies b first and then a.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Float3 quaternionRotateVector(Quaternion q, Float3 v)
{
    // The conjugate stands in for the inverse, which holds for unit quaternions only; a q of
    // length 2 would also scale v by 4.
    return xyz(quaternionMultiply(quaternionMultiply(q, extend(v, 0)), quaternionConjugate(q)));
}

// Ranges from 0 to 2 pi, and needs w within -1 to 1 for acos.
float quaternionAngle(Quaternion q) { return 2 * std::acos(q.w); }

Float3 quaternionAxis(Quaternion q)
{
    // Rounding can push w just above 1, which would put a negative number under the root below.
    if (q.w > 1)
        q = quaternionNormalize(q);
    const float s = std::sqrt(1 - q.w * q.w);
    // s is the sine of half the angle. Near zero there is hardly any rotation, so any axis serves,
    // and a fixed one avoids dividing by almost nothing.
    if (s < 0.00001f)
        return {1, 0, 0};
    return {q.x / s, q.y / s, q.z / s};
}

Float3 quaternionForwardDirection(Quaternion q) { return quaternionRotateVector(q, {0, 0, 1}); }
Float3 quaternionRightDirection(Quaternion q) { return quaternionRotateVector(q, {1, 0, 0}); }
Float3 quaternionUpDirection(Quaternion q) { return quaternionRotateVector(q, {0, 1, 0}); }

Quaternion quaternionSlerp(Quaternion q0, Quaternion q1, float t)
{
    const float d = dot(q0, q1);
    // acos has no value beyond 1, and the sine divided by below would be 0 at exactly 1.
    if (std::abs(d) >= 1)
        return q0;
    const float s = std::sqrt(1 - d * d);
    if (std::abs(s) < 0.001f)
        return scaled(plus(q0, q1), 0.5f);
    const float theta = std::acos(d);
    // The weights follow the angle between the inputs: for perpendicular quaternions at t = 0.5
    // both are sin(45 degrees), 0.7071, which keeps the result at unit length.
    return plus(scaled(q0, std::sin((1 - t) * theta) / s), scaled(q1, std::sin(t * theta) / s));
}

} // namespace pravelo::output
