/*
 * A Matrix4x4 carries a kind, from translation (0) through flat (1) and affine (2) to general (3),
 * which promises which elements still have their identity values and so selects a shorter
 * calculation. These tests compare the shortcuts with generalProduct(), the full product used as
 * reference, and pin the kind each operation leaves behind. Elements are stored by column, so
 * m[12] to m[14] hold the translation. Code that writes to m directly has to set kind itself, as
 * the helpers and tests here do.
 */
#include "2dsg/render/matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A matrix whose free elements (for its kind) are random and whose others keep the promise.
Matrix4x4 randomOfKind(int kind, std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    Matrix4x4 r;
    r.m[12] = d(rng);
    r.m[13] = d(rng);
    r.m[14] = d(rng);
    // The conditions add up: a higher kind also gets the random elements of the lower ones. For
    // example, AFFINE fills the translation, the 2x2 part and the z elements, and leaves the
    // fourth row as 0 0 0 1.
    if (kind >= Matrix4x4::FLAT) {
        r.m[0] = d(rng); r.m[1] = d(rng); r.m[4] = d(rng); r.m[5] = d(rng);
    }
    if (kind >= Matrix4x4::AFFINE) {
        r.m[2] = d(rng); r.m[6] = d(rng); r.m[8] = d(rng); r.m[9] = d(rng); r.m[10] = d(rng);
    }
    if (kind == Matrix4x4::GENERAL) {
        r.m[3] = d(rng); r.m[7] = d(rng); r.m[11] = d(rng); r.m[15] = d(rng);
    }
    // Writing elements does not change the tag. Without this line a general matrix would still
    // claim to be a translation and the product would take the wrong shortcut.
    r.kind = kind;
    return r;
}

void expectNear(const Matrix4x4& want, const Matrix4x4& got, float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(want.m[i], got.m[i], tolerance) << what << ", element " << i;
}

void expectIdentityElements(const Matrix4x4& m, float tolerance) {
    Matrix4x4 id;
    expectNear(id, m, tolerance, "identity");
}

TEST(Matrix4x4, NewMatrixIsIdentityOfKindZero) {
    Matrix4x4 m;
    EXPECT_EQ(Matrix4x4::TRANSLATION, m.kind);
    expectIdentityElements(m, 0);
    EXPECT_EQ(m.m, m.data());
}

TEST(Matrix4x4, ProductOfEveryKindPairMatchesTheFullProduct) {
    // Kind of a x b by (a.kind, b.kind); every pair not in the fast table is general.
    const int expectedKind[4][4] = {{0, 1, 2, 3}, {1, 1, 3, 3}, {2, 3, 3, 3}, {3, 3, 3, 3}};
    std::mt19937 rng(7);
    for (int ka = 0; ka < 4; ++ka)
        for (int kb = 0; kb < 4; ++kb)
            for (int trial = 0; trial < 20; ++trial) {
                // Both matrices come from one seeded generator, a before b, so a failing trial
                // repeats on the next run.
                const Matrix4x4 a = randomOfKind(ka, rng), b = randomOfKind(kb, rng);
                const Matrix4x4 r = a * b;
                SCOPED_TRACE(::testing::Message() << "kinds " << ka << ", " << kb);
                EXPECT_EQ(expectedKind[ka][kb], r.kind);
                expectNear(Matrix4x4::generalProduct(a, b), r, 1e-4f, "product");
            }
}

TEST(Matrix4x4, TranslationTimesProjectiveMovesEveryColumnByItsFourthElement) {
    Matrix4x4 t;
    t.m[12] = 2; t.m[13] = 3; t.m[14] = 4;
    Matrix4x4 p;
    p.m[11] = -1; p.m[15] = 0; p.m[10] = 0.5f; p.m[14] = -2;  // a perspective-like matrix
    p.kind = Matrix4x4::GENERAL;
    // With tolerance 0 in the comparison below, the shortcut must give the same values as the full
    // product. Small exact inputs make that possible.
    const Matrix4x4 r = t * p;
    EXPECT_EQ(3, r.kind);
    expectNear(Matrix4x4::generalProduct(t, p), r, 0, "translation x projective");
    EXPECT_FLOAT_EQ(-2, r.m[8]);  // column 2 moved by t.x times its fourth element -1
}

