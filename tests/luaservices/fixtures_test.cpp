// Fixture projects for the device and service classes in Lua: each folder
// under projects/ holds a project and, in expected.txt, exactly what it must
// print. URL loaders talk to a server of the run on 127.0.0.1 only; dialogs
// are answered with clicks; geolocation reports are fed in.
//
// testhost functions: url(path) the server's URL for a path; pump(ms) runs
// Qt's events; served() the number of requests the server got and, for the
// last, its method, path, body and a header getter's value of header(name);
// click(button) presses "cancelButton", "button1" or "button2" of the one
// shown dialog; type(text) types into it; geoLocation(lat, lon, alt),
// geoHeading(m, t), geoError() feed reports; geoCounts() gives the running
// location and heading update counts; httpPending() the requests not ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include "fixtureproject.h"
#include "luabinding/accelerometerbinder.h"
#include "luabinding/alertdialogbinder.h"
#include "luabinding/geolocationbinder.h"
#include "luabinding/gyroscopebinder.h"
#include "headlesshost.h"
#include "libs/platform/gevent.h"
#include "libs/platform/ggeolocation.h"
#include "libs/platform/ghttp.h"
#include "libs/platform/gui.h"
#include "luabinding/luaapplication.h"
#include "../services/servicestest.h"
#include "luabinding/textinputdialogbinder.h"
#include "luabinding/urlloaderbinder.h"

namespace {

using testsupport::FixtureCase;

LoopbackHttpServer* s_server = nullptr;

QByteArray answerFor(const ServedRequest& req)
{
    const QByteArray path = req.path;
    if (path.startsWith("/hold"))
        return QByteArray();
    if (path.startsWith("/missing"))
        return LoopbackHttpServer::answer(404, "not here", {{"X-Kind", "missing"}});
    if (path.startsWith("/big"))
        return LoopbackHttpServer::answer(200, QByteArray(200000, 'b'));
    if (path.startsWith("/zero"))
        return LoopbackHttpServer::answer(200, QByteArray("a\0b\0c", 5));
    return LoopbackHttpServer::answer(200, req.method + " " + req.body,
                                      {{"X-Method", req.method}, {"X-Test", req.header("X-Test")}});
}

bool hasGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return present;
}

int url(lua_State* L)
{
    const QByteArray u = s_server->url(luaL_checkstring(L, 1));
    lua_pushlstring(L, u.constData(), size_t(u.size()));
    return 1;
}

int pump(lua_State* L)
{
    pumpFor(int(luaL_optinteger(L, 1, 10)));
    return 0;
}

int served(lua_State* L)
{
    const auto& requests = s_server->requests();
    lua_pushinteger(L, lua_Integer(requests.size()));
    if (requests.empty())
        return 1;
    const ServedRequest& last = requests.back();
    lua_pushlstring(L, last.method.constData(), size_t(last.method.size()));
    lua_pushlstring(L, last.path.constData(), size_t(last.path.size()));
    lua_pushlstring(L, last.body.constData(), size_t(last.body.size()));
    const QByteArray header = last.header(luaL_optstring(L, 1, "X-Test"));
    if (header.isNull())
        lua_pushnil(L);
    else
        lua_pushlstring(L, header.constData(), size_t(header.size()));
    return 5;
}

QDialog* shownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "guiDialog" && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

int click(lua_State* L)
{
    QDialog* dialog = shownDialog();
    if (!dialog)
        return luaL_error(L, "no dialog is shown");
    auto* button = dialog->findChild<QPushButton*>(luaL_checkstring(L, 1));
    if (!button)
        return luaL_error(L, "the dialog has no such button");
    QTest::mouseClick(button, Qt::LeftButton);
    return 0;
}

int type(lua_State* L)
{
    QDialog* dialog = shownDialog();
    QLineEdit* edit = dialog ? dialog->findChild<QLineEdit*>("textEdit") : nullptr;
    if (!edit)
        return luaL_error(L, "no text dialog is shown");
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(luaL_checkstring(L, 1)));
    return 0;
}

int geoLocation(lua_State* L)
{
    ggeolocationp_locationUpdate(luaL_checknumber(L, 1), luaL_checknumber(L, 2),
                                 luaL_checknumber(L, 3));
    return 0;
}

int geoHeading(lua_State* L)
{
    ggeolocationp_headingUpdate(luaL_checknumber(L, 1), luaL_checknumber(L, 2));
    return 0;
}

int geoError(lua_State*)
{
    ggeolocationp_error();
    return 0;
}

