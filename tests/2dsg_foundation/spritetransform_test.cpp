/*
 * Two ways of describing a 2D placement are checked. SpriteTransform keeps position, rotation,
 * scale and anchor as separate fields; compose() builds its matrix from them, and setMatrix() goes
 * the other way and recovers the fields from a 2x2 part and an offset. The expected matrices are
 * multiplied out from elementary ones by generalProduct(), independently of compose(). The
 * LuaMatrix tests cover Matrix, which stores six 2D elements in a 4x4 array and keeps its type in
 * step with them.
 */
#include "2dsg/spritetransform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "2dsg/matrix.h"

namespace {

Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m;
    m.m[12] = x; m.m[13] = y; m.m[14] = z;
    return m;
}

// The kind stays at its default although the matrix scales, and rotation() does the same. That is
// fine for operands of generalProduct(), but a * b would trust the tag and take the translation
// shortcut.
Matrix4x4 scaling(float x, float y, float z) {
    Matrix4x4 m;
    m.m[0] = x; m.m[5] = y; m.m[10] = z;
    return m;
}

// Rotation by `degrees` in the plane of axes a -> b (z: 0 -> 1, y: 2 -> 0, x: 1 -> 2).
Matrix4x4 rotation(int a, int b, float degrees) {
    const float r = degrees * Matrix4x4::DEG_TO_RAD;
    Matrix4x4 m;
    // The index is 4 * column + row. For axes 0 -> 1 this sets m[0] and m[5] to the cosine, m[1]
    // to the sine and m[4] to its negative.
    m.m[4 * a + a] = cosf(r);
    m.m[4 * b + b] = cosf(r);
    m.m[4 * a + b] = sinf(r);
    m.m[4 * b + a] = -sinf(r);
    return m;
}

// The table rows are filled by position, so the field order here must match them: rotations,
// scales, position, anchor, then the expected kind.
struct ComposeCase {
    const char* label;
    float rx, ry, rz, sx, sy, sz, x, y, z, ax, ay, az;
    int kind;
};

TEST(SpriteTransform, NewTransformIsIdentity) {
    SpriteTransform t;
    EXPECT_EQ(0, t.matrix.kind);
    EXPECT_EQ(1, t.scaleX);
    EXPECT_EQ(1, t.scaleZ);
    EXPECT_EQ(0, t.rotationZ);
    EXPECT_EQ(0, t.anchorX);
    t.compose();
    EXPECT_EQ(0, t.matrix.kind);
}

