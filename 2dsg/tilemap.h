#pragma once
// A sprite showing a grid of cells, each one tile of a single tile sheet,
// optionally flipped. Drawing visits only the cells that can be visible.
#include <climits>
#include <vector>

#include "sprite.h"

class ErrorStatus;
class TextureBase;

struct TileCell {
    int x, y;  // the tile's column and row in the sheet; both INT_MIN: empty
    int flip;  // TileMap::FLIP_* bits
};

class TileMap : public Sprite {
public:
    enum { FLIP_DIAGONAL = 1, FLIP_VERTICAL = 2, FLIP_HORIZONTAL = 4 };
    static const int EMPTY = INT_MIN;

    // Values are stored as given; a width or height below 1 makes an empty grid,
    // and a tile size or pitch below 1 draws nothing.
    TileMap(Application* application, int width, int height, TextureBase* texture,
            int tileWidth, int tileHeight, int spacingX, int spacingY, int marginX, int marginY,
            int displayTileWidth, int displayTileHeight);
    ~TileMap() override;

    // Outside the grid: nothing changes and status (when given) gets 2006.
    void setTile(int x, int y, int tx, int ty, int flip, ErrorStatus* status = nullptr);
    void getTile(int x, int y, int* tx, int* ty, int* flip, ErrorStatus* status = nullptr) const;
    // Moves the cell contents by whole cells; cells moved in are empty.
    void shift(int dx, int dy);

    void getContentBounds(float* minX, float* minY, float* maxX, float* maxY) const override;
    void drawContent(const Matrix4x4* world, float minX, float minY, float maxX,
                     float maxY) override;

    int width() const { return width_; }
    int height() const { return height_; }
    TextureBase* texture() const { return texture_; }

private:
    bool inside(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
    TileCell& cell(int x, int y) { return cells_[(size_t)y * width_ + x]; }
    void shiftOnce(int dx, int dy);

    int width_, height_;
    TextureBase* texture_;
    int tileWidth_, tileHeight_;
    int spacingX_, spacingY_;
    int marginX_, marginY_;
    int displayTileWidth_, displayTileHeight_;
    std::vector<TileCell> cells_;
    std::vector<float> vertices_;
    std::vector<float> textureCoordinates_;
};
