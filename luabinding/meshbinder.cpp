/*
 * Exposes GMesh to Lua as the class Mesh, turning 1-based indices and loose numbers into the
 * 0-based indices and packed arrays of the native mesh. Functions that work on a mesh fetch it
 * through checkMesh, then check and convert their other arguments. Element data can be set singly,
 * in groups of index plus data, or as whole arrays; the last two read through Values, which hides
 * whether the input was one table or separate arguments. The constructor stores the Application in
 * the registry, where create finds it, so it has to run before a script makes a mesh.
 */
#include "meshbinder.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "2dsg/errorstatus.h"
#include "2dsg/gmesh.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "texturebinder.h"

namespace {

// Only its address matters: it is a registry key no other module can hold by chance.
char keyApplication;  // registry: the Application as light userdata

const char* const kOutOfBounds = "The supplied index is out of bounds.";

Application* application(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    Application* app = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return app;
}

GMesh* checkMesh(lua_State* L, int index)
{
    GMesh* mesh = static_cast<GMesh*>(Binder(L).getInstance("Mesh", index));
    if (!mesh)
        luaL_argerror(L, index, "Mesh has no native object");
    return mesh;
}

// The values of a setter: one table at argument 2, or the arguments from 2 on.
// Value k counts from 1. Type errors name the argument, or the table's entry.
class Values {
public:
    Values(lua_State* L, const char* function) : L(L), function_(function)
    {
        // The form is settled once here: a table at argument 2 wins, and arguments after it are
        // ignored. Otherwise the mesh at argument 1 is left out of the count, so
        // mesh:setIndices(1, 5) has a stack of 3 and a count of 2.
        table_ = lua_istable(L, 2);
        count_ = table_ ? static_cast<int>(lua_objlen(L, 2)) : lua_gettop(L) - 1;
        if (count_ < 0)
            count_ = 0;
    }
    int count() const { return count_; }

    lua_Number number(int k) const
    {
        if (!table_)
            return luaL_checknumber(L, 1 + k);
        // The entry is read raw, without metamethods, and popped again below, so long tables do
        // not pile up values on the Lua stack.
        lua_rawgeti(L, 2, k);
        if (!lua_isnumber(L, -1))
            luaL_error(L, "bad argument #1 to '%s' (number expected at index %d, got %s)",
                       function_, k, luaL_typename(L, -1));
        const lua_Number n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n;
    }

    // Truncated toward zero; NaN and numbers beyond [lo, hi] are refused.
    int64_t integer(int k, double lo, double hi) const
    {
        const lua_Number n = number(k);
        // The bounds are one wider because truncation follows: with hi 4294967295, 4294967295.5
        // passes and becomes 4294967295, while 4294967296 is refused. The negated test also
        // catches NaN, which fails both comparisons; converting it to int64_t would be undefined.
        if (!(n > lo - 1.0 && n < hi + 1.0)) {
            if (!table_)
                luaL_argerror(L, 1 + k, "number has no integer value");
            luaL_error(L, "bad argument #1 to '%s' (number has no integer value at index %d)",
                       function_, k);
        }
        return static_cast<int64_t>(n);
    }

    // A 1-based element index, returned 0-based.
    int element(int k) const
    {
        const lua_Number n = number(k);
        // The upper bound leaves room for a fraction that is cut off: 3.9 names element 3 and
        // returns 2.
        if (!(n >= 1 && n < MESH_MAX_ELEMENTS + 1.0))
            luaL_error(L, "%s", kOutOfBounds);
        return static_cast<int>(n) - 1;
    }

    unsigned int color(int k) const
    {
        // Signed and unsigned spellings of a 32-bit colour both pass: -1 and 4294967295 give the
        // same bits.
        const int64_t c = integer(k, INT32_MIN, UINT32_MAX);
        return static_cast<unsigned int>(c);
    }

    // value - 1 kept in 16 bits.
    unsigned short index(int k) const
    {
        // The subtraction is done in 64 bits, so it cannot overflow; the cast then wraps, 1 giving
        // 0, 65536 giving 65535 and 65537 giving 0 again.
        return static_cast<unsigned short>(integer(k, INT32_MIN, INT32_MAX) - 1);
    }

