/*
 * Provides the global Lua object "application" and its methods. Each method checks self and then
 * usually asks one of three parties: the installed ApplicationPlatform for window and device
 * requests, the LuaApplication host for screen sizes, or the scene's Application for scale,
 * orientation and colour. Numbers from scripts are range-checked, clamped or saturated before they
 * are narrowed. The platform is looked up on each call, so a shell can be installed or removed
 * between calls, with the built-in one filling the gap.
 */
#include "applicationbinder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "2dsg/application.h"
#include "2dsg/errorstatus.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "libs/platform/gapplication.h"
#include "libs/platform/gtexture.h"
#include "luaapplication.h"

namespace {

// Answers while no shell is installed: no window, nothing to show.
class BuiltinPlatform : public ApplicationPlatform {
public:
    void openUrl(const char*) override {}
    bool canOpenUrl(const char*) override { return true; }
    void vibrate(int) override {}
    void setKeepAwake(bool) override {}
    void setWindowSize(int, int) override {}
    void setFullScreen(bool) override {}
    std::string getDeviceName() override
    {
        char name[256] = {0};
        // The last byte is kept out of the call and stays zero, so a name cut to fit is still
        // terminated.
        if (gethostname(name, sizeof name - 1) != 0)
            return std::string();
        return name;
    }
    std::string getLocale() override
    {
        // "pt_BR.UTF-8@euro" -> "pt_BR"
        const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        // The first variable that is set and not empty decides, and later ones are not consulted.
        for (const char* var : vars) {
            const char* value = std::getenv(var);
            if (value && *value) {
                std::string locale(value);
                // Without '.' or '@' the search gives npos and substr keeps the whole text. A
                // value such as ".UTF-8" leaves nothing, which becomes "C".
                locale = locale.substr(0, locale.find_first_of(".@"));
                return locale.empty() ? std::string("C") : locale;
            }
        }
        return "C";
    }
    std::string getLanguage() override
    {
        const std::string locale = getLocale();
        // "pt_BR" gives "pt"; "C" has no underscore and stays whole.
        return locale.substr(0, locale.find('_'));
    }
    int getFps() override { return fps_; }
    void setFps(int fps) override { fps_ = fps; }
    void exitApplication() override {}
    std::vector<std::string> getDeviceInfo() override { return {"Linux"}; }
    void setDesktopProperty(const char*, const char*) override {}
    std::string getDesktopProperty(const char*) override { return std::string(); }

private:
    // Only remembered, so that getFps returns what setFps was given; it paces nothing here.
    int fps_ = 60;
};

BuiltinPlatform s_builtin;
// Null means the built-in platform is in use. The pointer is borrowed and never deleted here.
ApplicationPlatform* s_platform = nullptr;

ApplicationPlatform* platform()
{
    return s_platform ? s_platform : &s_builtin;
}

// The position in each table is the enum value, as the setters cast the index found and the
// getters index by the enum. Reordering a table or its enum alone would swap meanings, and the
// counts 4 and 8 in the callers must follow any change in length.
const char* const kOrientationNames[] = {"portrait", "landscapeLeft", "portraitUpsideDown", "landscapeRight"};
const char* const kScaleModeNames[] = {"noScale", "center",  "pixelPerfect", "letterbox",
                                       "crop",    "stretch", "fitWidth",     "fitHeight"};

// Self must be an Application; its pointer is never used.
void checkSelf(lua_State* L)
{
    Binder(L).getInstance("Application", 1);
}

LuaApplication* host(lua_State* L)
{
    // The void* is cast to LuaApplicationBase first and then down to LuaApplication; a direct cast
    // would skip any pointer adjustment between the two types.
    auto* base = static_cast<LuaApplicationBase*>(luaL_getdata(L));
    if (!base)
        luaL_error(L, "application: this Lua state has no host");
    return static_cast<LuaApplication*>(base);
}

Application* scene(lua_State* L)
{
    // A host can exist before its scene does, so this raises a Lua error of its own instead of
    // returning null.
    Application* application = host(L)->getApplication();
    if (!application)
        luaL_error(L, "application: the scene is not set up");
    return application;
}

// Raises the status message as a Lua error (as text, never as a format).
int raiseStatus(lua_State* L, int code, const char* argument)
{
    const ErrorStatus status(code, argument);
    lua_pushstring(L, status.message());
    return lua_error(L);
}

// A number truncated toward zero and held to the int range; NaN reads as 0.
int saturatedInt(double value)
{
    // The limits are tested before the cast because converting NaN or an out-of-range double to
    // int is undefined. So 1e10 gives 2147483647 and -3.7 gives -3.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// A whole-number dimension in 1..kApplicationMaxDimension at `index`.
int checkDimension(lua_State* L, int index)
{
    const lua_Number n = luaL_checknumber(L, index);
    // Written as a negated range so that NaN fails too. Fractions are dropped after the test:
    // 800.9 becomes 800, while 0.5 is refused. The message stays on the Lua stack while
    // luaL_argerror reads it.
    if (!(n >= 1 && n <= kApplicationMaxDimension)) {
        lua_pushfstring(L, "must be between 1 and %d", kApplicationMaxDimension);
        luaL_argerror(L, index, lua_tostring(L, -1));
    }
    return static_cast<int>(n);
}

// Index of the name equal to the string at `index` (its length included), or -1.
int lookUpName(lua_State* L, int index, const char* const* names, int count)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    for (int i = 0; i < count; ++i) {
        // Comparing lengths first rejects a Lua string that has a zero byte after a valid name,
        // which strcmp would accept.
        if (std::strlen(names[i]) == length && std::memcmp(names[i], text, length) == 0)
            return i;
    }
    return -1;
}

int openUrl(lua_State* L)
{
    checkSelf(L);
    platform()->openUrl(luaL_checkstring(L, 2));
    return 0;
}

int canOpenUrl(lua_State* L)
{
    checkSelf(L);
    lua_pushboolean(L, platform()->canOpenUrl(luaL_checkstring(L, 2)));
    return 1;
}

int isPlayerMode(lua_State* L)
{
    checkSelf(L);
    lua_pushboolean(L, host(L)->isPlayerMode());
    return 1;
}

int getLogicalWidth(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, host(L)->getLogicalWidth());
    return 1;
}

