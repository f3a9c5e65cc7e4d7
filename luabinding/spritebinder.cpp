/*
 * Exposes the native sprite tree to Lua as the class Sprite. Functions take the native object from
 * argument 1, convert and check the other arguments, then forward to it. Parent links are mirrored
 * in Lua: "__children" on a parent maps native child pointers to Lua objects, and "__parent" on a
 * child holds its parent, so adding and removing must update both sides. Order and count of
 * children come from the native side alone, with indices shifted between 1-based and 0-based here.
 * Native failures arrive as an ErrorStatus and leave as Lua errors.
 */
#include "spritebinder.h"

#include <climits>
#include <cmath>

#include "2dsg/errorstatus.h"
#include "2dsg/matrix.h"
#include "2dsg/sprite.h"
#include "binder.h"
#include "libs/core/luaglue.h"
#include "luastackguard.h"

namespace {

// Only the address matters, as the registry key; the value is never read.
char keyApplication;  // registry: the Application as light userdata

Sprite* checkSprite(lua_State* L, int index)
{
    Sprite* sprite = static_cast<Sprite*>(Binder(L).getInstance("Sprite", index));
    // The error call does not return, so the result needs no null check in the callers.
    if (!sprite)
        luaL_argerror(L, index, "Sprite has no native object");
    return sprite;
}

[[noreturn]] void raiseStatus(lua_State* L, const ErrorStatus& status)
{
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    luaL_error(L, "%s", status.message());
    throw 0;  // not reached: luaL_error does not return
}

[[noreturn]] void raiseCode(lua_State* L, int code)
{
    raiseStatus(L, ErrorStatus(code));
}

float checkFloat(lua_State* L, int index)
{
    // Narrows Lua's number to float, so 0.1 arrives as about 0.10000000149.
    return static_cast<float>(luaL_checknumber(L, index));
}

// A number from Lua truncated toward zero to an int; false when it has no int
// value (NaN, or beyond the int range).
bool checkTruncatedInt(lua_State* L, int index, int* out)
{
    const lua_Number n = luaL_checknumber(L, index);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The limits lie one beyond the int range because the fraction is cut off
    // afterwards: 2147483647.9 is accepted and gives 2147483647, while 2147483648 is refused. A
    // value that is not a number raises an error before this, and on a false return *out is left
    // untouched.
    if (!(n > static_cast<lua_Number>(INT_MIN) - 1.0 && n < static_cast<lua_Number>(INT_MAX) + 1.0))
        return false;
    *out = static_cast<int>(n);
    return true;
}

// A 1-based Lua index into 1..count as a 0-based one; error 2006 otherwise.
int checkChildIndex(lua_State* L, int index, int count)
{
    int i = 0;
    // Truncation comes before the range test. With 3 children, 3.9 becomes 3 and returns 2, while
    // 0.5 becomes 0 and is refused. With no children every index is refused.
    if (!checkTruncatedInt(L, index, &i) || i < 1 || i > count)
        raiseCode(L, 2006);
    return i - 1;
}

int checkBlendFactor(lua_State* L, int index)
{
    int value = 0;
    // Checks only that the number fits an int, not that it is one of the BlendFactor values.
    if (!checkTruncatedInt(L, index, &value))
        luaL_argerror(L, index, "blend factor out of range");
    return value;
}

// Pushes the object's "__children" (nil when it has none and `make` is false).
void pushChildren(lua_State* L, int object, bool make)
{
    // The key is pushed before `object` is used, so `object` has to be an absolute stack index; a
    // negative one would point one slot off.
    lua_pushliteral(L, "__children");
    // Raw access looks at the object's own field only and bypasses metamethods, so a value
    // inherited from a class is not taken for its children.
    lua_rawget(L, object);
    if (lua_istable(L, -1) || !make)
        return;
    // Drops the nil before the guard is set up, so the new table is the one value gained from
    // there on.
    lua_pop(L, 1);
    LuaStackGuard guard(L, "createChildrenTable", 1);
    // An ordinary table with strong values: a child's Lua object stays alive as long as it is
    // entered in a reachable parent.
    lua_newtable(L);
    lua_pushliteral(L, "__children");
    // rawset consumes this copy; the original stays on the stack as the result.
    lua_pushvalue(L, -2);
    lua_rawset(L, object);
}

// Index 0, which is no valid stack position, stands for no parent and clears the field. Both
// indices must be absolute, because the key is pushed before they are used.
void setParentField(lua_State* L, int object, int parent)
{
    lua_pushliteral(L, "__parent");
    if (parent)
        lua_pushvalue(L, parent);
    else
        lua_pushnil(L);
    lua_rawset(L, object);
}

// Removes `child` from the "__children" of the Lua object at `parent` (any value).
void forgetChild(lua_State* L, int parent, Sprite* child)
{
    // Callers pass whatever "__parent" held, which is nil for a sprite without a Lua parent.
    if (!lua_istable(L, parent))
        return;
    // Asks for no new table, as an absent one has nothing to remove.
    pushChildren(L, parent, false);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, child);
        lua_pushnil(L);
        // Assigning nil erases the entry and does no harm when the key is not there.
        lua_rawset(L, -3);
    }
    // Removes the table or the nil, since pushChildren leaves one value in either case.
    lua_pop(L, 1);
}

