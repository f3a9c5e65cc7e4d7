/*
 * Keeps a row-major grid of tile choices and turns the visible part of it into one batch of
 * textured triangles. Edits through setTile and shift touch only cells_; nothing is cached for
 * drawing, so drawContent rebuilds both vertex arrays from the grid at each call. It maps the
 * given area back into the map's own space, picks the rows and columns that can reach it, counts
 * the filled cells, then writes six vertices for each. The tile sheet is held by reference from
 * constructor to destructor.
 */
#include "tilemap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "2dsg/render/shaderengine.h"
#include "errorstatus.h"
#include "texturebase.h"

namespace {

// Both coordinates must be EMPTY for a cell to count as empty; one alone is still drawn as a tile.
const TileCell kEmptyCell = {TileMap::EMPTY, TileMap::EMPTY, 0};

bool isEmpty(const TileCell& c) { return c.x == TileMap::EMPTY && c.y == TileMap::EMPTY; }

// floor(v) held to [lo, hi]; NaN gives lo.
int clampedFloor(double v, int lo, int hi) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here.
    // The cast below then only sees values strictly between lo and hi, which fit an int.
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(std::floor(v));
}

}  // namespace

// If either dimension is below 1 both become 0, so a 5 by -1 map has no cells and inside() rejects
// every position.
TileMap::TileMap(Application* application, int width, int height, TextureBase* texture,
                 int tileWidth, int tileHeight, int spacingX, int spacingY, int marginX,
                 int marginY, int displayTileWidth, int displayTileHeight)
    : Sprite(application), width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0), texture_(texture), tileWidth_(tileWidth),
      tileHeight_(tileHeight), spacingX_(spacingX), spacingY_(spacingY), marginX_(marginX),
      marginY_(marginY), displayTileWidth_(displayTileWidth),
      displayTileHeight_(displayTileHeight) {
    // The grid first: when it cannot be had, no reference has been taken yet.
    cells_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kEmptyCell);
    if (texture_) texture_->ref();
}

TileMap::~TileMap() {
    if (texture_) texture_->unref();
}

void TileMap::setTile(int x, int y, int tx, int ty, int flip, ErrorStatus* status) {
    if (!inside(x, y)) {
        if (status) *status = ErrorStatus(2006);
        return;
    }
    // The tile coordinates are not checked against the sheet. Passing EMPTY for both tx and ty
    // clears the cell.
    cell(x, y) = TileCell{tx, ty, flip};
}

void TileMap::getTile(int x, int y, int* tx, int* ty, int* flip, ErrorStatus* status) const {
    if (!inside(x, y)) {
        if (status) *status = ErrorStatus(2006);
        return;
    }
    // The row is widened to size_t before multiplying, so a large grid does not overflow int.
    const TileCell& c = cells_[(size_t)y * width_ + x];
    if (tx) *tx = c.x;
    if (ty) *ty = c.y;
    if (flip) *flip = c.flip;
}

void TileMap::shift(int dx, int dy) {
    // Past the grid's size every further step only moves empty cells, so the
    // steps are capped there (a huge count would otherwise hang the frame).
    const int64_t sx = std::max<int64_t>(-width_, std::min<int64_t>(width_, dx));
    const int64_t sy = std::max<int64_t>(-height_, std::min<int64_t>(height_, dy));
    // One axis at a time gives the same result as a diagonal move: a cell's content ends up dx
    // columns and dy rows away, or drops off the edge.
    shiftOnce(static_cast<int>(sx), 0);
    shiftOnce(0, static_cast<int>(sy));
}

