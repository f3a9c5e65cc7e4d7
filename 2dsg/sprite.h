#pragma once
// The node of the scene graph and the base of everything visible.
#include <set>
#include <vector>

#include "2dsg/render/matrix4x4.h"
#include "2dsg/spritetransform.h"
#include "libs/core/eventdispatcher.h"

class Application;
class ErrorStatus;
class ShaderProgram;
class Stage;

// Multipliers change drawing; offsets are kept and returned but draw nothing.
struct ColorTransform {
    float redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    float redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;
};

class Sprite : public EventDispatcher {
public:
    explicit Sprite(Application* application);
    ~Sprite() override;

    // Keeps the stage's input list and the process-wide enter-frame set current.
    void onListenerChange() override;
    virtual bool isStageRoot() const { return false; }
    // The content box in the sprite's own coordinates; max < min when empty.
    // The default has no content: 1e30, 1e30, -1e30, -1e30.
    virtual void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const;
    // Draws the sprite's own content; `world` is its world matrix and the four
    // floats the visible area in the root's coordinates.
    virtual void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                             float maxY);
    // Runs after the children were drawn.
    virtual void drawAfterChildren();

    Application* application() const { return application_; }

    // Child operations. A failure assigns `status` (when not null) and changes nothing.
    void addChild(Sprite* child, ErrorStatus* status = nullptr);
    void addChildAt(Sprite* child, int index, ErrorStatus* status = nullptr);
    void removeChildAt(int index, ErrorStatus* status = nullptr);
    void removeChild(Sprite* child, ErrorStatus* status = nullptr);
    void removeChild(int index, ErrorStatus* status = nullptr);  // reports 2025 for a bad index
    int getChildIndex(const Sprite* child, ErrorStatus* status = nullptr) const;
    Sprite* getChildAt(int index, ErrorStatus* status = nullptr) const;
    void swapChildren(Sprite* a, Sprite* b, ErrorStatus* status = nullptr);
    void swapChildrenAt(int i, int j, ErrorStatus* status = nullptr);
    bool contains(const Sprite* other) const;

    int childCount() const { return static_cast<int>(children_.size()); }
    const std::vector<Sprite*>& children() const { return children_; }
    Sprite* parent() const { return parent_; }
    // The first sprite from this one up through its parents that is a stage root.
    Stage* findStage() const;

    // Properties by name ("x", "rotation", "scaleX", "alpha", "redMultiplier", ...).
    void set(const char* name, float value, ErrorStatus* status = nullptr);
    float get(const char* name, ErrorStatus* status = nullptr);
    // The same by StringId id (2..19).
    bool setById(int id, float value);
    bool getById(int id, float* value);

    // Transform components. x, y and z move the matrix translation without
    // recomposing; the others recompose.
    float x() const { return localTransform_.x; }
    float y() const { return localTransform_.y; }
    float z() const { return localTransform_.z; }
    void setX(float v);
    void setY(float v);
    void setZ(float v);
    void setXY(float x, float y) {
        setX(x);
        setY(y);
    }
    float rotation() const { return localTransform_.rotationZ; }
    float rotationX() const { return localTransform_.rotationX; }
    float rotationY() const { return localTransform_.rotationY; }
    void setRotation(float degrees);
    void setRotationX(float degrees);
    void setRotationY(float degrees);
    float scaleX() const { return localTransform_.scaleX; }
    float scaleY() const { return localTransform_.scaleY; }
    float scaleZ() const { return localTransform_.scaleZ; }
    void setScale(float s);  // all three
    void setScaleXY(float sx, float sy);
    void setScaleX(float s);
    void setScaleY(float s);
    void setScaleZ(float s);
    float anchorX() const { return localTransform_.anchorX; }
    float anchorY() const { return localTransform_.anchorY; }
    float anchorZ() const { return localTransform_.anchorZ; }
    void setAnchorPoint(float ax, float ay, float az = 0);
    // Sets the components from a flat matrix (see SpriteTransform::setMatrix).
    void setMatrix(float m11, float m12, float m21, float m22, float tx, float ty);
    const SpriteTransform& localTransform() const { return localTransform_; }
    SpriteTransform& localTransform() { return localTransform_; }
    const Matrix4x4& localMatrix() const { return localTransform_.matrix; }
    // Scratch: valid only right after a draw traversal or a bounds computation.
    const Matrix4x4& worldTransform() const { return worldTransform_; }

    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    float getAlpha() const { return alpha_; }
    void setAlpha(float alpha) { alpha_ = alpha; }
    void setColorTransform(const ColorTransform& ct);
    const ColorTransform* colorTransform() const { return colorTransform_; }
    // The colour transform, made as identity first when missing.
    ColorTransform& colorTransformForWrite();
    void setBlendFunc(int source, int destination) {
        blendSrc_ = source;
        blendDst_ = destination;
    }
    void clearBlendFunc() { blendSrc_ = blendDst_ = -1; }
    int blendSrc() const { return blendSrc_; }
    int blendDst() const { return blendDst_; }
    // In force only when both width and height are >= 0.
    void setClip(float x, float y, float width, float height) {
        clipX_ = x;
        clipY_ = y;
        clipWidth_ = width;
        clipHeight_ = height;
    }
    void getClip(float* x, float* y, float* width, float* height) const;
    bool hasClip() const { return clipWidth_ >= 0 && clipHeight_ >= 0; }
    void setShader(ShaderProgram* program);  // retains the new one first, then releases the old
    ShaderProgram* shader() const { return shader_; }

    void localToGlobal(float x, float y, float* gx, float* gy) const;
    void globalToLocal(float x, float y, float* lx, float* ly) const;
    bool hitTestPoint(float x, float y);
    float getWidth();
    float getHeight();
    // Bounds of the subtree in targetSpace (null: the root's space above the root).
    void getBounds(const Sprite* targetSpace, float* minX, float* minY, float* maxX,
                   float* maxY);
    // Bounds of the subtree in the sprite's own coordinates.
    void localBounds(float* minX, float* minY, float* maxX, float* maxY);

    // The draw traversal: this sprite and its subtree under `parent`; the four
    // floats are the visible area in the root's coordinates. Re-entrant.
    void draw(const Matrix4x4& parent, float minX, float minY, float maxX, float maxY);

    // Every sprite, on a stage or not, with at least one "enterFrame" listener,
    // ordered by identity.
    static const std::set<Sprite*>& enterFrameSprites();

protected:
    // Bounds of the subtree with this sprite's world matrix set to `transform`.
    void subtreeBounds(const Matrix4x4& transform, float* minX, float* minY, float* maxX,
                       float* maxY);

    Application* application_;  // no reference held
    bool visible_;
    SpriteTransform localTransform_;
    Matrix4x4 worldTransform_;
    int blendSrc_, blendDst_;
    std::vector<Sprite*> children_;  // one reference each
    Sprite* parent_;                 // no reference held
    ColorTransform* colorTransform_;
    float alpha_;
    float clipX_, clipY_, clipWidth_, clipHeight_;
    ShaderProgram* shader_;

private:
    void sendStageEvent(bool added);
};
