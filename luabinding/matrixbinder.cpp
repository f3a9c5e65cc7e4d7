/*
 * Gives Lua a class Matrix whose objects each own one heap-allocated native matrix. create builds
 * the matrix and hands it to a new Lua object, the accessors fetch it back through checkMatrix,
 * and destruct deletes it. Lua numbers are narrowed to float on the way in. The constructor ties
 * these functions to the class name, so it must run before a script uses Matrix.
 */
#include "matrixbinder.h"

#include "2dsg/matrix.h"
#include "binder.h"
#include "luastackguard.h"

namespace {

Matrix* checkMatrix(lua_State* L, int index)
{
    Matrix* matrix = static_cast<Matrix*>(Binder(L).getInstance("Matrix", index));
    if (!matrix)
        luaL_argerror(L, index, "Matrix has no native object");
    return matrix;
}

float optFloat(lua_State* L, int index, float fallback)
{
    // The fallback serves an absent or nil argument; another value that is no number raises a Lua
    // error.
    return static_cast<float>(luaL_optnumber(L, index, fallback));
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "MatrixBinder::create", 1);
    // The fallbacks form the identity, so a call without arguments gives 1, 0, 0, 1, 0, 0.
    const float m11 = optFloat(L, 1, 1);
    const float m12 = optFloat(L, 2, 0);
    const float m21 = optFloat(L, 3, 0);
    const float m22 = optFloat(L, 4, 1);
    const float tx = optFloat(L, 5, 0);
    const float ty = optFloat(L, 6, 0);
    Matrix* matrix = new Matrix(m11, m12, m21, m22, tx, ty);
    try {
        Binder(L).pushInstance("Matrix", matrix);
    } catch (...) {
        // Until pushInstance succeeds no Lua object owns the matrix, so it is deleted here; the
        // rethrow lets the Lua error, a C++ exception, travel on.
        delete matrix;
        throw;
    }
    return 1;
}

int destruct(lua_State* L)
{
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    if (slot && *slot) {
        // The slot is emptied before the delete, so a second run on the same object finds null and
        // does nothing.
        Matrix* matrix = static_cast<Matrix*>(*slot);
        *slot = nullptr;
        delete matrix;
    }
    return 0;
}

#define MATRIX_GETTER(name, expr)                  \
    int name(lua_State* L)                         \
    {                                              \
        lua_pushnumber(L, checkMatrix(L, 1)->expr); \
        return 1;                                  \
    }

#define MATRIX_SETTER(name, setter)                                          \
    int name(lua_State* L)                                                   \
    {                                                                        \
        Matrix* matrix = checkMatrix(L, 1);                                  \
        matrix->setter(static_cast<float>(luaL_checknumber(L, 2)));          \
        return 0;                                                            \
    }

MATRIX_GETTER(getM11, m11())
MATRIX_GETTER(getM12, m12())
MATRIX_GETTER(getM21, m21())
MATRIX_GETTER(getM22, m22())
MATRIX_GETTER(getTx, tx())
MATRIX_GETTER(getTy, ty())
MATRIX_SETTER(setM11, setM11)
MATRIX_SETTER(setM12, setM12)
MATRIX_SETTER(setM21, setM21)
MATRIX_SETTER(setM22, setM22)
MATRIX_SETTER(setTx, setTx)
MATRIX_SETTER(setTy, setTy)

int setElements(lua_State* L)
{
    Matrix* matrix = checkMatrix(L, 1);
    // Omitted elements return to the identity rather than keeping their values: setElements(2)
    // leaves 2, 0, 0, 1, 0, 0.
    matrix->setElements(optFloat(L, 2, 1), optFloat(L, 3, 0), optFloat(L, 4, 0),
                        optFloat(L, 5, 1), optFloat(L, 6, 0), optFloat(L, 7, 0));
    return 0;
}

int getElements(lua_State* L)
{
    const Matrix* matrix = checkMatrix(L, 1);
    // The order matches create's arguments, so passing the six results to create copies the
    // matrix.
    lua_pushnumber(L, matrix->m11());
    lua_pushnumber(L, matrix->m12());
    lua_pushnumber(L, matrix->m21());
    lua_pushnumber(L, matrix->m22());
    lua_pushnumber(L, matrix->tx());
    lua_pushnumber(L, matrix->ty());
    return 6;
}

}  // namespace

MatrixBinder::MatrixBinder(lua_State* L)
{
    static const luaL_Reg functionList[] = {
        {"getM11", getM11},
        {"getM12", getM12},
        {"getM21", getM21},
        {"getM22", getM22},
        {"getTx", getTx},
        {"getTy", getTy},
        {"setM11", setM11},
        {"setM12", setM12},
        {"setM21", setM21},
        {"setM22", setM22},
        {"setTx", setTx},
        {"setTy", setTy},
        {"setElements", setElements},
        {"getElements", getElements},
        {nullptr, nullptr},
    };
    Binder(L).createClass("Matrix", nullptr, create, destruct, functionList);
}

void registerMatrixBinder(lua_State* L, Application*)
{
    MatrixBinder binder(L);
}
