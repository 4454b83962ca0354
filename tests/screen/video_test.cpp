// Changing the video mode: the wanted settings and surface on success; on failure the message,
// the old settings and the old surface.
#include "operator_fixture.h"

#include "screen/render.h"
#include "screen/video.h"

namespace tesk::test {
namespace {

using VideoTest = OperatorTest;

TEST_F(VideoTest, StoresTheSettingsAndOpensTheMatchingMode) {
    const DisplayMode cases[] = {{1, 0, 0}, {2, 1, 1}, {1, 0, 1}, {2, 0, 0}};
    for (const DisplayMode& wanted : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(changeDisplayMode(wanted), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(getPixelSize(), wanted.pixelSize);
        EXPECT_EQ(getScanline(), wanted.scanline);
        EXPECT_EQ(getFullscreen(), wanted.fullscreen);
        const SDL_Surface* s = SDL_GetVideoSurface();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 280 * wanted.pixelSize);
        EXPECT_EQ(s->h, 192 * wanted.pixelSize);
        EXPECT_EQ(s->format->BitsPerPixel, 8);
        EXPECT_EQ((s->flags & SDL_FULLSCREEN) != 0, wanted.fullscreen != 0);
    }
}

TEST_F(VideoTest, AModeThatCannotBeSetLeavesEverythingAsItWas) {
    setScanline(1);
    const SDL_Surface* before = SDL_GetVideoSurface();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(changeDisplayMode({-2, 0, 1}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not set video mode to -560x-384x8\n");
    EXPECT_EQ(getPixelSize(), 2);
    EXPECT_EQ(getScanline(), 1);
    EXPECT_EQ(getFullscreen(), 0);
    const SDL_Surface* s = SDL_GetVideoSurface();
    ASSERT_EQ(s, before);
    EXPECT_EQ(s->w, 560);
    EXPECT_EQ(s->h, 384);
    // The surface is still good to draw into.
    fillSurface(7);
    EXPECT_TRUE(allPixels(0, 0, 560, 384, 7));
}

} // namespace
} // namespace tesk::test
