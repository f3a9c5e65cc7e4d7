#pragma once
// A 4x4 float matrix that remembers how general it is, so that the frequent
// products (world matrices, projection x model) skip the work a translation-only
// or flat 2D matrix does not need.
#include <cstring>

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
    // The elements come first, so a product's column stores and the copy of its
    // result line up.
    float m[16];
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

// transformPoint of (x, y) by the inverse of `mat`.
inline void inverseTransformPoint(const Matrix4x4& mat, float x, float y, float* ox, float* oy) {
    mat.inverse().transformPoint(x, y, ox, oy);
}

namespace matrix4x4_detail {
// One column as a single 16-byte value (GCC/Clang vector extension: SSE here), so
// a product builds each column in a register and stores it at once.
typedef float Column __attribute__((vector_size(16)));
inline Column load(const float* from) {
    Column c;
    std::memcpy(&c, from, sizeof(c));
    return c;
}
inline void store(float* to, Column c) { std::memcpy(to, &c, sizeof(c)); }
inline Column column(float a, float b, float c, float d) { return Column{a, b, c, d}; }
// A constant column kept in a register: stored split in two halves, it could not be
// forwarded to the 16-byte load that copies the result.
inline Column constantColumn(float a, float b, float c, float d) {
    Column k{a, b, c, d};
#if defined(__x86_64__) || defined(__i386__)
    __asm__("" : "+x"(k));
#endif
    return k;
}
// The translation column of a kind 0 to 2 result: xyz from `t`, w = 1.
inline Column translationColumn(Column t) {
    t[3] = 1.0f;
    return t;
}
}  // namespace matrix4x4_detail

// a x b (b applied first), by the operands' kinds. Each fast case writes every
// element once: the ones its kind leaves free, and the fixed ones of its promise.
__attribute__((always_inline)) inline Matrix4x4 operator*(const Matrix4x4& a,
                                                           const Matrix4x4& b) {
    using matrix4x4_detail::Column;
    using matrix4x4_detail::column;
    using matrix4x4_detail::constantColumn;
    using matrix4x4_detail::load;
    using matrix4x4_detail::store;
    using matrix4x4_detail::translationColumn;
    const float* A = a.m;
    const float* B = b.m;
    Matrix4x4 r(Matrix4x4::Uninitialised{});
    float* R = r.m;
    switch (a.kind * 4 + b.kind) {
    case 0:  // translation x translation
        store(R, constantColumn(1, 0, 0, 0));
        store(R + 4, constantColumn(0, 1, 0, 0));
        store(R + 8, constantColumn(0, 0, 1, 0));
        store(R + 12, translationColumn(load(A + 12) + load(B + 12)));
        r.kind = Matrix4x4::TRANSLATION;
        return r;
    case 1:  // translation x flat
        store(R, column(B[0], B[1], 0, 0));
        store(R + 4, column(B[4], B[5], 0, 0));
        store(R + 8, constantColumn(0, 0, 1, 0));
        store(R + 12, translationColumn(load(A + 12) + load(B + 12)));
        r.kind = Matrix4x4::FLAT;
        return r;
    case 2:  // translation x affine
        store(R, column(B[0], B[1], B[2], 0));
        store(R + 4, column(B[4], B[5], B[6], 0));
        store(R + 8, column(B[8], B[9], B[10], 0));
        store(R + 12, translationColumn(load(A + 12) + load(B + 12)));
        r.kind = Matrix4x4::AFFINE;
        return r;
    case 3: {  // translation x general
        // b's bottom row need not be 0 0 0 1: each column moves by a.t times its
        // fourth element (for an affine b that is just the translation sum).
        const Column t = column(A[12], A[13], A[14], 0);
        for (int c = 0; c < 16; c += 4) store(R + c, load(B + c) + t * B[c + 3]);
        r.kind = Matrix4x4::GENERAL;
        return r;
    }
    case 4:    // flat x translation
    case 5: {  // flat x flat
        const Column a0 = column(A[0], A[1], 0, 0), a1 = column(A[4], A[5], 0, 0);
        if (b.kind == Matrix4x4::TRANSLATION) {
            store(R, a0);
            store(R + 4, a1);
        } else {
            store(R, a0 * B[0] + a1 * B[1]);
            store(R + 4, a0 * B[4] + a1 * B[5]);
        }
        store(R + 8, constantColumn(0, 0, 1, 0));
        store(R + 12, translationColumn(a0 * B[12] + a1 * B[13] + load(A + 12) +
                                        column(0, 0, B[14], 0)));
        r.kind = Matrix4x4::FLAT;
        return r;
    }
    case 8:     // affine x translation
    case 12: {  // general x translation
        const Column a0 = load(A), a1 = load(A + 4), a2 = load(A + 8), a3 = load(A + 12);
        store(R, a0);
        store(R + 4, a1);
        store(R + 8, a2);
        const Column t = a0 * B[12] + a1 * B[13] + a2 * B[14] + a3;
        if (a.kind == Matrix4x4::AFFINE) {
            // The promise, not the elements, decides the fixed ones.
            store(R, column(A[0], A[1], A[2], 0));
            store(R + 4, column(A[4], A[5], A[6], 0));
            store(R + 8, column(A[8], A[9], A[10], 0));
            store(R + 12, translationColumn(t));
        } else {
            store(R + 12, t);  // w = a.m[3] tx + a.m[7] ty + a.m[11] tz + a.m[15]
        }
        r.kind = a.kind;
        return r;
    }
    default:
        r = Matrix4x4::generalProduct(a, b);
        return r;
    }
}
