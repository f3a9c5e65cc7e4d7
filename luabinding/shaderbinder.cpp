/*
 * Exposes shader programs to Lua: create reads two sources and two descriptor tables into C++
 * arrays and has ShaderEngine build a program, and setConstant gathers Lua numbers and hands them
 * to that program. The Lua object holds a reference which destruct gives back; until the object
 * exists, create must release the program itself on failure. The class has to be created before
 * its numeric constants can be stored in the global table.
 */
#include "shaderbinder.h"

#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "2dsg/render/shaderengine.h"
#include "binder.h"
#include "luastackguard.h"

namespace {

// A Lua integer held to [lo, hi].
int clampInteger(lua_Integer v, int lo, int hi)
{
    // Compares before narrowing, so a value too large for int ends at the limit instead of
    // wrapping: 5000000000 becomes INT_MAX where lua_Integer is 64 bits wide.
    return v < lo ? lo : v > hi ? hi : static_cast<int>(v);
}

int checkIntField(lua_State* L, int table, const char* field, bool required, int fallback,
                  int lo = INT_MIN, int hi = INT_MAX)
{
    lua_getfield(L, table, field);
    int value = fallback;
    // A required field that is nil goes to luaL_checkinteger and raises an error; an optional one
    // keeps the fallback, which is not clamped.
    if (required || !lua_isnil(L, -1))
        value = clampInteger(luaL_checkinteger(L, lua_gettop(L)), lo, hi);
    lua_pop(L, 1);
    return value;
}

std::string checkStringField(lua_State* L, int table, const char* field)
{
    lua_getfield(L, table, field);
    size_t length = 0;
    const char* text = luaL_checklstring(L, lua_gettop(L), &length);
    // Copied before the pop, since Lua may collect the string once it is off the stack.
    std::string value(text, length);
    lua_pop(L, 1);
    return value;
}

// Programs keep the name pointers of their descriptors, and a program may
// outlive its Lua object (a sprite retains it): names are kept for the
// process, once each.
const char* internName(const std::string& name)
{
    static std::set<std::string> names;
    // Set nodes never move, so the pointer stays good as more names arrive. A repeated name
    // returns the pointer of its first entry.
    return names.insert(name).first->c_str();
}

ShaderProgram* checkShader(lua_State* L, int index)
{
    ShaderProgram* program = static_cast<ShaderProgram*>(Binder(L).getInstance("Shader", index));
    if (!program)
        luaL_argerror(L, index, "Shader has no native object");
    return program;
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "ShaderBinder::create", 1);
    const char* vertexShader = luaL_checkstring(L, 1);
    const char* fragmentShader = luaL_checkstring(L, 2);
    const int flags = clampInteger(luaL_checkinteger(L, 3), INT_MIN, INT_MAX);
    luaL_checktype(L, 4, LUA_TTABLE);
    luaL_checktype(L, 5, LUA_TTABLE);

    std::vector<std::string> names;
    std::vector<ShaderProgram::ConstantDesc> constants;
    std::vector<ShaderProgram::DataDesc> attributes;
    const int uniformCount = static_cast<int>(lua_objlen(L, 4));
    const int attributeCount = static_cast<int>(lua_objlen(L, 5));
    names.reserve(size_t(uniformCount) + size_t(attributeCount));

    for (int i = 1; i <= uniformCount; ++i) {
        lua_rawgeti(L, 4, i);
        const int entry = lua_gettop(L);
        luaL_checktype(L, entry, LUA_TTABLE);
        names.push_back(checkStringField(L, entry, "name"));
        ShaderProgram::ConstantDesc d;
        // Stays null until every entry of both tables has been read, so a bad entry raises its
        // error before any name enters the process-wide set.
        d.name = nullptr;
        d.type = static_cast<ShaderProgram::ConstantType>(checkIntField(L, entry, "type", true, 0));
        lua_getfield(L, entry, "vertex");
        d.vertex = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        d.sys = static_cast<ShaderProgram::SystemConstant>(
            checkIntField(L, entry, "sys", false, 0));
        d.mult = checkIntField(L, entry, "mult", false, 1);
        d.offset = 0;
        d.value = nullptr;
        constants.push_back(d);
        lua_pop(L, 1);
    }
    for (int i = 1; i <= attributeCount; ++i) {
        lua_rawgeti(L, 5, i);
        const int entry = lua_gettop(L);
        luaL_checktype(L, entry, LUA_TTABLE);
        names.push_back(checkStringField(L, entry, "name"));
        ShaderProgram::DataDesc d;
        d.name = nullptr;
        d.type = static_cast<ShaderProgram::DataType>(checkIntField(L, entry, "type", true, 0));
        // Held to 0..255 before the cast: 300 becomes 255, where the cast alone would give 44.
        d.mult = static_cast<uint8_t>(checkIntField(L, entry, "mult", true, 0, 0, 255));
        d.slot = static_cast<uint8_t>(checkIntField(L, entry, "slot", false, 0, 0, 255));
        d.offset = static_cast<uint16_t>(checkIntField(L, entry, "offset", false, 0, 0, 65535));
        attributes.push_back(d);
        lua_pop(L, 1);
    }
    for (size_t i = 0; i < constants.size(); ++i)
        constants[i].name = internName(names[i]);
    // names lists the uniforms first, so with 2 uniforms attribute 0 is at names[2]. This must run
    // before the end marker is added to constants, which would shift the offset by one.
    for (size_t i = 0; i < attributes.size(); ++i)
        attributes[i].name = internName(names[constants.size() + i]);
    // createProgram gets bare pointers without counts, so an entry with a null name marks the end
    // of each array.
    constants.push_back({nullptr, ShaderProgram::CINT, 1, ShaderProgram::SYS_NONE, false, 0,
                         nullptr});
    attributes.push_back({nullptr, ShaderProgram::DFLOAT, 0, 0, 0});

