// screen_mockups <Data.pp> <out dir>: the menu with one highlight, the options, the high scores,
// help page 1, two dialogs and a game scene (map, ships, aircraft, shells, effects, bonuses and
// the HUD), composed from the pack with the game's own drawing routines.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "draw/DeviceContext.h"
#include "draw/PackSlots.h"
#include "draw/PngWriter.h"
#include "draw/Rotate.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "draw/Shapes.h"
#include "resources/SurfaceStore.h"

namespace {

using namespace bw;

// Orange marks the highlighted entry or default button on the screens below (first high-score row,
// "Yes", "Ok", the typed name); dark blue is used for the rest.
constexpr Rgb kDarkBlue = Rgb::Hex(0x003399), kOrange = Rgb::Hex(0xFF9900);

// Holds the loaded images, the font engine and one 800 x 600 screen that every screen method draws
// into. Each method starts with Clear(), so nothing from the previous screen remains. Save then
// writes whatever is on the screen, so a screen method must run before its Save.
struct Mockups {
    SurfaceStore store;
    FontEngine fonts{BRINEWATCH_FONT_FILE};
    Surface screen{800, 600};
    std::string dir;

    // These accessors dereference store entries without a check, so LoadSurfaces must have filled
    // the store first.
    Surface& Ui(int i) { return *store.UiImages[i]; }
    Surface& Sp(int i) { return *store.Sprites[i]; }
    Surface& Mir(int i) { return *store.MirroredSprites[i]; }

    void Clear() { screen.BltColorFill(nullptr, 0); }
    void Opaque(Surface& s, int x, int y) { screen.BltFast(x, y, s, nullptr, Blit::Opaque); }
    // Keyed leaves the source's transparent pixels out, which suits overlays on the menu
    // background; Opaque copies the whole image.
    void Keyed(Surface& s, int x, int y, const Rect* r = nullptr) { screen.BltFast(x, y, s, r, Blit::Keyed); }
    // Tiles start at y 72, below the top strip that the HUD panel covers, and are placed 200
    // pixels apart across and 88 down.
    void Sea() {
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 7; ++r) Opaque(Ui(kUiSeaTile), 200 * c, 72 + 88 * r);
    }
    // The font size is given as height, then width, as DrawShadowText takes it.
    void Text(int x, int y, int h, int w, const std::string& s, Rgb c) { DrawShadowText(fonts, x, y, h, w, s, screen, c); }
    // A failed write prints its error to stderr and returns false. main can then record the
    // failure and still go on to the remaining screens.
    bool Save(const std::string& name) {
        if (const Result<void> written = WritePng(dir + "/" + name, screen); !written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return false;
        }
        return true;
    }

