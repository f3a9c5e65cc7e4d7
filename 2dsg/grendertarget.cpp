/*
 * Creates a texture that can be drawn into, and clears it or draws a sprite into it. Both
 * operations look up the frame buffer behind the texture, bind it, set the viewport to the
 * target's size and bind the previous buffer again at the end. Without an engine or a frame buffer
 * they do nothing.
 */
#include "grendertarget.h"

#include "2dsg/render/shaderengine.h"
#include "libs/platform/gtexture.h"
#include "sprite.h"

GRenderTarget::GRenderTarget(Application* application, int width, int height, int filtering)
    : TextureBase(application) {
    TextureParameters parameters;
    parameters.filtering = filtering;
    parameters.wrap = eClamp;
    parameters.format = eRGBA8888;
    data = factory()->createRenderTarget(width, height, parameters);
}

void GRenderTarget::clear(unsigned int color, float alpha) {
    ShaderEngine* engine = ShaderEngine::engine;
    ShaderBuffer* fbo = data ? gtexture_RenderTargetGetFBO(data->id) : nullptr;
    if (!engine || !fbo) return;
    ShaderBuffer* previous = gtexture_BindRenderTarget(fbo);
    engine->setViewport(0, 0, data->width, data->height);
    // Splits the colour into channels from 0 to 1: 0xff8000 gives 1, about 0.502 and 0.
    engine->clearColor(((color >> 16) & 0xff) / 255.0f, ((color >> 8) & 0xff) / 255.0f,
                       (color & 0xff) / 255.0f, alpha);
    gtexture_BindRenderTarget(previous);
}

void GRenderTarget::draw(Sprite* sprite) {
    ShaderEngine* engine = ShaderEngine::engine;
    ShaderBuffer* fbo = data ? gtexture_RenderTargetGetFBO(data->id) : nullptr;
    if (!engine || !fbo || !sprite) return;
    engine->reset();
    ShaderBuffer* previous = gtexture_BindRenderTarget(fbo);
    fbo->prepareDraw();
    engine->setViewport(0, 0, data->width, data->height);
    // The projection spans the base size and the viewport the full size, so base units are
    // stretched over the whole target.
    engine->setProjection(
        engine->makeOrthoFrustum(0, (float)data->baseWidth, 0, (float)data->baseHeight, -1, 1));
    sprite->draw(Matrix4x4(), 0, 0, (float)data->width, (float)data->height);
    gtexture_BindRenderTarget(previous);
}