TEST(SpriteTransform, ComposeTable) {
    // The kind depends on rotation and scale, not on position or anchor: positionOnly has z = 3
    // and is still 0. Scaling in x or y or turning about z gives 1, and a z scale or a turn about
    // x or y gives 2.
    const ComposeCase cases[] = {
        {"identity", 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {"positionOnly", 0, 0, 0, 1, 1, 1, 10, 20, 3, 0, 0, 0, 0},
        {"anchorOnly", 0, 0, 0, 1, 1, 1, 10, 20, 0, 5, 6, 0, 0},
        {"scaleX", 0, 0, 0, 2, 1, 1, 10, 20, 0, 5, 6, 0, 1},
        {"mirrorY", 0, 0, 0, 1, -1, 1, 0, 0, 0, 0, 0, 0, 1},
        {"rotationZ", 0, 0, 30, 1, 1, 1, 10, 20, 0, 5, 6, 0, 1},
        {"rotationZAndScale", 0, 0, 45, 2, 3, 1, 1, 2, 0, 4, 5, 0, 1},
        {"scaleZ", 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0, 1, 2},
        {"scaleZAndRotationZ", 0, 0, 30, 1, 1, 2, 0, 0, 0, 0, 0, 0, 2},
        {"rotationY", 0, 25, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2},
        {"rotationX", 40, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2},
        {"everything", 10, 20, 30, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2},
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.label);
        SpriteTransform t;
        t.rotationX = c.rx; t.rotationY = c.ry; t.rotationZ = c.rz;
        t.scaleX = c.sx; t.scaleY = c.sy; t.scaleZ = c.sz;
        t.x = c.x; t.y = c.y; t.z = c.z;
        t.anchorX = c.ax; t.anchorY = c.ay; t.anchorZ = c.az;
        t.compose();
        EXPECT_EQ(c.kind, t.matrix.kind);

        // T(x, y, z) Rx Ry Rz T(-anchor x scale) S
        Matrix4x4 want = scaling(c.sx, c.sy, c.sz);
        // Factors are applied from right to left, and the anchor is multiplied by the scale
        // because its shift comes after scaling. In rotationZAndScale the anchor (4, 5) scales to
        // (8, 15), is shifted by (-8, -15) to the origin, is unaffected by the turn and ends at
        // the position (1, 2).
        want = Matrix4x4::generalProduct(translation(-c.ax * c.sx, -c.ay * c.sy, -c.az * c.sz), want);
        want = Matrix4x4::generalProduct(rotation(0, 1, c.rz), want);
        want = Matrix4x4::generalProduct(rotation(2, 0, c.ry), want);
        want = Matrix4x4::generalProduct(rotation(1, 2, c.rx), want);
        want = Matrix4x4::generalProduct(translation(c.x, c.y, c.z), want);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(want.m[i], t.matrix.m[i], 1e-4) << "element " << i;

        // transformPoint() takes no z, so this check is limited to cases without tilt. A turn
        // about x or y would mix the anchor's z offset into x and y.
        if (c.rx == 0 && c.ry == 0) {
            // The anchor point, unscaled, lands on the position.
            float px, py;
            t.matrix.transformPoint(c.ax, c.ay, &px, &py);
            EXPECT_NEAR(c.x, px, 1e-4);
            EXPECT_NEAR(c.y, py, 1e-4);
        }
    }
}

TEST(SpriteTransform, SetMatrixRecoversRotationAndScale) {
    // The expected values fit an angle taken from the first column (m11, m21) and scales taken
    // from the column lengths, with a mirror put into scaleY: -1, 0, 0, 1 becomes 180 degrees with
    // scales 1 and -1. A zero matrix gives angle 0 and scales 0.
    const struct {
        float m11, m12, m21, m22, tx, ty;
        float rotation, sx, sy;
    } cases[] = {
        {1, 0, 0, 1, 0, 0, 0, 1, 1},
        {-1, 0, 0, 1, 5, 6, 180, 1, -1},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {2, 0, 0, 3, 1, 2, 0, 2, 3},
        {0, -1, 1, 0, 0, 0, 90, 1, 1},
        {0, 0, 1, 0, 0, 0, 90, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m11 << " " << c.m12 << " " << c.m21 << " " << c.m22);
        SpriteTransform t;
        // These start away from their defaults so that the checks below can tell a reset from a
        // field that was left alone.
        t.anchorX = 3; t.rotationX = 9; t.z = 4; t.scaleZ = 2;
        t.setMatrix(c.m11, c.m12, c.m21, c.m22, c.tx, c.ty);
        EXPECT_NEAR(c.rotation, t.rotationZ, 1e-4);
        EXPECT_NEAR(c.sx, t.scaleX, 1e-6);
        EXPECT_NEAR(c.sy, t.scaleY, 1e-6);
        EXPECT_EQ(c.tx, t.x);
        EXPECT_EQ(c.ty, t.y);
        EXPECT_EQ(0, t.z);
        EXPECT_EQ(0, t.rotationX);
        EXPECT_EQ(0, t.anchorX);
        EXPECT_EQ(1, t.scaleZ);
        if (c.sx != 0 && c.sy != 0) {  // a rotation x scale round-trips exactly
            EXPECT_NEAR(c.m11, t.matrix.m[0], 1e-5);
            EXPECT_NEAR(c.m21, t.matrix.m[1], 1e-5);
            EXPECT_NEAR(c.m12, t.matrix.m[4], 1e-5);
            EXPECT_NEAR(c.m22, t.matrix.m[5], 1e-5);
            EXPECT_NEAR(c.tx, t.matrix.m[12], 1e-5);
        }
    }
}

