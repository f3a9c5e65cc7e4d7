#pragma once
// The two physics classes that are sprites: a particle system drawn as point
// sprites and the debug drawing of a world. Both draw in world units inside
// the sprite's model matrix scaled by the physics scale.
#include <box2d/box2d.h>

#include "2dsg/sprite.h"

class LuaApplication;
class TextureBase;
class b2ParticleSystem;
class b2WorldED;

class b2ParticleSystemSprite : public Sprite {
public:
    b2ParticleSystemSprite(LuaApplication* application, b2ParticleSystem* system);
    ~b2ParticleSystemSprite() override;

    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    // Takes a reference on the new texture, then drops the old one.
    void setTexture(TextureBase* texture);
    // Null once the world (and with it the system) is gone.
    b2ParticleSystem* particleSystem() const { return particleSystem_; }

private:
    static void systemGone(void* data);

    LuaApplication* application_;
    b2ParticleSystem* particleSystem_;
    TextureBase* texture_;
};

class b2DebugDraw : public Sprite, public b2Draw {
public:
    explicit b2DebugDraw(LuaApplication* application);
    ~b2DebugDraw() override;

    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount,
                          const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

    b2WorldED* world_;

private:
    void drawPrimitive(const b2Vec2* points, int count, int primitive, const b2Color& color,
                       float alpha);
    LuaApplication* application_;
};
