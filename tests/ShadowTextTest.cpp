/*
 * Checks shadowed text and the font engine under it against the game's font files. DrawShadowText
 * draws the text in its colour over a fixed shadow one pixel right and down, blends the edges by
 * glyph coverage and leaves every other pixel as it was. Most tests first render the same text
 * white on black with DrawText, so that the low byte of each pixel is its coverage, and then
 * compare the shadowed pixels or bounds against that. Sizes are a cell height and an average
 * character width. Further tests cover odd sizes, width fitting, clipping, glyph caching, Latin-1
 * letters and ShadowTextLine, which must match DrawShadowText frame after frame.
 */
#include "draw/ShadowText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "draw/Surface.h"

namespace bw {
namespace {

// Pixels are 0x00RRGGBB. White is full coverage and black is none.
constexpr uint32_t kBlack = 0, kWhite = 0x00FFFFFF;
constexpr uint32_t kShadowPixel = kTextShadowColour.Pixel();

// One engine for the whole suite.
class ShadowText : public ::testing::Test {
protected:
    // Loads one engine for the whole suite. Tests that need an empty glyph cache or another font
    // file make an engine of their own.
    static void SetUpTestSuite() { fonts_ = new FontEngine(BRINEWATCH_FONT_FILE); }
    static void TearDownTestSuite() {
        delete fonts_;
        fonts_ = nullptr;
    }
    // Ends each test early, with the engine's error, if the font file did not load.
    void SetUp() override { ASSERT_TRUE(fonts_->HasFont()) << fonts_->Error(); }

    // The text alone in white on black, so a pixel's value is the glyph coverage.
    static Surface Coverage(int w, int h, int x, int y, int height, int width, std::string_view text) {
        Surface s(w, h);
        s.BltColorFill(nullptr, kBlack);
        // Weight 800 is the weight the game's text is drawn with throughout these tests.
        fonts_->DrawText(s, x, y, height, width, 800, text, Rgb{255, 255, 255});
        return s;
    }

    // Starts inverted, as {width, height, 0, 0}, so when no pixel matches the box stays that way.
    // Tests compare against that value to mean that nothing was drawn. Right and Bottom are
    // exclusive.
    static Rect BoundsWhere(const Surface& s, auto&& pred) {
        Rect box{s.Width(), s.Height(), 0, 0};
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x)
                if (pred(s.At(x, y))) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }

