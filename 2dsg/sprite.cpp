/*
 * Keeps a reference-counted tree of sprites with their properties, coordinates and bounds. A
 * parent holds one reference per child while the child holds a bare pointer back, so tree changes
 * update both sides, then tell the moved subtree when it came onto or left a stage. Setters write
 * to the local transform and its matrix; point conversions and bounds combine those matrices along
 * the parent chain or down the subtree. Bounds calls overwrite worldTransform_, the same scratch
 * the draw traversal fills. The enter-frame set and the release queue are shared process-wide.
 */
#include "sprite.h"

#include <algorithm>
#include <cmath>

#include "2dsg/errorstatus.h"
#include "2dsg/render/shaderengine.h"
#include "application.h"
#include "libs/core/stringid.h"
#include "releasepool.h"
#include "stage.h"
#include "traversalstacks.h"

namespace {

// Marks a box with nothing in it: min starts at 1e30 and max at -1e30, so the first point replaces
// both ends, and an untouched box keeps min > max, which the size and hit tests rely on.
const float kHuge = 1e30f;

void fail(ErrorStatus* status, int code, const char* argument = nullptr) {
    if (status) *status = ErrorStatus(code, argument);
}

std::set<Sprite*>& enterFrameSet() {
    static std::set<Sprite*> s;
    return s;
}

// Children of dying sprites wait here to be released, so that destroying a deep
// tree runs one destructor at a time instead of one nested in the other.
struct ReleaseQueue {
    // Each entry carries the reference its dead parent held, which the drain loop gives up.
    std::vector<Sprite*> pending;
    bool draining = false;
};

ReleaseQueue& releaseQueue() {
    static ReleaseQueue q;
    return q;
}

void markDirty(Stage* stage) {
    if (stage) stage->setInputListenersDirty();
}

// Property ids of StringId's fixed table.
enum PropertyId {
    // The ids run on from 2 to 19, so a member inserted in the middle shifts every id after it
    // away from the table.
    P_X = 2,
    P_Y,
    P_Z,
    P_ROTATION,
    P_ROTATION_X,
    P_ROTATION_Y,
    P_SCALE,
    P_SCALE_X,
    P_SCALE_Y,
    P_SCALE_Z,
    P_ANCHOR_X,
    P_ANCHOR_Y,
    P_ANCHOR_Z,
    P_ALPHA,
    P_RED_MULTIPLIER,
    P_GREEN_MULTIPLIER,
    P_BLUE_MULTIPLIER,
    P_ALPHA_MULTIPLIER,
};

// The tests are independent, not else-if: the first point put into an inverted box has to set both
// min and max.
inline void grow(float x, float y, float* minX, float* minY, float* maxX, float* maxY) {
    if (x < *minX) *minX = x;
    if (y < *minY) *minY = y;
    if (x > *maxX) *maxX = x;
    if (y > *maxY) *maxY = y;
}

}  // namespace

Sprite::Sprite(Application* application)
    : application_(application),
      visible_(true),
      blendSrc_(-1),
      blendDst_(-1),
      parent_(nullptr),
      colorTransform_(nullptr),
      alpha_(1),
      clipX_(-1),
      clipY_(-1),
      clipWidth_(-1),
      clipHeight_(-1),
      shader_(nullptr) {}

Sprite::~Sprite() {
    delete colorTransform_;
    colorTransform_ = nullptr;

    ReleaseQueue& queue = releaseQueue();
    for (Sprite* child : children_) {
        child->parent_ = nullptr;  // a child kept alive elsewhere is simply parentless
        queue.pending.push_back(child);
    }
    children_.clear();
    // Only the outermost destructor drains. In a chain A > B > C with no other references, A
    // queues B and unrefs it; B's destructor finds draining set, queues C and returns; A's loop
    // then takes C. Stack depth so stays the same however deep the tree is.
    if (!queue.draining) {
        queue.draining = true;
        while (!queue.pending.empty()) {
            Sprite* child = queue.pending.back();
            queue.pending.pop_back();
            child->unref();  // a dying child queues its own children and returns
        }
        queue.draining = false;
    }

    // Needed so that the process-wide set keeps no pointer to a destroyed sprite.
    enterFrameSet().erase(this);
    if (shader_) shader_->release();
    shader_ = nullptr;
}

const std::set<Sprite*>& Sprite::enterFrameSprites() { return enterFrameSet(); }

void Sprite::onListenerChange() {
    markDirty(findStage());
    if (hasEventListener(Event::ENTER_FRAME))
        enterFrameSet().insert(this);
    else
        enterFrameSet().erase(this);
}

