#pragma once
// The Lua class Matrix: a 2D affine transform value (m11, m12, m21, m22, tx, ty),
// what Sprite:getMatrix returns and Sprite:setMatrix and Shape:setFillStyle take.
// Its native object is not reference counted: the finaliser deletes it.
#include <lua.hpp>

class Application;

class MatrixBinder {
public:
    explicit MatrixBinder(lua_State* L);
};

// Start-up registration (class 4, before Sprite; the application is not used).
void registerMatrixBinder(lua_State* L, Application* application);
