#pragma once
// Single-precision 3-D graphics math for the renderer: vectors, column-major matrices and
// quaternions as free functions. Angles are in radians unless a name says degrees. Quaternions
// are (x, y, z, w) with w the scalar part. Pure functions, except the small random generator,
// whose two words are process-wide and not locked (one thread at a time).

#include <array>
#include <cstdint>

namespace pravelo::output {

struct Float2 {
    float x = 0, y = 0;
    bool operator==(const Float2 &) const = default;
};
struct Float3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Float3 &) const = default;
};
struct Float4 {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const Float4 &) const = default;
};
using Quaternion = Float4;

// Column-major: columns[c] is column c.
struct Float3x3 {
    std::array<Float3, 3> columns{};
    bool operator==(const Float3x3 &) const = default;
};
struct Float4x4 {
    std::array<Float4, 4> columns{};
    bool operator==(const Float4x4 &) const = default;
    // The 16 values column after column, as OpenGL takes a matrix.
    std::array<float, 16> data() const;
};

// Conversion and angles.
uint16_t halfFromFloat(float value);
float floatFromHalf(uint16_t bits);
float degreesFromRadians(float radians);
float radiansFromDegrees(float degrees);

// Random numbers: a small generator with two process-wide words, and a float3 from the C library's random().
void seedRand(uint32_t seed);
uint32_t randi();
float randf(float x);
Float3 generateRandomFloat3(float min, float max);

// Vectors.
Float4 vector4(float x, float y, float z, float w);
Float4 vector4(Float3 xyz, float w);
Float3 normalize(Float3 v);
Float4 lerp(Float4 a, Float4 b, float t);

// 3 x 3 matrices.
Float3x3 matrix3x3FromRows(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                           float m22);
Float3x3 matrix3x3Rotation(float radians, Float3 axis);
Float3x3 matrix3x3Scale(float sx, float sy, float sz);
Float3x3 matrix3x3Scale(Float3 scale);
Float3x3 matrix3x3FromQuaternion(Quaternion q);
// The inverse transpose of the upper-left 3 x 3 of `m` (for normals).
Float3x3 matrix3x3InverseTranspose(const Float4x4 &m);

// 4 x 4 matrices; translations sit in the fourth column.
Float4x4 matrix4x4FromRows(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                           float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33);
Float4x4 matrix4x4Identity();
Float4x4 matrix4x4Scale(float sx, float sy, float sz);
Float4x4 matrix4x4Scale(Float3 scale);
Float4x4 matrix4x4Translation(float tx, float ty, float tz);
Float4x4 matrix4x4Translation(Float3 t);
Float4x4 matrix4x4ScaleTranslation(Float3 scale, Float3 translation);
Float4x4 matrix4x4FromQuaternion(Quaternion q);
Float4x4 matrix4x4InverseTranspose(const Float4x4 &m);
// Rotation by `radians` about the axis (x, y, z), which is normalised first.
Float4x4 matrix4x4Rotation(float radians, float x, float y, float z);
Float4x4 matrix4x4Rotation(float radians, Float3 axis);

// Views: right-handed looks along normalize(target - eye) with +z = normalize(eye - target);
// left-handed has +z = normalize(target - eye).
Float4x4 matrixLookAtLeftHand(Float3 eye, Float3 target, Float3 up);
Float4x4 matrixLookAtRightHand(Float3 eye, Float3 target, Float3 up);
Float4x4 matrixLookAtLeftHand(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                              float upX, float upY, float upZ);
Float4x4 matrixLookAtRightHand(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                               float upX, float upY, float upZ);

// Projections into clip space with depth 0 (near) to 1 (far).
Float4x4 matrixOrthoLeftHand(float left, float right, float bottom, float top, float nearZ, float farZ);
Float4x4 matrixOrthoRightHand(float left, float right, float bottom, float top, float nearZ, float farZ);
Float4x4 matrixPerspectiveLeftHand(float fovyRadians, float aspect, float nearZ, float farZ);
Float4x4 matrixPerspectiveRightHand(float fovyRadians, float aspect, float nearZ, float farZ);
Float4x4 matrixPerspectiveOffCenterLeftHand(float left, float right, float bottom, float top, float nearZ,
                                            float farZ);

// Quaternions.
Quaternion quaternionIdentity();
Quaternion quaternion(Float3 axis, float radians);
Quaternion quaternionFromEuler(float x, float y, float z);
Quaternion quaternion(const Float3x3 &m);
Quaternion quaternion(const Float4x4 &m);
float quaternionLength(Quaternion q);
float quaternionLengthSquared(Quaternion q);
Quaternion quaternionNormalize(Quaternion q);
Quaternion quaternionConjugate(Quaternion q);
Quaternion quaternionInverse(Quaternion q);
Quaternion quaternionMultiply(Quaternion q0, Quaternion q1);
Float3 quaternionRotateVector(Quaternion q, Float3 v);
float quaternionAngle(Quaternion q);
Float3 quaternionAxis(Quaternion q);
Float3 quaternionForwardDirection(Quaternion q);
Float3 quaternionRightDirection(Quaternion q);
Float3 quaternionUpDirection(Quaternion q);
// Spherical interpolation without a flip to the shorter arc.
Quaternion quaternionSlerp(Quaternion q0, Quaternion q1, float t);

} // namespace pravelo::output
