// The game's state as one JSON object: what a headless run prints after each frame.
#include <sstream>

#include "game/Game.h"

namespace bw {

// Every value written is a number, so nothing needs escaping. Empty enemy slots are left out, and
// support units, effects, bonuses and player shells appear only as counts.
std::string GameToJson(const Game& g) {
    std::ostringstream o;
    // The int casts make int8_t and uint8_t fields print as numbers rather than as characters.
    o << "{\"state\":" << int(g.State) << ",\"level\":" << int(g.Level) << ",\"lives\":" << int(g.Lives)
      << ",\"health\":" << int(g.Health) << ",\"score\":" << g.Score << ",\"kills\":" << g.Kills
      << ",\"weapon\":" << int(g.Weapon) << ",\"ammo\":[";
    for (int i = 0; i < 5; ++i) o << (i ? "," : "") << g.Ammo[i];
    o << "],\"shipX\":" << g.Ship.X << ",\"active\":" << int(g.Fleet.Active) << ",\"maxSlot\":" << int(g.MaxEnemySlot);
    o << ",\"enemies\":[";
    bool first = true;
    for (const auto& u : g.Fleet.Ships) {
        if (!u) continue;
        o << (first ? "" : ",") << "{\"kind\":" << int(u->Kind) << ",\"x\":" << u->X << ",\"y\":" << u->Y
          << ",\"hp\":" << u->HitPoints << "}";
        first = false;
    }
    int support = 0, effects = 0, bonuses = 0, shells = 0;
    for (const auto& u : g.Fleet.Support) support += u != nullptr;
    for (const auto& e : g.Effects) effects += e.has_value();
    for (const auto& b : g.Bonuses) bonuses += b.has_value();
    // Dereferences every ship turret, so each one must exist.
    for (const auto& t : g.Ship.Turrets) shells += t->ProjectileCount();
    o << "],\"support\":" << support << ",\"effects\":" << effects << ",\"bonuses\":" << bonuses
      << ",\"playerShells\":" << shells << ",\"pieces\":[";
    // Exactly four map pieces are written, whether present or not.
    for (int i = 0; i < 4; ++i) {
        const MapPiece& p = g.Map.Pieces[i];
        o << (i ? "," : "") << "{\"present\":" << int(p.Present) << ",\"variant\":" << int(p.Variant)
          << ",\"x\":" << p.X << ",\"y\":" << p.Y << "}";
    }
    o << "]}";
    return o.str();
}

}  // namespace bw
