// replay-bot: plays one game through the real program on the headless platform and writes its
// replay. The player aims the light gun at the nearest enemy and keeps firing while it sails
// to and fro; `--sweep` fires blind instead, turning the gun as it sails. The game ends at
// "Game Over", or by the quit dialog once it has played --frames frames, or --then frames
// after reaching --level. With --send the game is played in a session of the score server
// (BRINEWATCH_SCORE_SERVER) and its score and replay are sent as a player sends them, so the
// server can prove it (tests/replays/cross-build.sh).
//   replay-bot --data-dir build/game --out FILE [--level N [--then N]] [--frames N] [--sweep]
//              [--send [--name NAME]]
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "BuildConfig.h"
#include "game/Game.h"
#include "platform/CommandLine.h"
#include "platform/HeadlessPlatform.h"
#include "platform/Paths.h"
#include "resources/ReplayFile.h"
#include "resources/ScoreProtocol.h"
#include "resources/SoundSystem.h"
#include "shell/ScreenState.h"
#include "shell/Program.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kMaxPasses = 2'000'000;

// The keys the player holds; a change is queued as the window would report it.
class Hands {
public:
    explicit Hands(bw::HeadlessDisplay& display) : display_(display) {}
    void Hold(uint8_t key, bool down) {
        if (held_[key] == down) return;
        held_[key] = down;
        display_.QueueKey(key, down);
    }
    void ReleaseAll() {
        for (int k = 0; k < 256; ++k) Hold(uint8_t(k), false);
    }

private:
    bw::HeadlessDisplay& display_;
    bool held_[256] = {};
};

// The angle (0 down, growing clockwise) from (x, y) to (tx, ty).
double AngleTo(double x, double y, double tx, double ty) {
    double a = std::atan2(ty - y, tx - x) - kPi / 2;
    while (a < 0) a += 2 * kPi;
    return a;
}

