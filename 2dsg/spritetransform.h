#pragma once
// A sprite's local transform: the components Lua sets and the matrix composed from them.
#include "2dsg/render/matrix4x4.h"

// The sprite reads and writes the components directly and calls compose()
// after changing a rotation, scale or anchor.
struct SpriteTransform {
    Matrix4x4 matrix;  // T(x, y, z) x Rx x Ry x Rz x T(-anchor x scale) x S
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;  // degrees
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // The point in the sprite's own, unscaled coordinates that lands on the position.
    float anchorX = 0.0f, anchorY = 0.0f, anchorZ = 0.0f;

    // Rebuilds the matrix and its kind from the components.
    void compose();
    // Sets the components from the flat matrix x' = m11 x + m12 y + tx,
    // y' = m21 x + m22 y + ty and composes. A shear is lost: the result is
    // always a rotation times a scale (y mirrored when the matrix mirrors).
    void setMatrix(float m11, float m12, float m21, float m22, float tx, float ty);
};
