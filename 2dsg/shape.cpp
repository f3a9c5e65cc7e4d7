/*
 * Collects straight-line subpaths and turns them, at endPath, into coloured or textured triangle
 * batches that drawContent then replays in order. A path runs beginPath, moveTo/lineTo/closePath,
 * endPath; only endPath reads the styles, so the last one set before it applies to the whole path.
 * Fill and outline both go through tessellate, which appends loose triangles, and appendBatches,
 * which cuts them into batches. Batches and bounds pile up over successive paths until clear.
 */
#include "shape.h"

#include <GL/glu.h>

#include <array>
#include <cmath>
#include <deque>

#include "texturebase.h"

namespace {

// Reversed limits: the first point replaces both ends, and a shape without points reports a
// minimum above its maximum.
const float kEmptyMin = 1e30f, kEmptyMax = -1e30f;

// Passed to GLU as polygon data, so the callbacks need no globals. A deque keeps its elements in
// place as it grows; a vector would move vertices GLU still points to.
struct TessContext {
    std::vector<Vec2>* out;
    std::deque<std::array<GLdouble, 3>> made;  // vertices made by the combine callback
};

// The primitive type can be ignored because the edge flag callback limits GLU to separate
// triangles.
void tessBegin(GLenum) {}
void tessEnd() {}
void tessError(GLenum) {}
// Does nothing, but must stay registered: with an edge flag callback GLU emits no fans or strips,
// which tessVertex could not tell apart.
void tessEdgeFlag(GLboolean) {}

void tessVertex(void* vertex, void* polygon) {
    const GLdouble* v = static_cast<const GLdouble*>(vertex);
    static_cast<TessContext*>(polygon)->out->push_back(
        Vec2{static_cast<float>(v[0]), static_cast<float>(v[1])});
}

// Called where contours cross or points coincide. The new vertex needs only a position, so the
// neighbours and weights are unused.
void tessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** result, void* polygon) {
    TessContext* context = static_cast<TessContext*>(polygon);
    context->made.push_back({coords[0], coords[1], coords[2]});
    *result = context->made.back().data();
}