void TileMap::shiftOnce(int dx, int dy) {
    if (dx == 0 && dy == 0) return;
    if (width_ == 0 || height_ == 0) return;
    // Built in a second grid because source and target cells overlap. With dx = 1, column 3 takes
    // column 2's old content, while column 0 would read column -1 and so stays empty.
    std::vector<TileCell> moved(cells_.size(), kEmptyCell);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const int fx = x - dx, fy = y - dy;  // where the cell's content comes from
            if (fx >= 0 && fx < width_ && fy >= 0 && fy < height_)
                moved[(size_t)y * width_ + x] = cells_[(size_t)fy * width_ + fx];
        }
    cells_.swap(moved);
}

// Depends on the grid and display tile sizes alone, so empty cells count too. The products are
// taken in 64 bits because they can exceed int.
void TileMap::getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const {
    if (minX) *minX = 0;
    if (minY) *minY = 0;
    if (maxX) *maxX = static_cast<float>(static_cast<int64_t>(width_) * displayTileWidth_);
    if (maxY) *maxY = static_cast<float>(static_cast<int64_t>(height_) * displayTileHeight_);
}

void TileMap::drawContent(const Matrix4x4* world, float sx, float sy, float ex, float ey) {
    ShaderEngine* engine = ShaderEngine::engine;
    if (!engine || !world || !texture_ || !texture_->data) return;
    if (width_ <= 0 || height_ <= 0 || tileWidth_ <= 0 || tileHeight_ <= 0 ||
        displayTileWidth_ <= 0 || displayTileHeight_ <= 0)
        return;

    // All four corners are mapped back, since under a rotation any of them may supply the smallest
    // or largest local coordinate.
    const Matrix4x4 inverse = world->inverse();
    float px[4], py[4];
    inverse.transformPoint(sx, sy, &px[0], &py[0]);
    inverse.transformPoint(ex, sy, &px[1], &py[1]);
    inverse.transformPoint(sx, ey, &px[2], &py[2]);
    inverse.transformPoint(ex, ey, &px[3], &py[3]);
    double minX = px[0], maxX = px[0], minY = py[0], maxY = py[0];
    for (int i = 1; i < 4; ++i) {
        minX = std::min<double>(minX, px[i]);
        maxX = std::max<double>(maxX, px[i]);
        minY = std::min<double>(minY, py[i]);
        maxY = std::max<double>(maxY, py[i]);
    }

    // How far a tile can reach beyond its cell. Both tile sides are considered because a diagonal
    // flip swaps them.
    const double K = std::max({tileWidth_, tileHeight_, displayTileWidth_});
    const double L = std::max({tileWidth_, tileHeight_, displayTileHeight_});
    const double dw = displayTileWidth_, dh = displayTileHeight_;
    // Held to the grid before converting, so far-off or non-finite areas stay in int.
    const int firstColumn = std::max(0, clampedFloor((minX - K) / dw, -1, width_));
    // Tiles start at their cell's left edge and reach right, so only the first column needs the K
    // allowance. With 32 pixel cells, 64 pixel tiles and an area from 100 to 200, the columns run
    // from 1 up to but not including 8. The lower limit of -2 makes the end 0 when the area lies
    // left of the grid.
    const int columnEnd = std::min(width_, clampedFloor(maxX / dw, -2, width_) + 2);
    const int firstRow = std::max(0, clampedFloor(minY / dh, -1, height_ + 1) - 1);
    // Tiles stand on their cell's bottom edge and reach upward, so here the allowance belongs to
    // the last row: a tall tile below the area may still show its top in it.
    const int rowEnd = std::min(height_, clampedFloor((maxY + L) / dh, -1, height_) + 1);
    if (firstRow >= rowEnd || firstColumn >= columnEnd) return;

    // Counting first lets the arrays be sized exactly, 12 floats per tile. The filling loop must
    // skip the same cells as this one, or it would write past their end.
    size_t count = 0;
    for (int r = firstRow; r < rowEnd; ++r)
        for (int c = firstColumn; c < columnEnd; ++c)
            if (!isEmpty(cells_[(size_t)r * width_ + c])) ++count;
    if (count == 0) return;
    vertices_.resize(count * 12);
    textureCoordinates_.resize(count * 12);

    const TextureData* data = texture_->data;
    // Converts sheet pixels to texture coordinates; an allocated size of 0 gives 0 instead of a
    // division by zero.
    const float scaleU = data->allocatedWidth > 0 ? texture_->pixelScaleX / data->allocatedWidth : 0;
    const float scaleV =
        data->allocatedHeight > 0 ? texture_->pixelScaleY / data->allocatedHeight : 0;
    float* v = vertices_.data();
    float* t = textureCoordinates_.data();
    for (int r = firstRow; r < rowEnd; ++r)
        for (int c = firstColumn; c < columnEnd; ++c) {
            const TileCell& cell = cells_[(size_t)r * width_ + c];
            if (isEmpty(cell)) continue;
            const bool diagonal = (cell.flip & FLIP_DIAGONAL) != 0;
            const float w = diagonal ? tileHeight_ : tileWidth_;
            const float h = diagonal ? tileWidth_ : tileHeight_;
            const float x0 = (float)c * displayTileWidth_;
            // Aligned to the bottom of the row: in row 0 with 32 pixel cells, a 64 pixel tile
            // spans -32 to 32.
            const float y0 = (float)(r + 1) * displayTileHeight_ - h;
            const float x1 = x0 + w, y1 = y0 + h;
            const float quad[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
            std::copy(quad, quad + 12, v);
            v += 12;

            // With margin 1, spacing 2 and 16 pixel tiles, column 3 starts at 1 + 3 * 18 = 55 and
            // ends at 71. Doubles keep large cell values from overflowing.
            const double left = (double)marginX_ + (double)cell.x * (tileWidth_ + spacingX_);
            const double top = (double)marginY_ + (double)cell.y * (tileHeight_ + spacingY_);
            float uL = (float)(left * scaleU), uR = (float)((left + tileWidth_) * scaleU);
            float vT = (float)(top * scaleV), vB = (float)((top + tileHeight_) * scaleV);
            const bool horizontal = (cell.flip & FLIP_HORIZONTAL) != 0;
            const bool vertical = (cell.flip & FLIP_VERTICAL) != 0;
            if (horizontal) std::swap(uL, uR);
            if (vertical) std::swap(vT, vB);
            // A diagonal tile is transposed, so screen x runs along v and screen y along u.
            // Swapping both pairs again turns a lone horizontal flip into a v swap, which mirrors
            // the tile left to right on screen. With both flips set, both pairs are already
            // swapped.
            if (diagonal && horizontal != vertical) {
                std::swap(uL, uR);
                std::swap(vT, vB);
            }
            uL += 0.0001f;
            vT += 0.0001f;
            uR -= 0.0001f;
            vB -= 0.0001f;
            if (!diagonal) {
                const float uv[12] = {uL, vT, uR, vT, uL, vB, uR, vT, uR, vB, uL, vB};
                std::copy(uv, uv + 12, t);
            } else {
                // Same corner order as the quad, but the top right corner takes the tile's bottom
                // left and the reverse, which is the transposition.
                const float uv[12] = {uL, vT, uL, vB, uR, vT, uL, vB, uR, vB, uR, vT};
                std::copy(uv, uv + 12, t);
            }
            t += 12;
        }

    engine->bindTexture(0, data->getInternalTexture());
    // A shader set on the sprite takes precedence over the standard textured one.
    ShaderProgram* program = shader_ ? shader_ : ShaderProgram::TexturedProgram;
    if (!program) return;
    const int vertexCount = static_cast<int>(count * 6);
    program->setData(0, ShaderProgram::DFLOAT, 2, vertices_.data(), vertexCount, true, nullptr);
    program->setData(2, ShaderProgram::DFLOAT, 2, textureCoordinates_.data(), vertexCount, true,
                     nullptr);
    program->drawArrays(ShaderProgram::Triangles, 0, vertexCount);
}