    static FontEngine* fonts_;
};
FontEngine* ShadowText::fonts_ = nullptr;

TEST_F(ShadowText, ShadowIsFixedBlueOnePixelRightAndDown) {
    constexpr uint32_t kBackground = 0x00123456;
    // The colours include black and the shadow colour itself, so the checks cannot depend on the
    // text differing from its shadow or from the background.
    const Rgb colours[] = {Rgb::Hex(0x003399), Rgb::Hex(0xFF9900), Rgb::Hex(0xFFFFFF), Rgb::Hex(0xF3F300),
                           Rgb::Hex(0xFF0000), Rgb::Hex(0x000000), kTextShadowColour};
    const int x = 10, y = 8;
    // Uses the width FittedWidth gives, so the coverage matches the glyphs DrawShadowText draws at
    // 24x14.
    const Surface cover = Coverage(240, 40, x, y, 24, FittedWidth(*fonts_, 24, 14, "Wave 7: AXIS!"), "Wave 7: AXIS!");
    const Rect textBox = BoundsWhere(cover, [](uint32_t p) { return p != kBlack; });
    ASSERT_FALSE(textBox.Empty());
    for (Rgb colour : colours) {
        SCOPED_TRACE(testing::Message() << std::hex << "colour 0x" << colour.Pixel());
        Surface s(240, 40);
        s.BltColorFill(nullptr, kBackground);
        DrawShadowText(*fonts_, x, y, 24, 14, "Wave 7: AXIS!", s, colour);
        int fullShadow = 0;
        // Starts at 1, so the pixel up and to the left, which is where a shadow comes from, is
        // always inside.
        for (int py = 1; py < s.Height(); ++py)
            for (int px = 1; px < s.Width(); ++px) {
                const bool textFull = cover.At(px, py) == kWhite;
                const bool textNone = cover.At(px, py) == kBlack;
                const bool shadowFull = cover.At(px - 1, py - 1) == kWhite;
                // Full text wins over shadow. A pixel of full shadow with no text must be exactly
                // the shadow pixel, and an edge pixel over no shadow must be a blend. Edge pixels
                // that overlap shadow are not checked.
                if (textFull) {
                    EXPECT_EQ(s.At(px, py), colour.Pixel()) << px << "," << py;
                } else if (textNone && shadowFull) {
                    EXPECT_EQ(s.At(px, py), kShadowPixel) << px << "," << py;
                    ++fullShadow;
                } else if (!textNone && cover.At(px - 1, py - 1) == kBlack) {
                    // An edge pixel of the text alone: the colour mixed into the background by coverage.
                    const int a = int(cover.At(px, py) & 0xFF);
                    // Each channel is blended on its own. At coverage 128, background 0x12 (18)
                    // and colour 0xFF (255) give 18 + 237 × 128 / 255 ≈ 136.96, within 1 of the
                    // drawn value.
                    for (int shift : {0, 8, 16}) {
                        const int bg = int(kBackground >> shift) & 0xFF;
                        const int fg = int(colour.Pixel() >> shift) & 0xFF;
                        EXPECT_NEAR(int(s.At(px, py) >> shift) & 0xFF, bg + (fg - bg) * a / 255.0, 1.0)
                            << px << "," << py << " coverage " << a;
                    }
                }
            }
        // Requires more than 20 full-shadow pixels, so the shadow check above cannot pass by
        // finding none.
        EXPECT_GT(fullShadow, 20);
        const Rect drawn = BoundsWhere(s, [](uint32_t p) { return p != kBackground; });
        // Everything drawn lies in the text's box grown by one pixel right and down, the shadow's
        // offset.
        EXPECT_EQ(drawn, (Rect{textBox.Left, textBox.Top, textBox.Right + 1, textBox.Bottom + 1}));
    }
}

TEST_F(ShadowText, LeavesEveryUncoveredPixelAsItWas) {
    Surface s(200, 50);
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) s.At(x, y) = uint32_t(x * 2654435761u + y * 40503u) & 0x00FFFFFF;
    const Surface before = s;
    // Thin letters and wide gaps leave many pixels that neither the text nor its shadow covers.
    const Surface cover = Coverage(200, 50, 5, 5, 32, 20, "i i  l . l");
    DrawShadowText(*fonts_, 5, 5, 32, 20, "i i  l . l", s, Rgb::Hex(0xFF9900));
    int untouched = 0;
    for (int y = 1; y < s.Height(); ++y)
        for (int x = 1; x < s.Width(); ++x)
            if (cover.At(x, y) == kBlack && cover.At(x - 1, y - 1) == kBlack) {
                ASSERT_EQ(s.At(x, y), before.At(x, y)) << x << "," << y;
                ++untouched;
            }
    // More than 100 such pixels must be checked, so the test cannot pass by finding none.
    EXPECT_GT(untouched, 100);
}

TEST_F(ShadowText, NothingDrawnForEmptyTextOrLostSurface) {
    Surface s(64, 32);
    s.BltColorFill(nullptr, 0x00445566);
    const Surface before = s;
    DrawShadowText(*fonts_, 2, 2, 24, 14, "", s, Rgb{255, 255, 255});
    // Pixels are 4 bytes, so the memcmp compares every pixel of the 64×32 surface.
    EXPECT_EQ(std::memcmp(s.Pixels(), before.Pixels(), size_t(64) * 32 * 4), 0);

    // On a lost surface, both DrawShadowText and DrawText must leave the pixel memory untouched.
    s.MarkLost();
    DrawShadowText(*fonts_, 2, 2, 24, 14, "Lost", s, Rgb{255, 255, 255});
    fonts_->DrawText(s, 2, 2, 24, 14, 800, "Lost", Rgb{255, 255, 255});
    EXPECT_EQ(std::memcmp(s.Pixels(), before.Pixels(), size_t(64) * 32 * 4), 0);
}