// Algorithm of addChild/addChildAt: checks, mirror, native operation.
void addChildCommon(lua_State* L, bool at)
{
    Sprite* self = checkSprite(L, 1);
    Sprite* child = checkSprite(L, 2);
    int index = 0;
    if (at) {
        int i = 0;
        // The position is converted first, so an argument that is no number fails at once. A
        // number out of range is remembered and reported only after the two tree checks, which
        // gives the order 2024, 2150, 2006.
        const bool valid = checkTruncatedInt(L, 3, &i);
        if (child == self)
            raiseCode(L, 2024);
        // Putting an ancestor under its own descendant would close the tree into a loop.
        if (child->contains(self))
            raiseCode(L, 2150);
        // One more than the count is allowed and means the end: with 3 children, 1 to 4 are
        // accepted and become 0 to 3.
        if (!valid || i < 1 || i > self->childCount() + 1)
            raiseCode(L, 2006);
        index = i - 1;
    } else {
        if (child == self)
            raiseCode(L, 2024);
        if (child->contains(self))
            raiseCode(L, 2150);
    }

    // The old parent's Lua object stays on the stack until the native move is
    // over: listeners of the stage events may run a collection.
    lua_pushliteral(L, "__parent");
    lua_rawget(L, 2);
    // When the sprite already belongs to this parent the mirror is right as it stands, and only
    // the native call below runs. The checks that can refuse the call are done, so a refused call
    // has not touched the mirror.
    if (child->parent() != self) {
        // The top of the stack is the old "__parent" value just read; forgetChild ignores it when
        // it is nil.
        forgetChild(L, lua_gettop(L), child);
        setParentField(L, 2, 1);
        pushChildren(L, 1, true);
        // The native pointer is the key, so a child reached from the native side can be matched
        // with its Lua object.
        lua_pushlightuserdata(L, child);
        lua_pushvalue(L, 2);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }

    if (at)
        self->addChildAt(child, index);
    else
        self->addChild(child);
    // Releases the old parent's object, kept until the native move was done.
    lua_pop(L, 1);
}

int create(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::create", 1);
    // The application comes from the registry, where the constructor put it.
    Binder(L).pushInstance("Sprite", new Sprite(spriteBinderApplication(L)));
    return 1;
}

int addChild(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::addChild", 0);
    addChildCommon(L, false);
    return 0;
}

int addChildAt(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::addChildAt", 0);
    addChildCommon(L, true);
    return 0;
}

int removeChild(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::removeChild", 0);
    Sprite* self = checkSprite(L, 1);
    Sprite* child = checkSprite(L, 2);
    ErrorStatus status;
    // Doubles as the membership test: a sprite that is not a child of this one fails here, before
    // either side is changed.
    const int index = self->getChildIndex(child, &status);
    if (status.failed())
        raiseStatus(L, status);
    setParentField(L, 2, 0);
    forgetChild(L, 1, child);
    // The index found above still holds, because the mirror updates in between do not touch the
    // native order. Both Lua objects are arguments of this call and so stay reachable.
    self->removeChildAt(index);
    return 0;
}