    float real(int k) const { return static_cast<float>(number(k)); }

private:
    lua_State* L;
    const char* function_;
    bool table_;
    int count_;
};

// A 1-based index argument that must name an element of an array of `length`.
int checkExisting(lua_State* L, int arg, int length)
{
    const lua_Number n = luaL_checknumber(L, arg);
    // With an empty array length is 0 and no number passes, so a getter never asks the mesh for an
    // element it lacks.
    if (!(n >= 1 && n < length + 1.0))
        luaL_error(L, "%s", kOutOfBounds);
    return static_cast<int>(n) - 1;
}

// A 1-based index argument of a setter, returned 0-based.
int checkElement(lua_State* L, int arg)
{
    const lua_Number n = luaL_checknumber(L, arg);
    // The limit is MESH_MAX_ELEMENTS, not the array's present size, so a setter may name an
    // element past the current end.
    if (!(n >= 1 && n < MESH_MAX_ELEMENTS + 1.0))
        luaL_error(L, "%s", kOutOfBounds);
    return static_cast<int>(n) - 1;
}

int checkSize(lua_State* L, int arg)
{
    const lua_Number n = luaL_checknumber(L, arg);
    // Zero is a valid size, and so is MESH_MAX_ELEMENTS itself; -0.5 is refused although
    // truncation would make it 0.
    if (!(n >= 0 && n < MESH_MAX_ELEMENTS + 1.0))
        luaL_argerror(L, arg, "size out of range");
    return static_cast<int>(n);
}

int create(lua_State* L)
{
    const bool is3d = lua_toboolean(L, 1) != 0;
    Binder(L).pushInstance("Mesh", new GMesh(application(L), is3d));
    return 1;
}

// --- elements ---------------------------------------------------------------

int setVertex(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkElement(L, 2);
    const float x = static_cast<float>(luaL_checknumber(L, 3));
    const float y = static_cast<float>(luaL_checknumber(L, 4));
    const float z = static_cast<float>(luaL_optnumber(L, 5, 0.0));
    mesh->setVertex(i, x, y, z);
    return 0;
}

int setIndex(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkElement(L, 2);
    const int index = texturebinding::checkInt(L, 3);
    // Vertices count from 1 in Lua and from 0 in the mesh: 1 is stored as 0, and getIndex adds the
    // 1 back.
    mesh->setIndex(i, static_cast<unsigned short>(index - 1));
    return 0;
}

int setColor(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkElement(L, 2);
    const unsigned int color = texturebinding::checkColor(L, 3);
    const float alpha = static_cast<float>(luaL_optnumber(L, 4, 1.0));
    mesh->setColor(i, color, alpha);
    return 0;
}

int setTextureCoordinate(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkElement(L, 2);
    const float u = static_cast<float>(luaL_checknumber(L, 3));
    const float v = static_cast<float>(luaL_checknumber(L, 4));
    mesh->setTextureCoordinate(i, u, v);
    return 0;
}

int getVertex(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkExisting(L, 2, mesh->getVertexArraySize());
    float x, y, z;
    mesh->getVertex(i, &x, &y, &z);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    // A 2D mesh returns x and y alone; setVertex takes either two or three coordinates, so the
    // results fit it in both cases.
    if (!mesh->is3d())
        return 2;
    lua_pushnumber(L, z);
    return 3;
}

int getIndex(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkExisting(L, 2, mesh->getIndexArraySize());
    unsigned short index;
    mesh->getIndex(i, &index);
    // A stored 65535 comes back as 65536: the sum is made in lua_Integer, not in 16 bits.
    lua_pushinteger(L, static_cast<lua_Integer>(index) + 1);
    return 1;
}

int getColor(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkExisting(L, 2, mesh->getColorArraySize());
    unsigned int color;
    float alpha;
    mesh->getColor(i, &color, &alpha);
    // Pushed as a number because a colour above 2147483647 would turn negative where lua_Integer
    // has 32 bits.
    lua_pushnumber(L, static_cast<lua_Number>(color));
    lua_pushnumber(L, alpha);
    return 2;
}

int getTextureCoordinate(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int i = checkExisting(L, 2, mesh->getTextureCoordinateArraySize());
    float u, v;
    mesh->getTextureCoordinate(i, &u, &v);
    lua_pushnumber(L, u);
    lua_pushnumber(L, v);
    return 2;
}

// --- groups -----------------------------------------------------------------

int setVertices(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setVertices");
    const int group = mesh->is3d() ? 4 : 3;
    // An incomplete group at the end is ignored: with 7 values in 2D, groups start at 1 and 4, and
    // a third would need value 9. Groups take effect one by one, so an error in a later one leaves
    // the earlier ones set.
    for (int k = 1; k + group - 1 <= values.count(); k += group) {
        const int i = values.element(k);
        const float x = values.real(k + 1), y = values.real(k + 2);
        const float z = mesh->is3d() ? values.real(k + 3) : 0.0f;
        mesh->setVertex(i, x, y, z);
    }
    return 0;
}

int setIndices(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setIndices");
    // Pairs of element and vertex index, both counted from 1; an odd last value is dropped.
    for (int k = 1; k + 1 <= values.count(); k += 2) {
        const int i = values.element(k);
        mesh->setIndex(i, values.index(k + 1));
    }
    return 0;
}

int setColors(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setColors");
    // Each triple is element, colour, alpha; unlike in setColor, alpha has no default, and 5
    // values set one colour.
    for (int k = 1; k + 2 <= values.count(); k += 3) {
        const int i = values.element(k);
        const unsigned int color = values.color(k + 1);
        mesh->setColor(i, color, values.real(k + 2));
    }
    return 0;
}

int setTextureCoordinates(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setTextureCoordinates");
    for (int k = 1; k + 2 <= values.count(); k += 3) {
        const int i = values.element(k);
        mesh->setTextureCoordinate(i, values.real(k + 1), values.real(k + 2));
    }
    return 0;
}

// --- whole arrays -------------------------------------------------------------

int setVertexArray(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setVertexArray");
    const int c = mesh->is3d() ? 3 : 2;
    // Rounded down to whole vertices: 7 values in 2D give 6. n counts floats, not vertices.
    const int n = values.count() / c * c;
    // The input is converted in full before the mesh is touched, so a bad value leaves the old
    // array in place. A Lua error is a C++ exception here, and the vector is freed as it passes.
    std::vector<float> data(n);
    for (int k = 1; k <= n; ++k)
        data[k - 1] = values.real(k);
    mesh->setVertexArray(data.data(), n);
    return 0;
}

int setIndexArray(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setIndexArray");
    const int n = values.count();
    std::vector<unsigned short> data(n);
    for (int k = 1; k <= n; ++k)
        data[k - 1] = values.index(k);
    mesh->setIndexArray(data.data(), n);
    return 0;
}

int setColorArray(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setColorArray");
    // n counts colour and alpha pairs, so 5 values give 2 colours and the fifth is ignored.
    const int n = values.count() / 2;
    std::vector<unsigned int> colors(n);
    std::vector<float> alphas(n);
    for (int i = 0; i < n; ++i) {
        colors[i] = values.color(2 * i + 1);
        alphas[i] = values.real(2 * i + 2);
    }
    mesh->setColorArray(colors.data(), alphas.data(), n);
    return 0;
}

int setTextureCoordinateArray(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const Values values(L, "setTextureCoordinateArray");
    // A u without its v is dropped: 5 values become 4 floats.
    const int n = values.count() / 2 * 2;
    std::vector<float> data(n);
    for (int k = 1; k <= n; ++k)
        data[k - 1] = values.real(k);
    mesh->setTextureCoordinateArray(data.data(), n);
    return 0;
}

// --- sizes ------------------------------------------------------------------

#define MESH_RESIZE(NAME)                         \
    int NAME(lua_State* L)                        \
    {                                             \
        GMesh* mesh = checkMesh(L, 1);            \
        mesh->NAME(checkSize(L, 2));              \
        return 0;                                 \
    }
#define MESH_CLEAR(NAME)                          \
    int NAME(lua_State* L)                        \
    {                                             \
        checkMesh(L, 1)->NAME();                  \
        return 0;                                 \
    }
// For each array the size is also the highest 1-based index its getter accepts.
#define MESH_SIZE(NAME)                           \
    int NAME(lua_State* L)                        \
    {                                             \
        lua_pushinteger(L, checkMesh(L, 1)->NAME()); \
        return 1;                                 \
    }

MESH_RESIZE(resizeVertexArray)
MESH_RESIZE(resizeIndexArray)
MESH_RESIZE(resizeColorArray)
MESH_RESIZE(resizeTextureCoordinateArray)
MESH_CLEAR(clearVertexArray)
MESH_CLEAR(clearIndexArray)
MESH_CLEAR(clearColorArray)
MESH_CLEAR(clearTextureCoordinateArray)
MESH_SIZE(getVertexArraySize)
MESH_SIZE(getIndexArraySize)
MESH_SIZE(getColorArraySize)
MESH_SIZE(getTextureCoordinateArraySize)

// --- textures, primitive, generic arrays --------------------------------------

int setTexture(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    mesh->setTexture(texturebinding::checkTextureBase(L, 2));
    return 0;
}

int clearTexture(lua_State* L)
{
    checkMesh(L, 1)->clearTexture();
    return 0;
}

int setTextureSlot(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int slot = texturebinding::checkInt(L, 2);
    TextureBase* texture = texturebinding::checkTextureBase(L, 3);
    // Slots count from 0, unlike the elements; the valid range is 0 to TEXTURE_SLOTS - 1.
    if (slot < 0 || slot >= GMesh::TEXTURE_SLOTS)
        luaL_error(L, "%s", kOutOfBounds);
    mesh->setTextureSlot(slot, texture);
    return 0;
}

int setPrimitiveType(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    mesh->setPrimitiveType(texturebinding::checkInt(L, 2));
    return 0;
}

int setGenericArray(lua_State* L)
{
    GMesh* mesh = checkMesh(L, 1);
    const int index = texturebinding::checkInt(L, 2);
    const int type = texturebinding::checkInt(L, 3);
    const int mult = texturebinding::checkInt(L, 4);
    const int count = texturebinding::checkInt(L, 5);
    luaL_checktype(L, 6, LUA_TTABLE);
    // The type has to be checked before it is cast to DataType and used for the element size
    // below.
    if (type < ShaderProgram::DBYTE || type > ShaderProgram::DFLOAT)
        texturebinding::raiseStatus(L, ErrorStatus(2008, "type"));
    // A negative pair could still multiply to the table's length.
    if (mult < 1)
        luaL_argerror(L, 4, "mult must be at least 1");
    if (count < 0)
        luaL_argerror(L, 5, "count must not be negative");
    // Multiplied in 64 bits, since two ints can overflow: 65536 times 65536 is 4294967296.
    // Matching total against the real table length also bounds the buffer by data the caller
    // supplied.
    const int64_t total = static_cast<int64_t>(mult) * count;
    if (static_cast<int64_t>(lua_objlen(L, 6)) != total) {
        lua_pushstring(L, "Actual array length doesn't match size multiple and count values");
        lua_error(L);
    }

    const int size = ShaderProgram::dataElementSize(static_cast<ShaderProgram::DataType>(type));
    std::vector<unsigned char> buffer(static_cast<size_t>(total) * size);
    for (int64_t k = 0; k < total; ++k) {
        lua_rawgeti(L, 6, static_cast<int>(k + 1));
        if (!lua_isnumber(L, -1))
            luaL_error(L, "bad argument #5 to 'setGenericArray' (number expected at index %d, "
                          "got %s)", static_cast<int>(k + 1), luaL_typename(L, -1));
        const lua_Number n = lua_tonumber(L, -1);
        if (type == ShaderProgram::DFLOAT) {
            const float f = static_cast<float>(n);
            // Copied bytewise, because a byte buffer may not be accessed as a float directly; the
            // offset counts on a 4-byte element.
            std::memcpy(&buffer[k * 4], &f, 4);
        } else {
            if (!(n > -4294967297.0 && n < 4294967296.0))
                luaL_error(L, "bad argument #5 to 'setGenericArray' (number has no integer "
                              "value at index %d)", static_cast<int>(k + 1));
            // The detour through int64_t gives negative numbers a defined result: -1 becomes
            // 4294967295, while converting it straight from floating point to an unsigned type is
            // undefined.
            const uint32_t bits = static_cast<uint32_t>(static_cast<int64_t>(n));
            if (size == 1) {
                // Narrow types keep the low bits: 300 is stored as 44 and -1 as 255.
                buffer[k] = static_cast<unsigned char>(bits);
            } else if (size == 2) {
                const uint16_t v = static_cast<uint16_t>(bits);
                std::memcpy(&buffer[k * 2], &v, 2);
            } else {
                std::memcpy(&buffer[k * 4], &bits, 4);
            }
        }
        lua_pop(L, 1);
    }
    // Reached only when every entry was converted, so an error above leaves the mesh as it was.
    mesh->setGenericArray(index, buffer.data(), type, mult, count);
    return 0;
}

}  // namespace

