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
    // The elements come first and 16-byte aligned, so a product's column stores and
    // the copy of its result line up.
    alignas(16) float m[16];
    int kind;

    Matrix4x4() { identity(); }
    // Elements left for the caller to write, every one of them.
    struct Uninitialised {};
    explicit Matrix4x4(Uninitialised) : kind(GENERAL) {}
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

// a x b (b applied first), by the operands' kinds. Each fast case writes every
// element once: the ones its kind leaves free, and the fixed ones of its promise.
inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    const float* A = a.m;
    const float* B = b.m;
    Matrix4x4 r(Matrix4x4::Uninitialised{});
    float* R = r.m;
    switch (a.kind * 4 + b.kind) {
    case 0:  // translation x translation
        R[0] = 1; R[1] = 0; R[2] = 0; R[3] = 0;
        R[4] = 0; R[5] = 1; R[6] = 0; R[7] = 0;
        R[8] = 0; R[9] = 0; R[10] = 1; R[11] = 0;
        R[12] = A[12] + B[12]; R[13] = A[13] + B[13]; R[14] = A[14] + B[14]; R[15] = 1;
        r.kind = Matrix4x4::TRANSLATION;
        return r;
    case 1:  // translation x flat
        R[0] = B[0]; R[1] = B[1]; R[2] = 0; R[3] = 0;
        R[4] = B[4]; R[5] = B[5]; R[6] = 0; R[7] = 0;
        R[8] = 0; R[9] = 0; R[10] = 1; R[11] = 0;
        R[12] = A[12] + B[12]; R[13] = A[13] + B[13]; R[14] = A[14] + B[14]; R[15] = 1;
        r.kind = Matrix4x4::FLAT;
        return r;
    case 2:  // translation x affine
        R[0] = B[0]; R[1] = B[1]; R[2] = B[2]; R[3] = 0;
        R[4] = B[4]; R[5] = B[5]; R[6] = B[6]; R[7] = 0;
        R[8] = B[8]; R[9] = B[9]; R[10] = B[10]; R[11] = 0;
        R[12] = A[12] + B[12]; R[13] = A[13] + B[13]; R[14] = A[14] + B[14]; R[15] = 1;
        r.kind = Matrix4x4::AFFINE;
        return r;
    case 3:  // translation x general
        // b's bottom row need not be 0 0 0 1: each column moves by a.t times its
        // fourth element (for an affine b that is just the translation sum).
        for (int c = 0; c < 16; c += 4) {
            R[c] = B[c] + A[12] * B[c + 3];
            R[c + 1] = B[c + 1] + A[13] * B[c + 3];
            R[c + 2] = B[c + 2] + A[14] * B[c + 3];
            R[c + 3] = B[c + 3];
        }
        r.kind = Matrix4x4::GENERAL;
        return r;
    case 4:  // flat x translation
    case 5:  // flat x flat
        if (b.kind == Matrix4x4::TRANSLATION) {
            R[0] = A[0]; R[1] = A[1]; R[4] = A[4]; R[5] = A[5];
        } else {
            R[0] = A[0] * B[0] + A[4] * B[1];
            R[1] = A[1] * B[0] + A[5] * B[1];
            R[4] = A[0] * B[4] + A[4] * B[5];
            R[5] = A[1] * B[4] + A[5] * B[5];
        }
        R[2] = 0; R[3] = 0; R[6] = 0; R[7] = 0;
        R[8] = 0; R[9] = 0; R[10] = 1; R[11] = 0;
        R[12] = A[12] + A[0] * B[12] + A[4] * B[13];
        R[13] = A[13] + A[1] * B[12] + A[5] * B[13];
        R[14] = A[14] + B[14];
        R[15] = 1;
        r.kind = Matrix4x4::FLAT;
        return r;
    case 8:   // affine x translation
    case 12:  // general x translation
        for (int i = 0; i < 12; ++i) R[i] = A[i];
        R[12] = A[12] + A[0] * B[12] + A[4] * B[13] + A[8] * B[14];
        R[13] = A[13] + A[1] * B[12] + A[5] * B[13] + A[9] * B[14];
        R[14] = A[14] + A[2] * B[12] + A[6] * B[13] + A[10] * B[14];
        if (a.kind == Matrix4x4::AFFINE) {
            R[3] = 0; R[7] = 0; R[11] = 0; R[15] = 1;
        } else {
            R[15] = A[3] * B[12] + A[7] * B[13] + A[11] * B[14] + A[15];
        }
        r.kind = a.kind;
        return r;
    default:
        return Matrix4x4::generalProduct(a, b);
    }
}