    ShaderEngine* engine = ShaderEngine::engine;
    if (!engine)
        return luaL_error(L, "Shader: no render engine");
    ShaderProgram* program = engine->createProgram(vertexShader, fragmentShader, flags,
                                                   constants.data(), attributes.data());
    if (!program->isValid()) {
        try {
            // lua_pushstring copies the log, so it has to come before the release. Where Lua
            // raises errors as C++ exceptions, a failed push lands in the catch, which drops the
            // program first.
            lua_pushstring(L, program->compilationLog());
        } catch (...) {
            program->release();
            throw;
        }
        program->release();
        return lua_error(L);
    }
    try {
        // Once this succeeds, the Lua object is responsible for the reference; if it throws,
        // nothing else would release the program.
        Binder(L).pushInstance("Shader", program);
    } catch (...) {
        program->release();
        throw;
    }
    return 1;
}

int destruct(lua_State* L)
{
    // Works on the raw userdata and clears the slot before releasing, so a second call finds null
    // and does nothing.
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        ShaderProgram* program = static_cast<ShaderProgram*>(*slot);
        *slot = nullptr;
        program->release();
    }
    return 0;
}

// Takes the shader, a constant's name or index, a type, a count, and then the values, either in
// one table or as separate arguments from the fifth on.
int setConstant(lua_State* L)
{
    LuaStackGuard guard(L, "ShaderBinder::setConstant", 0);
    ShaderProgram* program = checkShader(L, 1);
    int index = -1;
    // Tests the exact type because Lua would also accept a number as a string. The string "2" is
    // looked up as a name, the number 2 is an index.
    if (lua_type(L, 2) == LUA_TSTRING) {
        index = program->getConstantByName(lua_tostring(L, 2));
    } else {
        const lua_Number n = luaL_checknumber(L, 2);
        // NaN fails both comparisons and gives -1, which the check below turns into an error. A
        // fraction is cut off, so 2.7 means index 2.
        index = n >= 0 && n < lua_Number(INT_MAX) ? static_cast<int>(n) : -1;
    }
    if (index < 0 || index >= program->constantCount()) {
        lua_pushstring(L, "Shader has no constant of that name/index");
        return lua_error(L);
    }
    const int type = clampInteger(luaL_checkinteger(L, 3), INT_MIN, INT_MAX);
    const lua_Number countNumber = luaL_checknumber(L, 4);

    int per = 0;
    // per is how many numbers one element takes. A type not listed, such as CTEXTURE, returns
    // without setting anything and without an error.
    switch (type) {
    case ShaderProgram::CINT:
    case ShaderProgram::CFLOAT: per = 1; break;
    case ShaderProgram::CFLOAT4: per = 4; break;
    case ShaderProgram::CMATRIX: per = 16; break;
    default: return 0;
    }
    // The constant's storage holds its declared number of elements: a count
    // beyond it is held to it, and a count below 1 sets nothing.
    const int declared = program->constant(index).mult;
    // Compared as Lua numbers, so neither NaN nor a huge count is ever cast. With 4 declared, 10
    // gives 4, 2.9 gives 2, and 0.5 or NaN gives 0.
    int count = countNumber >= 1 ? (countNumber < lua_Number(declared)
                                        ? static_cast<int>(countNumber) : declared)
                                 : 0;
    if (count <= 0)
        return 0;
    // Two CFLOAT4 elements need 8 numbers.
    const size_t n = size_t(count) * size_t(per);

    const bool fromTable = lua_istable(L, 5);
    if (type == ShaderProgram::CINT) {
        // All values are checked and collected before the program is touched, so a missing or
        // non-numeric one raises an error and leaves the constant as it was.
        std::vector<int> values(n);
        for (size_t i = 0; i < n; ++i) {
            if (fromTable) {
                lua_rawgeti(L, 5, int(i + 1));
                values[i] = clampInteger(luaL_checkinteger(L, lua_gettop(L)), INT_MIN, INT_MAX);
                lua_pop(L, 1);
            } else {
                values[i] = clampInteger(luaL_checkinteger(L, int(5 + i)), INT_MIN, INT_MAX);
            }
        }
        program->setConstant(index, ShaderProgram::CINT, count, values.data());
    } else {
        // CFLOAT, CFLOAT4 and CMATRIX all travel as plain floats; the type passed on tells the
        // program how they are grouped.
        std::vector<float> values(n);
        for (size_t i = 0; i < n; ++i) {
            if (fromTable) {
                lua_rawgeti(L, 5, int(i + 1));
                values[i] = static_cast<float>(luaL_checknumber(L, lua_gettop(L)));
                lua_pop(L, 1);
            } else {
                values[i] = static_cast<float>(luaL_checknumber(L, int(5 + i)));
            }
        }
        program->setConstant(index, static_cast<ShaderProgram::ConstantType>(type), count,
                             values.data());
    }
    return 0;
}

