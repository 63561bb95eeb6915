// The generated sprite pack: the sizes and places the game relies on, transparency, land that
// fills its outline, highlights that match what lies beneath them, and a generator that gives
// the same bytes every time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "draw/Region.h"
#include "resources/SpritePack.h"
#include "resources/SurfaceStore.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

const std::string kPack = std::string(BRINEWATCH_GAME_DIR) + "/Data/Data.pp";
const std::string kGenerator = std::string(BRINEWATCH_GAME_DIR) + "/../tools/gen_pack/gen_pack";

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AssetPack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        store_ = new SurfaceStore;
        if (Result<void, ErrorText> loaded = LoadSurfaces(*store_, kPack); !loaded) error_ = loaded.error().message();
    }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(error_, "") << "the build writes the pack with tools/gen_pack"; }

    // Record r as a surface.
    static const Surface& Rec(int r) {
        return r < 40 ? *store_->Sprites[r] : *store_->UiImages[r - 40];
    }
    static int CountKey(const Surface& s) {
        int n = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) n += s.At(x, y) == kMagentaPixel;
        return n;
    }

    static inline SurfaceStore* store_ = nullptr;
    static inline std::string error_;
};

TEST_F(AssetPack, SizesTheGameReliesOn) {
    struct Size { int record, w, h; };
    const Size sizes[] = {
        // enemy craft by kind, the player ship (two frames), the land pictures
        {0, 94, 29}, {1, 115, 38}, {2, 155, 41}, {3, 181, 52}, {4, 40, 32}, {5, 44, 27}, {6, 39, 30},
        {7, 66, 76}, {8, 248, 74}, {9, 99, 96}, {10, 66, 76}, {11, 167, 170},
        {12, 800, 221}, {13, 206, 169}, {14, 69, 149}, {15, 168, 96}, {16, 198, 104}, {17, 208, 157}, {18, 107, 152},
        // turrets, effect strips, muzzle flash, bonuses, health fill, weapon icons, projectiles
        {19, 16, 32}, {20, 26, 47}, {21, 26, 35}, {22, 9, 22}, {23, 11, 28}, {24, 20, 51},
        {25, 960, 64}, {26, 960, 64}, {27, 960, 64}, {28, 960, 64}, {29, 960, 64}, {30, 960, 64},
        {31, 640, 64}, {32, 320, 38}, {33, 123, 17}, {34, 175, 51},
        {36, 7, 14}, {37, 7, 14}, {38, 7, 27}, {39, 6, 24},
        // menu background, the six highlights at their button sizes, the panel buttons
        {40, 800, 600}, {41, 363, 38}, {42, 250, 46}, {43, 345, 47}, {44, 176, 47}, {45, 394, 40}, {46, 173, 40},
        {51, 209, 27}, {52, 309, 26}, {54, 124, 24}, {55, 177, 24}, {56, 121, 23},
        // sea tile and top bar
        {62, 200, 88}, {63, 800, 72},
    };
    for (auto s : sizes) {
        EXPECT_EQ(Rec(s.record).Width(), s.w) << "record " << s.record;
        EXPECT_EQ(Rec(s.record).Height(), s.h) << "record " << s.record;
    }
}

