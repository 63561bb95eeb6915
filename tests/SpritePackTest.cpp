/*
 * Tests the sprite pack, a file of length-prefixed bitmap records. LoadSurfaces spreads these
 * records over a SurfaceStore's UI, sprite and mirrored-sprite slots, and LoadPackImage reads a
 * single record. A fixture gives each test its own temporary directory and writes packs that
 * BuildSpritePack builds from 24-bit bitmaps. The pixels of those bitmaps encode record, row and
 * column, so a surface shows which record filled it. The tests cover the slot mapping, reloads
 * that keep, replace or refuse surfaces, and broken packs whose one error must name both the file
 * and the record.
 */
#include "resources/SpritePack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "draw/Bitmap.h"
#include "resources/SurfaceStore.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// A small picture whose pixels tell the record and the position apart.
Bitmap Picture(int record, int w, int h) {
    Bitmap b;
    b.Width = w;
    b.Height = h;
    b.Pixels.resize(size_t(w) * h);
    // Each pixel is record << 16 | y << 8 | x, so record 5 at row 2, column 3 is 0x050203. Tests
    // read these values back to identify the record. Row and column fit in their byte only below
    // 256.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Pixels[size_t(y) * w + x] = uint32_t(record << 16 | y << 8 | x);
    // Only when w > 1, because with a width of 1 index 1 would fall in the next row. Tests expect
    // the loader to give surfaces kMagentaPixel as their colour key.
    if (w > 1) b.Pixels[1] = kMagentaPixel;  // one transparent pixel in each picture
    return b;
}

// A few bytes of RLE8 bitmap that claim w x h pixels (all black: the stream ends at once).
std::vector<uint8_t> ClaimedPicture(int32_t w, int32_t h) {
    // A 14-byte file header, a 40-byte info header, one 4-byte palette entry and a 2-byte pixel
    // stream make 60 bytes, whatever w and h claim.
    std::vector<uint8_t> b(14 + 40 + 4 + 2, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(b.size()));
    // Pixel data starts after the headers and the single palette entry, at offset 58.
    put(10, 14 + 40 + 4);
    put(14, 40);
    put(18, uint32_t(w));
    put(22, uint32_t(h));
    b[26] = 1;       // planes
    b[28] = 8;       // bits
    put(30, 1);      // RLE8
    put(34, 2);      // data size
    put(46, 1);      // one palette entry
    // The stream is 0 then 1, the RLE8 end-of-bitmap escape. Decoding ends at once, so only the
    // claimed dimensions are tested.
    b[b.size() - 1] = 1;  // end of bitmap
    return b;
}

class SpritePackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name joins the run's random seed and the test's name, so different tests,
        // and runs with different seeds, use separate directories.
        dir_ = fs::temp_directory_path() /
               ("bw_pack_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "Data.pp").string();
    }
    // remove_all also removes files a test renamed into the directory.
    void TearDown() override { fs::remove_all(dir_); }

    // Record r is (r % 7 + 3) wide and (r % 5 + 2) high: odd and even widths, all different.
    static std::vector<std::vector<uint8_t>> Records(int count) {
        std::vector<std::vector<uint8_t>> recs;
        // Record r becomes Picture(r, r % 7 + 3, r % 5 + 2). For example, record 12 is 8 wide and
        // 4 high.
        for (int r = 0; r < count; ++r) recs.push_back(EncodeBitmap24(Picture(r, r % 7 + 3, r % 5 + 2)));
        return recs;
    }
    void Write(const std::vector<uint8_t>& bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        // trunc replaces any earlier pack at the same path.
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(SpritePackFixture, ExactlySeventyRecordsFillEverySlot) {
    Write(BuildSpritePack(Records(70)));
    SurfaceStore store;
    int afterLoadRuns = 0;
    // The callback runs after the load, and here it must run exactly once.
    ASSERT_TRUE(LoadSurfaces(store, path_, [&] { ++afterLoadRuns; }).ok());
    EXPECT_EQ(afterLoadRuns, 1);

    auto check = [](const std::unique_ptr<Surface>& s, int record, const char* table, int slot) {
        ASSERT_TRUE(s) << table << " " << slot;
        EXPECT_EQ(s->Width(), record % 7 + 3) << table << " " << slot;
        EXPECT_EQ(s->Height(), record % 5 + 2) << table << " " << slot;
        // This is the bottom-left pixel, column 0 of the last row. Its value carries height - 1 in
        // the row byte, so a picture stored upside down would fail.
        EXPECT_EQ(s->At(0, s->Height() - 1), uint32_t(record << 16 | (s->Height() - 1) << 8)) << table << " " << slot;
        EXPECT_EQ(s->ColorKey(), std::optional<uint32_t>(kMagentaPixel)) << table << " " << slot;
    };
    // UI slot i must hold record 40 + i, and sprite slot i must hold record i.
    for (int i = 0; i < SurfaceStore::kUiImages; ++i) check(store.UiImages[i], 40 + i, "UiImages", i);
    for (int i = 0; i < SurfaceStore::kSprites; ++i) check(store.Sprites[i], i, "Sprites", i);
    for (int i = 0; i < SurfaceStore::kMirroredSprites; ++i) ASSERT_TRUE(store.MirroredSprites[i]) << i;

    // ReleaseSurfaces must empty all three tables.
    ReleaseSurfaces(store);
    for (auto& s : store.UiImages) EXPECT_FALSE(s);
    for (auto& s : store.Sprites) EXPECT_FALSE(s);
    for (auto& s : store.MirroredSprites) EXPECT_FALSE(s);
}

TEST_F(SpritePackFixture, MirroredSlotsHoldReversedRows) {
    Write(BuildSpritePack(Records(70)));
    SurfaceStore store;
    ASSERT_TRUE(LoadSurfaces(store, path_).ok());
    for (int i = 0; i < SurfaceStore::kMirroredSprites; ++i) {
        const Surface& src = *store.Sprites[i];
        const Surface& mir = *store.MirroredSprites[i];
        ASSERT_EQ(mir.Width(), src.Width());
        ASSERT_EQ(mir.Height(), src.Height());
        EXPECT_EQ(mir.ColorKey(), std::optional<uint32_t>(kMagentaPixel));
        // Mirrored pixel (x, y) must equal source pixel (width - 1 - x, y), a left-right flip of
        // each row. For example, at width 5, x = 0 reads source column 4.
        for (int y = 0; y < src.Height(); ++y)
            for (int x = 0; x < src.Width(); ++x)
                ASSERT_EQ(mir.At(x, y), src.At(src.Width() - 1 - x, y)) << "slot " << i << " at " << x << "," << y;
    }
}

TEST_F(SpritePackFixture, RecordsAfterSixtyNineAreNeverRead) {
    auto bytes = BuildSpritePack(Records(70));
    // A length of 5, the five bytes "junk!", then a zero length that would be rejected if read.
    // The load succeeds only if nothing past the seventieth record is parsed.
    const uint8_t junk[] = {5, 0, 0, 0, 'j', 'u', 'n', 'k', '!', 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(junk), std::end(junk));
    Write(bytes);
    SurfaceStore store;
    EXPECT_TRUE(LoadSurfaces(store, path_).ok());
}

TEST_F(SpritePackFixture, LoadPackImageSkipsToTheRecord) {
    Write(BuildSpritePack(Records(70)));
    // The first record, one in the middle, the first UI record and the last record, so the reader
    // must skip over 0 to 69 records before it.
    for (int record : {0, 11, 40, 69}) {
        PackImage img = LoadPackImage(path_, record);
        ASSERT_TRUE(img) << record << ": " << img.error();
        const Surface& surface = **img;
        EXPECT_EQ(surface.Width(), record % 7 + 3);
        // Row 0, column 0 carries only the record. Column 1 of row 0 is the key pixel Picture
        // placed there, which exists because every record is at least 3 wide.
        EXPECT_EQ(surface.At(0, 0), uint32_t(record << 16));
        EXPECT_EQ(surface.At(1, 0), kMagentaPixel);
        EXPECT_EQ(surface.ColorKey(), std::optional<uint32_t>(kMagentaPixel));
    }
    // A 70-record pack has records 0 to 69, so record 70 must fail and be named.
    PackImage beyond = LoadPackImage(path_, 70);
    ASSERT_FALSE(beyond);
    EXPECT_NE(beyond.error().message().find("record 70"), std::string::npos) << beyond.error();
}

TEST_F(SpritePackFixture, SecondLoadReplacesSurfacesAndAFailedOneKeepsThem) {
    Write(BuildSpritePack(Records(70)));
    SurfaceStore store;
    ASSERT_TRUE(LoadSurfaces(store, path_).ok());
    ASSERT_TRUE(LoadSurfaces(store, path_).ok());
    ASSERT_TRUE(store.Sprites[5]);
    EXPECT_EQ(store.Sprites[5]->At(0, 0), uint32_t(5 << 16));

    // Compared by address: after the failed load below, slot 3 must still hold this same object.
    Surface* before = store.UiImages[3].get();
    // Three bytes are shorter than the first four-byte length field.
    Write({1, 2, 3});
    int afterLoadRuns = 0;
    EXPECT_FALSE(LoadSurfaces(store, path_, [&] { ++afterLoadRuns; }).ok());
    // The callback runs only after a load that succeeds.
    EXPECT_EQ(afterLoadRuns, 0);
    EXPECT_EQ(store.UiImages[3].get(), before) << "a failed load must keep the surfaces it had";
    ASSERT_TRUE(store.MirroredSprites[11]);
}

// The start-up loads the pack twice; the second load of the very same file keeps the pictures.
TEST_F(SpritePackFixture, UnchangedPackKeepsItsPicturesAndAChangedOneIsReadAgain) {
    Write(BuildSpritePack(Records(70)));
    SurfaceStore store;
    int afterLoadRuns = 0;
    // Each call asserts success and counts the callback, which the second check below expects on
    // every load.
    const auto load = [&] { ASSERT_TRUE(LoadSurfaces(store, path_, [&] { ++afterLoadRuns; }).ok()); };
    load();
    const Surface* first = store.Sprites[5].get();
    load();
    // An unchanged file keeps the very same Surface objects.
    EXPECT_EQ(store.Sprites[5].get(), first) << "unchanged: kept";
    EXPECT_EQ(afterLoadRuns, 2) << "the shell's step after a load runs either way";

    // One lost surface in any slot makes the next load read the whole pack again, replacing the
    // sprites too, and the new surfaces are not lost.
    store.UiImages[2]->MarkLost();
    load();
    EXPECT_NE(store.Sprites[5].get(), first) << "a lost picture: read again";
    EXPECT_FALSE(store.UiImages[2]->IsLost());

    // Another picture in record 5, and so another size.
    auto recs = Records(70);
    // Record 5 now decodes to 9 x 9 instead of 8 x 2, so a replaced surface can be told apart by
    // its width.
    recs[5] = EncodeBitmap24(Picture(55, 9, 9));
    Write(BuildSpritePack(recs));
    load();
    EXPECT_EQ(store.Sprites[5]->Width(), 9) << "changed on disk: read again";

    // The same bytes put in its place by a rename (as an update does): another file.
    const Surface* beforeRename = store.Sprites[5].get();
    // Copy and rename give identical bytes under the same path, yet the load must replace the
    // surface, so file identity counts and not only content.
    const fs::path fresh = dir_ / "Data.pp.new";
    fs::copy_file(path_, fresh);
    fs::rename(fresh, path_);
    load();
    EXPECT_NE(store.Sprites[5].get(), beforeRename);

    // After a release, the same unchanged file must be read again.
    ReleaseSurfaces(store);
    load();
    ASSERT_TRUE(store.Sprites[5]) << "released: read again";
    EXPECT_EQ(store.Sprites[5]->Width(), 9);
}

// Each broken pack stops the load with one message that names the file and the record.
TEST_F(SpritePackFixture, BrokenPacksNameFileAndRecord) {
    const auto good = Records(70);
    // Builds the good pack with one record swapped for other bytes.
    auto packWith = [&](int record, std::vector<uint8_t> image) {
        auto recs = good;
        recs[record] = std::move(image);
        return BuildSpritePack(recs);
    };
    // Builds records 0 to record only and cuts cut bytes off the end. For example,
    // truncatedAfter(12, 5) leaves record 12 five bytes short.
    auto truncatedAfter = [&](int record, size_t cut) {
        std::vector<std::vector<uint8_t>> recs(good.begin(), good.begin() + record + 1);
        auto bytes = BuildSpritePack(recs);
        // min keeps the erase inside the vector when cut exceeds its size.
        bytes.erase(bytes.end() - std::ptrdiff_t(std::min(cut, bytes.size())), bytes.end());
        return bytes;
    };
    // With its first byte changed, record 7 no longer starts with "BM".
    std::vector<uint8_t> bmp = good[7];
    bmp[0] = 'X';
    // The first 20 bytes of record 44: the record's length fits them, but the bitmap stops partway
    // through its headers.
    std::vector<uint8_t> cutBmp(good[44].begin(), good[44].begin() + 20);

    // Each case gives pack bytes, the record its error must name and words it must contain. For
    // example, records 0 to 30 followed by a two-byte length must blame record 31, and an empty
    // file must blame record 0.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int record;
        const char* words;
        bool singleRecordToo = true;  // the budget is the whole pack's, not one record's
    } cases[] = {
        {"record ends early", truncatedAfter(12, 5), 12, "ends early"},
        {"length field ends early", [&] { auto b = truncatedAfter(30, 0); b.push_back(9); b.push_back(0); return b; }(), 31, "length field"},
        {"zero length", packWith(20, {}), 20, "length 0"},
        // The log keeps the decoder's reason (the screen does not show it).
        {"not a bitmap", packWith(7, bmp), 7, "not a valid bitmap (not a bitmap file: it does not start with \"BM\")"},
        {"bitmap cut inside its record", packWith(44, cutBmp), 44, "not a valid bitmap"},
        {"fewer than seventy records", BuildSpritePack({good.begin(), good.begin() + 69}), 69, "missing"},
        {"empty file", {}, 0, "missing"},
        // A few kilobytes must not claim gigabytes: each slot has its size, and a margin.
        {"picture far larger than its slot", packWith(12, ClaimedPicture(4096, 4096)), 12, "larger than"},
        {"picture above 2048 even where the slot is wide", packWith(40, ClaimedPicture(2049, 600)), 40, "larger than"},
        {"one pixel taller than its slot allows", packWith(7, [] {
             // The slot's widest width with one row more than its tallest height, the smallest
             // claim that must be refused.
             const BitmapLimits l = PackSlotLimits(7);
             return ClaimedPicture(l.maxWidth, l.maxHeight + 1);
         }()), 7, "larger than"},
        // Each at its slot's largest: the interface pictures and the first sprites already pass 64 MiB.
        {"all pictures together too large", [] {
             // All 70 records claim their slot's largest size, which no single slot refuses. The
             // running total must fail at record 25. singleRecordToo is false because reading only
             // up to that record is not expected to fail.
             std::vector<std::vector<uint8_t>> recs;
             for (int r = 0; r < 70; ++r) recs.push_back(ClaimedPicture(PackSlotLimits(r).maxWidth, PackSlotLimits(r).maxHeight));
             return BuildSpritePack(recs);
         }(), 25, "MiB", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        SurfaceStore store;
        const Result<void, ErrorText> loaded = LoadSurfaces(store, path_);
        ASSERT_FALSE(loaded);
        const std::string err = loaded.error().message();
        EXPECT_NE(err.find(path_), std::string::npos) << err;
        EXPECT_NE(err.find("record " + std::to_string(c.record)), std::string::npos) << err;
        EXPECT_NE(err.find(c.words), std::string::npos) << err;
        // Record 0 is sound in most cases, so a filled Sprites[0] would mean surfaces were stored
        // before the whole pack was checked.
        EXPECT_FALSE(store.Sprites[0]) << "nothing may be half loaded";

        // The single-record reader gives the same diagnosis.
        if (!c.singleRecordToo) continue;
        // LoadPackImage reads only as far as the record it is asked for, and it must reach the
        // same failure there.
        PackImage one = LoadPackImage(path_, c.record);
        ASSERT_FALSE(one);
        EXPECT_NE(one.error().message().find("record " + std::to_string(c.record)), std::string::npos) << one.error();
    }
}

TEST_F(SpritePackFixture, MissingPackNamesTheFile) {
    SurfaceStore store;
    // The error must name the path and include the system's reason text.
    const Result<void, ErrorText> loaded = LoadSurfaces(store, path_ + ".absent");
    ASSERT_FALSE(loaded);
    const std::string err = loaded.error().message();
    EXPECT_NE(err.find(path_ + ".absent"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot be read (No such file"), std::string::npos) << err;
    PackImage one = LoadPackImage(path_ + ".absent", 3);
    ASSERT_FALSE(one);
    EXPECT_NE(one.error().message().find("cannot be read (No such file"), std::string::npos) << one.error();
}

TEST(SpritePackFormat, RecordsAreLengthPrefixedLittleEndian) {
    // Two records, of 3 bytes and 0x0102 = 258 bytes, each behind a 4-byte little-endian length.
    const auto bytes = BuildSpritePack({{1, 2, 3}, std::vector<uint8_t>(0x0102, 7)});
    ASSERT_EQ(bytes.size(), 4u + 3 + 4 + 0x0102);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3}));
    // The second length, 0x0102 little-endian, is 02 01 00 00.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 7, bytes.begin() + 11), (std::vector<uint8_t>{2, 1, 0, 0}));
    SpritePackFile pack;
    // Parses the bytes from memory under the name "mem", given 2, the number of records built
    // here.
    ASSERT_TRUE(pack.Assign(bytes, "mem", 2).ok()) << pack.error();
    // Record returns the record's bytes without the length prefix.
    EXPECT_EQ(pack.Record(1).size(), 0x0102u);
    EXPECT_EQ(pack.Record(0)[2], 3);
}

}  // namespace
}  // namespace bw
