// The picture written into a window's own surface, on SDL's dummy video driver (unless
// SDL_VIDEODRIVER names another): where it lands, how it scales, and that bars are black even
// on the fresh surface SDL makes after a resize.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/Display.h"
#include "platform/sdl/WindowSurface.h"

namespace bw {
namespace {

constexpr int32_t kPitchPixels = kScreenWidth + 8;  // a frame whose rows are wider than the picture
constexpr uint32_t kStale = 0x00DEADBEu;

// Each pixel tells its own place: x in blue and green's low bits, y in red and green's high bits.
uint32_t FramePixel(int32_t x, int32_t y) { return uint32_t(y) << 12 | uint32_t(x); }

class WindowSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        FillFrame();
    }
    void FillFrame() {
        frame.assign(size_t(kPitchPixels) * kScreenHeight, 0x00FF00FFu);
        for (int32_t y = 0; y < kScreenHeight; ++y)
            for (int32_t x = 0; x < kScreenWidth; ++x) frame[size_t(y) * kPitchPixels + x] = FramePixel(x, y);
    }
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A window whose surface is stale: old pictures and bars that were never cleared.
    SDL_Surface* Open(int32_t w, int32_t h) {
        window = SDL_CreateWindow("test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
        return Stale();
    }
    SDL_Surface* Stale() {
        SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
        if (s) SDL_FillRect(s, nullptr, kStale);
        return s;
    }
    bool Present(ScaleMode mode) {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        rect = FitPicture(w, h, mode);
        return out.Present(window, frame.data(), kPitchPixels * 4, rect);
    }
    uint32_t At(int32_t x, int32_t y) const {
        const SDL_Surface* s = SDL_GetWindowSurface(window);
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + ptrdiff_t(y) * s->pitch +
                                                  ptrdiff_t(x) * 4) &
               0x00FFFFFFu;
    }
    // Every pixel outside the picture: black.
    void ExpectBlackBars() const {
        const SDL_Surface* s = SDL_GetWindowSurface(window);
        int32_t wrong = 0;
        for (int32_t y = 0; y < s->h; ++y)
            for (int32_t x = 0; x < s->w; ++x)
                if ((x < rect.x || x >= rect.x + rect.w || y < rect.y || y >= rect.y + rect.h) && At(x, y) != 0) ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels around the picture that are not black";
    }

    std::vector<uint32_t> frame;
    SDL_Window* window = nullptr;
    WindowSurface out;
    PictureRect rect;
};

TEST_F(WindowSurfaceTest, SharpPictureLandsWholeAtItsPlaceWithBlackBars) {
    struct Case {
        int32_t w, h;
        int32_t scale;
    };
    for (const Case c : {Case{800, 600, 1}, Case{1000, 700, 1}, Case{1600, 1200, 2}, Case{1700, 1300, 2}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        ASSERT_NE(Open(c.w, c.h), nullptr) << SDL_GetError();
        if (SDL_GetWindowSurface(window)->format->format != SDL_PIXELFORMAT_RGB888)
            GTEST_SKIP() << "the video driver's surface is not 32-bit RGB";
        ASSERT_TRUE(Present(ScaleMode::Sharp));
        ASSERT_EQ(rect.w, kScreenWidth * c.scale);
        int32_t wrong = 0;
        for (int32_t y = 0; y < rect.h; ++y)
            for (int32_t x = 0; x < rect.w; ++x)
                if (At(rect.x + x, rect.y + y) != FramePixel(x / c.scale, y / c.scale)) ++wrong;
        EXPECT_EQ(wrong, 0) << "picture pixels not copied from their own place";
        ExpectBlackBars();
        SDL_DestroyWindow(window);
        window = nullptr;
        out = WindowSurface();
    }
}

TEST_F(WindowSurfaceTest, EveryChangedRowOfALaterFrameArrivesAndOnlyThoseAreSent) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> changed;  // x, y
        WindowSurface::Rows sent;
    } cases[] = {
        {{}, {0, 0}},                                                   // standing still: nothing
        {{{0, 0}}, {0, 1}},                                             // the first row
        {{{799, 599}}, {599, 1}},                                       // the last row, last column
        {{{799, 1}, {400, 300}}, {1, 300}},                             // from the first change to the last
        {{{0, 0}, {799, 599}, {400, 300}, {799, 1}}, {0, kScreenHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.changed.size() << " changes");
        FillFrame();
        ASSERT_NE(Open(800, 600), nullptr) << SDL_GetError();
        if (SDL_GetWindowSurface(window)->format->format != SDL_PIXELFORMAT_RGB888)
            GTEST_SKIP() << "the video driver's surface is not 32-bit RGB";
        ASSERT_TRUE(Present(ScaleMode::Sharp));
        EXPECT_EQ(out.LastSent().count, kScreenHeight) << "the first frame goes whole";
        for (const auto& [x, y] : c.changed) frame[size_t(y) * kPitchPixels + x] = 0x00ABCDEFu;
        ASSERT_TRUE(Present(ScaleMode::Sharp));
        EXPECT_EQ(out.LastSent().first, c.sent.first);
        EXPECT_EQ(out.LastSent().count, c.sent.count);
        int32_t wrong = 0;
        for (int32_t y = 0; y < kScreenHeight; ++y)
            for (int32_t x = 0; x < kScreenWidth; ++x)
                if (At(x, y) != frame[size_t(y) * kPitchPixels + x]) ++wrong;
        EXPECT_EQ(wrong, 0) << "pixels that differ from the last frame";
        SDL_DestroyWindow(window);
        window = nullptr;
        out = WindowSurface();
    }
}

