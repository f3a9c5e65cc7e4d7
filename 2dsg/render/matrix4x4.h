#pragma once
// A 4x4 float matrix that remembers how general it is, so that the frequent
// products (world matrices, projection x model) skip the work a translation-only
// or flat 2D matrix does not need.

// Kinds, each a promise about the elements (a kind may be more general than the
// elements require, never less):
//   0 TRANSLATION  upper-left 3x3 identity, bottom row 0 0 0 1; only m[12..14] free
//   1 FLAT         m[0], m[1], m[4], m[5] and m[12..14] free; m[10] = m[15] = 1,
//                  the rest of rows/columns 2 and 3 zero
//   2 AFFINE       bottom row 0 0 0 1
//   3 GENERAL      no promise
class Matrix4x4 {
public:
    enum Kind { TRANSLATION = 0, FLAT = 1, AFFINE = 2, GENERAL = 3 };

    // Column-major: element (row r, column c) is m[4 * c + r]; m[12..14] is the translation.
    int kind;
    float m[16];

    Matrix4x4() { identity(); }
    // Sixteen column-major elements, tagged with the given kind (general unless told).
    explicit Matrix4x4(const float* elements, int kind = GENERAL);

    void identity() {
        for (int i = 0; i < 16; ++i) m[i] = 0.0f;
        m[0] = m[5] = m[10] = m[15] = 1.0f;
        kind = TRANSLATION;
    }

    float* data() { return m; }
    const float* data() const { return m; }
    float operator[](int i) const { return m[i]; }
    float& operator[](int i) { return m[i]; }

    // this = T(x, y, z) x this. Kind 0 becomes 2, other kinds stay.
    void translate(float x, float y, float z);
    // this = S(x, y, z) x this. Kind 0 becomes 2, other kinds stay.
    void scale(float x, float y, float z);
    // this = R x this, R the rotation by `degrees` about the (unnormalised) axis;
    // the fourth row is untouched; kind becomes 3.
    void rotate(float degrees, float ax, float ay, float az);
    // Mirrors the elements across the diagonal; the kind is left as it was.
    void transpose();

    // The point at z = 0, no division by w.
    void transformPoint(float x, float y, float* ox, float* oy) const {
        *ox = m[0] * x + m[4] * y + m[12];
        *oy = m[1] * x + m[5] * y + m[13];
    }

    // In place. A bottom row of 0 0 0 1 takes the affine path (no determinant test:
    // a singular matrix yields infinities or NaN); otherwise the full cofactor
    // inverse, where |det| <= 0.00001 gives the identity with kind 0.
    void invert();
    Matrix4x4 inverse() const {
        Matrix4x4 r(*this);
        r.invert();
        return r;
    }

    // Degrees to radians, in single precision as the engine has always done it.
    static constexpr float DEG_TO_RAD = 0.017453294f;

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    Matrix4x4& operator*=(const Matrix4x4& b) {
        *this = *this * b;
        return *this;
    }

    // The full 4x4 product, kind 3, whatever the operands' kinds (reference for the fast paths).
    static Matrix4x4 generalProduct(const Matrix4x4& a, const Matrix4x4& b);
};

// transformPoint of (x, y) by the inverse of `m`.
inline void inverseTransformPoint(const Matrix4x4& mat, float x, float y, float* ox, float* oy) {
    mat.inverse().transformPoint(x, y, ox, oy);
}

// a x b (b applied first), by the operands' kinds.
inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    const int ka = a.kind, kb = b.kind;
    if (ka == Matrix4x4::TRANSLATION && kb <= Matrix4x4::GENERAL && kb >= 0) {
        Matrix4x4 r;
        if (kb == Matrix4x4::FLAT) {
            r.m[0] = b.m[0]; r.m[1] = b.m[1]; r.m[4] = b.m[4]; r.m[5] = b.m[5];
        } else if (kb == Matrix4x4::AFFINE) {
            r.m[0] = b.m[0]; r.m[1] = b.m[1]; r.m[2] = b.m[2];
            r.m[4] = b.m[4]; r.m[5] = b.m[5]; r.m[6] = b.m[6];
            r.m[8] = b.m[8]; r.m[9] = b.m[9]; r.m[10] = b.m[10];
        } else if (kb == Matrix4x4::GENERAL) {
            // b's bottom row need not be 0 0 0 1: each column moves by a.t times its
            // fourth element (for an affine b that is just the translation sum).
            for (int c = 0; c < 4; ++c) {
                const float* bc = b.m + 4 * c;
                float* rc = r.m + 4 * c;
                rc[0] = bc[0] + a.m[12] * bc[3];
                rc[1] = bc[1] + a.m[13] * bc[3];
                rc[2] = bc[2] + a.m[14] * bc[3];
                rc[3] = bc[3];
            }
            r.kind = kb;
            return r;
        }
        r.m[12] = a.m[12] + b.m[12];
        r.m[13] = a.m[13] + b.m[13];
        r.m[14] = a.m[14] + b.m[14];
        r.kind = kb;
        return r;
    }
    if (ka == Matrix4x4::FLAT && (kb == Matrix4x4::TRANSLATION || kb == Matrix4x4::FLAT)) {
        Matrix4x4 r;
        if (kb == Matrix4x4::TRANSLATION) {
            r.m[0] = a.m[0]; r.m[1] = a.m[1]; r.m[4] = a.m[4]; r.m[5] = a.m[5];
        } else {
            r.m[0] = a.m[0] * b.m[0] + a.m[4] * b.m[1];
            r.m[1] = a.m[1] * b.m[0] + a.m[5] * b.m[1];
            r.m[4] = a.m[0] * b.m[4] + a.m[4] * b.m[5];
            r.m[5] = a.m[1] * b.m[4] + a.m[5] * b.m[5];
        }
        r.m[12] = a.m[12] + a.m[0] * b.m[12] + a.m[4] * b.m[13];
        r.m[13] = a.m[13] + a.m[1] * b.m[12] + a.m[5] * b.m[13];
        r.m[14] = a.m[14] + b.m[14];
        r.kind = Matrix4x4::FLAT;
        return r;
    }
    if (kb == Matrix4x4::TRANSLATION && (ka == Matrix4x4::AFFINE || ka == Matrix4x4::GENERAL)) {
        Matrix4x4 r;
        if (ka == Matrix4x4::AFFINE) {
            r.m[0] = a.m[0]; r.m[1] = a.m[1]; r.m[2] = a.m[2];
            r.m[4] = a.m[4]; r.m[5] = a.m[5]; r.m[6] = a.m[6];
            r.m[8] = a.m[8]; r.m[9] = a.m[9]; r.m[10] = a.m[10];
        } else {
            for (int i = 0; i < 16; ++i) r.m[i] = a.m[i];
            r.m[15] = a.m[3] * b.m[12] + a.m[7] * b.m[13] + a.m[11] * b.m[14] + a.m[15];
        }
        const float tx = b.m[12], ty = b.m[13], tz = b.m[14];
        r.m[12] = a.m[12] + a.m[0] * tx + a.m[4] * ty + a.m[8] * tz;
        r.m[13] = a.m[13] + a.m[1] * tx + a.m[5] * ty + a.m[9] * tz;
        r.m[14] = a.m[14] + a.m[2] * tx + a.m[6] * ty + a.m[10] * tz;
        r.kind = ka;
        return r;
    }
    return Matrix4x4::generalProduct(a, b);
}