void Sprite::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (minX) *minX = kHuge;
    if (minY) *minY = kHuge;
    if (maxX) *maxX = -kHuge;
    if (maxY) *maxY = -kHuge;
}

void Sprite::drawContent(const Matrix4x4*, float, float, float, float) {}

void Sprite::drawAfterChildren() {}

Stage* Sprite::findStage() const {
    for (const Sprite* s = this; s; s = s->parent_)
        if (s->isStageRoot()) return static_cast<Stage*>(const_cast<Sprite*>(s));
    return nullptr;
}

bool Sprite::contains(const Sprite* other) const {
    // Walking up from `other` finds this sprite exactly when other is in its subtree.
    for (const Sprite* s = other; s; s = s->parent_)
        if (s == this) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Children

void Sprite::addChild(Sprite* child, ErrorStatus* status) {
    addChildAt(child, childCount(), status);
}

void Sprite::addChildAt(Sprite* child, int index, ErrorStatus* status) {
    if (!child) return;
    if (child == this) return fail(status, 2024);
    // Adding an ancestor would close a loop, and the walks up parent_ would never end.
    if (child->contains(this)) return fail(status, 2150);
    if (index < 0 || index > childCount()) return fail(status, 2006);

    // Looked up before any relinking: afterwards the old stage cannot be reached from the child,
    // yet both its dirty mark and the choice of event depend on it.
    Stage* stageBefore = child->findStage();
    markDirty(stageBefore);

    if (child->parent_ == this) {
        // A move within the list: the index counts positions before the child was taken out.
        auto it = std::find(children_.begin(), children_.end(), child);
        *it = nullptr;
        // The null holds the old slot, so the index keeps its meaning during the insert. With [A,
        // B, C], moving A to 2 gives [null, B, A, C] and then [B, A, C]. Parent and reference
        // count stay as they are, and no stage event is sent.
        children_.insert(children_.begin() + index, child);
        children_.erase(std::find(children_.begin(), children_.end(), nullptr));
        return;
    }

    child->ref();
    if (Sprite* old = child->parent_) {
        old->children_.erase(std::find(old->children_.begin(), old->children_.end(), child));
        child->unref();  // the old parent's reference; ours keeps it alive
    }
    child->parent_ = this;
    children_.insert(children_.begin() + index, child);

    Stage* stageAfter = child->findStage();
    markDirty(stageAfter);

    // Only going on or off stage is told; a move within a stage or from one stage to another sends
    // nothing. The child is linked by now, so listeners start from the new tree.
    if (!stageBefore && stageAfter)
        child->sendStageEvent(true);
    else if (stageBefore && !stageAfter)
        child->sendStageEvent(false);
}

void Sprite::removeChildAt(int index, ErrorStatus* status) {
    if (index < 0 || index >= childCount()) return fail(status, 2006);

    ReleasePoolScope pool(application_);
    Sprite* child = children_[index];
    // Must be read while the child is still linked, since the walk up ends at the child once
    // parent_ is null.
    Stage* stage = child->findStage();
    markDirty(stage);

    child->parent_ = nullptr;
    children_.erase(children_.begin() + index);
    pool.add(child);  // the entry's reference: alive until the notification is over

    if (stage) child->sendStageEvent(false);
}

void Sprite::removeChild(Sprite* child, ErrorStatus* status) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (!child || it == children_.end()) return fail(status, 2025);
    removeChildAt(static_cast<int>(it - children_.begin()), status);
}

void Sprite::removeChild(int index, ErrorStatus* status) {
    if (index < 0 || index >= childCount()) return fail(status, 2025);
    removeChildAt(index, status);
}

int Sprite::getChildIndex(const Sprite* child, ErrorStatus* status) const {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (!child || it == children_.end()) {
        fail(status, 2025);
        // childCount() is no valid index, so a caller that passed no status can still tell the
        // failure.
        return childCount();
    }
    return static_cast<int>(it - children_.begin());
}

Sprite* Sprite::getChildAt(int index, ErrorStatus* status) const {
    if (index < 0 || index >= childCount()) {
        fail(status, 2006);
        return nullptr;
    }
    return children_[index];
}

void Sprite::swapChildren(Sprite* a, Sprite* b, ErrorStatus* status) {
    auto ia = std::find(children_.begin(), children_.end(), a);
    auto ib = std::find(children_.begin(), children_.end(), b);
    if (!a || !b || ia == children_.end() || ib == children_.end()) return fail(status, 2025);
    std::iter_swap(ia, ib);
}

