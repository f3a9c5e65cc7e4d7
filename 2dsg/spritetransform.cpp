/*
 * Builds a 4x4 matrix from position, rotation, scale and anchor, and splits a flat 2D matrix back
 * into those components. compose rebuilds the matrix from scratch. setMatrix replaces the
 * components and ends in compose, so both stay in step.
 */
#include "spritetransform.h"

#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;

// row a <- c a - s b, row b <- s a + c b, over all four columns (translation included).
void rotateRows(float* m, int a, int b, float degrees) {
    const float r = degrees * Matrix4x4::DEG_TO_RAD;
    const float c = cosf(r), s = sinf(r);
    for (int col = 0; col < 4; ++col) {
        float* v = m + 4 * col;
        const float va = v[a], vb = v[b];
        v[a] = c * va - s * vb;
        v[b] = s * va + c * vb;
    }
}

}  // namespace

// A point has the anchor taken off, is scaled, turned about z, y and x in that order, and moved
// last, so the anchor lands on the position: anchorX 10, scaleX 2 and x 100 without rotation give
// m[12] = -20 + 100 = 80, and point 10 maps to 100.
void SpriteTransform::compose() {
    Matrix4x4& t = matrix;
    t.identity();
    float* m = t.m;
    m[0] = scaleX;
    m[5] = scaleY;
    m[10] = scaleZ;
    m[12] = -anchorX * scaleX;
    m[13] = -anchorY * scaleY;
    m[14] = -anchorZ * scaleZ;

    t.kind = (scaleX != 1.0f || scaleY != 1.0f) ? Matrix4x4::FLAT : Matrix4x4::TRANSLATION;
    if (scaleZ != 1.0f) t.kind = Matrix4x4::AFFINE;

    if (rotationZ != 0.0f) {
        rotateRows(m, 0, 1, rotationZ);
        if (t.kind == Matrix4x4::TRANSLATION) t.kind = Matrix4x4::FLAT;
    }
    if (rotationY != 0.0f) {
        // About y the sine's sign is the other way round: row 0 <- c row 0 + s row 2.
        rotateRows(m, 2, 0, rotationY);
        t.kind = Matrix4x4::AFFINE;
    }
    if (rotationX != 0.0f) {
        rotateRows(m, 1, 2, rotationX);
        t.kind = Matrix4x4::AFFINE;
    }

    m[12] += x;
    m[13] += y;
    m[14] += z;
}

void SpriteTransform::setMatrix(float m11, float m12, float m21, float m22, float tx, float ty) {
    const double theta = std::atan2(static_cast<double>(m21), static_cast<double>(m11));
    rotationZ = static_cast<float>(theta * 180.0 / kPi);

    scaleX = (m11 == 0.0f && m21 == 0.0f)
                 ? 0.0f
                 : static_cast<float>(std::sqrt(double(m11) * m11 + double(m21) * m21));
    if (m12 == 0.0f && m22 == 0.0f) {
        scaleY = 0.0f;
    } else {
        scaleY = static_cast<float>(std::sqrt(double(m12) * m12 + double(m22) * m22));
        // Turning the second column back by theta shows its side; a negative y means a mirrored
        // axis. Columns (0, 2) and (3, 0) give 90 degrees, scaleX 2 and scaleY -3.
        if (std::sin(-theta) * m12 + std::cos(-theta) * m22 < 0.0) scaleY = -scaleY;
    }

    x = tx;
    y = ty;
    z = 0.0f;
    rotationX = rotationY = 0.0f;
    anchorX = anchorY = anchorZ = 0.0f;
    scaleZ = 1.0f;
    compose();
}
