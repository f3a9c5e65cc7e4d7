/*
 * Implements the in-place edits, the full product and the inversion of a column-major matrix.
 * translate, scale and rotate multiply from the left, so each takes effect after what the matrix
 * already does. Elements and kind tag form one state: operator* picks its shortcut from the tag
 * alone and writes constants where the tag promises them, so an edit that breaks a promise has to
 * raise the tag too. generalProduct serves the pairs of kinds for which operator* has no shortcut,
 * while invert chooses its path from the elements.
 */
#include "matrix4x4.h"

#include <cmath>
#include <utility>

// The tag is stored without being compared with the elements, so the caller must pass a kind whose
// promise they keep; GENERAL fits any elements.
Matrix4x4::Matrix4x4(const float* elements, int k) {
    for (int i = 0; i < 16; ++i) m[i] = elements[i];
    kind = k;
}

void Matrix4x4::translate(float x, float y, float z) {
    for (int c = 0; c < 4; ++c) {
        // col[3] weights the shift: with a bottom row of 0 0 0 1 only the last column moves, so
        // translate(5, 0, 0) on the identity just turns m[12] from 0 into 5.
        float* col = m + 4 * c;
        col[0] += x * col[3];
        col[1] += y * col[3];
        col[2] += z * col[3];
    }
    if (kind == TRANSLATION) kind = AFFINE;
}

void Matrix4x4::scale(float x, float y, float z) {
    for (int c = 0; c < 4; ++c) {
        float* col = m + 4 * c;
        // Whole rows are scaled, the translation included: m[12] = 5 becomes 10 with x = 2.
        col[0] *= x;
        col[1] *= y;
        col[2] *= z;
    }
    // Left at kind 0, operator* would take the 3x3 part for the identity and lose the scale.
    if (kind == TRANSLATION) kind = AFFINE;
}

void Matrix4x4::rotate(float degrees, float ax, float ay, float az) {
    const float a = degrees * DEG_TO_RAD;
    const float c = cosf(a), s = sinf(a), t = 1.0f - c;
    // The axis enters at its given length, so only a unit axis gives a pure rotation: (0, 0, 2) at
    // 90 degrees makes r[2][2] about 0 + 1 * 2 * 2 = 4.
    const float r[3][3] = {
        {c + t * ax * ax, t * ax * ay - s * az, t * ax * az + s * ay},
        {t * ax * ay + s * az, c + t * ay * ay, t * ay * az - s * ax},
        {t * ax * az - s * ay, t * ay * az + s * ax, c + t * az * az},
    };
    for (int col = 0; col < 4; ++col) {
        float* v = m + 4 * col;
        // Copies, because v[0] is overwritten before rows 1 and 2 read it.
        const float v0 = v[0], v1 = v[1], v2 = v[2];
        for (int row = 0; row < 3; ++row) v[row] = r[row][0] * v0 + r[row][1] * v1 + r[row][2] * v2;
    }
    kind = GENERAL;
}

void Matrix4x4::transpose() {
    // Visiting only c > r swaps each pair once; a full double loop would swap it back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) std::swap(m[4 * c + r], m[4 * r + c]);
}

Matrix4x4 Matrix4x4::generalProduct(const Matrix4x4& a, const Matrix4x4& b) {
    using matrix4x4_detail::Column;
    using matrix4x4_detail::load;
    using matrix4x4_detail::store;
    const Column a0 = load(a.m), a1 = load(a.m + 4), a2 = load(a.m + 8), a3 = load(a.m + 12);
    Matrix4x4 r(Uninitialised{});
    // A result column is a's four columns weighted by the same column of b; the four stores fill
    // the sixteen elements that the constructor left unset.
    for (int c = 0; c < 16; c += 4) {
        const float* bc = b.m + c;
        store(r.m + c, a0 * bc[0] + a1 * bc[1] + a2 * bc[2] + a3 * bc[3]);
    }
    r.kind = GENERAL;
    return r;
}

void Matrix4x4::invert() {
    // An exact test of the elements, not of the kind: a GENERAL matrix with this bottom row also
    // comes here, while m[15] = 2 takes the long path.
    if (m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f) {
        // Affine: invert the 3x3 part, move the translation through it.
        const float a = m[0], b = m[4], c = m[8];
        const float d = m[1], e = m[5], f = m[9];
        const float g = m[2], h = m[6], i = m[10];
        // These cofactors, B with its sign included, serve both the determinant and the first
        // column of the inverse. A diagonal of 2, 4, 1 gives A = 4 and det = 8, hence r[0] = 0.5
        // and r[4] = 0.25.
        const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
        const float det = a * A + b * B + c * C;
        const float inv = 1.0f / det;
        float r[9];
        // Row-major inverse: r[row * 3 + col].
        r[0] = A * inv;
        r[1] = -(b * i - c * h) * inv;
        r[2] = (b * f - c * e) * inv;
        r[3] = B * inv;
        r[4] = (a * i - c * g) * inv;
        r[5] = -(a * f - c * d) * inv;
        r[6] = C * inv;
        r[7] = -(a * h - b * g) * inv;
        r[8] = (a * e - b * d) * inv;
        // Saved because m[12] is rewritten before m[13] and m[14] are computed from tx. With the
        // diagonal above, tx = 6 gives m[12] = -(0.5 * 6) = -3.
        const float tx = m[12], ty = m[13], tz = m[14];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) m[4 * col + row] = r[row * 3 + col];
        m[12] = -(r[0] * tx + r[1] * ty + r[2] * tz);
        m[13] = -(r[3] * tx + r[4] * ty + r[5] * tz);
        m[14] = -(r[6] * tx + r[7] * ty + r[8] * tz);
        kind = GENERAL;
        return;
    }

    // Signed cofactors, already in transposed position but not yet divided. They need their own
    // array, as each one reads nine elements of m.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
             m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
             m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
              m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
              m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Expansion along the first column of m, reusing four of the cofactors above.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The limit is absolute, so a small but invertible matrix also ends as the identity: 0.05 in
    // all four diagonal places gives det = 0.00000625.
    if (std::fabs(det) <= 0.00001f) {
        identity();
        return;
    }
    const float s = 1.0f / det;
    for (int i = 0; i < 16; ++i) m[i] = inv[i] * s;
    kind = GENERAL;
}