void Sprite::swapChildrenAt(int i, int j, ErrorStatus* status) {
    if (i < 0 || i >= childCount() || j < 0 || j >= childCount()) return fail(status, 2006);
    std::swap(children_[i], children_[j]);
}

void Sprite::sendStageEvent(bool added) {
    // The subtree in pre-order, listed before anyone is told, and kept alive by the
    // pool: listeners may rearrange or drop any of these sprites meanwhile.
    SpriteStackLease listLease, stackLease;
    std::vector<Sprite*>& list = listLease.stack();
    std::vector<Sprite*>& stack = stackLease.stack();
    stack.push_back(this);
    while (!stack.empty()) {
        Sprite* s = stack.back();
        stack.pop_back();
        list.push_back(s);
        // Pushed last to first so that the first child is popped next: A with children B and C,
        // where B has a child D, is listed as A, B, D, C.
        for (size_t i = s->children_.size(); i-- > 0;) stack.push_back(s->children_[i]);
    }

    ReleasePoolScope pool(application_);
    for (Sprite* s : list) pool.retain(s);

    Event event(added ? Event::ADDED_TO_STAGE : Event::REMOVED_FROM_STAGE);
    for (Sprite* s : list) s->dispatchEvent(&event);
}

// ---------------------------------------------------------------------------
// Properties

namespace {
// Moves one translation element by (new - old). A step from or to a value that is
// not finite cannot be taken back by the next step (inf - inf is NaN), so then
// the matrix is composed afresh instead.
void moveTranslation(SpriteTransform& t, float* component, int element, float v) {
    const float old = *component;
    *component = v;
    // The element also carries the anchor's share, so only the difference is added: with x at 10
    // and the element at 4, setting x to 25 adds 15 and gives 19, without a full compose.
    if (std::isfinite(old) && std::isfinite(v))
        t.matrix.m[element] += v - old;
    else
        t.compose();
}
}  // namespace

// Elements 12, 13 and 14 are the ones to which compose adds x, y and z.
void Sprite::setX(float v) { moveTranslation(localTransform_, &localTransform_.x, 12, v); }

void Sprite::setY(float v) { moveTranslation(localTransform_, &localTransform_.y, 13, v); }

void Sprite::setZ(float v) { moveTranslation(localTransform_, &localTransform_.z, 14, v); }

void Sprite::setRotation(float degrees) {
    localTransform_.rotationZ = degrees;
    localTransform_.compose();
}

void Sprite::setRotationX(float degrees) {
    localTransform_.rotationX = degrees;
    localTransform_.compose();
}

void Sprite::setRotationY(float degrees) {
    localTransform_.rotationY = degrees;
    localTransform_.compose();
}

void Sprite::setScale(float s) {
    localTransform_.scaleX = localTransform_.scaleY = localTransform_.scaleZ = s;
    localTransform_.compose();
}

void Sprite::setScaleXY(float sx, float sy) {
    localTransform_.scaleX = sx;
    localTransform_.scaleY = sy;
    localTransform_.compose();
}

void Sprite::setScaleX(float s) {
    localTransform_.scaleX = s;
    localTransform_.compose();
}

void Sprite::setScaleY(float s) {
    localTransform_.scaleY = s;
    localTransform_.compose();
}

void Sprite::setScaleZ(float s) {
    localTransform_.scaleZ = s;
    localTransform_.compose();
}

void Sprite::setAnchorPoint(float ax, float ay, float az) {
    localTransform_.anchorX = ax;
    localTransform_.anchorY = ay;
    localTransform_.anchorZ = az;
    localTransform_.compose();
}

void Sprite::setMatrix(float m11, float m12, float m21, float m22, float tx, float ty) {
    localTransform_.setMatrix(m11, m12, m21, m22, tx, ty);
}

// Made only on demand, because drawing leaves the colour stack alone while this pointer is null
// and alpha is 1. The sprite owns it and deletes it in its destructor.
ColorTransform& Sprite::colorTransformForWrite() {
    if (!colorTransform_) colorTransform_ = new ColorTransform();
    return *colorTransform_;
}

void Sprite::setColorTransform(const ColorTransform& ct) { colorTransformForWrite() = ct; }

void Sprite::getClip(float* x, float* y, float* width, float* height) const {
    if (x) *x = clipX_;
    if (y) *y = clipY_;
    if (width) *width = clipWidth_;
    if (height) *height = clipHeight_;
}