// The game's sizes: the cell is exactly the height asked for, and the glyphs fill most of it.
TEST_F(ShadowText, HeightIsTheCellHeight) {
    struct Case { int height, width; } cases[] = {{16, 10}, {24, 14}, {24, 15}, {24, 16}, {32, 20},
                                                  {38, 30}, {42, 24}, {46, 20}, {58, 54}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << "x" << c.width);
        const int y = 20;
        // "É" reaches above a plain capital and "g" reaches below the baseline, so the box spans
        // nearly the whole cell.
        const Surface cover = Coverage(300, 120, 10, y, c.height, c.width, "Ég");
        const Rect box = BoundsWhere(cover, [](uint32_t p) { return p != kBlack; });
        EXPECT_GE(box.Top, y);
        EXPECT_LE(box.Bottom, y + c.height);
        // At height 24, for example, the glyphs must span at least 18 rows.
        EXPECT_GE(box.Height(), c.height * 3 / 4) << "the glyphs should fill most of the cell";
        EXPECT_EQ(fonts_->TextExtent(c.height, c.width, 800, "Ég").cy, c.height);
    }
}

TEST_F(ShadowText, NegativeHeightIsTheEmHeightAndHugeSizesAreRefused) {
    // A negative height asks for the em size, so -24 gives a cell taller than 24 but shorter than
    // 36.
    const Extent em = fonts_->TextExtent(-24, 0, 800, "x");
    EXPECT_GT(em.cy, 24) << "a cell is taller than its em";
    EXPECT_LT(em.cy, 36);

    Surface s(32, 32);
    s.BltColorFill(nullptr, kBlack);
    // A huge height, a huge width and the lowest int32 height must each draw nothing and measure
    // zero wide.
    for (auto [h, w] : {std::pair{100000, 14}, {24, 100000}, {std::numeric_limits<int32_t>::min(), 0}}) {
        DrawShadowText(*fonts_, 0, 0, h, w, "W", s, Rgb{255, 255, 255});
        EXPECT_EQ(fonts_->TextExtent(h, w, 800, "W").cx, 0);
    }
    // The box is still inverted, so not one pixel was drawn by any of the three.
    EXPECT_EQ(BoundsWhere(s, [](uint32_t p) { return p != kBlack; }), (Rect{32, 32, 0, 0}));
}

TEST_F(ShadowText, WidthIsTheAverageCharacterWidth) {
    const std::string text = "The quick brown fox!";
    // With 20 characters the extent should be about 20 × width. The bounds allow 70% to 130%, so
    // width 14 must give 196 to 364.
    ASSERT_EQ(text.size(), 20u);
    int previous = 0;
    for (int width : {6, 10, 14, 20, 30, 54}) {
        const Extent extent = fonts_->TextExtent(24, width, 800, text);
        EXPECT_EQ(extent.cy, 24);
        EXPECT_GE(extent.cx, 20 * width * 7 / 10) << width;
        EXPECT_LE(extent.cx, 20 * width * 13 / 10) << width;
        // Each width must measure wider than the one before it.
        EXPECT_GT(extent.cx, previous) << width;
        previous = extent.cx;
    }
    // Doubling the width from 14 to 28 must double the extent, within 0.15.
    const double ratio = double(fonts_->TextExtent(24, 28, 800, text).cx) / fonts_->TextExtent(24, 14, 800, text).cx;
    EXPECT_NEAR(ratio, 2.0, 0.15);
    // The drawn text is as wide as its extent says (within the glyphs' side bearings).
    const Surface cover = Coverage(400, 40, 0, 0, 24, 14, text);
    const Rect box = BoundsWhere(cover, [](uint32_t p) { return p != kBlack; });
    // The drawn right edge must lie within 4 pixels of the measured width.
    EXPECT_NEAR(box.Right, fonts_->TextExtent(24, 14, 800, text).cx, 4);
}

