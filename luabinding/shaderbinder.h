#pragma once
// The Lua class Shader: a program that the render engine builds from a vertex
// and a fragment shader file ("<name>.glsl" through the virtual file system)
// with the constants and attributes the project declares; sprites draw with it
// through Sprite:setShader, and the project sets its constants.
#include <lua.hpp>

class Application;

class ShaderBinder {
public:
    explicit ShaderBinder(lua_State* L);
};

// Start-up registration (the last class; the application is not used).
void registerShaderBinder(lua_State* L, Application* application);