int removeChildAt(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::removeChildAt", 0);
    Sprite* self = checkSprite(L, 1);
    const int index = checkChildIndex(L, 2, self->childCount());
    // Fetched before the removal, as the pointer is the key into the mirror.
    Sprite* child = self->getChildAt(index);
    // The child's Lua object stays on the stack until the native removal is over.
    pushChildren(L, 1, false);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, child);
        lua_rawget(L, -2);
        // The entry can be nil for a child that has no Lua object, and then there is no "__parent"
        // to clear.
        if (lua_istable(L, -1))
            setParentField(L, lua_gettop(L), 0);
        // With the child's object, this key and the nil above it, the children table is at -4.
        lua_pushlightuserdata(L, child);
        lua_pushnil(L);
        lua_rawset(L, -4);
        // Drops the table and keeps the child's object. One value is left on either path, here the
        // object or its nil, otherwise the nil from pushChildren, and the final pop removes it.
        lua_remove(L, -2);
    }
    // A child added natively has no Lua object here: it is removed all the same.
    self->removeChildAt(index);
    lua_pop(L, 1);
    return 0;
}

int removeFromParent(lua_State* L)
{
    LuaStackGuard guard(L, "removeFromParent", 0);
    Sprite* self = checkSprite(L, 1);
    Sprite* parent = self->parent();
    // A sprite without a parent is quietly left alone, whereas removeChild raises an error for a
    // sprite that is not its child.
    if (!parent)
        return 0;
    lua_pushliteral(L, "__parent");
    lua_rawget(L, 1);
    // The top is the parent's Lua object, or nil if the link exists only natively; it stays on the
    // stack until the native removal is over.
    forgetChild(L, lua_gettop(L), self);
    setParentField(L, 1, 0);
    parent->removeChild(self);
    lua_pop(L, 1);
    return 0;
}

int getNumChildren(lua_State* L)
{
    LuaStackGuard guard(L, "numChildren", 1);
    lua_pushinteger(L, checkSprite(L, 1)->childCount());
    return 1;
}

int getChildAt(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::getChildAt", 1);
    Sprite* self = checkSprite(L, 1);
    // Checked against the native count, since the mirror knows no order.
    const int index = checkChildIndex(L, 2, self->childCount());
    pushChildren(L, 1, false);
    // The native side says which child is at the position, and the mirror turns its pointer into
    // the Lua object. A child without one gives nil; so does a parent without a table, whose nil
    // is returned as it is.
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, self->getChildAt(index));
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    return 1;
}

int getChildIndex(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::getChildIndex", 1);
    Sprite* self = checkSprite(L, 1);
    Sprite* child = checkSprite(L, 2);
    ErrorStatus status;
    const int index = self->getChildIndex(child, &status);
    if (status.failed())
        raiseStatus(L, status);
    // Back to Lua's counting: the first child, 0 natively, is 1.
    lua_pushinteger(L, index + 1);
    return 1;
}

int getParent(lua_State* L)
{
    LuaStackGuard guard(L, "getParent", 1);
    // Called only to reject a bad argument 1; the answer comes from the mirror and is nil when no
    // parent is recorded.
    checkSprite(L, 1);
    lua_getfield(L, 1, "__parent");
    return 1;
}

int contains(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::contains", 1);
    Sprite* self = checkSprite(L, 1);
    Sprite* other = checkSprite(L, 2);
    lua_pushboolean(L, self->contains(other));
    return 1;
}

int swapChildren(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::swapChildren", 0);
    Sprite* self = checkSprite(L, 1);
    Sprite* a = checkSprite(L, 2);
    Sprite* b = checkSprite(L, 3);
    // The mirror is keyed by pointer and holds no order, so a swap changes nothing in it.
    self->swapChildren(a, b);
    return 0;
}

int swapChildrenAt(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::swapChildrenAt", 0);
    Sprite* self = checkSprite(L, 1);
    const int i = checkChildIndex(L, 2, self->childCount());
    // Both positions are checked before the swap, so an error in the second leaves the order as it
    // was.
    const int j = checkChildIndex(L, 3, self->childCount());
    self->swapChildrenAt(i, j);
    return 0;
}

// ---------------------------------------------------------------------------
// Transform.