// Pictures without a fixed size must still lie wholly on the screen where they are drawn, or a
// blit of them would be refused.
TEST_F(AssetPack, PicturesFitWhereTheyAreDrawn) {
    struct Place { int record, x, y, maxRight, maxBottom; };
    const Place places[] = {
        {47, 18, 123, 800, 600}, {50, 18, 126, 800, 600}, {53, 18, 123, 800, 600},  // panels
        {59, 210, 200, 800, 600},                                                   // dialog
        {64, 20, 185, 800, 510}, {65, 20, 185, 800, 510}, {66, 20, 185, 800, 510},   // help pages stop
        {67, 20, 185, 800, 510}, {68, 20, 185, 800, 510}, {69, 20, 185, 800, 510},   // above the buttons
        {35, 342 + 2 * 23, 21, 442, 72},                                            // third life icon
    };
    for (auto p : places) {
        EXPECT_LE(p.x + Rec(p.record).Width(), p.maxRight) << "record " << p.record;
        EXPECT_LE(p.y + Rec(p.record).Height(), p.maxBottom) << "record " << p.record;
    }
    // The dialog holds the questions (x 216 to about 576) and the word buttons (down to 380).
    EXPECT_GE(210 + Rec(59).Width(), 580);
    EXPECT_GE(200 + Rec(59).Height(), 384);
    // Toggle images lie inside every rectangle they are drawn at.
    struct Toggle { int record; Rect r; };
    const Toggle toggles[] = {{49, {201, 227, 337, 245}}, {57, {352, 229, 562, 242}}, {48, {165, 299, 223, 313}},
                              {48, {173, 369, 231, 382}}, {58, {239, 299, 294, 311}}, {58, {248, 369, 303, 381}}};
    for (auto t : toggles) {
        EXPECT_LE(Rec(t.record).Width(), t.r.Width()) << t.record;
        EXPECT_LE(Rec(t.record).Height(), t.r.Height()) << t.record;
    }
}

TEST_F(AssetPack, MagentaOnlyWhereTransparent) {
    // Opaque pictures: backgrounds, highlights and panels (drawn without a key), sea, bar, pages.
    for (int r : {33, 40, 41, 42, 43, 44, 45, 46, 47, 50, 51, 52, 53, 54, 55, 56, 59, 62, 63, 64, 65, 66, 67, 68, 69})
        EXPECT_EQ(CountKey(Rec(r)), 0) << "record " << r;
    // Sprites are keyed: some transparency, and something to see.
    for (int r = 0; r < 40; ++r) {
        if (r == 33) continue;
        const Surface& s = Rec(r);
        const int key = CountKey(s);
        EXPECT_GT(key, 0) << "record " << r;
        EXPECT_LT(key, s.Width() * s.Height()) << "record " << r;
    }
}

TEST_F(AssetPack, LandFillsExactlyItsOutline) {
    const std::vector<std::vector<int>> outlines = {
        {0, 0, 800, 0, 800, 141, 752, 161, 588, 220, 522, 220, 271, 147, 97, 157, 0, 148},
        {0, 0, 191, 83, 205, 102, 187, 125, 95, 150, 0, 168},
        {0, 0, 25, 16, 58, 68, 68, 126, 66, 141, 61, 146, 49, 148, 29, 146, 0, 105},
        {28, 4, 50, 3, 109, 21, 155, 57, 167, 72, 167, 85, 146, 95, 122, 95, 29, 71, 20, 14},
        {0, 35, 17, 20, 89, 0, 104, 0, 186, 48, 197, 63, 188, 77, 122, 103, 94, 102, 0, 42},
        {0, 45, 9, 25, 65, 2, 95, 0, 207, 44, 207, 145, 127, 156, 99, 156, 46, 136},
        {38, 35, 106, 4, 106, 112, 89, 129, 32, 150, 8, 151, 0, 142, 0, 130},
    };
    for (size_t n = 0; n < outlines.size(); ++n) {
        std::vector<Point> pts;
        for (size_t i = 0; i < outlines[n].size(); i += 2) pts.push_back({outlines[n][i], outlines[n][i + 1]});
        const Region region = Region::FromPolygon(pts.data(), int32_t(pts.size()));
        const Surface& s = Rec(12 + int(n));
        int wrong = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) wrong += (s.At(x, y) != kMagentaPixel) != region.Contains(x, y);
        EXPECT_EQ(wrong, 0) << "land picture " << 12 + n;
        // Nothing of the region may fall outside the picture.
        const Rect b = region.Bounds();
        EXPECT_LE(std::min(b.Right, 800), s.Width()) << 12 + n;
        EXPECT_LE(b.Bottom, s.Height()) << 12 + n;
    }
    // Every place the map can choose keeps the picture on the screen: x up to 329 for the island,
    // 592 or 693 for the right coast, y up to 331.
    const struct { int record, maxX; } pieces[] = {{12, 0}, {13, 0}, {14, 0}, {15, 329}, {16, 329}, {17, 592}, {18, 693}};
    for (auto p : pieces) {
        EXPECT_LE(p.maxX + Rec(p.record).Width(), 800) << p.record;
        EXPECT_LE((p.record == 12 ? 72 : 331) + Rec(p.record).Height(), 600) << p.record;
    }
}