int getLogicalHeight(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, host(L)->getLogicalHeight());
    return 1;
}

int getDeviceWidth(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, host(L)->getHardwareWidth());
    return 1;
}

int getDeviceHeight(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, host(L)->getHardwareHeight());
    return 1;
}

bool landscape(Orientation orientation)
{
    return orientation == eLandscapeLeft || orientation == eLandscapeRight;
}

int getContentWidth(lua_State* L)
{
    checkSelf(L);
    LuaApplication* h = host(L);
    // Landscape swaps the two logical sizes: with a logical 320 x 480, the content is 480 wide and
    // 320 high. getContentHeight makes the opposite choice and must stay in step.
    lua_pushnumber(L, landscape(h->getOrientation()) ? h->getLogicalHeight() : h->getLogicalWidth());
    return 1;
}

int getContentHeight(lua_State* L)
{
    checkSelf(L);
    LuaApplication* h = host(L);
    lua_pushnumber(L, landscape(h->getOrientation()) ? h->getLogicalWidth() : h->getLogicalHeight());
    return 1;
}

int getLogicalTranslateX(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, scene(L)->getLogicalTranslateX());
    return 1;
}

int getLogicalTranslateY(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, scene(L)->getLogicalTranslateY());
    return 1;
}

int getLogicalScaleX(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, scene(L)->getLogicalScaleX());
    return 1;
}

int getLogicalScaleY(lua_State* L)
{
    checkSelf(L);
    lua_pushnumber(L, scene(L)->getLogicalScaleY());
    return 1;
}

int vibrate(lua_State* L)
{
    checkSelf(L);
    // A missing or nil duration means 100.
    platform()->vibrate(saturatedInt(luaL_optnumber(L, 2, 100)));
    return 0;
}

int setKeepAwake(lua_State* L)
{
    checkSelf(L);
    // Follows Lua truth: a missing argument or nil is false, and the number 0 is true.
    platform()->setKeepAwake(lua_toboolean(L, 2) != 0);
    return 0;
}

