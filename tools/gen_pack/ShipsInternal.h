#pragma once
// Makers of single pictures, shared by the pack builder and the icon.
#include "Paint.h"

namespace bw::art {

Surface MakeCraft(int kind);   // 0 to 10 enemy and support craft, 11 the player ship
Surface MakeTurret(int kind);  // turret kinds 0 to 5
Surface MakeLand(int n);       // land pictures 0 to 6 (records 12 to 18)
Surface MakeEffectStrip(int kind);  // records 25 to 30 by effect kind 0 to 5
Surface MakeMuzzleFlash();
Surface MakeBonusIcons(FontEngine& fonts);
Surface MakeHealthFill();
Surface MakeWeaponIcons();
Surface MakeLifeIcon();
Surface MakeProjectile(int kind);

}  // namespace bw::art