TEST_F(AssetPack, WeaponIconsStayInTheirShownColumns) {
    const Surface& s = Rec(34);
    for (int cell = 0; cell < 5; ++cell)
        for (int x = 35 * cell + 30; x < 35 * cell + 35; ++x)
            for (int y = 0; y < s.Height(); ++y) ASSERT_EQ(s.At(x, y), kMagentaPixel) << "cell " << cell << " column " << x;
}

// The HUD tray holds the shots left with "AMMO" under them, then the weapon cells from x 616.
TEST_F(AssetPack, AmmoLabelEndsBeforeTheFirstWeaponCell) {
    const Surface& bar = Rec(40 + 23);
    auto light = [&](int x, int y) {
        const uint32_t p = bar.At(x, y);
        return ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) > 3 * 0x50;
    };
    int label = 0;
    for (int y = 40; y < 60; ++y) {
        for (int x = 586; x < 615; ++x) label += light(x, y);
        for (int x = 615; x < 660; ++x) ASSERT_FALSE(light(x, y)) << "label ink at " << x << ", " << y;
    }
    EXPECT_GT(label, 30) << "the label is missing";
}

// Effects: 15 frames of 64 x 64 side by side. Nothing may reach a cell's rim (it would show as a
// square cut), and the clouds of kinds 3 (dust on land) and 4 (explosion smoke) thin out to
// nothing, so that the effect fades instead of vanishing.
TEST_F(AssetPack, EffectFramesStayInsideTheirCellsAndCloudsFadeOut) {
    for (int kind = 1; kind <= 5; ++kind) {
        const Surface& s = Rec(25 + kind);
        ASSERT_EQ(s.Width(), 15 * 64);
        for (int f = 0; f < 15; ++f) {
            const int x0 = 64 * f;
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(s.At(x0 + i, 0), kMagentaPixel) << "kind " << kind << " frame " << f + 1 << " top";
                ASSERT_EQ(s.At(x0 + i, 63), kMagentaPixel) << "kind " << kind << " frame " << f + 1 << " bottom";
                ASSERT_EQ(s.At(x0, i), kMagentaPixel) << "kind " << kind << " frame " << f + 1 << " left";
                ASSERT_EQ(s.At(x0 + 63, i), kMagentaPixel) << "kind " << kind << " frame " << f + 1 << " right";
            }
        }
        if (kind != 3 && kind != 4) continue;
        int ink = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 14 * 64; x < 15 * 64; ++x) ink += s.At(x, y) != kMagentaPixel;
        EXPECT_EQ(ink, 0) << "kind " << kind << ": the last frame still shows the cloud";
    }
}

