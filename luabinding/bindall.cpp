/*
 * Prepares a Lua state for a project. bindAll fills the registry tables, redirects Lua's file
 * functions, registers the classes and then runs plug-ins and built-in scripts, each step relying
 * on the ones before it. Errors take two ways to runBindAll: one raised by registration ends
 * bindAll, while one from a plug-in or script is stored in the registry by recordStartupError and
 * start-up goes on. The replaced loadfile, dofile, io.open and io.lines keep the function they
 * replace as upvalue 1, and whatever loads Lua source by name goes through loadFileThroughVfs.
 */
#include "bindall.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "2dsg/application.h"
#include "accelerometerbinder.h"
#include "alertdialogbinder.h"
#include "applicationbinder.h"
#include "binder.h"
#include "bitmapbinder.h"
#include "dibbinder.h"
#include "eventbinder.h"
#include "eventdispatcherbinder.h"
#include "fontbasebinder.h"
#include "fontbinder.h"
#include "geolocationbinder.h"
#include "gyroscopebinder.h"
#include "keycode.h"
#include "keys.h"
#include "libs/core/luaglue.h"
#include "libs/core/pluginmanager.h"
#include "libs/platform/glog.h"
#include "libs/vfs/gpath.h"
#include "libs/vfs/gstdio.h"
#include "luastackguard.h"
#include "matrixbinder.h"
#include "meshbinder.h"
#include "movieclipbinder.h"
#include "rendertargetbinder.h"
#include "scripts/builtinscripts.h"
#include "shaderbinder.h"
#include "shapebinder.h"
#include "soundbinder.h"
#include "spritebinder.h"
#include "stagebinder.h"
#include "textfieldbinder.h"
#include "textinputdialogbinder.h"
#include "texturebinder.h"
#include "texturepackbinder.h"
#include "textureregionbinder.h"
#include "tilemapbinder.h"
#include "timerbinder.h"
#include "ttfontbinder.h"
#include "urlloaderbinder.h"
#include "util/platformutil.h"
#include "zlibbinder.h"

namespace {

// The first error a plug-in or built-in script raised during bindAll.
char keyStartupError;

// The physics module is built above this library; the program hands it in.
StartupModuleFunction s_physicsModule = nullptr;

// The class table below is constant, while the physics function is set at run time. This wrapper
// gives the table a fixed entry and looks at the variable only when bindAll reaches it.
void registerPhysicsModule(lua_State* L, Application* application)
{
    if (s_physicsModule)
        s_physicsModule(L, application);
}

// ---------------------------------------------------------------------------
// Engine classes, registered in this order; every base class comes before the
// classes deriving from it. An entry without a function belongs to a binder
// that is not part of the program yet: it is skipped.

struct ClassRegistration {
    const char* name;
    StartupModuleFunction registerClass;
};

const ClassRegistration s_classes[] = {
    {"Event", registerEventBinder},
    {"EventDispatcher", registerEventDispatcherBinder},
    {"Timer", registerTimerBinder},
    {"Matrix", registerMatrixBinder},
    {"Sprite", registerSpriteBinder},  // with BlendFactor
    {"TextureBase", registerTextureBaseBinder},
    {"Texture", registerTextureBinder},
    {"TexturePack", registerTexturePackBinder},
    {"TextureRegion", registerTextureRegionBinder},
    {"Bitmap", registerBitmapBinder},
    {"Stage", registerStageBinder},    // with the global stage
    {"FontBase", registerFontBaseBinder},
    {"Font", registerFontBinder},
    {"TTFont", registerTTFontBinder},
    {"TextField", registerTextFieldBinder},
    {"Accelerometer", registerAccelerometerBinder},
    {"box2d", registerPhysicsModule},  // package.preload["box2d"], when the program has it
    {"Dib", registerDibBinder},
    {"TileMap", registerTileMapBinder},
    {"Application", registerApplicationBinder},
    {"Shape", registerShapeBinder},
    {"MovieClip", registerMovieClipBinder},
    {"UrlLoader", registerUrlLoaderBinder},
    {"Geolocation", registerGeolocationBinder},
    {"Gyroscope", registerGyroscopeBinder},
    {"AlertDialog", registerAlertDialogBinder},
    {"TextInputDialog", registerTextInputDialogBinder},
    {"Mesh", registerMeshBinder},
    {"Sound", registerAudioBinder},  // then SoundChannel
    {"RenderTarget", registerRenderTargetBinder},
    {"Shader", registerShaderBinder},
};

// The pre-made event tables, in the order they are made.
char* const s_eventTableKeys[] = {
    &keySpareEvent,     &keyEnterFrameEvent, &keyMouseEvent,    &keyTouchEvent,
    &keyPenTabletEvent, &keyTimerEvent,      &keyKeyboardEvent, &keyCompleteEvent,
};

// Takes the error value off the stack, logs it, and stores its text only while the registry slot
// is still nil. With two failing plug-ins the log has both errors and runBindAll reports the
// first.
void recordStartupError(lua_State* L, int status)
{
    const std::string text = luaErrorText(L, -1, status);
    lua_pop(L, 1);
    glog_e("%s", text.c_str());
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyStartupError);
    const bool first = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (first) {
        lua_pushlstring(L, text.data(), text.size());
        luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyStartupError);
    }
}

