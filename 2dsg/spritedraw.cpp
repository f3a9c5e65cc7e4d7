// The draw traversal: world matrices first, then each visible sprite's content
// wrapped in its colour, blend and clip settings so that its subtree inherits them.
#include "2dsg/render/shaderengine.h"
#include "blendfunc.h"
#include "colorstack.h"
#include "sprite.h"
#include "traversalstacks.h"

namespace {

enum EntryFlags {
    POST = 1,
    PUSHED_COLOR = 2,
    PUSHED_BLEND = 4,
    PUSHED_CLIP = 8,
};

struct DrawEntry {
    Sprite* sprite;
    int flags;
};

// Large trees do not fit the cache: the sprites a few steps ahead on a stack
// are asked for while the current one is worked on.
const size_t kPrefetchDistance = 6;
// Enough for a sprite and the content record of the common drawables.
const size_t kPrefetchBytes = 768;

inline void prefetchBytes(const void* at, size_t bytes) {
    const char* p = static_cast<const char*>(at);
    for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(p + offset);
}

}  // namespace

void Sprite::draw(const Matrix4x4& parent, float minX, float minY, float maxX, float maxY) {
    SpriteStackLease spriteLease;
    StackLease<DrawEntry> entryLease;
    std::vector<Sprite*>& sprites = spriteLease.stack();
    std::vector<DrawEntry>& entries = entryLease.stack();

    // Pass 1: world matrices of every sprite that can be drawn.
    worldTransform_ = parent * localTransform_.matrix;
    for (size_t i = children_.size(); i-- > 0;) sprites.push_back(children_[i]);
    while (!sprites.empty()) {
        Sprite* s = sprites.back();
        sprites.pop_back();
        if (sprites.size() >= kPrefetchDistance) {
            // Only the members this pass reads: no need to wait for the address.
            const Sprite* next = sprites[sprites.size() - kPrefetchDistance];
            __builtin_prefetch(&next->visible_);
            __builtin_prefetch(&next->children_);
            prefetchBytes(&next->localTransform_.matrix, sizeof(Matrix4x4));
            prefetchBytes(&next->worldTransform_, sizeof(Matrix4x4));
        }
        if (!s->visible_) continue;  // its subtree keeps stale matrices and is not drawn
        s->worldTransform_ = s->parent_->worldTransform_ * s->localTransform_.matrix;
        const std::vector<Sprite*>& c = s->children_;
        for (size_t i = c.size(); i-- > 0;) sprites.push_back(c[i]);
    }

    // Pass 2: pre entries set up and draw, post entries undo in reverse order.
    ShaderEngine* engine = ShaderEngine::engine;
    entries.push_back(DrawEntry{this, 0});
    while (!entries.empty()) {
        DrawEntry entry = entries.back();
        entries.pop_back();
        Sprite* s = entry.sprite;
        if (entries.size() >= kPrefetchDistance)
            prefetchBytes(entries[entries.size() - kPrefetchDistance].sprite, kPrefetchBytes);

        if (entry.flags & POST) {
            s->drawAfterChildren();
            if (entry.flags & PUSHED_COLOR) ColorStack::pop();
            if (entry.flags & PUSHED_BLEND) BlendFuncStack::pop();
            if ((entry.flags & PUSHED_CLIP) && ShaderEngine::engine) ShaderEngine::engine->popClip();
            continue;
        }

        if (!s->visible_) continue;

        engine = ShaderEngine::engine;
        if (engine) engine->setModel(s->worldTransform_);

        int flags = POST;
        if (s->colorTransform_ || s->alpha_ != 1.0f) {
            ColorStack::push();
            if (const ColorTransform* ct = s->colorTransform_)
                ColorStack::multiply(ct->redMultiplier, ct->greenMultiplier, ct->blueMultiplier,
                                     ct->alphaMultiplier * s->alpha_);
            else
                ColorStack::multiply(1, 1, 1, s->alpha_);
            flags |= PUSHED_COLOR;
        }
        if (s->blendSrc_ != -1) {
            BlendFuncStack::push();
            BlendFuncStack::set(s->blendSrc_, s->blendDst_);
            flags |= PUSHED_BLEND;
        }
        if (s->clipWidth_ >= 0 && s->clipHeight_ >= 0 && engine) {
            engine->pushClip(s->clipX_, s->clipY_, s->clipWidth_, s->clipHeight_);
            flags |= PUSHED_CLIP;
        }

        s->drawContent(&s->worldTransform_, minX, minY, maxX, maxY);

        // The post entry, then the children last to first, in one resize.
        const std::vector<Sprite*>& c = s->children_;
        const size_t base = entries.size(), n = c.size();
        entries.resize(base + 1 + n);
        DrawEntry* e = entries.data() + base;
        e[0] = DrawEntry{s, flags};
        for (size_t i = 0; i < n; ++i) e[1 + i] = DrawEntry{c[n - 1 - i], 0};
    }
}