    void Menu() {
        Clear();
        Opaque(Ui(kUiMenuScreen), 0, 0);
        // The third menu button image (offset 2) is drawn over the background at its place to show
        // it highlighted.
        Opaque(Ui(kUiMenuButton + 2), 184, 285);  // "High scores" highlighted
    }
    void Options() {
        Clear();
        Opaque(Ui(kUiMenuScreen), 0, 0);
        Opaque(Ui(kUiOptionsPanel), 18, 123);
        Keyed(Ui(kUiWindowedLit), 201, 227);   // in a window
        Keyed(Ui(kUiOnLit), 165, 299);   // music on
        Keyed(Ui(kUiOffLit), 248, 369);  // sound off
        DeviceContext dc(screen);  // the music row is selected: underline under both sides
        dc.SelectHollowBrush();
        dc.SelectSolidPen(kDarkBlue, 2);
        // With a hollow brush and a 2-pixel pen, this rectangle only one pixel tall comes out as a
        // line under the music row.
        dc.Rectangle(165 - 2, 311 + 4, 294 + 5, 311 + 5);
        // Shadow in two passes: black, 2 right and 1 down, first, then orange on top. Reversing
        // the order would hide the text under its shadow.
        fonts.DrawText(screen, 284 + 4, 420 + 1, 32, 20, 700, "Captain", Rgb{0, 0, 0});
        fonts.DrawText(screen, 284 + 2, 420, 32, 20, 700, "Captain", kOrange);
    }
    void HighScores() {
        Clear();
        Opaque(Ui(kUiMenuScreen), 0, 0);
        Opaque(Ui(kUiScoresPanel), 18, 126);
        Opaque(Ui(kUiClearTableButton), 364, 522);
        const char* names[10] = {"Marlin", "Captain", "Harbour", "Skipper", "Gull", "Nelson", "Tide", "Reef", "Bosun", "Mate"};
        for (int k = 1; k <= 10; ++k) {
            // Only row 1 is orange; rows are 26 pixels apart, from y 224 for row 1 to 458 for row
            // 10.
            const Rgb c = k == 1 ? kOrange : kDarkBlue;
            const int y = 224 + 26 * (k - 1);
            Text(67, y, 24, 16, std::to_string(k), c);
            Text(126, y, 24, 14, names[k - 1], c);
            // Scores fall by 480 per row: 4720 for row 1 down to 400 for row 10.
            Text(430, y, 24, 16, std::to_string(5200 - 480 * k), c);
        }
    }
    void Help() {
        Clear();
        Opaque(Ui(kUiMenuScreen), 0, 0);
        Opaque(Ui(kUiHelpPanel), 18, 123);
        Opaque(Ui(kUiHelpControls), 20, 185);
        Opaque(Ui(kUiNextButton), 446, 510);
    }
    void ExitDialog() {
        Clear();
        Opaque(Ui(kUiMenuScreen), 0, 0);
        Opaque(Ui(kUiDialog), 210, 200);
        Text(300, 260, 46, 20, "Exit game?", kDarkBlue);
        Text(280, 340, 46, 20, "Yes", kOrange);
        Text(460, 340, 46, 20, "No", kDarkBlue);
    }
    // Drawn over the sea rather than the menu, and the HUD panel goes last so it sits on top of
    // everything else.
    void NameEntry() {
        Clear();
        Sea();
        Opaque(Ui(kUiDialog), 210, 200);
        Text(280, 340, 46, 20, "Ok", kOrange);
        Text(420, 340, 46, 20, "Cancel", kDarkBlue);
        Text(270, 232, 24, 14, "Your score is 3150", kDarkBlue);
        Text(230, 254, 24, 14, "Please enter your name", kDarkBlue);
        DeviceContext dc(screen);
        dc.SelectHollowBrush();
        dc.SelectSolidPen(kDarkBlue, 3);
        // The 3-pixel frame of the name box spans 328 x 34 pixels.
        dc.Rectangle(236, 280, 564, 314);
        fonts.DrawText(screen, 240, 281, 32, 20, 700, "Marlin", Rgb{0, 0, 0});
        fonts.DrawText(screen, 238, 280, 32, 20, 700, "Marlin", kOrange);
        Opaque(Ui(kUiHudPanel), 0, 0);
    }
    // kind must be 0 to 5: it picks sprite 19 + kind and its pivot from the table. bx, by is the
    // destination passed to DrawRotated, and the angle is in radians.
    void Rotated(int kind, int bx, int by, double angle) {
        static const Point pivots[6] = {{8, 25}, {12, 34}, {13, 22}, {4, 17}, {5, 22}, {10, 25}};
        Surface& s = Sp(19 + kind);
        DrawRotated(s, screen, pivots[kind], angle, uint16_t(s.Width()), uint16_t(s.Height()), uint16_t(bx), uint16_t(by));
    }
    // kind (0 to 10) indexes the frame sizes, and frame picks a cell across the sheet. For kind 8,
    // frame 2, the source is x 124 to 186, y 0 to 74. Non-mirrored sprites are used when
    // facingLeft, mirrored ones otherwise.
    void Unit(int kind, int x, int y, bool facingLeft, int frame = 0) {
        static const int w[11] = {94, 115, 155, 181, 40, 44, 39, 66, 62, 99, 66};
        static const int h[11] = {29, 38, 41, 52, 32, 27, 30, 76, 74, 96, 76};
        Rect r{frame * w[kind], 0, frame * w[kind] + w[kind], h[kind]};
        ClippedBlit(facingLeft ? Sp(kind) : Mir(kind), screen, r, int16_t(x), int16_t(y));
        // Only kinds 0 to 8 get the red 30 x 3 health bar, drawn 15 pixels above the sprite; kinds
        // 9 and 10 get none.
        if (kind <= 8) FillRoundRect(x, y - 15, 30, 3, Rgb::Hex(0xFF0000), screen);
    }
    void Harbour() {
        Clear();
        Sea();
        Keyed(Sp(kSpriteLand), 0, 72);
        Unit(4, 300, 150, true);
        Rotated(3, 300 + 20, 150 + 30, 0.3);
        Unit(5, 620, 200, false);
        Rotated(4, 620 + 30, 200 + 32, -0.2);
        Unit(6, 90, 160, true);
        Rotated(5, 90 + 28, 160 + 38, 0.4);
        Unit(8, 420, 260, false, 2);
        Unit(1, 500, 330, true);
        Rotated(1, 500 + 48, 330 + 47, 0.1);
        // Harbour takes the hull from the sheet's second row (y 85 to 170); GameScreen uses the
        // first row.
        Rect hull{0, 85, 167, 170};
        screen.BltFast(120, 510, Mir(kSpritePlayerShip), &hull, Blit::Keyed);
        Rotated(0, 120 + 94, 510 + 53, 3.5);
        Rotated(1, 120 + 145, 510 + 68, 3.15);
        Rotated(2, 120 + 52, 510 + 55, 3.15);
        Opaque(Ui(kUiHudPanel), 0, 0);
        Text(350, 300, 32, 20, "Level 3", Rgb::Hex(0xF3F300));
        Text(240, 332, 32, 16, "STORM OF HARBOUR", Rgb::Hex(0xF3F300));
        Text(350, 364, 24, 12, "Need kill: 15", Rgb::Hex(0xF3F300));
        Text(72, 10, 42, 24, "3", Rgb::Hex(0xFFFFFF));
        Text(180, 32, 24, 18, "920", Rgb::Hex(0xFFFFFF));
        for (int k = 0; k < 3; ++k) Keyed(Sp(kSpriteLifeIcon), 342 + 23 * k, 21);
        Rect bar{442, 35, 565, 52};
        // A null source rectangle passes the whole fill sprite for the full 123-pixel bar.
        screen.Blt(&bar, Sp(kSpriteHealthFill), nullptr);
        FrameRoundRect(442, 35, 123, 17, Rgb{0, 0, 0}, screen);
        Rect light{0, 0, 34, 51};
        // The first cell of the weapon icon sheet, framed as the selected weapon, with its count
        // beside it.
        screen.BltFast(616, 6, Sp(kSpriteWeaponIcons), &light, Blit::Keyed);
        FrameRoundRect(616, 6, 35, 51, kDarkBlue, screen);
        Text(592, 20, 16, 10, "99", Rgb::Hex(0xFFFFFF));
    }
    void GameScreen() {
        Clear();
        Sea();
        // map of an ordinary level: left coast, island, right coast
        Keyed(Sp(kSpriteLand + 1), 0, 150);
        Keyed(Sp(kSpriteLand + 4), 300, 240);
        Keyed(Sp(kSpriteLand + 5), 592, 110);
        // units with their turrets (offsets, mirrored offsets and turret kinds of the game)
        Unit(2, 260, 390, true);
        Rotated(1, 260 + 58, 390 + 52, 0.4);
        Unit(0, 470, 440, false);
        Rotated(0, 470 + 32, 440 + 36, -0.3);
        Unit(3, 200, 110, false);
        Rotated(2, 200 + 152, 110 + 45, 0.2);
        Unit(5, 80, 190, false);
        Rotated(4, 80 + 30, 190 + 32, 0.5);
        Unit(6, 690, 150, true);
        Rotated(5, 690 + 28, 150 + 38, -0.6);
        Unit(7, 520, 120, false);
        Unit(8, 120, 300, false, 1);
        Unit(9, 640, 330, false);
        // shells in flight, a hit and an explosion
        for (int i = 0; i < 4; ++i) {
            Surface& s = Sp(36 + (i % 2));
            DrawRotated(s, screen, Point{3, 8}, 3.0 - 0.05 * i, 7, 14, uint16_t(330 + 12 * i), uint16_t(470 - 40 * i));
        }
        DrawRotated(Sp(kSpriteShell + 2), screen, Point{3, 14}, 3.3, 7, 27, 460, 330);
        DrawRotated(Sp(kSpriteShell + 3), screen, Point{3, 12}, 0.3, 6, 24, 560, 480);
        // Effect frames are 64 pixels wide, so frame 4 is x 256 to 320 of the sheet.
        ClippedBlit(Sp(kSpriteHitEffect + 1), screen, Rect{64 * 4, 0, 64 * 5, 64}, 290, 380);
        ClippedBlit(Sp(kSpriteHitEffect + 4), screen, Rect{64 * 5, 0, 64 * 6, 64}, 420, 150);
        ClippedBlit(Sp(kSpriteHitEffect + 2), screen, Rect{64 * 6, 0, 64 * 7, 64}, 600, 420);
        // bonuses floating in the player's lane
        ClippedBlit(Sp(kSpriteBonusIcons), screen, Rect{40 * 4, 0, 40 * 5, 38}, 120, 540);
        ClippedBlit(Sp(kSpriteBonusIcons), screen, Rect{40 * 0, 0, 40 * 1, 38}, 560, 540);
        ClippedBlit(Sp(kSpriteBonusIcons), screen, Rect{40 * 7, 0, 40 * 8, 38}, 700, 540);
        // the player's ship sailing right, its three turrets, a muzzle flash
        const int sx = 300;
        Rect hull{0, 0, 167, 85};
        screen.BltFast(sx, 510, Mir(kSpritePlayerShip), &hull, Blit::Keyed);
        Rotated(0, sx + 94, 510 + 53, 3.0);
        Rotated(1, sx + 145, 510 + 68, 3.4);
        Rotated(2, sx + 52, 510 + 55, 3.15);
        const double a = 3.0;
        // Flash frame 3 (x 192) of a 64-wide strip, turned about its centre. It is placed 30
        // pixels from (sx + 119, 573) along a + pi/2. With a = 3.0, the cosine gives -4 and the
        // sine -30, so the destination is (415, 543).
        DrawRotatedPart(Sp(kSpriteMuzzleFlash), screen, Point{32, 32}, a, 64 * 3, 0, 64, 64,
                        uint16_t(sx + 94 + 25 + std::lrint(std::cos(a + M_PI / 2) * 30)),
                        uint16_t(510 + 53 + 10 + std::lrint(std::sin(a + M_PI / 2) * 30)));
        // HUD
        Opaque(Ui(kUiHudPanel), 0, 0);
        // The counts per weapon slot: a zero count leaves its cell empty (slot 2 here). Slot 3's
        // count, 7, is the one printed beside the frame drawn around slot 3.
        const int ammo[5] = {99, 10, 0, 7, 3};
        for (int i = 0; i < 5; ++i) {
            if (!ammo[i]) continue;
            Rect r{35 * i, 0, 34 * (i + 1), 51};
            screen.BltFast(616 + 35 * i, 6, Sp(kSpriteWeaponIcons), &r, Blit::Keyed);
        }
        FrameRoundRect(616 + 35 * 3, 6, 35, 51, kDarkBlue, screen);
        for (int k = 0; k < 2; ++k) Keyed(Sp(kSpriteLifeIcon), 342 + 23 * k, 21);
        // Health at 70%: 123 * 0.3 = 36.9 rounds to 37, so w = 86. Source and destination share
        // that width, so the fill sprite is cut at 86 pixels.
        const int w = 123 - int(std::lrint(123 * 0.3));
        Rect bar{442, 35, 442 + w, 52}, src{0, 0, w, 17};
        screen.Blt(&bar, Sp(kSpriteHealthFill), &src);
        FrameRoundRect(442, 35, 123, 17, Rgb{0, 0, 0}, screen);
        Text(592, 20, 16, 10, "7", Rgb::Hex(0xFFFFFF));
        Text(72, 10, 42, 24, "4", Rgb::Hex(0xFFFFFF));
        Text(180, 32, 24, 18, "2480", Rgb::Hex(0xFFFFFF));
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Wrong arguments exit with 2; a pack that fails to load exits with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <Data.pp> <out dir>\n", argv[0]);
        return 2;
    }
    Mockups m;
    m.dir = argv[2];
    // The output directory must exist before the first Save writes into it.
    std::filesystem::create_directories(m.dir);
    const bw::Result<void, bw::ErrorText> loaded = LoadSurfaces(m.store, argv[1]);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().message().c_str());
        return 1;
    }
    bool ok = true;
    // Each line draws a screen and then saves it; the comma keeps that order. ok &= records a
    // failure without stopping the later screens, and main returns 1 if any save failed.
    m.Menu(), ok &= m.Save("menu.png");
    m.Options(), ok &= m.Save("options.png");
    m.HighScores(), ok &= m.Save("highscores.png");
    m.Help(), ok &= m.Save("help1.png");
    m.ExitDialog(), ok &= m.Save("dialog_exit.png");
    m.NameEntry(), ok &= m.Save("dialog_name.png");
    m.GameScreen(), ok &= m.Save("game.png");
    m.Harbour(), ok &= m.Save("game_harbour.png");
    return ok ? 0 : 1;
}
