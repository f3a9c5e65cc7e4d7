/*
 * Stores an affine transform in its slots of a column-major 4x4 array and reclassifies it after
 * each write, so that the kind matches the elements.
 */
#include "matrix.h"

#include <cmath>

Matrix::Matrix(float m11, float m12, float m21, float m22, float tx, float ty) {
    for (int i = 0; i < 16; ++i) m_[i] = 0.0f;
    m_[10] = m_[15] = 1.0f;
    setElements(m11, m12, m21, m22, tx, ty);
}

void Matrix::setElements(float m11, float m12, float m21, float m22, float tx, float ty) {
    m_[0] = m11;
    m_[4] = m12;
    m_[1] = m21;
    m_[5] = m22;
    m_[12] = tx;
    m_[13] = ty;
    updateType();
}

void Matrix::getElements(float* m11, float* m12, float* m21, float* m22, float* tx,
                         float* ty) const {
    *m11 = m_[0];
    *m12 = m_[4];
    *m21 = m_[1];
    *m22 = m_[5];
    *tx = m_[12];
    *ty = m_[13];
}

void Matrix::updateType() {
    const double e = 1e-6;
    // The tests are phrased as "close enough", so a NaN fails them and falls through to GENERAL.
    if (std::fabs(double(m_[0]) - 1) < e && std::fabs(m_[1]) < e && std::fabs(m_[4]) < e &&
        std::fabs(double(m_[5]) - 1) < e)
        kind_ = (std::fabs(m_[12]) < e && std::fabs(m_[13]) < e) ? IDENTITY : TRANSLATION;
    else
        kind_ = GENERAL;
}