// Running text advances by the asked width per character on average, with no rounding that
// adds up along a line; a text of wide letters is narrowed to its length times that width.
TEST_F(ShadowText, FaceIsFittedToTheAskedWidth) {
    // Letters by their share of running text, per thousand (about one line of 1000 characters).
    const std::string running = std::string(64, 'a') + std::string(14, 'b') + std::string(27, 'c') +
        std::string(35, 'd') + std::string(100, 'e') + std::string(20, 'f') + std::string(14, 'g') +
        std::string(42, 'h') + std::string(63, 'i') + std::string(3, 'j') + std::string(6, 'k') +
        std::string(35, 'l') + std::string(20, 'm') + std::string(56, 'n') + std::string(56, 'o') +
        std::string(17, 'p') + std::string(4, 'q') + std::string(49, 'r') + std::string(56, 's') +
        std::string(71, 't') + std::string(31, 'u') + std::string(10, 'v') + std::string(18, 'w') +
        std::string(3, 'x') + std::string(18, 'y') + std::string(2, 'z') + std::string(166, ' ');
    // With 1000 characters, cx / 1000 is the average advance. A 1% tolerance at width 14 allows
    // 13.86 to 14.14, so a line may drift by at most 14 pixels in all, where half a pixel of
    // rounding per character would add 500.
    ASSERT_EQ(running.size(), 1000u);
    for (int width : {6, 8, 10, 14, 15, 16, 20, 30, 54}) {
        for (int height : {16, 24, 46}) {
            const double average = fonts_->TextExtent(height, width, 800, running).cx / 1000.0;
            EXPECT_NEAR(average, width, 0.01 * width) << height << "x" << width;
        }
    }
    // Texts whose letters are wider than running text's on average, so each is narrowed.
    struct Case { const char* text; int height, width; } cases[] = {
        {"world's highscores page?", 24, 15}, {"WWWWWWWWWW", 58, 54}, {"Cancel", 46, 20}, {"AMMO", 10, 6},
    };
    for (const Case& c : cases) {
        // The budget is the asked width times the length. "Cancel" at width 20 has 6 × 20 = 120
        // pixels.
        const int32_t budget = c.width * int32_t(std::string_view(c.text).size());
        EXPECT_LE(ShadowTextExtent(*fonts_, c.height, c.width, c.text).cx, budget) << c.text;
        const int32_t fitted = FittedWidth(*fonts_, c.height, c.width, c.text);
        ASSERT_LT(fitted, c.width) << c.text << ": not narrowed";
        // One pixel wider than the fitted width must overrun the budget, so the fitted width is
        // the widest that fits.
        EXPECT_GT(fonts_->TextExtent(c.height, fitted + 1, 800, c.text).cx, budget) << c.text << ": narrowed too far";
    }
    // Ordinary text keeps the face's width.
    EXPECT_EQ(FittedWidth(*fonts_, 24, 14, "the table"), 14);
}

// The game's font is bold already; a regular file asked for bold text is thickened instead.
TEST_F(ShadowText, RegularFaceAskedForBoldIsThickened) {
    // Sums the coverage byte of every pixel, which measures the total ink.
    auto ink = [](FontEngine& fonts, int weight) {
        Surface s(200, 40);
        s.BltColorFill(nullptr, kBlack);
        fonts.DrawText(s, 0, 0, 24, 14, weight, "Harbour", Rgb{255, 255, 255});
        long sum = 0;
        for (int i = 0; i < 200 * 40; ++i) sum += s.Pixels()[i] & 0xFF;
        return sum;
    };
    FontEngine regular(BRINEWATCH_REGULAR_FONT_FILE);
    ASSERT_TRUE(regular.HasFont()) << regular.Error();
    // The regular face at weight 800 must lay down over 10% more ink than at 400.
    EXPECT_GT(ink(regular, 800), ink(regular, 400) * 11 / 10);
    // The bold file gives identical ink at 700 and 800.
    EXPECT_EQ(ink(*fonts_, 800), ink(*fonts_, 700)) << "a bold face is not thickened further";
}

TEST_F(ShadowText, CachedGlyphsDrawTheSamePixels) {
    auto render = [](FontEngine& fonts) {
        Surface s(220, 40);
        s.BltColorFill(nullptr, 0x00206080);
        DrawShadowText(fonts, 3, 4, 24, 14, "Score 1234567890", s, Rgb{255, 255, 255});
        return s;
    };
    const Surface first = render(*fonts_);
    Surface other(100, 100);
    // Draws another size between the two renders, so any glyphs kept from the first must come back
    // unchanged after it.
    DrawShadowText(*fonts_, 0, 0, 58, 54, "Score", other, Rgb::Hex(0xF3F300));  // another size in between
    const Surface again = render(*fonts_);
    // A new engine has nothing kept, so its render shows the pixels drawn from scratch.
    FontEngine fresh(BRINEWATCH_FONT_FILE);
    const Surface cold = render(fresh);
    EXPECT_EQ(std::memcmp(first.Pixels(), again.Pixels(), size_t(220) * 40 * 4), 0);
    EXPECT_EQ(std::memcmp(first.Pixels(), cold.Pixels(), size_t(220) * 40 * 4), 0);
}

