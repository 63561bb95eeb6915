#pragma once
// Where each picture sits in the sprite pack: the asset generator writes the slots in this
// order and the game, the shell and the controls read them by these names.
namespace bw {

// The sprite table: pack records 0-39, drawn with the magenta colour key. Slots 0-11 also
// have a left-right mirror in the mirrored table.
enum SpriteSlot : int {
    kSpriteUnit = 0,          // 0-10, one per unit kind (facing left), at kSpriteUnit + kind
    kSpritePlayerShip = 11,   // two frames stacked, bow to the left
    kSpriteLand = 12,         // 12-18, the land pictures of the four map pieces
    kSpriteTurret = 19,       // 19-24, one per drawn turret kind
    kSpriteHitEffect = 25,    // 25-30, one strip of frames per effect kind
    kSpriteMuzzleFlash = 31,  // a strip of flash frames
    kSpriteBonusIcons = 32,   // one icon per bonus kind, side by side
    kSpriteHealthFill = 33,   // the full health bar
    kSpriteWeaponIcons = 34,  // one icon per weapon, side by side
    kSpriteLifeIcon = 35,
    kSpriteShell = 36,        // 36-39, one per shell kind
};
constexpr int kSpriteSlots = 40;

// The UI table: pack records 40-69, copied opaque (the toggles use the colour key).
enum UiSlot : int {
    kUiMenuScreen = 0,          // the whole main menu with its buttons unlit
    kUiMenuButton = 1,          // 1-6, each main-menu button lit, in menu order
    kUiOptionsPanel = 7,
    kUiOnLit = 8,               // the "On" side of the music and sound toggles
    kUiWindowedLit = 9,
    kUiScoresPanel = 10,
    kUiClearTableButton = 11,
    kUiWorldTableButton = 12,
    kUiHelpPanel = 13,
    kUiBackButton = 14,         // lit "Back" of the options, table and help screens
    kUiPreviousButton = 15,
    kUiNextButton = 16,
    kUiFullScreenLit = 17,
    kUiOffLit = 18,
    kUiDialog = 19,             // the panel behind every question
    kUiAnchorEmblem = 20,
    kUiPlainEmblem = 21,
    kUiSeaTile = 22,            // 200 x 88, laid as a grid under the game
    kUiHudPanel = 23,           // the bar across the top of the game screen
    kUiHelpControls = 24,       // the help pages' pictures; page order is 24, 25, 26, 28, 29, 27
    kUiHelpWeapons = 25,
    kUiHelpBonuses = 26,
    kUiHelpCredits = 27,
    kUiHelpEnemies = 28,
    kUiHelpLevels = 29,
};
constexpr int kUiSlots = 30;

}  // namespace bw