MeshBinder::MeshBinder(lua_State* L, Application* app)
{
    lua_pushlightuserdata(L, app);
    // create reads this entry back, so it is stored before the class exists. Light userdata is a
    // bare pointer: Lua does not keep the Application alive.
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    static const luaL_Reg functions[] = {
        {"setVertex", setVertex},
        {"setIndex", setIndex},
        {"setColor", setColor},
        {"setTextureCoordinate", setTextureCoordinate},
        {"getVertex", getVertex},
        {"getIndex", getIndex},
        {"getColor", getColor},
        {"getTextureCoordinate", getTextureCoordinate},
        {"setVertices", setVertices},
        {"setIndices", setIndices},
        {"setColors", setColors},
        {"setTextureCoordinates", setTextureCoordinates},
        {"setVertexArray", setVertexArray},
        {"setIndexArray", setIndexArray},
        {"setColorArray", setColorArray},
        {"setTextureCoordinateArray", setTextureCoordinateArray},
        {"resizeVertexArray", resizeVertexArray},
        {"resizeIndexArray", resizeIndexArray},
        {"resizeColorArray", resizeColorArray},
        {"resizeTextureCoordinateArray", resizeTextureCoordinateArray},
        {"clearVertexArray", clearVertexArray},
        {"clearIndexArray", clearIndexArray},
        {"clearColorArray", clearColorArray},
        {"clearTextureCoordinateArray", clearTextureCoordinateArray},
        {"getVertexArraySize", getVertexArraySize},
        {"getIndexArraySize", getIndexArraySize},
        {"getColorArraySize", getColorArraySize},
        {"getTextureCoordinateArraySize", getTextureCoordinateArraySize},
        {"setTexture", setTexture},
        {"clearTexture", clearTexture},
        {"setTextureSlot", setTextureSlot},
        {"setPrimitiveType", setPrimitiveType},
        {"setGenericArray", setGenericArray},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Mesh", "Sprite", create, Binder::destruct, functions);
    // The constants go into the class table itself, so a script can write Mesh.PRIMITIVE_TRIANGLES
    // for 3 and hand it to setPrimitiveType.
    lua_getglobal(L, "Mesh");
    static const struct {
        const char* name;
        int value;
    } constants[] = {
        {"PRIMITIVE_POINT", 0},       {"PRIMITIVE_LINES", 1},        {"PRIMITIVE_LINELOOP", 2},
        {"PRIMITIVE_TRIANGLES", 3},   {"PRIMITIVE_TRIANGLEFAN", 4},  {"PRIMITIVE_TRIANGLESTRIP", 5},
    };
    for (const auto& c : constants) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    lua_pop(L, 1);
}

void registerMeshBinder(lua_State* L, Application* application)
{
    // The binder holds no state; its constructor does the registration, which outlasts it in L.
    MeshBinder binder(L, application);
}