// Runs inside the protected call of openPlugins. The argument is popped so that the plug-in's main
// starts with an empty stack, and returning 0 drops whatever main leaves there.
int openPlugin(lua_State* L)
{
    GGPlugin* plugin = static_cast<GGPlugin*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    plugin->main(L, 0);
    return 0;
}

void openPlugins(lua_State* L)
{
    const std::vector<GGPlugin>& plugins = PluginManager::instance().plugins();
    for (size_t i = 0; i < plugins.size(); ++i) {
        if (!plugins[i].main)
            continue;
        lua_pushcfunction(L, openPlugin);
        // Points into the plug-in list itself, so the entry has to stay where it is until the call
        // returns.
        lua_pushlightuserdata(L, const_cast<GGPlugin*>(&plugins[i]));
        const int status = lua_pcall_traceback(L, 1, 0, 0);
        if (status != 0)
            recordStartupError(L, status);
    }
}

// Stores one Event object in the registry for each key of s_eventTableKeys. Nothing is caught
// here: an error in Event.new leaves bindAll and is reported by runBindAll.
void makeEventTables(lua_State* L)
{
    // Until the Event class is part of the program there is nothing to make.
    lua_getglobal(L, "Event");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "new");
    const bool haveNew = lua_isfunction(L, -1);
    lua_pop(L, 2);
    if (!haveNew)
        return;

    for (char* key : s_eventTableKeys) {
        lua_getglobal(L, "Event");
        lua_getfield(L, -1, "new");
        // Removes the class table from under the function, so the call below is Event.new(null
        // pointer) with no self argument.
        lua_remove(L, -2);
        lua_pushlightuserdata(L, nullptr);
        lua_call(L, 1, 1);
        luaL_rawsetptr(L, LUA_REGISTRYINDEX, key);
    }
}

// A script that does not load is logged here and skipped without touching the stored start-up
// error. One that loads and then raises goes through recordStartupError and makes runBindAll
// return false.
void runBuiltinScripts(lua_State* L)
{
    for (int i = 0; i < g_builtinScriptCount; ++i) {
        const BuiltinScript& script = g_builtinScripts[i];
        if (luaL_loadbuffer(L, script.text, script.length, script.name) != 0) {
            glog_e("built-in script %s does not load: %s", script.name, lua_tostring(L, -1));
            lua_pop(L, 1);
            continue;
        }
        const int status = lua_pcall_traceback(L, 0, 0, 0);
        if (status != 0)
            recordStartupError(L, status);
    }
}

int osTimer(lua_State* L)
{
    lua_pushnumber(L, clockSeconds());
    return 1;
}

void setOsTimer(lua_State* L)
{
    lua_getglobal(L, "os");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcfunction(L, osTimer);
    lua_setfield(L, -2, "timer");
    lua_pop(L, 1);
}

// ---------------------------------------------------------------------------
// File access through the virtual file system.

struct VfsReader {
    FILE* file;
    // Set when a leading '#' line was skipped; readVfs answers it with a single newline and clears
    // it.
    bool extraLine;
    int error;  // errno of the failed read, 0 while none failed
    // Part of the reader, not a local of readVfs, because lua_load still reads the block after
    // readVfs has returned.
    char buffer[LUAL_BUFFERSIZE];
};