int isValid(lua_State* L)
{
    LuaStackGuard guard(L, "ShaderBinder::isValid", 2);
    ShaderProgram* program = checkShader(L, 1);
    lua_pushboolean(L, program->isValid());
    // The log is returned for a valid program as well.
    lua_pushstring(L, program->compilationLog());
    return 2;
}

int getEngineVersion(lua_State* L)
{
    LuaStackGuard guard(L, "ShaderBinder::getEngineVersion", 1);
    ShaderEngine* engine = ShaderEngine::engine;
    // Unlike create, this does not raise an error when there is no engine.
    lua_pushstring(L, engine ? engine->getVersion() : "");
    return 1;
}

// Expects the target table on top of the stack. The pushed value moves it to -2, and lua_setfield
// pops the value, so the table is on top again for the next call.
void setInteger(lua_State* L, const char* name, int value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}

}  // namespace

ShaderBinder::ShaderBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"setConstant", setConstant},
        {"isValid", isValid},
        {"getEngineVersion", getEngineVersion},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Shader", nullptr, create, destruct, functionList);

    // Fetches the class table that createClass made, so scripts can write Shader.CFLOAT and the
    // like instead of raw numbers.
    lua_getglobal(L, "Shader");
    setInteger(L, "CINT", ShaderProgram::CINT);
    setInteger(L, "CFLOAT", ShaderProgram::CFLOAT);
    setInteger(L, "CFLOAT4", ShaderProgram::CFLOAT4);
    setInteger(L, "CMATRIX", ShaderProgram::CMATRIX);
    setInteger(L, "CTEXTURE", ShaderProgram::CTEXTURE);
    setInteger(L, "DBYTE", ShaderProgram::DBYTE);
    setInteger(L, "DUBYTE", ShaderProgram::DUBYTE);
    setInteger(L, "DSHORT", ShaderProgram::DSHORT);
    setInteger(L, "DUSHORT", ShaderProgram::DUSHORT);
    setInteger(L, "DINT", ShaderProgram::DINT);
    setInteger(L, "DFLOAT", ShaderProgram::DFLOAT);
    setInteger(L, "SYS_NONE", ShaderProgram::SYS_NONE);
    setInteger(L, "SYS_WVP", ShaderProgram::SYS_WVP);
    setInteger(L, "SYS_COLOR", ShaderProgram::SYS_COLOR);
    setInteger(L, "SYS_WIT", ShaderProgram::SYS_WIT);
    setInteger(L, "SYS_WORLD", ShaderProgram::SYS_WORLD);
    setInteger(L, "SYS_TEXTUREINFO", ShaderProgram::SYS_TEXTUREINFO);
    setInteger(L, "SYS_PARTICLESIZE", ShaderProgram::SYS_PARTICLESIZE);
    setInteger(L, "FLAG_NONE", ShaderProgram::FLAG_NONE);
    setInteger(L, "FLAG_NO_DEFAULT_HEADER", ShaderProgram::FLAG_NO_DEFAULT_HEADER);
    lua_pop(L, 1);
}

void registerShaderBinder(lua_State* L, Application*)
{
    ShaderBinder binder(L);
}