TEST(SpriteTransform, SetMatrixLosesShear) {
    SpriteTransform t;
    t.setMatrix(1, 1, 0, 1, 0, 0);
    EXPECT_NEAR(0, t.rotationZ, 1e-6);
    // The second column (1, 1) has length sqrt(2), which becomes the scale. Its direction is
    // dropped, since a rotation and two scales cannot express it.
    EXPECT_NEAR(std::sqrt(2.0f), t.scaleY, 1e-6);
    EXPECT_NEAR(0, t.matrix.m[4], 1e-6);  // no shear left
}

TEST(LuaMatrix, KindFollowsTheElements) {
    // Elements are compared with a tolerance: an offset of 0.0000009 still counts as zero and
    // 0.000002 does not. NaN must end up as GENERAL, which holds when the test asks whether a
    // value is close, because comparisons with NaN are false.
    const struct {
        float m11, m12, m21, m22, tx, ty;
        int kind;
    } cases[] = {
        {1, 0, 0, 1, 0, 0, Matrix::IDENTITY},
        {1, 0, 0, 1, 0.0000005f, 0, Matrix::IDENTITY},
        {1.0000005f, 0.0000005f, -0.0000005f, 0.9999995f, 0, 0.0000009f, Matrix::IDENTITY},
        {1, 0, 0, 1, 0.000002f, 0, Matrix::TRANSLATION},
        {1, 0, 0, 1, 0, -3, Matrix::TRANSLATION},
        {1, 0.00001f, 0, 1, 0, 0, Matrix::GENERAL},
        {2, 0, 0, 1, 0, 0, Matrix::GENERAL},
        {NAN, 0, 0, 1, 0, 0, Matrix::GENERAL},
    };
    for (const auto& c : cases) {
        Matrix m(c.m11, c.m12, c.m21, c.m22, c.tx, c.ty);
        EXPECT_EQ(c.kind, m.type()) << c.m11 << " " << c.m12 << " " << c.tx;
    }
}

TEST(LuaMatrix, SettersKeepTheKindCurrentAndElementsInPlace) {
    Matrix m;
    EXPECT_EQ(Matrix::IDENTITY, m.type());
    m.setTx(5);
    EXPECT_EQ(Matrix::TRANSLATION, m.type());
    m.setM12(2);
    EXPECT_EQ(Matrix::GENERAL, m.type());
    // The type has to go down again as well as up, so setters must work it out from all elements
    // instead of just raising it.
    m.setM12(0);
    m.setTx(0);
    EXPECT_EQ(Matrix::IDENTITY, m.type());

    m.setElements(1, 2, 3, 4, 5, 6);
    const float* d = m.data();
    // Arguments run along the rows (m11, m12, m21, m22), storage along the columns, so 3 lands at
    // index 1 and 2 at index 4.
    EXPECT_EQ(1, d[0]); EXPECT_EQ(3, d[1]); EXPECT_EQ(2, d[4]); EXPECT_EQ(4, d[5]);
    EXPECT_EQ(5, d[12]); EXPECT_EQ(6, d[13]);
    EXPECT_EQ(1, d[10]); EXPECT_EQ(1, d[15]); EXPECT_EQ(0, d[2]); EXPECT_EQ(0, d[14]);
    float x, y;
    m.transformPoint(1, 1, &x, &y);
    // x is 1 * 1 + 2 * 1 + 5 = 8 and y is 3 * 1 + 4 * 1 + 6 = 13; swapped m12 and m21 would give 9
    // and 12.
    EXPECT_EQ(8, x);
    EXPECT_EQ(13, y);
    float a, b, c2, e, tx, ty;
    m.getElements(&a, &b, &c2, &e, &tx, &ty);
    EXPECT_EQ(1, a); EXPECT_EQ(2, b); EXPECT_EQ(3, c2); EXPECT_EQ(4, e);
    EXPECT_EQ(5, tx); EXPECT_EQ(6, ty);
    EXPECT_EQ(2, m.m12());
    EXPECT_EQ(3, m.m21());
}

}  // namespace