// The reader callback of lua_load: hands over the file in blocks of at most LUAL_BUFFERSIZE bytes.
// Null ends the chunk, both at the end of the file and after a failed read, so the caller has to
// test the file for an error afterwards.
const char* readVfs(lua_State*, void* data, size_t* size)
{
    VfsReader* reader = static_cast<VfsReader*>(data);
    if (reader->extraLine) {
        // The skipped '#' line still counts, so line numbers stay right.
        reader->extraLine = false;
        *size = 1;
        return "\n";
    }
    if (std::feof(reader->file))
        return nullptr;
    // Cleared so that a failed read cannot report an older error; EIO stands in when the failure
    // sets no errno.
    errno = 0;
    *size = std::fread(reader->buffer, 1, sizeof(reader->buffer), reader->file);
    if (*size == 0 && std::ferror(reader->file))
        reader->error = errno ? errno : EIO;
    return *size > 0 ? reader->buffer : nullptr;
}

// Replaces the chunk name at nameIndex by the error message, so the caller ends up with exactly
// one new value on the stack.
int fileError(lua_State* L, const char* what, int nameIndex, int error)
{
    // Skips the '@' of the chunk name: "@main.lua" is reported as main.lua. The pointer belongs to
    // the string in that slot, which is why the slot is removed only after the message is built.
    const char* name = lua_tostring(L, nameIndex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, name, std::strerror(error));
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

int vfsLoadfile(lua_State* L)
{
    if (lua_isnoneornil(L, 1)) {
        // No name: the standard input, as before.
        lua_pushvalue(L, lua_upvalueindex(1));
        // Moves the original function below the arguments, where lua_call expects it.
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    const char* name = luaL_checkstring(L, 1);
    if (loadFileThroughVfs(L, name) == 0)
        return 1;
    lua_pushnil(L);
    // Puts nil below the message, giving the pair nil, message that loadfile returns on failure.
    lua_insert(L, -2);
    return 2;
}

int vfsDofile(lua_State* L)
{
    if (lua_isnoneornil(L, 1)) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    const char* name = luaL_checkstring(L, 1);
    // Taken before the chunk is pushed. The call removes the chunk and leaves its results, so with
    // n = 1 and a chunk returning two values the top is 3 and 3 - 1 = 2 results are returned.
    const int n = lua_gettop(L);
    if (loadFileThroughVfs(L, name) != 0)
        lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// Tests a name by opening it through the virtual file system and closing it again, so a candidate
// counts as found under the same name rules by which it is loaded later.
bool readable(const char* name)
{
    FILE* f = g_fopen(name, "r");
    if (!f)
        return false;
    g_fclose(f);
    return true;
}

// The next template of a ';'-separated path, pushed; null at the end.
const char* pushNextTemplate(lua_State* L, const char* path)
{
    // Skipping runs of ';' ignores empty templates: "?.lua;;lib/?.lua" gives "?.lua" and then
    // "lib/?.lua". The returned pointer stands on the ';' or the terminator after the template,
    // which is where the next call goes on.
    while (*path == ';')
        path++;
    if (*path == '\0')
        return nullptr;
    const char* end = std::strchr(path, ';');
    if (!end)
        end = path + std::strlen(path);
    lua_pushlstring(L, path, size_t(end - path));
    return end;
}

// require's searcher for Lua files: package.path, names resolved through the
// virtual file system. Upvalue 1 is the package table.
int vfsLuaSearcher(lua_State* L)
{
    const char* module = luaL_checkstring(L, 1);
    const int top = lua_gettop(L);
    // Turns dots into directory separators, so "a.b" becomes "a/b" where the separator is a slash.
    // The result stays on the stack, which keeps the pointer valid during the loop.
    const char* name = luaL_gsub(L, module, ".", LUA_DIRSEP);
    lua_getfield(L, lua_upvalueindex(1), "path");
    const char* path = lua_tostring(L, -1);
    if (!path)
        luaL_error(L, LUA_QL("package.path") " must be a string");
    lua_pushliteral(L, "");  // the accumulated "no file" lines
    const char* fileName = nullptr;
    // On entry to each round the collected lines are on top. The template is pushed above them and
    // replaced by the candidate; a miss joins its line to the collected ones, leaving one string
    // again. On a hit the candidate stays on the stack, because fileName points into it.
    while ((path = pushNextTemplate(L, path)) != nullptr) {
        const char* candidate = luaL_gsub(L, lua_tostring(L, -1), LUA_PATH_MARK, name);
        lua_remove(L, -2);
        if (readable(candidate)) {
            fileName = candidate;
            break;
        }
        lua_pushfstring(L, "\n\tno file " LUA_QS, candidate);
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
    // require takes a string from a searcher as a part of its own "not found" message and goes on
    // with the next searcher.
    if (!fileName)
        return 1;  // the "no file" lines
    // A file that exists but does not load raises at once; later templates are not tried.
    if (loadFileThroughVfs(L, fileName) != 0)
        luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s",
                   lua_tostring(L, 1), fileName, lua_tostring(L, -1));
    // Moves the chunk into the first slot above the arguments and cuts off the path, the collected
    // lines and the file name, so that the chunk is the value returned.
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
    return 1;
}

// io.open with the name resolved; messages name the file as the project did.
int vfsIoOpen(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const int nargs = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    // Only the name is changed; the loop copies the remaining arguments, so the call again has
    // nargs of them. The originals stay below for the error message.
    lua_pushstring(L, gpath_transform(name));
    for (int i = 2; i <= nargs; ++i)
        lua_pushvalue(L, i);
    lua_call(L, nargs, LUA_MULTRET);
    // Results start right above the arguments. For a failed io.open(name, "r") nargs is 2, so nil,
    // message and error number are in slots 3, 4 and 5, and slot 4 is rewritten with the name the
    // project gave.
    const int base = nargs + 1;
    const int results = lua_gettop(L) - nargs;
    if (results >= 3 && lua_isnil(L, base) && lua_isnumber(L, base + 2)) {
        const int error = int(lua_tointeger(L, base + 2));
        lua_pushfstring(L, "%s: %s", lua_tostring(L, 1), std::strerror(error));
        lua_replace(L, base + 1);
    }
    return results;
}

int vfsIoLines(lua_State* L)
{
    if (lua_isnoneornil(L, 1)) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    const char* name = luaL_checkstring(L, 1);
    // Opened only to find a failure here, where the message can carry the project's own name. The
    // original io.lines then opens the transformed path itself.
    FILE* f = g_fopen(name, "r");
    if (!f) {
        // Saved before the Lua calls, which may change errno.
        const int error = errno;
        lua_pushfstring(L, "%s: %s", name, std::strerror(error));
        luaL_argerror(L, 1, lua_tostring(L, -1));
    }
    g_fclose(f);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushstring(L, gpath_transform(name));
    lua_call(L, 1, 1);
    return 1;
}

// t[field] = closure(fn, old t[field]) for a table at the top of the stack.
void wrapField(lua_State* L, const char* field, lua_CFunction fn)
{
    // The old value becomes the upvalue of the new closure, whatever it is at that moment. Running
    // this twice for a field would therefore nest one wrapper in the other.
    lua_getfield(L, -1, field);
    lua_pushcclosure(L, fn, 1);
    lua_setfield(L, -2, field);
}

}  // namespace

void setPhysicsModuleRegistration(StartupModuleFunction registration)
{
    s_physicsModule = registration;
}

int loadFileThroughVfs(lua_State* L, const char* name)
{
    // This slot holds the chunk name during the whole load, for lua_load as well as for error
    // messages. Each way out removes it, leaving just the chunk or the message.
    const int nameIndex = lua_gettop(L) + 1;
    lua_pushfstring(L, "@%s", name);
    VfsReader reader;
    reader.extraLine = false;
    reader.error = 0;
    reader.file = g_fopen(name, "rb");
    if (!reader.file)
        return fileError(L, "open", nameIndex, errno);
    errno = 0;
    int c = std::getc(reader.file);
    if (c == EOF && std::ferror(reader.file))
        reader.error = errno ? errno : EIO;
    if (c == '#') {
        reader.extraLine = true;
        while ((c = std::getc(reader.file)) != EOF && c != '\n') {
        }
        if (c == '\n')
            c = std::getc(reader.file);
    }
    if (c != EOF)
        std::ungetc(c, reader.file);
    const int status = lua_load(L, readVfs, &reader, lua_tostring(L, nameIndex));
    // Asked before the file is closed, since the stream cannot be used afterwards.
    const bool readFailed = std::ferror(reader.file) != 0;
    g_fclose(reader.file);
    if (readFailed) {
        // After a failed read lua_load saw only the beginning of the file, and that may even have
        // compiled. Its result is dropped and the read error returned instead.
        lua_settop(L, nameIndex);
        return fileError(L, "read", nameIndex, reader.error ? reader.error : EIO);
    }
    lua_remove(L, nameIndex);
    return status;
}

void openVfsFileAccess(lua_State* L)
{
    const int top = lua_gettop(L);

    // Pushed as an ordinary value because wrapField works on the table at the top of the stack.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    wrapField(L, "loadfile", vfsLoadfile);
    wrapField(L, "dofile", vfsDofile);
    lua_pop(L, 1);

    lua_getglobal(L, "io");
    if (lua_istable(L, -1)) {
        wrapField(L, "open", vfsIoOpen);
        wrapField(L, "lines", vfsIoLines);
    }
    lua_pop(L, 1);

    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        const int package = lua_gettop(L);
        lua_getfield(L, package, "loaders");
        if (lua_istable(L, -1)) {
            // The searcher keeps the package table itself and reads its path at each call. A
            // project can therefore change package.path later and have it take effect.
            lua_pushvalue(L, package);
            lua_pushcclosure(L, vfsLuaSearcher, 1);
            lua_rawseti(L, -2, 2);  // the Lua-file searcher; preload stays first
        }
    }
    lua_settop(L, top);
}

std::string luaErrorText(lua_State* L, int index, int status)
{
    // For a status that is not one of Lua's own the error value is not looked at.
    if (status != 0 && status != LUA_ERRRUN && status != LUA_ERRSYNTAX && status != LUA_ERRMEM &&
        status != LUA_ERRERR && status != LUA_ERRFILE)
        return "(a native exception passed through a Lua call)";
    // Makes a relative index absolute, since the pushes below would shift it: with five values on
    // the stack, -1 becomes 5. Pseudo-indices such as the registry stay as they are.
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    }
    if (luaL_getmetafield(L, index, "__tostring")) {
        lua_pushvalue(L, index);
        // A __tostring that raises or returns something other than a string leaves one value too,
        // which is popped before falling through to the type name.
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            std::string result(text, length);
            lua_pop(L, 1);
            return result;
        }
        lua_pop(L, 1);
    }
    return std::string("(error object is a ") + lua_typename(L, type) + " value)";
}

