/*
 * Gives Lua a class that starts, restarts and closes HTTP requests on a native GGUrlLoader. The
 * constructor and load both turn their arguments into a GGUrlRequest with readRequest, enter the
 * Lua object in a registry table of loading objects, and only then start the request. A second
 * registry table maps the native pointer to its Lua object. Closing stops the native loader first
 * and then drops the loading entry.
 */
#include "urlloaderbinder.h"

#include <cstring>

#include "2dsg/errorstatus.h"
#include "binder.h"
#include "cppluabridge.h"
#include "ggsupport.h"
#include "ggurlloader.h"
#include "libs/core/luaglue.h"
#include "libs/platform/ghttp.h"

namespace {

// Fetches the native loader from argument 1; luaL_argerror does not return, so callers never get
// null.
GGUrlLoader* checkLoader(lua_State* L)
{
    auto* loader = static_cast<GGUrlLoader*>(Binder(L).getInstance("UrlLoader", 1));
    if (!loader)
        luaL_argerror(L, 1, "UrlLoader has no native object");
    return loader;
}

// A header name or value at `index` (a key or value met while walking the
// headers table, argument `arg`): strings and numbers, read from a copy so the
// walk is not disturbed; no line breaks or zero bytes.
std::string headerText(lua_State* L, int index, int arg, bool isName)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        const char* message = lua_pushfstring(L, "header %s must be a string, got %s",
                                              isName ? "name" : "value",
                                              lua_typename(L, type));
        luaL_argerror(L, arg, message);
    }
    // lua_tolstring turns a number into a string in place. Done to the key itself, that would make
    // the following lua_next lose its position in the table.
    lua_pushvalue(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Copied with its length, so an embedded zero byte reaches the validity check instead of
    // cutting the text short, and copied before the pop, while the Lua string is still anchored.
    std::string out(text, length);
    lua_pop(L, 1);
    const bool valid = isName ? ghttp_IsValidHeaderName(out.data(), out.size())
                              : ghttp_IsValidHeaderValue(out.data(), out.size());
    if (!valid) {
        const char* message =
            isName ? "header name must be a token: no spaces, ':' or control bytes"
                   : "header value may not hold a line break or a zero byte";
        luaL_argerror(L, arg, message);
    }
    return out;
}

// Reads (url, method, headers, body) from `first` on; raises on bad arguments.
void readRequest(lua_State* L, int first, GGUrlRequest* request)
{
    // Without a URL, hasUrl stays as it was and the remaining arguments are not looked at.
    if (lua_isnoneornil(L, first))
        return;
    size_t length = 0;
    const char* url = luaL_checklstring(L, first, &length);
    request->hasUrl = true;
    request->url.assign(url, length);

    if (!lua_isnoneornil(L, first + 1)) {
        const char* method = luaL_checklstring(L, first + 1, nullptr);
        // The match is case-sensitive: "get" is accepted, "GET" raises. Scripts can pass
        // UrlLoader.GET, which holds "get".
        if (std::strcmp(method, "get") == 0)
            request->method = GGUrlRequest::GET;
        else if (std::strcmp(method, "post") == 0)
            request->method = GGUrlRequest::POST;
        else if (std::strcmp(method, "put") == 0)
            request->method = GGUrlRequest::PUT;
        else if (std::strcmp(method, "delete") == 0)
            request->method = GGUrlRequest::DELETE;
        else
            luaL_error(L, "%s", ErrorStatus(2010, "method").message());
    }

    const int headers = first + 2;
    if (lua_istable(L, headers)) {
        request->hasHeaders = true;
        lua_pushnil(L);
        // Each round leaves the key at -2 and the value at -1; popping just the value keeps the
        // key that the next lua_next needs.
        while (lua_next(L, headers)) {
            std::string name = headerText(L, -2, headers, true);
            std::string value = headerText(L, -1, headers, false);
            request->headers.emplace_back(std::move(name), std::move(value));
            lua_pop(L, 1);
        }
    }

    if (request->method == GGUrlRequest::POST || request->method == GGUrlRequest::PUT) {
        // The headers table may be left out, and the body then takes its place. With first = 1,
        // (url, "post", "x") reads the body from argument 3, and (url, "post", {}, "x") from
        // argument 4.
        const int body = request->hasHeaders ? headers + 1 : headers;
        if (!lua_isnoneornil(L, body)) {
            size_t size = 0;
            const char* data = luaL_checklstring(L, body, &size);
            request->hasBody = true;
            request->body.assign(data, size);
        }
    }
}

// loading[object at `index`] = true.
void holdLoading(lua_State* L, int index)
{
    // The table is pushed before `index` is used, so `index` must be absolute; a negative one
    // would name the wrong slot. The object is the key, so holding it twice still leaves one
    // entry, which one release removes.
    ggPushRegistryTable(L, &keyUrlLoaderLoading, false);
    lua_pushvalue(L, index);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Assigning nil removes the entry. A missing table or an object that is not held is no error, so
// closing twice does no harm here.
void releaseLoading(lua_State* L, int index)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyUrlLoaderLoading);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, index);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

int create(lua_State* L)
{
    GGUrlRequest request;
    // Parsed before the loader is allocated, so a bad argument raises with nothing to release.
    readRequest(L, 1, &request);

    // The loader gets the main state because L may be a coroutine that is collected before the
    // request ends.
    auto* loader = new GGUrlLoader(mainLuaState(L));
    // Until pushInstance succeeds, no Lua object owns the loader, so its reference is dropped here
    // before the exception goes on.
    try {
        Binder(L).pushInstance("UrlLoader", loader);
    } catch (...) {
        loader->unref();
        throw;
    }
    const int self = lua_gettop(L);
    ggPushRegistryTable(L, &keyUrlLoaderObjects, true);
    lua_pushlightuserdata(L, loader);
    lua_pushvalue(L, self);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    holdLoading(L, self);
    loader->load(request);
    return 1;
}

int load(lua_State* L)
{
    GGUrlLoader* loader = checkLoader(L);
    GGUrlRequest request;
    // Argument 1 is the loader itself, so the request starts at 2. Bad arguments raise before the
    // loader is held or touched.
    readRequest(L, 2, &request);
    holdLoading(L, 1);
    loader->load(request);
    return 0;
}

int close(lua_State* L)
{
    GGUrlLoader* loader = checkLoader(L);
    loader->close();
    // Always released, so a loader made without a URL is not held for ever.
    releaseLoading(L, 1);
    return 0;
}

int ignoreSslErrors(lua_State*)
{
    ghttp_IgnoreSSLErrors();
    return 0;
}

}  // namespace

UrlLoaderBinder::UrlLoaderBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"load", load},
        {"close", close},
        {"ignoreSslErrors", ignoreSslErrors},
        {nullptr, nullptr},
    };
    Binder(L).createClass("UrlLoader", "EventDispatcher", create, Binder::destruct,
                          functionList);
    // The constants go into the class table itself; lua_setfield pops each value, so the table is
    // back on top for the next round.
    lua_getglobal(L, "UrlLoader");
    static const char* const constants[][2] = {
        {"GET", "get"}, {"POST", "post"}, {"PUT", "put"}, {"DELETE", "delete"},
    };
    for (const auto& c : constants) {
        lua_pushstring(L, c[1]);
        lua_setfield(L, -2, c[0]);
    }
    lua_pop(L, 1);
}

void registerUrlLoaderBinder(lua_State* L, Application*)
{
    ghttp_ResetIgnoreSSLErrors();
    UrlLoaderBinder binder(L);
}