TEST(Matrix4x4, TranslationsSumAndFlatTimesTranslationStaysFlat) {
    Matrix4x4 a, b;
    a.m[12] = 1; a.m[13] = 2; a.m[14] = 3;
    b.m[12] = 10; b.m[13] = 20; b.m[14] = 30;
    Matrix4x4 r = a * b;
    EXPECT_EQ(0, r.kind);
    EXPECT_FLOAT_EQ(11, r.m[12]);
    EXPECT_FLOAT_EQ(22, r.m[13]);
    EXPECT_FLOAT_EQ(33, r.m[14]);

    a.m[0] = 2; a.m[5] = 3; a.kind = Matrix4x4::FLAT;
    r = a * b;
    EXPECT_EQ(1, r.kind);
    // The second translation passes through the first matrix before it is added: x is 1 + 2 * 10 =
    // 21 and y is 2 + 3 * 20 = 62.
    EXPECT_FLOAT_EQ(1 + 2 * 10, r.m[12]);
    EXPECT_FLOAT_EQ(2 + 3 * 20, r.m[13]);
}

TEST(Matrix4x4, FlatProductTakesTheFlatPromiseForItsThirdRow) {
    // An orthographic projection is tagged flat although its m[10] is not 1; the
    // product with a flat model then carries m[10] = 1, which is harmless at z = 0.
    Matrix4x4 projection;
    projection.m[0] = 2.0f / 320; projection.m[5] = -2.0f / 480; projection.m[10] = -1;
    projection.m[12] = -1; projection.m[13] = 1;
    projection.kind = Matrix4x4::FLAT;
    Matrix4x4 model;
    // This is the centre of a 320 x 480 screen, so the product sends the model's origin to 2 / 320
    // * 160 - 1 = 0 and -2 / 480 * 240 + 1 = 0.
    model.m[12] = 160; model.m[13] = 240;
    const Matrix4x4 r = projection * model;
    EXPECT_EQ(1, r.kind);
    EXPECT_FLOAT_EQ(1, r.m[10]);
    float x, y;
    r.transformPoint(0, 0, &x, &y);
    EXPECT_NEAR(0, x, 1e-6);
    EXPECT_NEAR(0, y, 1e-6);
}

TEST(Matrix4x4, OperationsAndTheKindTheyLeave) {
    std::mt19937 rng(11);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(::testing::Message() << "start kind " << k);
        const Matrix4x4 start = randomOfKind(k, rng);
        // translate() and scale() lift a pure translation straight to affine and leave the other
        // kinds alone. A flat start stays flat here even with a z offset of 3; the z scale used
        // below is 1.
        const int promoted = k == 0 ? 2 : k;

        Matrix4x4 t = start;
        t.translate(1, -2, 3);
        Matrix4x4 tm;
        // The reference has the new operation on the left, so it is applied after whatever the
        // matrix already did. The scale and rotate checks use the same order.
        tm.m[12] = 1; tm.m[13] = -2; tm.m[14] = 3;
        EXPECT_EQ(promoted, t.kind);
        expectNear(Matrix4x4::generalProduct(tm, start), t, 1e-5f, "translate");

        Matrix4x4 s = start;
        s.scale(2, -3, 1);
        Matrix4x4 sm;
        sm.m[0] = 2; sm.m[5] = -3;
        EXPECT_EQ(promoted, s.kind);
        expectNear(Matrix4x4::generalProduct(sm, start), s, 1e-5f, "scale");

        Matrix4x4 r = start;
        r.rotate(90, 0, 0, 1);
        Matrix4x4 rm;
        // A quarter turn about z sends x to y (m[1] = 1) and y to -x (m[4] = -1). rotate() tags
        // its result general for every starting kind.
        rm.m[0] = 0; rm.m[1] = 1; rm.m[4] = -1; rm.m[5] = 0;
        EXPECT_EQ(3, r.kind);
        expectNear(Matrix4x4::generalProduct(rm, start), r, 1e-5f, "rotate");

        Matrix4x4 tr = start;
        tr.transpose();
        // The tag is carried over unchanged while the elements swap places, so the translation
        // ends up in m[3], m[7] and m[11] under the same kind.
        EXPECT_EQ(k, tr.kind);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                EXPECT_EQ(start.m[4 * col + row], tr.m[4 * row + col]);
    }
}

TEST(Matrix4x4, TranslateOnANewMatrixIsAffineNotTranslation) {
    Matrix4x4 m;
    m.translate(5, 6, 0);
    EXPECT_EQ(2, m.kind);
    float x, y;
    m.transformPoint(1, 1, &x, &y);
    EXPECT_FLOAT_EQ(6, x);
    EXPECT_FLOAT_EQ(7, y);
}