// Highlights are drawn opaque over the screen: at a corner, where the plate is rounded, they show
// what lies beneath. The back button is shared by three panels, which must agree there.
TEST_F(AssetPack, HighlightsMatchWhatLiesBeneath) {
    struct Lit { int record; int under; int ux, uy; Rect r; };
    const Lit lits[] = {
        {41, 40, 0, 0, {184, 171, 547, 209}}, {42, 40, 0, 0, {184, 228, 434, 274}}, {43, 40, 0, 0, {184, 285, 529, 332}},
        {44, 40, 0, 0, {184, 343, 360, 390}}, {45, 40, 0, 0, {184, 399, 578, 439}}, {46, 40, 0, 0, {184, 457, 357, 497}},
        {51, 50, 18, 126, {364, 522, 573, 549}}, {52, 50, 18, 126, {264, 558, 573, 584}},
        {55, 53, 18, 123, {18, 510, 195, 534}},  {56, 53, 18, 123, {446, 510, 567, 533}},
        {54, 47, 18, 123, {19, 558, 143, 582}},  {54, 50, 18, 126, {19, 558, 143, 582}}, {54, 53, 18, 123, {19, 558, 143, 582}},
    };
    for (auto l : lits) {
        const Surface& lit = Rec(l.record);
        const Surface& under = Rec(l.under);
        const int cx[2] = {0, l.r.Width() - 1}, cy[2] = {0, l.r.Height() - 1};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_EQ(lit.At(cx[i], cy[j]), under.At(l.r.Left - l.ux + cx[i], l.r.Top - l.uy + cy[j]))
                    << "record " << l.record << " over " << l.under << " corner " << i << j;
    }
    // The three panels hold the same back button.
    for (int y = 558; y < 582; ++y)
        for (int x = 19; x < 143; ++x) {
            ASSERT_EQ(Rec(47).At(x - 18, y - 123), Rec(50).At(x - 18, y - 126)) << x << "," << y;
            ASSERT_EQ(Rec(47).At(x - 18, y - 123), Rec(53).At(x - 18, y - 123)) << x << "," << y;
        }
}

// A toggle picture lies over its label in the options panel: wherever it is opaque, the panel
// shows ink there too (a different colour from the flat panel).
TEST_F(AssetPack, TogglePicturesCoverTheirLabels) {
    struct Toggle { int record; Point at; };
    const Toggle toggles[] = {{49, {201, 227}}, {57, {352, 229}}, {48, {165, 299}}, {48, {173, 369}}, {58, {239, 299}}, {58, {248, 369}}};
    const Surface& panel = Rec(47);
    const uint32_t flat = panel.At(300 - 18, 480 - 123);  // empty panel between the rows
    for (auto t : toggles) {
        const Surface& s = Rec(t.record);
        int opaque = 0, overInk = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) {
                if (s.At(x, y) == kMagentaPixel) continue;
                ++opaque;
                overInk += panel.At(t.at.X + x - 18, t.at.Y + y - 123) != flat;
            }
        EXPECT_GT(opaque, 10) << t.record;
        EXPECT_EQ(overInk, opaque) << "record " << t.record << " at " << t.at.X << "," << t.at.Y;
    }
}

TEST_F(AssetPack, GeneratorGivesTheSameBytesEveryTimeWhateverFontsTheMachineHas) {
    ASSERT_TRUE(fs::exists(kGenerator)) << kGenerator;
    const fs::path base = fs::temp_directory_path() / ("bw_gen_" + std::to_string(::getpid()));
    std::vector<uint8_t> packs[2], icons[2];
    for (int run = 0; run < 2; ++run) {
        const fs::path dir = base / std::to_string(run);
        fs::create_directories(dir);
        // The second run sees a machine without any fonts: the pictures must not depend on them.
        std::string env;
        if (run == 1) {
            std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
            env = "FONTCONFIG_FILE='" + (dir / "fonts.conf").string() + "' FONTCONFIG_PATH='" + dir.string() + "' ";
        }
        const std::string cmd = env + "'" + kGenerator + "' '" + (dir / "Data.pp").string() + "' '" +
                                (dir / "icon.png").string() + "' '" BRINEWATCH_FONT_FILE "' '" BRINEWATCH_TITLE_FONT_FILE "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        packs[run] = ReadAll((dir / "Data.pp").string());
        icons[run] = ReadAll((dir / "icon.png").string());
    }
    fs::remove_all(base);
    ASSERT_FALSE(packs[0].empty());
    EXPECT_TRUE(packs[0] == packs[1]) << "the run without the machine's fonts wrote a different pack";
    EXPECT_TRUE(icons[0] == icons[1]) << "two runs wrote different icons";
    EXPECT_TRUE(packs[0] == ReadAll(kPack)) << "the build's pack differs from a fresh run";
    const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(icons[0].size(), 8u);
    EXPECT_TRUE(std::equal(pngMagic, pngMagic + 8, icons[0].begin()));
}

}  // namespace
}  // namespace bw
