// A minimal plug-in; compile definitions make the faulty variants.
#include "libs/core/pluginmanager.h"

#ifdef TEST_PLUGIN_UNRESOLVED
// Declared but not defined in this source, so the library refers to a symbol it does not provide.
extern "C" void brivane_no_such_function();
#endif

namespace {

void pluginMain(lua_State*, int)
{
#ifdef TEST_PLUGIN_UNRESOLVED
    brivane_no_such_function();
#endif
}

#ifdef TEST_PLUGIN_BAD_VERSION
// Any value other than the expected version would do for this variant.
const int kVersion = BRIVANE_PLUGIN_VERSION + 98;
#else
const int kVersion = BRIVANE_PLUGIN_VERSION;
#endif

GGPluginEntry s_entry = {kVersion, pluginMain, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

#ifndef TEST_PLUGIN_NO_ENTRY
extern "C" __attribute__((visibility("default"))) void* g_pluginMain()
{
    return &s_entry;
}
#else
// Exports the entry under another name, so a lookup of g_pluginMain finds nothing.
extern "C" __attribute__((visibility("default"))) void* g_somethingElse()
{
    return &s_entry;
}
#endif
