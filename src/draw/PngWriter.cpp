/*
 * Turns a surface's 32-bit pixels into packed 8-bit RGB or RGBA rows and writes them to a file
 * through libpng. WritePng builds the byte buffer and row pointers, opens the file and passes both
 * to WriteRows, which owns the libpng structures and their setjmp. libpng errors store their text
 * in WritePng's message string and jump back, so they fail like any other error. A failed flush or
 * close also fails the write, and any failure deletes the file.
 */
#include "draw/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "draw/Surface.h"

namespace bw {
namespace {

// The error pointer is the message string given to png_create_write_struct; png_longjmp returns to
// the setjmp in WriteRows, which frees the structures and reports false.
void OnPngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message ? message : "unknown libpng error";
    png_longjmp(png, 1);
}

// Warnings are dropped, so nothing is printed.
void OnPngWarning(png_structp, png_const_charp) {}

// Kept apart from WritePng so that no object with a destructor lives across the setjmp.
bool WriteRows(std::FILE* file, const Surface& surface, const std::vector<png_bytep>& rows, bool alpha,
               std::string& message) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnPngError, OnPngWarning);
    if (!png) {
        message = "cannot create the PNG writer";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        // After a libpng error the handler has already set the message; it is empty only when the
        // info struct could not be made.
        if (message.empty()) message = "cannot create the PNG writer";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(surface.Width()), png_uint_32(surface.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<void> WritePng(const std::string& path, const Surface& surface, bool keepAlpha) {
    if (surface.Width() <= 0 || surface.Height() <= 0) return Fail(path + ": cannot write an empty picture");
    const size_t width = size_t(surface.Width()), height = size_t(surface.Height());
    const size_t channels = keepAlpha ? 4 : 3;
    std::vector<png_byte> rgb(width * height * channels);
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y) {
        rows[y] = rgb.data() + y * width * channels;
        // Each pixel holds alpha in its top byte, then red, green and blue: 0x80FF2010 gives FF 20
        // 10, plus 80 when alpha is kept.
        const uint32_t* src = surface.Pixels() + y * width;
        for (size_t x = 0; x < width; ++x) {
            png_byte* out = rows[y] + x * channels;
            out[0] = png_byte(src[x] >> 16);
            out[1] = png_byte(src[x] >> 8);
            out[2] = png_byte(src[x]);
            if (keepAlpha) out[3] = png_byte(src[x] >> 24);
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Fail(path + ": " + std::strerror(errno));
    std::string message;
    bool ok = WriteRows(file, surface, rows, keepAlpha, message);
    // The `&& ok` keeps the first error's message.
    if (std::fflush(file) != 0 && ok) {
        ok = false;
        message = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        message = std::strerror(errno);
    }
    if (!ok) {
        std::remove(path.c_str());
        return Fail(path + ": " + message);
    }
    return {};
}

}  // namespace bw
