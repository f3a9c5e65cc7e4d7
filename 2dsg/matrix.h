#pragma once
// The native object of the Lua `Matrix` class: a 2D affine transform kept in the
// 4x4 column-major layout, with its own kind. Not reference counted.

class Matrix {
public:
    enum Kind { IDENTITY = 0, TRANSLATION = 1, GENERAL = 2 };

    // Maps (x, y) to (m11 x + m12 y + tx, m21 x + m22 y + ty).
    explicit Matrix(float m11 = 1, float m12 = 0, float m21 = 0, float m22 = 1, float tx = 0,
                    float ty = 0);

    float m11() const { return m_[0]; }
    float m12() const { return m_[4]; }
    float m21() const { return m_[1]; }
    float m22() const { return m_[5]; }
    float tx() const { return m_[12]; }
    float ty() const { return m_[13]; }

    // Each setter recomputes the kind.
    void setM11(float v) { m_[0] = v; updateType(); }
    void setM12(float v) { m_[4] = v; updateType(); }
    void setM21(float v) { m_[1] = v; updateType(); }
    void setM22(float v) { m_[5] = v; updateType(); }
    void setTx(float v) { m_[12] = v; updateType(); }
    void setTy(float v) { m_[13] = v; updateType(); }
    void setElements(float m11, float m12, float m21, float m22, float tx, float ty);
    void getElements(float* m11, float* m12, float* m21, float* m22, float* tx, float* ty) const;

    void transformPoint(float x, float y, float* ox, float* oy) const {
        *ox = m_[0] * x + m_[4] * y + m_[12];
        *oy = m_[1] * x + m_[5] * y + m_[13];
    }

    // Recomputes the kind from the elements, with tolerance 1e-6: identity when the
    // 2x2 part and the translation are those of the identity, translation when
    // only the translation differs, general otherwise (NaN elements included).
    void updateType();
    int type() const { return kind_; }

    // Column-major; only m[0], m[1], m[4], m[5], m[12], m[13] ever leave their identity values.
    const float* data() const { return m_; }

private:
    float m_[16];
    int kind_;
};
