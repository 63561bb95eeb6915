/*
 * Re-runs a recorded game and compares its end with the recording. ReplayChecker seeds the shared
 * random stream, makes a game that reads the replay, and steps it one frame at a time into the
 * back buffer, optionally hashing each frame. Outcome then reports where the run diverged, or
 * whether the score, level and frame count match. HeadlessGameWorld assembles the clock, sound,
 * fonts, sprites and back buffer that such a run needs without a window.
 */
#include "game/ReplayCheck.h"

#include <utility>

#include "game/Game.h"
#include "game/ReplayInput.h"
#include "platform/Display.h"

namespace bw {

uint64_t HashFrame(uint64_t hash, const uint32_t* pixels) {
    // A 64-bit FNV-1a step over every seventh pixel: each sampled value is xored in, then the hash
    // is multiplied by the FNV prime.
    for (int i = 0; i < kScreenWidth * kScreenHeight; i += 7) hash = (hash ^ pixels[i]) * 1099511628211ull;
    return hash;
}

ReplayChecker::ReplayChecker(const GameServices& services, const Replay& replay, const ReplayCheckOptions& options,
                             std::unique_ptr<Game>* owner)
    : services_(services), replay_(replay), options_(options), game_(owner ? owner : &ownGame_) {
    // Emptying the slot first destroys any previous game before the new one is made, so the two
    // never exist together.
    game_->reset();
    // The seed first: the game draws from the stream while it is being made.
    services_.Rng.SetSeed(replay.header.rngSeed);
    auto input = std::make_unique<ReplayInput>(replay);
    // The raw pointer is kept before ownership moves into the game, which then keeps the input
    // alive.
    input_ = input.get();
    *game_ = std::make_unique<Game>(services_, std::move(input));
}

ReplayChecker::~ReplayChecker() = default;

bool ReplayChecker::Done() const {
    // Running one frame past the recorded count also stops the run; Outcome then reports the
    // mismatch.
    return input_->Ended() || input_->Diverged() || input_->Frames() > replay_.header.frameCount;
}

bool ReplayChecker::Step() {
    if (Done()) return false;
    Surface& bb = services_.BackBuffer;
    // As the game screen draws it: the game lays its own sea, and a clear only where it paints less.
    Game& game = **game_;
    // Only a game that leaves some pixels unpainted gets a black clear, so the drawn frame matches
    // the game screen's.
    if (!game.PaintsEveryPixel(bb)) bb.BltColorFill(nullptr, 0);
    game.StepAndDraw(bb);
    // The hand-back is what Ended() reports; nobody else takes the outcome here.
    game.TakeOutcome();
    // std::as_const picks the surface's read-only Pixels.
    if (options_.HashFrames) hash_ = HashFrame(hash_, std::as_const(bb).Pixels());
    return true;
}

ReplayOutcome ReplayChecker::Outcome() const {
    ReplayOutcome o;
    const Game& g = **game_;
    const ReplayHeader& h = replay_.header;
    o.ended = input_->Ended();
    o.score = g.Score;
    o.level = g.Level;
    o.frames = input_->Frames();
    o.frameHash = hash_;
    o.checkpoints = input_->Checkpoints();
    o.gameMs = input_->ElapsedMs();
    o.stateDigest = GameStateDigest(g, h.formatVersion);
    // The input's own divergence takes precedence; a game still running comes next, and wrong
    // final numbers last.
    if (input_->Diverged()) {
        o.divergedAt = input_->DivergedAt();
        o.divergence = input_->Divergence();
    } else if (!o.ended) {
        o.divergedAt = o.frames;
        o.divergence = "the game had not ended where the recording does";
    } else if (o.score != h.finalScore || o.level != h.level || o.frames != h.frameCount) {
        o.divergedAt = o.frames;
        o.divergence = "the game ended with score " + std::to_string(o.score) + " on level " + std::to_string(o.level) +
                       " after " + std::to_string(o.frames) + " frames";
    }
    // Any divergence text, from whichever branch, means no match.
    o.matched = o.ended && o.divergence.empty();
    return o;
}

ReplayOutcome CheckReplay(const GameServices& services, const Replay& replay, const ReplayCheckOptions& options) {
    ReplayChecker checker(services, replay, options);
    // Step returns false once Done holds, so the loop always ends with the replay or at its first
    // divergence.
    while (checker.Step()) {
    }
    return checker.Outcome();
}

HeadlessGameWorld::HeadlessGameWorld(const GamePaths& paths) : fonts_(paths.FontFile().string()) {
    // The UI environment points into this world's own members, which is why the world cannot be
    // moved.
    ui_.Fonts = &fonts_;
    ui_.Clock = &clock_;
    ui_.UiImages = &surfaces_.UiImages;
    ui_.Sprites = &surfaces_.Sprites;
    // A failed pack load is kept as text for LoadError instead of stopping construction.
    if (Result<void, ErrorText> loaded = LoadSurfaces(surfaces_, paths.PackFile().string()); !loaded)
        loadError_ = loaded.error().message();
}

HeadlessGameWorld::~HeadlessGameWorld() { ReleaseSurfaces(surfaces_); }

}  // namespace bw
