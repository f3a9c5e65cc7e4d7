/*
 * Checks each plug-in entry for null and for the version, then copies its hooks into one
 * process-wide list for callers to walk.
 */
#include "pluginmanager.h"

PluginManager& PluginManager::instance() {
    // Never destroyed: hosts may close plug-ins during their own teardown at exit.
    static PluginManager* s = new PluginManager;
    return *s;
}

bool PluginManager::registerPlugin(GGPluginEntryFunc entry) {
    if (!entry) return false;
    const GGPluginEntry* e = static_cast<const GGPluginEntry*>(entry());
    if (!e || e->version != BRIVANE_PLUGIN_VERSION) return false;
    // Registering the same entry twice appends two records, since nothing compares entries.
    GGPlugin p;
    p.main = e->main;
    p.applicationEvent = e->applicationEvent;
    p.enterFrame = e->enterFrame;
    p.suspend = e->suspend;
    p.resume = e->resume;
    p.background = e->background;
    p.foreground = e->foreground;
    plugins_.push_back(p);
    return true;
}
