/*
 * Registers hand-built entry tables with the process-wide plugin manager and checks which ones it
 * takes. A null function, a function returning null and a table one version ahead are refused
 * without adding a record, while an accepted table's function pointers reappear in the new record.
 */
#include <gtest/gtest.h>

#include "libs/core/pluginmanager.h"

namespace {
int g_opened = 0;
// Type 0 counts up and other types count down, so the final value of 1 also shows that
// registration did not call main by itself.
void fakeMain(lua_State*, int type) { g_opened += type == 0 ? 1 : -1; }
void fakeSuspend(lua_State*) {}
void fakeAppEvent(lua_State*, int) {}

GGPluginEntry g_entry = {BRIVANE_PLUGIN_VERSION, fakeMain, fakeAppEvent, nullptr,
                         fakeSuspend, nullptr, nullptr, nullptr};
GGPluginEntry g_future = {BRIVANE_PLUGIN_VERSION + 1, fakeMain, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr};
void* goodEntry() { return &g_entry; }
void* nullEntry() { return nullptr; }
void* futureEntry() { return &g_future; }
}  // namespace

TEST(PluginManager, RegistersRecordsInOrderAndRefusesBadEntries) {
    PluginManager& pm = PluginManager::instance();
    // The manager may already hold records, so sizes and the index are taken relative to this
    // count.
    size_t before = pm.plugins().size();

    EXPECT_FALSE(pm.registerPlugin(nullptr));
    EXPECT_FALSE(pm.registerPlugin(nullEntry));
    EXPECT_FALSE(pm.registerPlugin(futureEntry));
    EXPECT_EQ(pm.plugins().size(), before);

    ASSERT_TRUE(pm.registerPlugin(goodEntry));
    ASSERT_TRUE(pm.registerPlugin(goodEntry));  // a second record, as asked
    ASSERT_EQ(pm.plugins().size(), before + 2);
    const GGPlugin& p = pm.plugins()[before];
    EXPECT_EQ(p.main, fakeMain);
    EXPECT_EQ(p.applicationEvent, fakeAppEvent);
    EXPECT_EQ(p.enterFrame, nullptr);
    EXPECT_EQ(p.suspend, fakeSuspend);
    EXPECT_EQ(p.resume, nullptr);
    EXPECT_EQ(p.background, nullptr);
    EXPECT_EQ(p.foreground, nullptr);
    p.main(nullptr, 0);
    EXPECT_EQ(g_opened, 1);
    EXPECT_EQ(&PluginManager::instance(), &pm);
}