void Aim(bw::Game& g, Hands& hands, bool sweep, uint32_t frame) {
    bw::PlayerShip& ship = g.Ship;
    const bool right = (frame / 90) % 2 == 0;
    hands.Hold(bw::dik::RCONTROL, true);
    if (sweep) {
        hands.Hold(bw::dik::RIGHT, right);
        hands.Hold(bw::dik::LEFT, !right);
        hands.Hold(bw::dik::UP, right);
        hands.Hold(bw::dik::DOWN, !right);
        return;
    }
    // Sails to and fro over the middle, so that shells aimed at it mostly miss.
    const int16_t goal = right ? 420 : 120;
    hands.Hold(bw::dik::RIGHT, ship.X < goal - 6);
    hands.Hold(bw::dik::LEFT, ship.X > goal + 6);
    const bw::Turret& gun = *ship.Turrets[bw::PlayerShip::TurretForWeapon(g.Weapon)];
    const double bx = gun.BaseX(ship.Facing), by = gun.BaseY();
    const bw::EnemyUnit* target = nullptr;
    double best = 1e18;
    for (const auto& u : g.Fleet.Ships) {
        if (!u || u->HitPoints <= 0) continue;
        const bw::Rect r = u->GetRect();
        const double dx = (r.Left + r.Right) / 2.0 - bx, dy = (r.Top + r.Bottom) / 2.0 - by;
        if (dy > -10) continue;  // not above the gun
        const double d = dx * dx + dy * dy;
        if (d < best) best = d, target = u.get();
    }
    if (!target) {
        hands.Hold(bw::dik::UP, false);
        hands.Hold(bw::dik::DOWN, false);
        return;
    }
    const bw::Rect r = target->GetRect();
    const double want = AngleTo(bx, by, (r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
    hands.Hold(bw::dik::UP, gun.Angle < want - 0.02);
    hands.Hold(bw::dik::DOWN, gun.Angle > want + 0.02);
}

}  // namespace

int main(int argc, char** argv) try {
    namespace fs = std::filesystem;
    std::string dataDir, out;
    int32_t level = 0, frames = 0, then = 0;
    bool sweep = false, send = false;
    std::string name = "replay-bot";
    const std::vector<bw::CliOption> cli = {
        bw::TextOption("data-dir", "DIR", "the game's data (Data/, sound/, fonts/)", dataDir),
        bw::TextOption("out", "FILE", "where the replay goes", out),
        bw::NumberOption("level", "N", "quit once level N is reached", 0, 255, level),
        bw::NumberOption("then", "N", "with --level: play N frames of that level first", 0, 10'000'000, then),
        bw::NumberOption("frames", "N", "quit after N frames of play", 0, 10'000'000, frames),
        bw::FlagOption("sweep", "fire blind, turning the gun as the ship sails", [&sweep] { sweep = true; }),
        bw::FlagOption("send", "play in a session of the score server and send the score with its replay",
                       [&send] { send = true; }),
        bw::TextOption("name", "NAME", "with --send: the name entered in the table (default replay-bot)", name),
    };
    const bw::CliProgram program{"replay-bot", "", "Plays one game headless and writes its replay.", bw::kVersion};
    if (auto code = bw::ParseCommandLine(argc, argv, program, cli, nullptr, std::cout, std::cerr)) return *code;
    if (out.empty()) {
        std::cerr << "replay-bot: --out FILE is needed\n";
        return 2;
    }
    char folder[] = "/tmp/replay-bot-XXXXXX";  // settings of nobody's, thrown away at the end
    if (!mkdtemp(folder)) {
        std::cerr << "replay-bot: cannot make a temporary folder\n";
        return 1;
    }
    const auto resolved = bw::ResolveGamePaths({dataDir, folder});
    if (!resolved) {
        std::cerr << "replay-bot: " << resolved.error() << "\n";
        return 1;
    }
    const bw::GamePaths& paths = *resolved;
    int code = 1;
    {
        bw::HeadlessPlatform hp;
        bw::RecordingSoundSystem sound;
        bw::Program game(hp.platform, sound, paths);
        game.Start();
        bw::MainWindow& form = game.Form();
        bw::AppContext& ctx = game.Context();
        Hands hands(hp.display);
        bool started = false, quitting = false, sent = false;
        uint32_t played = 0, onLevel = 0;
        // The server proves only a game whose clock ran no faster than the wall between its
        // session and its score; this one runs on virtual time, so it waits for the difference.
        const auto sessionWall = std::chrono::steady_clock::now();
        const uint32_t sessionTicks = hp.clock.Ticks();
        if (send) {
            // The session the menu would ask for, here before the first key can start the game.
            game.UseScoreServer();
            form.Sessions.OnMenu();
            form.Sessions.Http();
            // This throwaway player's table starts empty, so that any score enters it and is sent.
            for (bw::HighScoreRow& row : ctx.HighScores) row.Score = 0;
        }
        const auto finished = [&] { return send ? sent : !form.Replays.LastReplay().empty(); };
        for (uint64_t pass = 0; pass < kMaxPasses && !finished() && !form.Closed(); ++pass) {
            bw::Game* g = ctx.CurrentGame.get();
            if (!started && ctx.ScreenState == bw::scrMainMenu && pass % 10 == 0) {
                hp.display.QueueKeyPress(bw::dik::RETURN);
            } else if (!started && ctx.ScreenState != bw::scrGame && pass % 10 == 0) {
                hp.display.QueueKeyPress(bw::dik::RETURN);  // the intro
            }
            if (g && !started && send && !form.Sessions.ForScore()) {
                std::cerr << "replay-bot: no session from the score server at " << bw::scores::ScoreServerBaseUrl()
                          << "\n";
                break;
            }
            if (g) started = true;
            if (send && !form.Replays.LastReplay().empty() && pass % 10 == 0) {
                if (ctx.ScreenState == bw::scrNameEntry) {
                    hp.display.QueueText(name);
                    hp.display.QueueKeyPress(bw::dik::RETURN);
                } else if (ctx.ScreenState == bw::scrSendQuestion) {
                    const auto gameTime = std::chrono::milliseconds(hp.clock.Ticks() - sessionTicks);
                    std::this_thread::sleep_until(sessionWall + gameTime + std::chrono::milliseconds(500));
                    hp.display.QueueKeyPress(bw::dik::Y);
                } else if (ctx.ScreenState == bw::scrHighScores) {
                    sent = true;
                } else if (ctx.ScreenState == bw::scrMainMenu || ctx.ScreenState == bw::scrRetryQuestion) {
                    std::cerr << "replay-bot: "
                              << (ctx.ScreenState == bw::scrMainMenu ? "the score entered no table"
                                                                     : "the score server did not take the score")
                              << "\n";
                    break;
                }
            }
            if (g && g->State == bw::gsPlay && ctx.ScreenState == bw::scrGame && !quitting) {
                ++played;
                if (level > 0 && g->Level >= level) ++onLevel;
                // A game sent must have scored: nothing enters no table.
                const bool done = ((onLevel > uint32_t(then)) || (frames > 0 && played >= uint32_t(frames))) &&
                                  (!send || g->Score > 0);
                if (done) {
                    hands.ReleaseAll();
                    hp.display.QueueKeyPress(bw::dik::ESCAPE);
                    quitting = true;
                } else {
                    Aim(*g, hands, sweep, played);
                }
            }
            if (quitting && ctx.ScreenState == bw::scrQuitConfirm) hp.display.QueueKeyPress(bw::dik::Y);
            form.RunPass();
        }
        const std::vector<uint8_t>& replay = form.Replays.LastReplay();
        if (replay.empty()) {
            std::cerr << "replay-bot: the game never ended\n";
        } else if (const auto written = bw::WriteReplayFile(out, replay); !written) {
            std::cerr << "replay-bot: " << written.error() << "\n";
        } else {
            bw::Replay r;
            const bw::ReplayReadResult read = bw::DecodeReplay(replay, out, r);
            std::cout << out << ": score " << r.header.finalScore << ", level " << int(r.header.level) << ", "
                      << r.header.frameCount << " frames, " << replay.size() << " bytes" << (read.ok() ? "" : " (damaged)")
                      << (sent ? ", sent as " + name : "") << "\n";
            code = read.ok() && sent == send ? 0 : 1;
        }
        game.Finish();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return code;
} catch (const std::exception& e) {
    std::cerr << "replay-bot: stopped by an unexpected error: " << e.what() << "\n";
    return 1;
}
