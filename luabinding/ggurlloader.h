#pragma once
// The native object behind the Lua class UrlLoader: one HTTP request at a
// time, whose results reach the loader's Lua object as "complete", "error"
// and "progress" events.
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "libs/core/eventdispatcher.h"

// Registry tables, made by the first UrlLoader.new of a state:
// loading set: loader Lua object -> true, holding it while its request runs;
inline char keyUrlLoaderLoading;
// loader map: weak values, native GGUrlLoader* (light userdata) -> Lua object.
inline char keyUrlLoaderObjects;

// A request as read from Lua, checked before anything is made.
struct GGUrlRequest {
    enum Method { GET, POST, PUT, DELETE };
    bool hasUrl = false;
    std::string url;  // as given; encoded when the request starts
    Method method = GET;
    bool hasHeaders = false;
    std::vector<std::pair<std::string, std::string>> headers;
    bool hasBody = false;
    std::string body;
};

// The URL with the bytes that may not stand in one percent-encoded: space,
// '"', '<', '>', '[', '\\', ']', '^', '`', '{', '|', '}', DEL, every byte from
// 0x80 and every control byte; a '%' not followed by two hex digits too.
std::string ggEncodeUrl(const char* url, size_t length);

class GGUrlLoader : public EventDispatcher {
public:
    // `L` is the host's main state.
    explicit GGUrlLoader(lua_State* L);
    ~GGUrlLoader() override;  // closes a running request

    // Closes the running request, then starts this one (nothing without a URL).
    void load(const GGUrlRequest& request);
    void close();
    int requestId() const { return id_; }

private:
    static void callback(int type, void* event, void* udata);
    void report(int type, void* event);

    lua_State* L_;
    unsigned generation_;
    int id_ = 0;
};