TEST(Matrix4x4, RotateUsesTheAxisAsGivenAndLeavesTheFourthRow) {
    std::mt19937 rng(3);
    Matrix4x4 m = randomOfKind(Matrix4x4::GENERAL, rng);
    const float row3[4] = {m.m[3], m.m[7], m.m[11], m.m[15]};
    m.rotate(33, 0, 2, 0);  // not normalised: the formula takes the axis as it is
    // The rotation is multiplied from the left and its own fourth row is 0 0 0 1, so these
    // elements must come through bit for bit, hence exact comparison.
    EXPECT_EQ(row3[0], m.m[3]);
    EXPECT_EQ(row3[1], m.m[7]);
    EXPECT_EQ(row3[2], m.m[11]);
    EXPECT_EQ(row3[3], m.m[15]);

    Matrix4x4 x;
    x.rotate(90, 1, 0, 0);  // y goes to z
    EXPECT_NEAR(1, x.m[6], 1e-6);
    EXPECT_NEAR(-1, x.m[9], 1e-6);
}

TEST(Matrix4x4, InversionRoundTrip) {
    std::mt19937 rng(5);
    int checked = 0;
    for (int k = 0; k < 4; ++k)
        for (int trial = 0; trial < 20; ++trial) {
            const Matrix4x4 a = randomOfKind(k, rng);
            const Matrix4x4 g = Matrix4x4::generalProduct(a, Matrix4x4());
            // Keep to well-conditioned matrices so float error stays small.
            Matrix4x4 probe = a;
            probe.invert();
            bool finite = true;
            // A nearly singular input gives an infinite, NaN or very large inverse, whose rounding
            // error would swamp the 1e-3 tolerance. Such trials are skipped, not failed.
            for (float v : probe.m) finite = finite && std::isfinite(v) && std::fabs(v) < 50;
            if (!finite) continue;
            ++checked;
            SCOPED_TRACE(::testing::Message() << "kind " << k << " trial " << trial);
            // A computed inverse is tagged general even when the input was a plain translation.
            EXPECT_EQ(3, probe.kind);
            expectIdentityElements(Matrix4x4::generalProduct(g, probe), 1e-3f);
            float x, y, bx, by;
            a.transformPoint(0.25f, -0.5f, &x, &y);
            if (k <= Matrix4x4::FLAT) {  // the 2D point maps invert only for maps that keep z = 0
                inverseTransformPoint(a, x, y, &bx, &by);
                EXPECT_NEAR(0.25f, bx, 1e-3);
                EXPECT_NEAR(-0.5f, by, 1e-3);
            }
        }
    // There are 4 * 20 = 80 trials. This keeps the skip above from quietly emptying the test.
    EXPECT_GT(checked, 60);
}

TEST(Matrix4x4, AffineInverseTakesNoDeterminantTest) {
    Matrix4x4 tiny;
    tiny.scale(0.001f, 0.001f, 0.001f);  // determinant 1e-9, still inverted
    Matrix4x4 inv = tiny.inverse();
    EXPECT_NEAR(1000, inv.m[0], 0.01);
    EXPECT_NEAR(1000, inv.m[10], 0.01);

    Matrix4x4 flat;
    flat.scale(0, 1, 1);  // a sprite scaled to 0
    // Dividing by the zero determinant is left to floating point, so the result holds infinities
    // or NaN instead of falling back to the identity as the general path does.
    flat.invert();
    EXPECT_FALSE(std::isfinite(flat.m[0]));
    float x, y;
    flat.transformPoint(1, 1, &x, &y);
    EXPECT_FALSE(x >= -1e30f && x <= 1e30f);  // compares false against every bound
}

TEST(Matrix4x4, ProjectiveInverseOfNearSingularIsIdentity) {
    Matrix4x4 m;
    m.m[15] = 0.00001f;  // bottom row 0 0 0 0.00001: the full path, determinant 0.00001
    m.m[12] = 4;
    m.kind = Matrix4x4::GENERAL;
    // The fallback replaces the whole matrix, so the translation of 4 is lost too and the kind
    // drops to 0.
    m.invert();
    EXPECT_EQ(0, m.kind);
    expectIdentityElements(m, 0);

    Matrix4x4 p;
    p.m[3] = 0.5f;  // projective but regular
    p.kind = Matrix4x4::GENERAL;
    Matrix4x4 inv = p.inverse();
    EXPECT_EQ(3, inv.kind);
    expectIdentityElements(Matrix4x4::generalProduct(p, inv), 1e-5f);
}

TEST(Matrix4x4, DegreesUseTheSinglePrecisionConstant) {
    EXPECT_EQ(0.017453294f, Matrix4x4::DEG_TO_RAD);
    Matrix4x4 m;
    m.rotate(180, 0, 0, 1);
    // Exact equality is intended: the angle is converted and its cosine taken in single precision,
    // and a double calculation could differ in the last bits.
    EXPECT_EQ(cosf(180 * 0.017453294f), m.m[0]);
}

}  // namespace
