// Writes the sprite pack and the application icon. Same source, same bytes: nothing here reads
// the clock or any outside randomness.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Art.h"
#include "draw/Bitmap.h"
#include "draw/PngWriter.h"
#include "draw/ShadowText.h"
#include "Paint.h"
#include "resources/SpritePack.h"

namespace {

// Writes to a sibling path ending in ".tmp" and then renames it over the target, so the target is
// only replaced once every byte has been written; returns false if the write or the rename fails.
// Any error from creating the parent folders is ignored here and shows up as a failed open
// instead.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const auto tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A stream that failed to open is also in the failed state, so both a missing folder and a
        // short write return false.
        if (!out) return false;
    }
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, and 1 means any later failure.
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <Data.pp to write> <icon.png to write> <label font> <title font>\n", argv[0]);
        return 2;
    }
    bw::FontEngine labelFont(argv[3]);
    bw::FontEngine titleFont(argv[4]);
    // Both fonts are checked before anything is drawn, and the error printed is from the first
    // font that did not load.
    for (const bw::FontEngine* f : {&labelFont, &titleFont}) {
        if (!f->HasFont()) {
            std::fprintf(stderr, "gen_pack: %s\n", f->Error().c_str());
            return 1;
        }
    }
    bw::art::ArtFonts fonts{labelFont, titleFont};

    auto sprites = bw::art::MakeSprites(fonts);
    auto ui = bw::art::MakeUiImages(fonts, sprites);
    std::vector<std::vector<uint8_t>> records;
    for (const auto& s : sprites) records.push_back(bw::EncodeBitmap24(bw::art::ToBitmap(s)));
    for (const auto& s : ui) records.push_back(bw::EncodeBitmap24(bw::art::ToBitmap(s)));
    // The pack must hold exactly kPackRecordCount records, in the order sprites then UI images,
    // each encoded as a 24-bit bitmap.
    if (records.size() != size_t(bw::kPackRecordCount)) {
        std::fprintf(stderr, "gen_pack: made %zu pictures instead of %d\n", records.size(), bw::kPackRecordCount);
        return 1;
    }
    if (!WriteFile(argv[1], bw::BuildSpritePack(records))) {
        std::fprintf(stderr, "gen_pack: cannot write %s\n", argv[1]);
        return 1;
    }
    // The icon is drawn from the same sprites. It is written straight to its path with no
    // temporary file, so its folder has to be created here.
    bw::Surface icon = bw::art::MakeIcon(sprites);
    const std::string iconPath = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(iconPath).parent_path(), ec);
    std::string error;
    if (!bw::WritePng(iconPath, icon, error)) {
        std::fprintf(stderr, "gen_pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