void Sprite::setShader(ShaderProgram* program) {
    // The order matters when program is already the shader: releasing first could drop its last
    // reference before it is taken again.
    if (program) program->retain();
    if (shader_) shader_->release();
    shader_ = program;
}

bool Sprite::setById(int id, float value) {
    SpriteTransform& t = localTransform_;
    switch (id) {
        case P_X: setX(value); break;
        case P_Y: setY(value); break;
        case P_Z: setZ(value); break;
        case P_ROTATION: setRotation(value); break;
        case P_ROTATION_X: setRotationX(value); break;
        case P_ROTATION_Y: setRotationY(value); break;
        case P_SCALE: setScale(value); break;
        case P_SCALE_X: setScaleX(value); break;
        case P_SCALE_Y: setScaleY(value); break;
        case P_SCALE_Z: setScaleZ(value); break;
        // setAnchorPoint writes all three components, so a single one is set directly and composed
        // here.
        case P_ANCHOR_X: t.anchorX = value; t.compose(); break;
        case P_ANCHOR_Y: t.anchorY = value; t.compose(); break;
        case P_ANCHOR_Z: t.anchorZ = value; t.compose(); break;
        case P_ALPHA: alpha_ = value; break;
        case P_RED_MULTIPLIER: colorTransformForWrite().redMultiplier = value; break;
        case P_GREEN_MULTIPLIER: colorTransformForWrite().greenMultiplier = value; break;
        case P_BLUE_MULTIPLIER: colorTransformForWrite().blueMultiplier = value; break;
        case P_ALPHA_MULTIPLIER: colorTransformForWrite().alphaMultiplier = value; break;
        default: return false;
    }
    return true;
}

bool Sprite::getById(int id, float* value) {
    const SpriteTransform& t = localTransform_;
    switch (id) {
        case P_X: *value = t.x; break;
        case P_Y: *value = t.y; break;
        case P_Z: *value = t.z; break;
        case P_ROTATION: *value = t.rotationZ; break;
        case P_ROTATION_X: *value = t.rotationX; break;
        case P_ROTATION_Y: *value = t.rotationY; break;
        case P_SCALE_X: *value = t.scaleX; break;
        case P_SCALE_Y: *value = t.scaleY; break;
        case P_SCALE_Z: *value = t.scaleZ; break;
        case P_ANCHOR_X: *value = t.anchorX; break;
        case P_ANCHOR_Y: *value = t.anchorY; break;
        case P_ANCHOR_Z: *value = t.anchorZ; break;
        case P_ALPHA: *value = alpha_; break;
        // Reading a multiplier creates the identity colour transform when there is none, so the
        // answer is then 1 and the method cannot be const.
        case P_RED_MULTIPLIER: *value = colorTransformForWrite().redMultiplier; break;
        case P_GREEN_MULTIPLIER: *value = colorTransformForWrite().greenMultiplier; break;
        case P_BLUE_MULTIPLIER: *value = colorTransformForWrite().blueMultiplier; break;
        case P_ALPHA_MULTIPLIER: *value = colorTransformForWrite().alphaMultiplier; break;
        default: return false;  // P_SCALE (all three) is not readable
    }
    return true;
}

void Sprite::set(const char* name, float value, ErrorStatus* status) {
    // A null name becomes -1, which matches no case and so ends in error 2008.
    int id = name ? StringId::instance()->id(name) : -1;
    if (!setById(id, value)) fail(status, 2008, "param");
}