TEST_F(WindowSurfaceTest, SmoothPictureFillsTheWindowsHeight) {
    // Left half red, right half blue: smoothing blends only along the seam.
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x)
            frame[size_t(y) * kPitchPixels + x] = x < kScreenWidth / 2 ? 0x00FF0000u : 0x000000FFu;
    ASSERT_NE(Open(1000, 700), nullptr) << SDL_GetError();
    ASSERT_TRUE(Present(ScaleMode::Smooth));
    EXPECT_EQ(rect.h, 700);
    EXPECT_EQ(At(rect.x + rect.w / 4, 350), 0x00FF0000u);
    EXPECT_EQ(At(rect.x + rect.w * 3 / 4, 350), 0x000000FFu);
    ExpectBlackBars();
}

TEST_F(WindowSurfaceTest, BarsAreBlackAgainAfterTheWindowChanges) {
    ASSERT_NE(Open(1000, 700), nullptr) << SDL_GetError();
    ASSERT_TRUE(Present(ScaleMode::Sharp));
    // A resize brings a new surface of unknown contents; no one tells the presenter.
    SDL_SetWindowSize(window, 1100, 800);
    ASSERT_NE(Stale(), nullptr);
    ASSERT_TRUE(Present(ScaleMode::Sharp));
    EXPECT_EQ(At(rect.x, rect.y), FramePixel(0, 0));
    ExpectBlackBars();
    // Contents lost without a new surface (an expose): filled once told.
    Stale();
    out.Invalidate();
    ASSERT_TRUE(Present(ScaleMode::Sharp));
    ExpectBlackBars();
}

// A frame drawn straight into the window's pixels: offered only where the picture fills the
// window as it is, sent whole, shown again for nothing, and never read once a resize took it.
TEST_F(WindowSurfaceTest, CanvasIsTheWindowsOwnPixelsOnlyWhereThePictureFillsThem) {
    ASSERT_NE(Open(800, 600), nullptr) << SDL_GetError();
    if (SDL_GetWindowSurface(window)->format->format != SDL_PIXELFORMAT_RGB888)
        GTEST_SKIP() << "the video driver's surface is not 32-bit RGB";
    const PictureRect whole = FitPicture(800, 600, ScaleMode::Sharp);
    bool fresh = false;
    uint32_t* canvas = out.Canvas(window, whole, fresh);
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(fresh) << "nothing of ours there yet";
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x) canvas[size_t(y) * kScreenWidth + x] = FramePixel(x, y);
    ASSERT_TRUE(out.Present(window, canvas, kScreenWidth * 4, whole));
    EXPECT_EQ(out.LastSent().count, kScreenHeight);
    EXPECT_EQ(At(799, 599), FramePixel(799, 599));

    EXPECT_EQ(out.Canvas(window, whole, fresh), canvas);
    EXPECT_FALSE(fresh) << "it still holds the frame";
    ASSERT_TRUE(out.PresentSame(window, canvas, kScreenWidth * 4, whole));
    EXPECT_EQ(out.LastSent().count, 0) << "the same frame again sends nothing";
    out.Invalidate();  // exposed: the same frame is sent again, whole
    ASSERT_TRUE(out.PresentSame(window, canvas, kScreenWidth * 4, whole));
    EXPECT_EQ(out.LastSent().count, kScreenHeight);

    // A resize after the canvas was handed out takes its memory: the frame is dropped unread.
    SDL_SetWindowSize(window, 900, 700);
    out.Resized();
    EXPECT_FALSE(out.Present(window, canvas, kScreenWidth * 4, whole));
    struct Case {
        int32_t w, h;
        ScaleMode mode;
        bool offered;
    } cases[] = {
        {900, 700, ScaleMode::Sharp, false},   // bars around the picture
        {1600, 1200, ScaleMode::Sharp, false},  // scaled
        {800, 600, ScaleMode::Smooth, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        SDL_SetWindowSize(window, c.w, c.h);
        out.Resized();
        ASSERT_NE(Stale(), nullptr);
        uint32_t* again = out.Canvas(window, FitPicture(c.w, c.h, c.mode), fresh);
        EXPECT_EQ(again != nullptr, c.offered);
        EXPECT_EQ(fresh, c.offered) << "a new surface holds nothing of ours";
    }
}

}  // namespace
}  // namespace bw