// A text partly off the surface shows exactly the part of it that is on the surface.
// Names and translated texts are Windows-1252 bytes: every letter of Latin-1 (and the quotes
// of the catalogues) draws a glyph of its own, not a blank or the one for a missing character.
TEST_F(ShadowText, EveryLatin1LetterDrawsItsOwnGlyph) {
    // The glyph drawn for a missing character is the reference that no letter may match.
    const Surface missing = Coverage(40, 40, 4, 4, 24, 12, "\x81");  // no character at 0x81
    std::string letters = "\x84\x93\x80";                             // „ “ €
    // This gives 62 bytes from 0xC0 to 0xFF, plus the three above, 65 in all.
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7) letters += char(c);            // all but the two signs
    for (char c : letters) {
        const Surface glyph = Coverage(40, 40, 4, 4, 24, 12, std::string(1, c));
        int inked = 0, sameAsMissing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                inked += glyph.At(x, y) != kBlack;
                sameAsMissing += glyph.At(x, y) == missing.At(x, y);
            }
        EXPECT_GT(inked, 10) << "byte " << int(uint8_t(c));
        // At least one pixel must differ from the missing glyph's, so the letter has a shape of
        // its own.
        EXPECT_LT(sameAsMissing, 40 * 40) << "byte " << int(uint8_t(c));
    }
}

TEST_F(ShadowText, ClipsAtTheSurfaceEdges) {
    const std::string text = "Edge Wg";
    const int bigX = 60, bigY = 40;
    Surface big(240, 120);
    big.BltColorFill(nullptr, kBlack);
    // Draws the reference well inside a large surface, so the whole text and its shadow are on it.
    DrawShadowText(*fonts_, bigX, bigY, 32, 20, text, big, Rgb::Hex(0xFF9900));
    // The cases are partly off the left edge, wholly off it, off the top by part and by all, past
    // the right edge, past the bottom edge and at a corner.
    struct Case { int x, y; } cases[] = {{-20, 5}, {-200, 5}, {5, -12}, {5, -40}, {30, 5}, {5, 18}, {-7, -9}, {35, 20}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Surface small(48, 24);
        small.BltColorFill(nullptr, kBlack);
        DrawShadowText(*fonts_, c.x, c.y, 32, 20, text, small, Rgb::Hex(0xFF9900));
        for (int y = 0; y < small.Height(); ++y)
            for (int x = 0; x < small.Width(); ++x) {
                // A pixel of the small surface maps onto the big one. For case (-20, 5), small (0,
                // 0) is big (80, 35), and a spot outside the big surface must stay black.
                const int bx = x - c.x + bigX, by = y - c.y + bigY;
                const uint32_t expected = bx >= 0 && by >= 0 && bx < big.Width() && by < big.Height() ? big.At(bx, by) : kBlack;
                ASSERT_EQ(small.At(x, y), expected) << x << "," << y;
            }
    }
    // No pixel is checked here. The calls only have to return for positions at the ends of the
    // int32 range, where adding the text's size would overflow.
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    Surface tiny(1, 1);
    for (auto [x, y] : {std::pair{kMin, kMin}, {kMax, kMax}, {kMax, 0}, {0, kMin}, {-3, -3}, {0, 0}})
        DrawShadowText(*fonts_, x, y, 58, 54, "WWWWWWWWWW", tiny, Rgb{255, 255, 255});
}