// Runs in a fixed order: registry tables and Object first, then file access, classes, plug-ins,
// event tables and scripts. KeyCode, os.timer and zlib are set up only after the built-in scripts
// have run, so a script cannot count on them while it loads.
int bindAll(lua_State* L)
{
    Application* application = static_cast<Application*>(lua_touserdata(L, 1));
    lua_pop(L, 1);

    LuaStackGuard guard(L, "bindAll", 0);

    // These tables have to exist before listeners are used; CppLuaBridge, for one, looks for its
    // closures under keyEventClosures and finds nothing without the table.
    lua_newtable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyTouchPool);
    lua_newtable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyEventClosures);
    lua_newtable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyFrameEvents);
    luaL_newweaktable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyPhysicsObjects);
    lua_newtable(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyRunningTimers);

    // The same table is kept in the registry under "Object" and as the global, and it must be
    // there before the first class without another base is registered.
    luaL_newmetatable(L, "Object");
    lua_setglobal(L, "Object");

    // Done before plug-ins and scripts run, so that they already get the redirected functions.
    openVfsFileAccess(L);

    for (const ClassRegistration& entry : s_classes) {
        if (entry.registerClass)
            entry.registerClass(L, application);
    }

    openPlugins(L);
    makeEventTables(L);
    runBuiltinScripts(L);
    registerKeyCode(L);
    setOsTimer(L);
    registerZlib(L);
    return 0;
}

bool runBindAll(lua_State* L, Application* application, std::string* error)
{
    const int top = lua_gettop(L);
    lua_pushcfunction(L, bindAll);
    lua_pushlightuserdata(L, application);
    const int status = lua_pcall_traceback(L, 1, 0, 0);
    std::string text;
    bool ok = true;
    if (status != 0) {
        text = luaErrorText(L, -1, status);
        glog_e("%s", text.c_str());
        ok = false;
    }
    lua_settop(L, top);

    // A plug-in or script error came first, since classes are registered before.
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyStartupError);
    // The recorded error replaces the text of a later failure that ended bindAll, and it also
    // turns an otherwise successful run into false.
    if (lua_isstring(L, -1)) {
        size_t length = 0;
        const char* recorded = lua_tolstring(L, -1, &length);
        text.assign(recorded, length);
        ok = false;
    }
    lua_pop(L, 1);
    // Emptied so that another run on the same state does not report this error again.
    lua_pushnil(L);
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyStartupError);

    if (!ok && error)
        *error = text;
    return ok;
}
