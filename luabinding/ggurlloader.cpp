/*
 * Runs one HTTP request for a Lua loader object and turns the platform's callbacks into Lua
 * events. load() encodes the URL, closes what is running and starts the new request with `this` as
 * callback data; report() later finds the Lua object through the registry map, refills a cached
 * event table and dispatches it. id_ is non-zero while a request is open. A finished request
 * clears id_ and its hold in the loading set before listeners run, so a listener may start the
 * next one.
 */
#include "ggurlloader.h"

#include "cppluabridge.h"
#include "ggsupport.h"
#include "libs/core/luaglue.h"
#include "libs/core/stringid.h"
#include "libs/platform/ghttp.h"

namespace {

bool isHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool mustEncode(unsigned char c)
{
    return c <= 0x20 || c == '"' || c == '<' || c == '>' || (c >= 0x5B && c <= 0x5E) ||
           c == '`' || (c >= 0x7B && c <= 0x7D) || c >= 0x7F;
}

}  // namespace

std::string ggEncodeUrl(const char* url, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // A '%' counts as an escape when both digits lie inside the input. "%41" passes unchanged,
        // while in "a%4" the '%' at index 1 fails 3 < 3 and the result is "a%254".
        const bool escaped = c == '%' && i + 2 < length &&
                             isHex(static_cast<unsigned char>(url[i + 1])) &&
                             isHex(static_cast<unsigned char>(url[i + 2]));
        if ((c == '%' && !escaped) || mustEncode(c)) {
            out += '%';
            // High four bits first, then the low four: a space, 0x20, becomes "%20".
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// The generation recorded here lets report() tell whether L_ still refers to the same live state.
GGUrlLoader::GGUrlLoader(lua_State* L) : L_(L), generation_(trackLuaState(L)) {}

GGUrlLoader::~GGUrlLoader()
{
    close();
}

void GGUrlLoader::close()
{
    // Zero means no request, which makes repeated calls harmless, including the one from the
    // destructor.
    if (id_ == 0)
        return;
    // Also purges what the request had queued.
    ghttp_Close(id_);
    id_ = 0;
}

void GGUrlLoader::load(const GGUrlRequest& request)
{
    if (!request.hasUrl)
        return;
    // The entries point into the request's own strings, so the request has to stay unchanged until
    // the start call below returns.
    std::vector<ghttp_Header> headers;
    for (const auto& h : request.headers)
        headers.push_back({h.first.c_str(), h.second.c_str()});
    headers.push_back({nullptr, nullptr});
    const ghttp_Header* list = request.hasHeaders ? headers.data() : nullptr;
    // id_ has room for one request; starting another first would overwrite the id needed to close
    // the old one.
    close();
    const std::string url = ggEncodeUrl(request.url.data(), request.url.size());
    const void* body = request.hasBody ? request.body.data() : nullptr;
    const size_t bodySize = request.hasBody ? request.body.size() : 0;
    switch (request.method) {
    case GGUrlRequest::GET:
        // The callback receives this raw pointer, so the loader must stay at its address until the
        // request ends or is closed.
        id_ = ghttp_Get(url.c_str(), list, callback, this);
        break;
    case GGUrlRequest::POST:
        id_ = ghttp_Post(url.c_str(), list, body, bodySize, callback, this);
        break;
    case GGUrlRequest::PUT:
        id_ = ghttp_Put(url.c_str(), list, body, bodySize, callback, this);
        break;
    case GGUrlRequest::DELETE:
        id_ = ghttp_Delete(url.c_str(), list, callback, this);
        break;
    }
}

void GGUrlLoader::callback(int type, void* event, void* udata)
{
    static_cast<GGUrlLoader*>(udata)->report(type, event);
}

void GGUrlLoader::report(int type, void* event)
{
    const char* name;
    const char* field;
    switch (type) {
    case GHTTP_RESPONSE_EVENT:
        name = "complete";
        field = "__completeEvent";
        break;
    case GHTTP_ERROR_EVENT:
        name = "error";
        field = "__errorEvent";
        break;
    case GHTTP_PROGRESS_EVENT:
        name = "progress";
        field = "__progressEvent";
        break;
    default:
        return;
    }
    const bool ends = type != GHTTP_PROGRESS_EVENT;
    // Cleared before any Lua runs: a load() from a listener then stores its new id, and nothing
    // here overwrites it.
    if (ends)
        id_ = 0;
    // The state check comes first because L_ must not be touched once its state is gone. The slots
    // are reserved because the platform callback may arrive with little stack left.
    if (!luaStateAlive(L_, generation_) || !lua_checkstack(L_, 8))
        return;
    lua_State* L = L_;
    ggPushMapped(L, &keyUrlLoaderObjects, this);
    // The map holds its values weakly, so nil means there is no Lua object left to report to.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int object = lua_gettop(L);
    if (ends) {
        // Released before the listeners run: one that loads again holds it anew.
        luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyUrlLoaderLoading);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, object);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    if (!hasEventListener(StringId::instance()->id(name))) {
        lua_pop(L, 1);
        return;
    }

    // One event table per kind is cached on the object and refilled, so a listener that keeps the
    // table sees later events change it.
    lua_getfield(L, object, field);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        ggPushNewEvent(L, name);
        lua_pushvalue(L, -1);
        lua_setfield(L, object, field);
    }
    const int table = lua_gettop(L);
    if (type == GHTTP_RESPONSE_EVENT && event) {
        auto* e = static_cast<ghttp_ResponseEvent*>(event);
        // Pushed with its length, so a body containing zero bytes arrives whole.
        lua_pushlstring(L, static_cast<const char*>(e->data), e->size);
        lua_setfield(L, table, "data");
        // A response without a status clears the field rather than keeping
        // the status of an earlier request.
        if (e->httpStatusCode != -1)
            lua_pushinteger(L, e->httpStatusCode);
        else
            lua_pushnil(L);
        lua_setfield(L, table, "httpStatusCode");
        lua_newtable(L);
        // The list ends at a null name. When a name repeats, the later value replaces the earlier
        // one.
        for (const ghttp_Header* h = e->headers; h->name; ++h) {
            lua_pushstring(L, h->value);
            lua_setfield(L, -2, h->name);
        }
        lua_setfield(L, table, "headers");
    } else if (type == GHTTP_PROGRESS_EVENT && event) {
        auto* e = static_cast<ghttp_ProgressEvent*>(event);
        lua_pushinteger(L, e->bytesLoaded);
        lua_setfield(L, table, "bytesLoaded");
        lua_pushinteger(L, e->bytesTotal);
        lua_setfield(L, table, "bytesTotal");
    }
    ggDispatch(L, object, table);
    lua_pop(L, 2);
}
