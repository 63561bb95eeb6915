/*
 * Tests WritePng by writing a small Surface to a temporary file and reading it back with libpng's
 * simplified png_image API. A second test points it at a path whose directory does not exist and
 * checks that it reports the path and leaves no file behind.
 */
#include "draw/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "draw/Surface.h"

namespace bw {
namespace {

// Prefixes the file name with the process id under the system temp directory, so parallel runs of
// the test binary write to separate files.
std::filesystem::path TempPath(const char* name) {
    return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
}

TEST(WritePng, ReadsBackTheSamePixels) {
    Surface s(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) s.At(x, y) = uint32_t(0x00102030 * (x + 1) + 0x00050607 * y) & 0x00FFFFFF;
    const auto path = TempPath("readback.png");
    const Result<void> written = WritePng(path.string(), s);
    ASSERT_TRUE(written.ok()) << written.error();

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    // Asks libpng to deliver 3-byte RGB whatever was stored, so pixel (x, y) starts at byte (y * 5
    // + x) * 3.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    ASSERT_EQ(image.width, 5u);
    ASSERT_EQ(image.height, 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const png_byte* p = &rgb[(y * 5 + x) * 3];
            EXPECT_EQ((uint32_t(p[0]) << 16) | (p[1] << 8) | p[2], s.At(x, y)) << x << "," << y;
        }
    std::filesystem::remove(path);
}

TEST(WritePng, ReportsAPathThatCannotBeWritten) {
    Surface s(2, 2);
    // The pid-named directory is never created, so the write must fail, name the full path in its
    // error and leave no file.
    const auto path = TempPath("no_such_dir") / "card.png";
    const Result<void> written = WritePng(path.string(), s);
    ASSERT_FALSE(written.ok());
    const std::string& error = written.error();
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace bw