#define SPRITE_GETTER(NAME, EXPR)                 \
    int NAME(lua_State* L)                        \
    {                                             \
        LuaStackGuard guard(L, #NAME, 1);         \
        Sprite* sprite = checkSprite(L, 1);       \
        lua_pushnumber(L, sprite->EXPR);          \
        return 1;                                 \
    }

// Each use defines a whole Lua function. This macro takes the bare name of a setter and calls it
// with argument 2 as a float, while the getter macro takes a full expression, parentheses
// included.
#define SPRITE_SETTER(NAME, SETTER)               \
    int NAME(lua_State* L)                        \
    {                                             \
        LuaStackGuard guard(L, #NAME, 0);         \
        Sprite* sprite = checkSprite(L, 1);       \
        sprite->SETTER(checkFloat(L, 2));         \
        return 0;                                 \
    }

// The names defined here are the ones listed in the constructor's function table, so a new
// property needs an entry in both places. Width and height have a getter only.
SPRITE_GETTER(getX, x())
SPRITE_GETTER(getY, y())
SPRITE_GETTER(getZ, z())
SPRITE_SETTER(setX, setX)
SPRITE_SETTER(setY, setY)
SPRITE_SETTER(setZ, setZ)
SPRITE_GETTER(getRotation, rotation())
SPRITE_GETTER(getRotationX, rotationX())
SPRITE_GETTER(getRotationY, rotationY())
SPRITE_SETTER(setRotation, setRotation)
SPRITE_SETTER(setRotationX, setRotationX)
SPRITE_SETTER(setRotationY, setRotationY)
SPRITE_GETTER(getScaleX, scaleX())
SPRITE_GETTER(getScaleY, scaleY())
SPRITE_GETTER(getScaleZ, scaleZ())
SPRITE_SETTER(setScaleX, setScaleX)
SPRITE_SETTER(setScaleY, setScaleY)
SPRITE_SETTER(setScaleZ, setScaleZ)
SPRITE_GETTER(getAlpha, getAlpha())
SPRITE_SETTER(setAlpha, setAlpha)
SPRITE_GETTER(getWidth, getWidth())
SPRITE_GETTER(getHeight, getHeight())

int getPosition(lua_State* L)
{
    LuaStackGuard guard(L, "getPosition", 3);
    Sprite* sprite = checkSprite(L, 1);
    lua_pushnumber(L, sprite->x());
    lua_pushnumber(L, sprite->y());
    lua_pushnumber(L, sprite->z());
    return 3;
}

int setPosition(lua_State* L)
{
    LuaStackGuard guard(L, "setPosition", 0);
    Sprite* sprite = checkSprite(L, 1);
    const float x = checkFloat(L, 2);
    const float y = checkFloat(L, 3);
    // Without a third number z keeps its value; the 0 below is a filler that is not used then. All
    // numbers are read before the first setter runs, so a bad argument leaves the sprite where it
    // was.
    const bool hasZ = !lua_isnoneornil(L, 4);
    const float z = hasZ ? checkFloat(L, 4) : 0.0f;
    sprite->setX(x);
    sprite->setY(y);
    if (hasZ)
        sprite->setZ(z);
    return 0;
}

int getScale(lua_State* L)
{
    LuaStackGuard guard(L, "getScale", 3);
    Sprite* sprite = checkSprite(L, 1);
    lua_pushnumber(L, sprite->scaleX());
    lua_pushnumber(L, sprite->scaleY());
    lua_pushnumber(L, sprite->scaleZ());
    return 3;
}

int setScale(lua_State* L)
{
    LuaStackGuard guard(L, "setScale", 0);
    Sprite* sprite = checkSprite(L, 1);
    const lua_Number sx = luaL_checknumber(L, 2);
    // The second factor defaults to the first, so setScale(2) scales x and y by 2 and leaves z
    // alone.
    const lua_Number sy = luaL_optnumber(L, 3, sx);
    const bool hasZ = !lua_isnoneornil(L, 4);
    const float sz = hasZ ? checkFloat(L, 4) : 0.0f;
    // The fields are written directly and compose runs once after them, not once per axis. It must
    // come last, to take in all the new values.
    SpriteTransform& t = sprite->localTransform();
    t.scaleX = static_cast<float>(sx);
    t.scaleY = static_cast<float>(sy);
    if (hasZ)
        t.scaleZ = sz;
    t.compose();
    return 0;
}

int getAnchorPosition(lua_State* L)
{
    LuaStackGuard guard(L, "getAnchorPosition", 3);
    Sprite* sprite = checkSprite(L, 1);
    lua_pushnumber(L, sprite->anchorX());
    lua_pushnumber(L, sprite->anchorY());
    lua_pushnumber(L, sprite->anchorZ());
    return 3;
}

int setAnchorPosition(lua_State* L)
{
    LuaStackGuard guard(L, "setAnchorPosition", 0);
    Sprite* sprite = checkSprite(L, 1);
    const float ax = checkFloat(L, 2);
    const float ay = checkFloat(L, 3);
    // An omitted z anchor keeps its present value, as in setPosition and setScale.
    const bool hasZ = !lua_isnoneornil(L, 4);
    const float az = hasZ ? checkFloat(L, 4) : 0.0f;
    SpriteTransform& t = sprite->localTransform();
    t.anchorX = ax;
    t.anchorY = ay;
    if (hasZ)
        t.anchorZ = az;
    // Needed after the direct writes to the fields, as in setScale.
    t.compose();
    return 0;
}

int getMatrix(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::getMatrix", 1);
    Sprite* sprite = checkSprite(L, 1);
    const Matrix4x4& m = sprite->localMatrix();
    // Builds the result by calling Matrix.new through Lua, so the script gets an ordinary Matrix
    // object. Removing the class table leaves the function directly below its arguments, as
    // lua_call requires.
    lua_getglobal(L, "Matrix");
    lua_getfield(L, -1, "new");
    lua_remove(L, -2);
    // The 4x4 matrix is stored by columns, so m[4] is the second entry of the first row. The six
    // values go out as m11, m12, m21, m22, tx, ty, with the translation at 12 and 13; setMatrix
    // uses the same order, so a matrix read here can be given back unchanged.
    lua_pushnumber(L, m[0]);
    lua_pushnumber(L, m[4]);
    lua_pushnumber(L, m[1]);
    lua_pushnumber(L, m[5]);
    lua_pushnumber(L, m[12]);
    lua_pushnumber(L, m[13]);
    lua_call(L, 6, 1);
    return 1;
}

int setMatrix(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::setMatrix", 0);
    Sprite* sprite = checkSprite(L, 1);
    Matrix* matrix = static_cast<Matrix*>(Binder(L).getInstance("Matrix", 2));
    if (!matrix)
        luaL_argerror(L, 2, "Matrix has no native object");
    // Six numbers are handed over, not the Matrix, so changing that object later does not move the
    // sprite.
    sprite->setMatrix(matrix->m11(), matrix->m12(), matrix->m21(), matrix->m22(), matrix->tx(),
                      matrix->ty());
    return 0;
}

int localToGlobal(lua_State* L)
{
    LuaStackGuard guard(L, "localToGlobal", 2);
    Sprite* sprite = checkSprite(L, 1);
    float x = 0, y = 0;
    // The two results come back through pointers and are returned to Lua as separate values.
    sprite->localToGlobal(checkFloat(L, 2), checkFloat(L, 3), &x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

int globalToLocal(lua_State* L)
{
    LuaStackGuard guard(L, "globalToLocal", 2);
    Sprite* sprite = checkSprite(L, 1);
    float x = 0, y = 0;
    sprite->globalToLocal(checkFloat(L, 2), checkFloat(L, 3), &x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

// ---------------------------------------------------------------------------
// Appearance and geometry.

int isVisible(lua_State* L)
{
    LuaStackGuard guard(L, "isVisible", 1);
    lua_pushboolean(L, checkSprite(L, 1)->visible());
    return 1;
}

int setVisible(lua_State* L)
{
    LuaStackGuard guard(L, "setVisible", 0);
    // Follows Lua's idea of truth: nil, false or a missing argument hides the sprite, while 0
    // shows it.
    checkSprite(L, 1)->setVisible(lua_toboolean(L, 2) != 0);
    return 0;
}

int setColorTransform(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::setColorTransform", 0);
    Sprite* sprite = checkSprite(L, 1);
    // Omitted multipliers become 1 and do not keep their present values: setColorTransform(0.5)
    // halves red and resets the other three.
    ColorTransform ct;
    ct.redMultiplier = static_cast<float>(luaL_optnumber(L, 2, 1));
    ct.greenMultiplier = static_cast<float>(luaL_optnumber(L, 3, 1));
    ct.blueMultiplier = static_cast<float>(luaL_optnumber(L, 4, 1));
    ct.alphaMultiplier = static_cast<float>(luaL_optnumber(L, 5, 1));
    sprite->setColorTransform(ct);
    return 0;
}

int getColorTransform(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::getColorTransform", 4);
    const ColorTransform& ct = checkSprite(L, 1)->colorTransformForWrite();
    lua_pushnumber(L, ct.redMultiplier);
    lua_pushnumber(L, ct.greenMultiplier);
    lua_pushnumber(L, ct.blueMultiplier);
    lua_pushnumber(L, ct.alphaMultiplier);
    return 4;
}

int setBlendFunc(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::setBlendFunc", 0);
    Sprite* sprite = checkSprite(L, 1);
    const int source = checkBlendFactor(L, 2);
    // Both factors are converted before the sprite is touched, so a bad second one does not leave
    // half a change.
    const int destination = checkBlendFactor(L, 3);
    sprite->setBlendFunc(source, destination);
    return 0;
}

int clearBlendFunc(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::clearBlendFunc", 0);
    checkSprite(L, 1)->clearBlendFunc();
    return 0;
}

int setShader(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::setShader", 0);
    Sprite* sprite = checkSprite(L, 1);
    ShaderProgram* program = static_cast<ShaderProgram*>(Binder(L).getInstance("Shader", 2));
    // A null program is passed on to the sprite, where other lookups in this file raise an error
    // for null.
    sprite->setShader(program);
    return 0;
}

int setClip(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::setClip", 0);
    Sprite* sprite = checkSprite(L, 1);
    const float x = checkFloat(L, 2);
    const float y = checkFloat(L, 3);
    const float w = checkFloat(L, 4);
    const float h = checkFloat(L, 5);
    // The four numbers are all required and are read before the call, so a missing one leaves the
    // old clip in place.
    sprite->setClip(x, y, w, h);
    return 0;
}

int hitTestPoint(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::hitTestPoint", 1);
    Sprite* sprite = checkSprite(L, 1);
    const float x = checkFloat(L, 2);
    const float y = checkFloat(L, 3);
    lua_pushboolean(L, sprite->hitTestPoint(x, y));
    return 1;
}

int getBounds(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::getBounds", 4);
    Sprite* sprite = checkSprite(L, 1);
    Sprite* target = checkSprite(L, 2);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    sprite->getBounds(target, &minX, &minY, &maxX, &maxY);
    // A box whose minimum exceeds its maximum is empty. It is reported as four zeros, where the
    // subtraction below would give a negative size.
    if (minX > maxX || minY > maxY) {
        minX = minY = maxX = maxY = 0;
    }
    lua_pushnumber(L, minX);
    lua_pushnumber(L, minY);
    // Lua gets a corner and a size, not two corners: a box from (10, 20) to (40, 25) is returned
    // as 10, 20, 30, 5.
    lua_pushnumber(L, maxX - minX);
    lua_pushnumber(L, maxY - minY);
    return 4;
}

int set(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::set", 0);
    Sprite* sprite = checkSprite(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const float value = checkFloat(L, 3);
    ErrorStatus status;
    // The sprite resolves the property name itself and reports a refusal through status, which
    // becomes a Lua error.
    sprite->set(name, value, &status);
    if (status.failed())
        raiseStatus(L, status);
    return 0;
}

int get(lua_State* L)
{
    LuaStackGuard guard(L, "SpriteBinder::get", 1);
    Sprite* sprite = checkSprite(L, 1);
    const char* name = luaL_checkstring(L, 2);
    ErrorStatus status;
    const float value = sprite->get(name, &status);
    // Tested before the value is pushed, so a failed lookup never returns a number to the script.
    if (status.failed())
        raiseStatus(L, status);
    lua_pushnumber(L, value);
    return 1;
}

// One entry of the BlendFactor table: the key the script writes and the integer stored under it.
struct Factor {
    const char* name;
    int value;
};

}  // namespace

// Reads back the pointer the constructor stored. Before that the registry slot is nil and the
// result is null. Defined outside the anonymous namespace, so other files can call it too.
Application* spriteBinderApplication(lua_State* L)
{
    luaL_rawgetptr(L, LUA_REGISTRYINDEX, &keyApplication);
    Application* application = static_cast<Application*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return application;
}

SpriteBinder::SpriteBinder(lua_State* L, Application* application)
{
    lua_pushlightuserdata(L, application);
    // Stored ahead of the class registration because create depends on it. The registry holds a
    // plain pointer and does not keep the application alive.
    luaL_rawsetptr(L, LUA_REGISTRYINDEX, &keyApplication);

    Binder binder(L);
    // The list ends with a null pair, by which its length is recognised, so new entries go above
    // that.
    static const luaL_Reg functionList[] = {
        {"addChild", addChild},
        {"addChildAt", addChildAt},
        {"removeChild", removeChild},
        {"removeChildAt", removeChildAt},
        {"removeFromParent", removeFromParent},
        {"getNumChildren", getNumChildren},
        {"getChildAt", getChildAt},
        {"getChildIndex", getChildIndex},
        {"getParent", getParent},
        {"contains", contains},
        {"swapChildren", swapChildren},
        {"swapChildrenAt", swapChildrenAt},
        {"getX", getX},
        {"getY", getY},
        {"getZ", getZ},
        {"setX", setX},
        {"setY", setY},
        {"setZ", setZ},
        {"getPosition", getPosition},
        {"setPosition", setPosition},
        {"getRotation", getRotation},
        {"getRotationX", getRotationX},
        {"getRotationY", getRotationY},
        {"setRotation", setRotation},
        {"setRotationX", setRotationX},
        {"setRotationY", setRotationY},
        {"getScaleX", getScaleX},
        {"getScaleY", getScaleY},
        {"getScaleZ", getScaleZ},
        {"setScaleX", setScaleX},
        {"setScaleY", setScaleY},
        {"setScaleZ", setScaleZ},
        {"getScale", getScale},
        {"setScale", setScale},
        {"getAnchorPosition", getAnchorPosition},
        {"setAnchorPosition", setAnchorPosition},
        {"getMatrix", getMatrix},
        {"setMatrix", setMatrix},
        {"localToGlobal", localToGlobal},
        {"globalToLocal", globalToLocal},
        {"isVisible", isVisible},
        {"setVisible", setVisible},
        {"getAlpha", getAlpha},
        {"setAlpha", setAlpha},
        {"setColorTransform", setColorTransform},
        {"getColorTransform", getColorTransform},
        {"setBlendFunc", setBlendFunc},
        {"clearBlendFunc", clearBlendFunc},
        {"setShader", setShader},
        {"setClip", setClip},
        {"hitTestPoint", hitTestPoint},
        {"getWidth", getWidth},
        {"getHeight", getHeight},
        {"getBounds", getBounds},
        {"set", set},
        {"get", get},
        {nullptr, nullptr},
    };
    binder.createClass("Sprite", "EventDispatcher", create, Binder::destruct, functionList);

    // Scripts pass these numbers back through setBlendFunc: BlendFactor.ONE arrives there as 2.
    // They have to agree with what the native call expects.
    static const Factor factors[] = {
        {"ZERO", 1},
        {"ONE", 2},
        {"SRC_COLOR", 3},
        {"ONE_MINUS_SRC_COLOR", 4},
        {"DST_COLOR", 5},
        {"ONE_MINUS_DST_COLOR", 6},
        {"SRC_ALPHA", 7},
        {"ONE_MINUS_SRC_ALPHA", 8},
        {"DST_ALPHA", 9},
        {"ONE_MINUS_DST_ALPHA", 10},
        {"SRC_ALPHA_SATURATE", 11},
    };
    lua_newtable(L);
    for (const Factor& f : factors) {
        lua_pushinteger(L, f.value);
        // With the value pushed the table is at -2; setting the field pops the value and brings
        // the table back to the top for the next round.
        lua_setfield(L, -2, f.name);
    }
    // Pops the table while publishing it, so the constructor leaves nothing of it on the stack.
    lua_setglobal(L, "BlendFactor");
}

void registerSpriteBinder(lua_State* L, Application* application)
{
    // Only the constructor's effects on the Lua state are wanted; the object can go at once.
    SpriteBinder binder(L, application);
}
