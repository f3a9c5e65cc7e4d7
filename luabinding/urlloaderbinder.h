#pragma once
// The Lua class UrlLoader (base EventDispatcher): HTTP GET, POST, PUT and
// DELETE requests whose results arrive as "complete", "error" and "progress"
// events. A loader is held alive from new or load until its request
// completes, fails or is closed, so a project may drop it meanwhile.
#include <lua.hpp>

class Application;

class UrlLoaderBinder {
public:
    explicit UrlLoaderBinder(lua_State* L);
};

// Start-up registration (the application is not used). A fresh state also
// switches certificate checks back on, whatever an earlier project chose.
void registerUrlLoaderBinder(lua_State* L, Application* application);
