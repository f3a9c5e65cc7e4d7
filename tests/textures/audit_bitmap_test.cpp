// Bitmaps of regions whose sizes and paddings add up past the int range, as a
// project or a region list can give them: the anchor offset still follows the
// whole padded size.
#include "2dsg/bitmap.h"
#include "2dsg/bitmapdata.h"
#include "2dsg/render/recordingshaderengine.h"
#include "2dsg/texture.h"
#include "libs/platform/gtexture.h"
#include "texturetest.h"

using namespace texturetest;

namespace {

TEST(BitmapHugeRegion, AnchorOffsetOfAPaddedSizeBeyondInt) {
    Drives drives;
    ASSERT_NE(createRecordingShaderEngine(), nullptr);
    ASSERT_TRUE(writePng(drives.res("t.png"), 4, 4, 3, solid(4, 4, 3, {1, 2, 3})));
    Texture* texture = new Texture(nullptr, "t.png", eNearest, eClamp, eRGBA8888, false, 0);

    const int big = 2000000000;  // three of them overflow an int
    BitmapData* region = new BitmapData(texture, 0, 0, big, big, big, big, big, big);
    Bitmap* bitmap = new Bitmap(nullptr, region);
    bitmap->setAnchorPoint(0.5f, 0.5f);
    float minX, minY, maxX, maxY;
    bitmap->getContentBounds(&minX, &minY, &maxX, &maxY);
    EXPECT_FLOAT_EQ(minX, -3e9f);
    EXPECT_FLOAT_EQ(minY, -3e9f);
    EXPECT_FLOAT_EQ(maxX, 3e9f);
    EXPECT_FLOAT_EQ(maxY, 3e9f);
    // The quad covers the region inside its padding.
    const Vec2 topLeft = bitmap->batch().vertices.data[0];
    EXPECT_FLOAT_EQ(topLeft.x, -1e9f);
    EXPECT_FLOAT_EQ(topLeft.y, -1e9f);

    bitmap->unref();
    region->unref();
    texture->unref();
    deleteShaderEngine();
    gtexture_cleanup();
}

}  // namespace