// The HUD's lines: frame after frame, as the text, the place, the colour and what lies under
// them change, the kept line gives exactly DrawShadowText's pixels. Backgrounds differ from frame
// to frame, so a line that kept finished pixels instead of its glyphs would show.
TEST_F(ShadowText, KeptLineDrawsWhatDrawShadowTextDraws) {
    // The frames include repeats, a text change, a colour change, a move of one pixel, a place
    // partly off the surface, an empty text and a longer text after a wide one.
    struct Frame {
        int x, y, height, width;
        const char* text;
        uint32_t colour;
    } frames[] = {
        {180, 32, 24, 18, "0", 0xFFFFFF},      {180, 32, 24, 18, "0", 0xFFFFFF},     {180, 32, 24, 18, "150", 0xFFFFFF},
        {180, 32, 24, 18, "150", 0xFFFFFF},    {180, 32, 24, 18, "150", 0xF3F300},   {72, 10, 42, 24, "7", 0xFFFFFF},
        {-6, -9, 42, 24, "12", 0xFFFFFF},      {230, 30, 16, 10, "99", 0xFFFFFF},    {230, 30, 16, 10, "99", 0xFFFFFF},
        {232, 31, 16, 10, "99", 0xFFFFFF},     {180, 32, 24, 18, "WWWW", 0xFFFFFF},  {180, 32, 24, 18, "", 0xFFFFFF},
        {180, 32, 24, 18, "1234567", 0xFFFFFF},
    };
    ShadowTextLine line;
    Surface kept(240, 64), plain(240, 64);
    uint32_t seed = 1;
    for (size_t f = 0; f < std::size(frames); ++f) {
        const Frame& fr = frames[f];
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 240; ++x) {
                // Gives a new background each frame from a simple recurrence, written to both
                // surfaces alike.
                seed = seed * 1664525u + 1013904223u;
                kept.At(x, y) = plain.At(x, y) = (seed >> 8) & 0x00FFFFFF;
            }
        // The same line object is kept across frames. The plain surface, drawn by DrawShadowText,
        // is the reference.
        line.Draw(*fonts_, fr.x, fr.y, fr.height, fr.width, fr.text, kept, Rgb::Hex(fr.colour));
        DrawShadowText(*fonts_, fr.x, fr.y, fr.height, fr.width, fr.text, plain, Rgb::Hex(fr.colour));
        ASSERT_EQ(std::memcmp(kept.Pixels(), plain.Pixels(), 240 * 64 * 4), 0) << "frame " << f << " \"" << fr.text << "\"";
    }

    // The same background twice, then one row under the line changed: a line that copied its
    // last finished pixels without looking would miss it.
    for (int pass = 0; pass < 3; ++pass) {
        kept.BltColorFill(nullptr, 0x00406080);
        plain.BltColorFill(nullptr, 0x00406080);
        // Only pass 2 changes row 40, which lies inside the line's cell (rows 32 to 55), while
        // passes 0 and 1 share one background.
        if (pass == 2)
            for (int x = 180; x < 240; ++x) kept.At(x, 40) = plain.At(x, 40) = 0x00FF0000;
        line.Draw(*fonts_, 180, 32, 24, 18, "1234567", kept, Rgb::Hex(0xFFFFFF));
        DrawShadowText(*fonts_, 180, 32, 24, 18, "1234567", plain, Rgb::Hex(0xFFFFFF));
        ASSERT_EQ(std::memcmp(kept.Pixels(), plain.Pixels(), 240 * 64 * 4), 0) << "pass " << pass;
    }

    // Another surface size clips differently; a lost surface takes nothing.
    Surface small(100, 40), smallPlain(100, 40);
    small.BltColorFill(nullptr, kBlack);
    smallPlain.BltColorFill(nullptr, kBlack);
    // A surface of another size after the 240×64 frames: the line must clip to the new bounds.
    line.Draw(*fonts_, 60, 20, 24, 18, "1234567", small, Rgb::Hex(0xFFFFFF));
    DrawShadowText(*fonts_, 60, 20, 24, 18, "1234567", smallPlain, Rgb::Hex(0xFFFFFF));
    EXPECT_EQ(std::memcmp(small.Pixels(), smallPlain.Pixels(), 100 * 40 * 4), 0);
    Surface lost(100, 40);
    lost.BltColorFill(nullptr, kBlack);
    lost.MarkLost();
    line.Draw(*fonts_, 60, 20, 24, 18, "1234567", lost, Rgb::Hex(0xFFFFFF));
    // The lost surface must still be all black, its box inverted.
    EXPECT_EQ(BoundsWhere(lost, [](uint32_t p) { return p != kBlack; }), (Rect{100, 40, 0, 0}));
}

}  // namespace
}  // namespace bw
