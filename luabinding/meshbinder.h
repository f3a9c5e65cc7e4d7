#pragma once
// The Lua class Mesh (base Sprite): indexed 2D or 3D geometry with colours,
// texture coordinates, texture slots and generic attributes; the primitive
// types as constants on the class.
#include <lua.hpp>

class Application;

class MeshBinder {
public:
    MeshBinder(lua_State* L, Application* application);
};

void registerMeshBinder(lua_State* L, Application* application);

// Largest element index and array size the binding accepts (elements beyond
// what 16-bit indices can name are of no use, and this keeps sizes sane).
const int MESH_MAX_ELEMENTS = 1 << 20;