int setBackgroundColor(lua_State* L)
{
    checkSelf(L);
    const lua_Number n = luaL_checknumber(L, 2);
    // Only the low 24 bits are a colour; anything that is not a number in the
    // 32-bit range has none.
    if (!(n >= -4294967296.0 && n <= 4294967295.0))
        luaL_argerror(L, 2, "must be a colour 0xRRGGBB");
    // Goes through long long because a negative double cannot be converted straight to unsigned.
    // The second step wraps, so -1 becomes 0xFFFFFFFF and gives white. 0xFF8000 splits into 255,
    // 128 and 0, that is 1.0, about 0.502 and 0.
    const unsigned int color = static_cast<unsigned int>(static_cast<long long>(n));
    scene(L)->setBackgroundColor(((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f,
                                 (color & 255) / 255.0f);
    return 0;
}

// Reverses the division by 255 in setBackgroundColor without rounding. Scaling by 256 puts the
// product slightly above the original value, so truncation restores it: 128 / 255 * 256 is about
// 128.5 and gives 128. Full intensity reaches 256 and is held to 255; negative values and NaN give
// 0.
int component256(float value)
{
    if (!(value > 0))
        return 0;
    const int c = static_cast<int>(value * 256);
    return c >= 256 ? 255 : c;
}

int getBackgroundColor(lua_State* L)
{
    checkSelf(L);
    float r = 0, g = 0, b = 0;
    scene(L)->getBackgroundColor(&r, &g, &b);
    // Packs the parts as 0xRRGGBB, the form setBackgroundColor accepts.
    lua_pushinteger(L, (component256(r) << 16) | (component256(g) << 8) | component256(b));
    return 1;
}

int setOrientation(lua_State* L)
{
    checkSelf(L);
    // The index found is the Orientation value itself, so it can be cast directly. A miss raises a
    // Lua error and leaves the scene as it was.
    const int value = lookUpName(L, 2, kOrientationNames, 4);
    if (value < 0)
        return raiseStatus(L, 2008, "orientation");
    scene(L)->setOrientation(static_cast<Orientation>(value));
    return 0;
}

const char* orientationName(Orientation orientation)
{
    // A value outside the table reads as "portrait", so the array is never indexed out of bounds.
    const int value = static_cast<int>(orientation);
    return value >= 0 && value < 4 ? kOrientationNames[value] : kOrientationNames[0];
}

int getOrientation(lua_State* L)
{
    checkSelf(L);
    lua_pushstring(L, orientationName(scene(L)->getOrientation()));
    return 1;
}

int getDeviceOrientation(lua_State* L)
{
    checkSelf(L);
    lua_pushstring(L, orientationName(scene(L)->getDeviceOrientation()));
    return 1;
}

int setScaleMode(lua_State* L)
{
    checkSelf(L);
    const int value = lookUpName(L, 2, kScaleModeNames, 8);
    if (value < 0)
        return raiseStatus(L, 2008, "scaleMode");
    scene(L)->setScaleMode(static_cast<ScaleMode>(value));
    return 0;
}

int getScaleMode(lua_State* L)
{
    checkSelf(L);
    // As with orientations, an unknown mode falls back to the first name, "noScale".
    const int value = static_cast<int>(scene(L)->getScaleMode());
    lua_pushstring(L, value >= 0 && value < 8 ? kScaleModeNames[value] : kScaleModeNames[0]);
    return 1;
}

int setLogicalDimensions(lua_State* L)
{
    checkSelf(L);
    // Both sizes are checked before the scene is touched, so a bad height does not leave a new
    // width behind.
    const int width = checkDimension(L, 2);
    const int height = checkDimension(L, 3);
    scene(L)->setLogicalDimensions(width, height);
    return 0;
}

int configureFrustum(lua_State* L)
{
    checkSelf(L);
    lua_Number fov = luaL_checknumber(L, 2);
    lua_Number farPlane = luaL_optnumber(L, 3, 0);
    // The angle is clamped to 0..180 without an error: -5 and NaN give 0, while 200 and infinity
    // give 180.
    if (!(fov > 0))  // NaN too
        fov = 0;
    if (fov > 180)
        fov = 180;
    // An infinite or NaN far plane is treated like an omitted one, 0.
    if (!std::isfinite(farPlane))
        farPlane = 0;
    scene(L)->configureFrustum(static_cast<float>(fov), static_cast<float>(farPlane));
    return 0;
}

int setFps(lua_State* L)
{
    checkSelf(L);
    const lua_Number n = luaL_checknumber(L, 2);
    // Only these four exact values pass; 30.5 and NaN raise the error. The sign is handed to the
    // platform unchanged.
    if (!(n == 30 || n == 60 || n == -30 || n == -60))
        return raiseStatus(L, 2008, "fps");
    platform()->setFps(static_cast<int>(n));
    return 0;
}

int getFps(lua_State* L)
{
    checkSelf(L);
    lua_pushinteger(L, platform()->getFps());
    return 1;
}

int exitApplication(lua_State* L)
{
    checkSelf(L);
    platform()->exitApplication();
    return 0;
}

int getApiVersion(lua_State* L)
{
    checkSelf(L);
    lua_pushstring(L, "2015.07.15");
    return 1;
}

int getTextureMemoryUsage(lua_State* L)
{
    checkSelf(L);
    // Divides as floating point, so the fraction is kept: 1536 gives 1.5.
    lua_pushnumber(L, static_cast<lua_Number>(gtexture_getMemoryUsage()) / 1024.0);
    return 1;
}

int getScreenDensity(lua_State* L)
{
    checkSelf(L);
    const int density = gapplication_getScreenDensity();
    // Scripts get nil for -1, so they can test for a density without knowing that number.
    if (density == -1)
        lua_pushnil(L);
    else
        lua_pushinteger(L, density);
    return 1;
}

int setWindowSize(lua_State* L)
{
    checkSelf(L);
    // As in setLogicalDimensions, both values must pass before the platform is called.
    const int width = checkDimension(L, 2);
    const int height = checkDimension(L, 3);
    platform()->setWindowSize(width, height);
    return 0;
}

int setFullScreen(lua_State* L)
{
    checkSelf(L);
    platform()->setFullScreen(lua_toboolean(L, 2) != 0);
    return 0;
}

int pushString(lua_State* L, const std::string& text)
{
    // The length is passed explicitly, so a zero byte inside the text does not cut it short. The
    // returned 1 is the result count, which callers can return as their own.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int getDeviceName(lua_State* L)
{
    checkSelf(L);
    return pushString(L, platform()->getDeviceName());
}

int getLocale(lua_State* L)
{
    checkSelf(L);
    return pushString(L, platform()->getLocale());
}

int getLanguage(lua_State* L)
{
    checkSelf(L);
    return pushString(L, platform()->getLanguage());
}

int getDeviceInfo(lua_State* L)
{
    checkSelf(L);
    const std::vector<std::string> info = platform()->getDeviceInfo();
    // The platform decides how many entries there are, so stack room is reserved before pushing.
    // Each entry is a separate Lua result, and an empty list returns none.
    luaL_checkstack(L, static_cast<int>(info.size()) + 1, "application:getDeviceInfo");
    for (const std::string& entry : info)
        pushString(L, entry);
    return static_cast<int>(info.size());
}

int set(lua_State* L)
{
    checkSelf(L);
    size_t nameLength = 0;
    const char* name = luaL_checklstring(L, 2, &nameLength);
    const std::string key(name, nameLength);
    int n[3] = {0, 0, 0};
    std::string text;
    // These properties take a text as the first value, and the numbers after it fill the second
    // and third places while the first stays 0. set("windowTitle", "Hi") sends "0|0|0|Hi".
    if (key == "cursor" || key == "windowTitle" || key == "windowModel") {
        size_t length = 0;
        const char* t = luaL_checklstring(L, 3, &length);
        text.assign(t, length);
        n[1] = saturatedInt(luaL_optnumber(L, 4, 0));
        n[2] = saturatedInt(luaL_optnumber(L, 5, 0));
    } else {
        // Other properties take up to three numbers, with 0 for missing ones: values 5 and 6 are
        // sent as "5|6|0|", with an empty text.
        for (int i = 0; i < 3; ++i)
            n[i] = saturatedInt(luaL_optnumber(L, 3 + i, 0));
    }
    platform()->setDesktopProperty(key.c_str(), makeDesktopPropertyText(n[0], n[1], n[2], text).c_str());
    return 0;
}

int get(lua_State* L)
{
    checkSelf(L);
    const char* name = luaL_checkstring(L, 2);
    const std::string answer = platform()->getDesktopProperty(name);
    int count = 0;
    size_t start = 0;
    // Splits the answer at '|' into separate Lua results. For "800|sTitle" the first piece ends at
    // 3 and gives the number 800; the second runs from 4 to 10 and gives "Title"; start then
    // becomes 11, past the size of 10, and the loop ends.
    while (start <= answer.size()) {
        size_t end = answer.find('|', start);
        if (end == std::string::npos)
            end = answer.size();
        // Empty pieces are neither pushed nor counted, so "1||2" returns two values and an empty
        // answer returns none.
        if (end > start) {
            const std::string item = answer.substr(start, end - start);
            luaL_checkstack(L, 2, "application:get");
            // A leading 's' marks a text and is removed; any other item is read as a decimal
            // integer.
            if (item[0] == 's') {
                lua_pushlstring(L, item.data() + 1, item.size() - 1);
            } else {
                char* stop = nullptr;
                const long long value = std::strtoll(item.c_str(), &stop, 10);
                // The whole item must be a number: "12px" stops at 'p' and gives 0.
                lua_pushnumber(L, stop && *stop == '\0' ? static_cast<lua_Number>(value) : 0);
            }
            ++count;
        }
        start = end + 1;
    }
    return count;
}

// The left names are what scripts call, and the null pair ends the list. A new method needs an
// entry here to be reachable.
const luaL_Reg kFunctions[] = {
    {"openUrl", openUrl},
    {"canOpenUrl", canOpenUrl},
    {"isPlayerMode", isPlayerMode},
    {"getLogicalWidth", getLogicalWidth},
    {"getLogicalHeight", getLogicalHeight},
    {"getDeviceWidth", getDeviceWidth},
    {"getDeviceHeight", getDeviceHeight},
    {"getContentWidth", getContentWidth},
    {"getContentHeight", getContentHeight},
    {"getLogicalTranslateX", getLogicalTranslateX},
    {"getLogicalTranslateY", getLogicalTranslateY},
    {"getLogicalScaleX", getLogicalScaleX},
    {"getLogicalScaleY", getLogicalScaleY},
    {"vibrate", vibrate},
    {"setKeepAwake", setKeepAwake},
    {"setBackgroundColor", setBackgroundColor},
    {"getBackgroundColor", getBackgroundColor},
    {"setOrientation", setOrientation},
    {"getOrientation", getOrientation},
    {"getDeviceOrientation", getDeviceOrientation},
    {"setScaleMode", setScaleMode},
    {"getScaleMode", getScaleMode},
    {"setLogicalDimensions", setLogicalDimensions},
    {"configureFrustum", configureFrustum},
    {"setFps", setFps},
    {"getFps", getFps},
    {"exit", exitApplication},
    {"getApiVersion", getApiVersion},
    {"getTextureMemoryUsage", getTextureMemoryUsage},
    {"getScreenDensity", getScreenDensity},
    {"setWindowSize", setWindowSize},
    {"setFullScreen", setFullScreen},
    {"getDeviceName", getDeviceName},
    {"getLocale", getLocale},
    {"getLanguage", getLanguage},
    {"getDeviceInfo", getDeviceInfo},
    {"set", set},
    {"get", get},
    {nullptr, nullptr},
};

}  // namespace

// Null brings back the built-in platform. The caller keeps ownership, so it must unset the pointer
// before destroying the object.
void setApplicationPlatform(ApplicationPlatform* p)
{
    s_platform = p;
}

ApplicationPlatform* applicationPlatform()
{
    return platform();
}

std::string makeDesktopPropertyText(int n0, int n1, int n2, const std::string& text)
{
    // The text goes last and is not escaped, so a reader should take everything after the third
    // '|' as text, including further bars.
    return std::to_string(n0) + "|" + std::to_string(n1) + "|" + std::to_string(n2) + "|" + text;
}

void registerApplicationBinder(lua_State* L, Application* /*application*/)
{
    Binder binder(L);
    // No create or destroy function is given, because the single instance made below has no native
    // object to manage.
    binder.createClass("Application", nullptr, nullptr, nullptr, kFunctions);

    // The constants hold the same strings as kOrientationNames, so they can be passed to
    // setOrientation and compared with what getOrientation returns.
    lua_getglobal(L, "Application");
    lua_pushstring(L, "portrait");
    lua_setfield(L, -2, "PORTRAIT");
    lua_pushstring(L, "portraitUpsideDown");
    lua_setfield(L, -2, "PORTRAIT_UPSIDE_DOWN");
    lua_pushstring(L, "landscapeLeft");
    lua_setfield(L, -2, "LANDSCAPE_LEFT");
    lua_pushstring(L, "landscapeRight");
    lua_setfield(L, -2, "LANDSCAPE_RIGHT");
    lua_pop(L, 1);

    // The class must already exist at this point. The instance carries a null pointer, which is
    // why checkSelf ignores the pointer it gets back.
    binder.pushInstance("Application", nullptr);
    lua_setglobal(L, "application");
}