int geoCounts(lua_State* L)
{
    lua_pushinteger(L, ggeolocation_locationUpdateCount());
    lua_pushinteger(L, ggeolocation_headingUpdateCount());
    return 2;
}

int httpPending(lua_State* L)
{
    lua_pushinteger(L, lua_Integer(ghttp_PendingCount()));
    return 1;
}

int ignoringSsl(lua_State* L)
{
    lua_pushboolean(L, ghttp_IsIgnoringSSLErrors());
    return 1;
}

void prepare(LuaApplication* host, void*)
{
    lua_State* L = host->getLuaState();
    Application* application = host->getApplication();
    // Until the start-up bindings list them, the run registers them itself.
    if (!hasGlobal(L, "Accelerometer"))
        registerAccelerometerBinder(L, application);
    if (!hasGlobal(L, "UrlLoader"))
        registerUrlLoaderBinder(L, application);
    if (!hasGlobal(L, "Geolocation"))
        registerGeolocationBinder(L, application);
    if (!hasGlobal(L, "Gyroscope"))
        registerGyroscopeBinder(L, application);
    if (!hasGlobal(L, "AlertDialog"))
        registerAlertDialogBinder(L, application);
    if (!hasGlobal(L, "TextInputDialog"))
        registerTextInputDialogBinder(L, application);
    static const luaL_Reg functions[] = {
        {"url", url},
        {"pump", pump},
        {"served", served},
        {"click", click},
        {"type", type},
        {"geoLocation", geoLocation},
        {"geoHeading", geoHeading},
        {"geoError", geoError},
        {"geoCounts", geoCounts},
        {"httpPending", httpPending},
        {"ignoringSsl", ignoringSsl},
        {nullptr, nullptr},
    };
    luaL_register(L, "testhost", functions);
    lua_pop(L, 1);
}

testsupport::FixtureRun projectRun()
{
    testsupport::FixtureRun run;
    run.projectsDir = std::filesystem::path(BRIVANE_TEST_DATA_DIR) / "projects";
    run.prepare = prepare;
    run.dumpVariable = "LUASERVICES_ACTUAL_DIR";
    return run;
}

class LuaServicesProject : public ::testing::TestWithParam<FixtureCase> {
};

TEST_P(LuaServicesProject, PrintsExactlyWhatIsExpected)
{
    ensureTestApplication();  // widgets, before the host's GUI application
    ASSERT_TRUE(testsupport::headlessReady());
    gui_init();
    std::unique_ptr<LoopbackHttpServer> server(new LoopbackHttpServer);
    server->setHandler(answerFor);
    s_server = server.get();

    const FixtureCase& c = GetParam();
    testsupport::FixtureOutcome outcome;
    testsupport::runFixture(c, projectRun(), &outcome);
    s_server = nullptr;
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.output, outcome.expected);
    // Nothing of the run outlives it.
    EXPECT_EQ(ghttp_PendingCount(), 0u);
    EXPECT_EQ(ggeolocation_locationUpdateCount(), 0);
    EXPECT_EQ(ggeolocation_headingUpdateCount(), 0);
    EXPECT_EQ(shownDialog(), nullptr);
    ghttp_Cleanup();  // the network manager goes with the run, not at process exit
    gui_cleanup();
}

// One project's choice to ignore certificate errors ends with its state.
TEST(LuaServicesSsl, EveryFreshStateChecksCertificatesAgain)
{
    ensureTestApplication();
    ASSERT_TRUE(testsupport::headlessReady());
    const FixtureCase sslreset = {"sslreset", 1, HEADLESS_OK};
    for (int run = 0; run < 2; ++run) {
        testsupport::FixtureOutcome outcome;
        ASSERT_NO_FATAL_FAILURE(testsupport::runFixture(sslreset, projectRun(), &outcome));
        EXPECT_EQ(outcome.result, HEADLESS_OK);
        EXPECT_EQ(outcome.output, outcome.expected) << "run " << run;
    }
    ghttp_Cleanup();
}

const FixtureCase kFixtures[] = {
    {"sensors", 20, HEADLESS_OK},
    {"dialogs", 40, HEADLESS_OK},
    {"urlloader", 600, HEADLESS_OK},
    {"urlloaderargs", 1, HEADLESS_OK},
};

INSTANTIATE_TEST_SUITE_P(Projects, LuaServicesProject, ::testing::ValuesIn(kFixtures),
                         testsupport::fixtureName);

}  // namespace
