#pragma once
// Plug-ins: shared objects in "Plugins" that export g_pluginMain.
#include <vector>

struct lua_State;

typedef void (*GGPluginMainFunc)(lua_State* L, int type);      // 0 open, 1 close
typedef void (*GGPluginAppEventFunc)(lua_State* L, int value);  // application event
typedef void (*GGPluginStateFunc)(lua_State* L);

// One registered plug-in. Unset hooks are null and are skipped by callers.
struct GGPlugin {
    GGPluginMainFunc main = nullptr;
    GGPluginAppEventFunc applicationEvent = nullptr;
    GGPluginStateFunc enterFrame = nullptr;
    GGPluginStateFunc suspend = nullptr;
    GGPluginStateFunc resume = nullptr;
    GGPluginStateFunc background = nullptr;
    GGPluginStateFunc foreground = nullptr;
};

// The entry every plug-in exports, with C linkage:
//
//   extern "C" void* g_pluginMain();
//
// It returns a pointer to a GGPluginEntry that lives as long as the library is
// loaded. `version` must be BRIVANE_PLUGIN_VERSION; any hook may be null.
#define BRIVANE_PLUGIN_VERSION 1
struct GGPluginEntry {
    int version;
    GGPluginMainFunc main;
    GGPluginAppEventFunc applicationEvent;
    GGPluginStateFunc enterFrame;
    GGPluginStateFunc suspend;
    GGPluginStateFunc resume;
    GGPluginStateFunc background;
    GGPluginStateFunc foreground;
};
typedef void* (*GGPluginEntryFunc)();

class PluginManager {
public:
    static PluginManager& instance();
    // Calls the entry and appends one record. Returns false (and records nothing)
    // when the entry returns null or a version this player does not know.
    bool registerPlugin(GGPluginEntryFunc entry);
    const std::vector<GGPlugin>& plugins() const { return plugins_; }

private:
    std::vector<GGPlugin> plugins_;
};
