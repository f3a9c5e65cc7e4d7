#pragma once
// The global `application`, the one object of the Lua class Application:
// screen geometry, orientation, scale mode, background colour and frame rate
// of the running project, device and locale information, URLs, and on the
// desktop the free-form window properties of set/get.
//
// The device services are reached through an ApplicationPlatform that the
// shell installs; while none is installed a built-in one without a window
// answers (device information "Linux", a stored frame rate, nothing shown).
#include <string>
#include <vector>

#include <lua.hpp>

class Application;

class ApplicationPlatform {
public:
    virtual ~ApplicationPlatform() {}
    virtual void openUrl(const char* url) = 0;
    virtual bool canOpenUrl(const char* url) = 0;
    virtual void vibrate(int milliseconds) = 0;
    virtual void setKeepAwake(bool on) = 0;
    virtual void setWindowSize(int width, int height) = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual std::string getDeviceName() = 0;
    virtual std::string getLocale() = 0;
    virtual std::string getLanguage() = 0;
    virtual int getFps() = 0;
    virtual void setFps(int fps) = 0;
    virtual void exitApplication() = 0;
    virtual std::vector<std::string> getDeviceInfo() = 0;
    // value: "N0|N1|N2|TEXT" (decimal integers, UTF-8 text).
    virtual void setDesktopProperty(const char* name, const char* value) = 0;
    // Items joined by "|"; an item starting with 's' is a string.
    virtual std::string getDesktopProperty(const char* name) = 0;
};

// Installs the platform the binding calls (not owned); null restores the
// built-in one.
void setApplicationPlatform(ApplicationPlatform* platform);
ApplicationPlatform* applicationPlatform();

// Largest width or height the binding passes on; larger values, zero and
// negative ones are a Lua error.
constexpr int kApplicationMaxDimension = 16384;

// Registers the class Application with its constants and sets the global
// `application`. Registration function of the start-up class list.
void registerApplicationBinder(lua_State* L, Application* application);

// The text set() sends: N0, N1, N2 in decimal, each followed by "|", then text.
std::string makeDesktopPropertyText(int n0, int n1, int n2, const std::string& text);