bool finite(const Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// clear gives the style and bounds fields their first values; it leaves the winding rule alone,
// hence the initialiser here.
Shape::Shape(Application* application)
    : Sprite(application), fillTexture_(nullptr), windingRule_(EVEN_ODD) {
    installTextureResolver();
    clear();
}

Shape::~Shape() { releaseTextures(); }

void Shape::releaseTextures() {
    for (TextureBase* t : textures_) t->unref();
    textures_.clear();
}

// Batches go before the textures whose image data they were built from.
void Shape::clear() {
    batches_.clear();
    releaseTextures();
    fillType_ = FILL_NONE;
    fillR_ = fillG_ = fillB_ = 0;
    fillAlpha_ = 0;
    fillTexture_ = nullptr;
    lineR_ = lineG_ = lineB_ = 0;
    lineAlpha_ = 0;
    lineThickness_ = 0;
    paths_.clear();
    fillMatrix_.identity();
    minX_ = minY_ = kEmptyMin;
    maxX_ = maxY_ = kEmptyMax;
}

void Shape::clearFillStyle() { fillType_ = FILL_NONE; }

// Reads 0xRRGGBB and ignores higher bits: 0xff8000 gives 1, 128/255 (about 0.502) and 0.
void Shape::setSolidFillStyle(unsigned int color, float alpha) {
    fillType_ = FILL_SOLID;
    fillR_ = ((color >> 16) & 0xff) / 255.0f;
    fillG_ = ((color >> 8) & 0xff) / 255.0f;
    fillB_ = (color & 0xff) / 255.0f;
    fillAlpha_ = alpha;
}

// Each call takes its own reference, even for a repeated texture, and releaseTextures drops one
// per entry. Earlier textures stay listed because finished batches may still draw with them. A
// null texture leaves a fill that endPath skips.
void Shape::setTextureFillStyle(TextureBase* texture, const Matrix4x4* matrix) {
    fillType_ = FILL_TEXTURE;
    if (texture) {
        texture->ref();
        textures_.push_back(texture);
    }
    fillTexture_ = texture;
    // The caller's matrix maps texture to shape; the inverse is kept to go from vertex to texture
    // pixel. With a scale of 2, shape x = 10 reads pixel 5.
    if (matrix) fillMatrix_ = matrix->inverse();
}

void Shape::setLineStyle(float thickness, unsigned int color, float alpha) {
    lineThickness_ = thickness > 0 ? thickness : 0;  // NaN becomes 0 too
    lineR_ = ((color >> 16) & 0xff) / 255.0f;
    lineG_ = ((color >> 8) & 0xff) / 255.0f;
    lineB_ = (color & 0xff) / 255.0f;
    lineAlpha_ = alpha;
}

// Discards subpaths not yet ended; styles and finished batches stay.
void Shape::beginPath(int windingRule) {
    windingRule_ = windingRule;
    paths_.clear();
}

// Only NaN is refused here. Infinite coordinates are stored and left out later by tessellate.
void Shape::moveTo(float x, float y) {
    if (std::isnan(x) || std::isnan(y)) return;
    paths_.push_back(std::vector<Vec2>(1, Vec2{x, y}));
}

// Without a current subpath the point becomes both start and end, giving a zero-length segment
// that endPath keeps and can outline as a dot.
void Shape::lineTo(float x, float y) {
    if (std::isnan(x) || std::isnan(y)) return;
    if (paths_.empty()) moveTo(x, y);
    paths_.back().push_back(Vec2{x, y});
}

// Repeats the first point so that the outline gets its closing segment, then opens a new subpath
// there for a following lineTo. If nothing follows, endPath drops that single point.
void Shape::closePath() {
    if (paths_.empty() || paths_.back().empty()) return;
    const Vec2 first = paths_.back().front();
    paths_.back().push_back(first);
    moveTo(first.x, first.y);
}

// Works in a frame with a at the origin and b at (length, 0), then rotates and shifts by half a
// unit. For a = (0,0), b = (10,0), h = 2 the caps reach x = -1.5 and 12.5, and the sides lie at y
// = -1.5 and 2.5.
void Shape::segmentPolygon(Vec2 a, Vec2 b, float h, std::vector<Vec2>* out) {
    const float ax = a.x + 0.5f, ay = a.y + 0.5f;
    const float dx = b.x + 0.5f - ax, dy = b.y + 0.5f - ay;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero-length segment keeps this unrotated direction, avoiding a division by zero, and comes
    // out as an octagon around the point.
    float c = 1, s = 0;
    if (length != 0) {
        c = dx / length;
        s = dy / length;
    }
    auto put = [&](float x, float y) {
        out->push_back(Vec2{ax + c * x - s * y, ay + s * x + c * y});
    };
    const double kDeg = 3.14159265358979323846 / 180.0;
    // Five points round the cap at a, then five round the cap at b, in 45 degree steps. The
    // turning direction is the same for every segment, which the non-zero rule in endPath relies
    // on.
    for (int deg = 90; deg <= 270; deg += 45)
        put(h * (float)std::cos(deg * kDeg), h * (float)std::sin(deg * kDeg));
    for (int deg = 270; deg <= 450; deg += 45)
        put(length + h * (float)std::cos(deg * kDeg), h * (float)std::sin(deg * kDeg));
}

void Shape::tessellate(const std::vector<std::vector<Vec2>>& contours, int windingRule,
                       std::vector<Vec2>* triangles) {
    // Every coordinate stays where GLU can read it until the polygon ends; a
    // contour with a non-finite point is left out (the tessellator cannot sort it).
    size_t total = 0;
    std::vector<const std::vector<Vec2>*> kept;
    for (const std::vector<Vec2>& c : contours) {
        bool ok = !c.empty();
        for (const Vec2& p : c) ok = ok && finite(p);
        if (!ok) continue;
        kept.push_back(&c);
        total += c.size();
    }
    if (kept.empty()) return;
    // Sized once up front, since GLU holds pointers into it until gluTessEndPolygon.
    std::vector<GLdouble> coords(total * 3);

    GLUtesselator* tess = gluNewTess();
    if (!tess) return;
    TessContext context;
    context.out = triangles;
    gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(tessBegin));
    gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(tessEnd));
    gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<_GLUfuncptr>(tessError));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(tessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(tessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(tessCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                    windingRule == NON_ZERO ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);

    const size_t before = triangles->size();
    gluTessBeginPolygon(tess, &context);
    size_t k = 0;
    for (const std::vector<Vec2>* c : kept) {
        gluTessBeginContour(tess);
        for (const Vec2& p : *c) {
            GLdouble* v = &coords[k];
            v[0] = p.x;
            v[1] = p.y;
            v[2] = 0;
            // The same pointer serves as location and as vertex data, so tessVertex gets the
            // coordinates back from it.
            gluTessVertex(tess, v, v);
            k += 3;
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    // Only whole triangles count (a tessellator error may stop one midway).
    triangles->resize(before + (triangles->size() - before) / 3 * 3);
}

void Shape::appendBatches(const std::vector<Vec2>& triangles, float r, float g, float b,
                          float a, const TextureBase* texture) {
    // Holds for texture fills, and for 0xffffff at alpha 1, as 255/255 is exactly 1.
    const bool plain = r == 1 && g == 1 && b == 1 && a == 1;
    float scaleX = 1, scaleY = 1;
    if (texture && texture->data) {
        const TextureData* d = texture->data;
        // Turns texture pixels into texture coordinates: with a pixel scale of 1 and an allocated
        // width of 256, pixel 64 becomes 0.25.
        scaleX = d->allocatedWidth > 0 ? texture->pixelScaleX / d->allocatedWidth : 0;
        scaleY = d->allocatedHeight > 0 ? texture->pixelScaleY / d->allocatedHeight : 0;
    }
    // The limit, 65535, is 3 x 21845, so a cut never splits a triangle. 70002 vertices make
    // batches of 65535 and 4467, each indexed from 0.
    for (size_t start = 0; start < triangles.size(); start += MAX_BATCH_VERTICES) {
        const size_t n = std::min<size_t>(MAX_BATCH_VERTICES, triangles.size() - start);
        std::unique_ptr<GraphicsBatch> batch(new GraphicsBatch());
        batch->primitive = ShaderProgram::Triangles;
        batch->vertices.data.assign(triangles.begin() + start, triangles.begin() + start + n);
        batch->indices.data.resize(n);
        for (size_t i = 0; i < n; ++i) batch->indices.data[i] = static_cast<unsigned short>(i);
        if (texture) {
            batch->texture = texture->data;
            batch->textureCoordinates.data.resize(n);
            for (size_t i = 0; i < n; ++i) {
                float mx, my;
                const Vec2& p = batch->vertices.data[i];
                fillMatrix_.transformPoint(p.x, p.y, &mx, &my);
                batch->textureCoordinates.data[i] = Vec2{mx * scaleX, my * scaleY};
            }
            batch->textureCoordinates.modified = true;
        }
        batch->vertices.modified = true;
        batch->indices.modified = true;
        batch->setColor(r, g, b, a);
        batch->plainColor = plain;
        batches_.push_back(std::move(batch));
    }
}

// Consumes the collected subpaths, so a second call without new points adds nothing.
void Shape::endPath() {
    std::vector<std::vector<Vec2>> subpaths;
    subpaths.reserve(paths_.size());
    for (std::vector<Vec2>& p : paths_)
        if (p.size() >= 2) subpaths.push_back(std::move(p));
    paths_.clear();

    // Bounds grow by half the line thickness even when no style draws anything.
    const float h = lineThickness_ / 2;
    for (const std::vector<Vec2>& path : subpaths)
        for (const Vec2& p : path) {
            minX_ = std::min(minX_, p.x - h);
            minY_ = std::min(minY_, p.y - h);
            maxX_ = std::max(maxX_, p.x + h);
            maxY_ = std::max(maxY_, p.y + h);
        }
    if (subpaths.empty()) return;

    std::vector<Vec2> triangles;
    // The fill is appended before the outlines and so is drawn beneath them. GLU closes open
    // subpaths for the fill; the outline stays open.
    if (fillType_ == FILL_SOLID) {
        tessellate(subpaths, windingRule_, &triangles);
        appendBatches(triangles, fillR_, fillG_, fillB_, fillAlpha_, nullptr);
    } else if (fillType_ == FILL_TEXTURE && fillTexture_ && fillTexture_->data) {
        // (A texture without an image, such as a pack of no images, fills nothing.)
        tessellate(subpaths, windingRule_, &triangles);
        appendBatches(triangles, 1, 1, 1, 1, fillTexture_);
    }

    if (lineThickness_ > 0) {
        for (const std::vector<Vec2>& path : subpaths) {
            // At least two points per subpath are guaranteed above, so the size cannot wrap below
            // zero.
            std::vector<std::vector<Vec2>> segments(path.size() - 1);
            for (size_t j = 1; j < path.size(); ++j) {
                segments[j - 1].reserve(10);
                segmentPolygon(path[j - 1], path[j], h, &segments[j - 1]);
            }
            triangles.clear();
            // One non-zero polygon per subpath merges overlapping segments, so a translucent line
            // does not darken at its joints. Separate subpaths still blend over each other.
            tessellate(segments, NON_ZERO, &triangles);
            appendBatches(triangles, lineR_, lineG_, lineB_, lineAlpha_, nullptr);
        }
    }
}

void Shape::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (minX) *minX = minX_;
    if (minY) *minY = minY_;
    if (maxX) *maxX = maxX_;
    if (maxY) *maxY = maxY_;
}

// Ignores the matrix and the visible area: every batch is drawn, oldest first.
void Shape::drawContent(const Matrix4x4*, float, float, float, float) {
    for (std::unique_ptr<GraphicsBatch>& b : batches_) b->draw(shader_);
}