float Sprite::get(const char* name, ErrorStatus* status) {
    int id = name ? StringId::instance()->id(name) : -1;
    float value = 0;
    if (!getById(id, &value)) {
        fail(status, 2008, "param");
        return 0;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Coordinates and bounds

void Sprite::localToGlobal(float x, float y, float* gx, float* gy) const {
    for (const Sprite* s = this; s; s = s->parent_)
        s->localTransform_.matrix.transformPoint(x, y, &x, &y);
    if (gx) *gx = x;
    if (gy) *gy = y;
}

void Sprite::globalToLocal(float x, float y, float* lx, float* ly) const {
    SpriteStackLease lease;
    std::vector<Sprite*>& chain = lease.stack();
    for (const Sprite* s = this; s; s = s->parent_) chain.push_back(const_cast<Sprite*>(s));
    // The chain was gathered from this sprite upwards, so running it backwards undoes the root's
    // matrix first and this sprite's last, the reverse of localToGlobal.
    for (size_t i = chain.size(); i-- > 0;)
        inverseTransformPoint(chain[i]->localTransform_.matrix, x, y, &x, &y);
    if (lx) *lx = x;
    if (ly) *ly = y;
}

// Walks the subtree with a leased stack instead of recursion; a child gets its world matrix before
// it is pushed, so it is ready when its own children need it. visible_ is not tested, so hidden
// sprites count towards the bounds.
void Sprite::subtreeBounds(const Matrix4x4& transform, float* minX, float* minY, float* maxX,
                           float* maxY) {
    float rminX = kHuge, rminY = kHuge, rmaxX = -kHuge, rmaxY = -kHuge;

    worldTransform_ = transform;
    SpriteStackLease lease;
    std::vector<Sprite*>& stack = lease.stack();
    stack.push_back(this);
    while (!stack.empty()) {
        Sprite* s = stack.back();
        stack.pop_back();
        for (Sprite* c : s->children_) {
            c->worldTransform_ = s->worldTransform_ * c->localTransform_.matrix;
            stack.push_back(c);
        }
        float cminX, cminY, cmaxX, cmaxY;
        s->getContentBounds(&cminX, &cminY, &cmaxX, &cmaxY);
        // An empty sprite reports max < min and is skipped, as its 1e30 corners would swamp the
        // box. A box of zero size still counts.
        if (cmaxX >= cminX && cmaxY >= cminY) {
            const Matrix4x4& w = s->worldTransform_;
            float px, py;
            // Two corners are not enough under rotation: for a box from (0, 0) to (10, 10) turned
            // 45 degrees, the min and max corners both land at x 0, while the other two give about
            // 7.07 and -7.07.
            w.transformPoint(cminX, cminY, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
            w.transformPoint(cmaxX, cminY, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
            w.transformPoint(cmaxX, cmaxY, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
            w.transformPoint(cminX, cmaxY, &px, &py);
            grow(px, py, &rminX, &rminY, &rmaxX, &rmaxY);
        }
    }

    if (minX) *minX = rminX;
    if (minY) *minY = rminY;
    if (maxX) *maxX = rmaxX;
    if (maxY) *maxY = rmaxY;
}

void Sprite::localBounds(float* minX, float* minY, float* maxX, float* maxY) {
    subtreeBounds(Matrix4x4(), minX, minY, maxX, maxY);
}

// Tests the subtree's bounding box, edges included, not the shape of the content. An empty subtree
// has min > max, so no point hits it.
bool Sprite::hitTestPoint(float x, float y) {
    float lx, ly;
    globalToLocal(x, y, &lx, &ly);
    float minX, minY, maxX, maxY;
    localBounds(&minX, &minY, &maxX, &maxY);
    // Non-finite local points (a scale of 0 above) compare false.
    return lx >= minX && ly >= minY && lx <= maxX && ly <= maxY;
}

float Sprite::getWidth() {
    float minX, maxX;
    // Using just the local matrix measures the size in the parent's space: unrotated content 50
    // wide at scaleX 2 gives 100. An empty subtree gives 0.
    subtreeBounds(localTransform_.matrix, &minX, nullptr, &maxX, nullptr);
    return minX > maxX ? 0.0f : maxX - minX;
}

float Sprite::getHeight() {
    float minY, maxY;
    subtreeBounds(localTransform_.matrix, nullptr, &minY, nullptr, &maxY);
    return minY > maxY ? 0.0f : maxY - minY;
}

void Sprite::getBounds(const Sprite* targetSpace, float* minX, float* minY, float* maxX,
                       float* maxY) {
    Matrix4x4 a;
    bool found = false;
    for (const Sprite* s = this; s; s = s->parent_) {
        if (s == targetSpace) {
            found = true;
            break;
        }
        // The parent's matrix goes on the left, so a maps this sprite's space to that of the
        // parent just reached. Stopping at targetSpace leaves its own matrix out; a null target
        // takes in the root's matrix too.
        a = s->localTransform_.matrix * a;
    }
    if (!found && targetSpace) {
        // The target is neither this sprite nor an ancestor, so the path runs up to the space
        // above the root and down again through inverses, the root's applied first. With this
        // sprite at x 30 and a sibling target at x 10 under an unmoved root, a shifts by 30, b by
        // -10 and their product by 20.
        Matrix4x4 b;
        for (const Sprite* s = targetSpace; s; s = s->parent_)
            b = b * s->localTransform_.matrix.inverse();
        a = b * a;
    }
    subtreeBounds(a, minX, minY, maxX, maxY);
}
