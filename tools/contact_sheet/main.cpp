// contact_sheet <Data.pp> <out.png> [first last zoom]: all 70 pictures (or records first to last,
// enlarged zoom times) on one sheet, transparent pixels shown as a grey checkerboard, each
// labelled with its record number and size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/PngWriter.h"
#include "draw/ShadowText.h"
#include "draw/Surface.h"
#include "resources/SpritePack.h"
#include "resources/SurfaceStore.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 6) {
        std::fprintf(stderr, "usage: %s <Data.pp> <out.png> [first last zoom]\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for non-numbers; first is clamped into the pack's records, last to no less than
    // first, zoom to 1 through 8.
    const int first = argc == 6 ? std::clamp(std::atoi(argv[3]), 0, bw::kPackRecordCount - 1) : 0;
    const int last = argc == 6 ? std::clamp(std::atoi(argv[4]), first, bw::kPackRecordCount - 1) : bw::kPackRecordCount - 1;
    const int zoom = argc == 6 ? std::clamp(std::atoi(argv[5]), 1, 8) : 1;
    std::vector<std::unique_ptr<bw::Surface>> pics;
    for (int r = first; r <= last; ++r) {
        bw::PackImage img = bw::LoadPackImage(argv[1], r);
        // Any record that fails to load stops the tool with status 1 and no sheet written.
        if (!img) {
            std::fprintf(stderr, "%s\n", img.error().message().c_str());
            return 1;
        }
        pics.push_back(std::move(img).value());
    }
    // Shelf layout; pictures wider than the sheet are halved.
    const int sheetW = 1700, gap = 10, labelH = 18;
    struct Place { int x, y, scale, zoom; };
    std::vector<Place> places;
    int x = gap, y = gap, shelf = 0;
    for (auto& p : pics) {
        // Pictures wider than 1640 after zoom are drawn at half size: 900 wide at zoom 2 becomes
        // 1800, drawn 900.
        const int scale = p->Width() * zoom > 820 * 2 ? 2 : 1;
        // Cells are at least 90 wide so the label fits, and tall enough for the label strip above
        // the picture.
        const int w = std::max(p->Width() * zoom / scale, 90), h = p->Height() * zoom / scale + labelH;
        // A cell that would cross the right edge starts a new shelf below the tallest cell of the
        // current one.
        if (x + w + gap > sheetW) {
            x = gap;
            y += shelf + gap;
            shelf = 0;
        }
        places.push_back({x, y, scale, zoom});
        x += w + gap;
        shelf = std::max(shelf, h);
    }
    // The sheet's height is known only once the layout has placed every cell.
    bw::Surface sheet(sheetW, y + shelf + gap);
    sheet.BltColorFill(nullptr, 0x202830);
    bw::FontEngine fonts(BRINEWATCH_FONT_FILE);
    for (size_t i = 0; i < pics.size(); ++i) {
        const bw::Surface& p = *pics[i];
        const Place& pl = places[i];
        std::string label = "#";
        label += std::to_string(first + int(i));
        label += "  ";
        label += std::to_string(p.Width());
        label += "x";
        label += std::to_string(p.Height());
        fonts.DrawText(sheet, pl.x, pl.y, 14, 0, 700, label, bw::Rgb::Hex(0xFFD040));
        for (int yy = 0; yy < p.Height() * pl.zoom / pl.scale; ++yy)
            for (int xx = 0; xx < p.Width() * pl.zoom / pl.scale; ++xx) {
                // Nearest-neighbour sampling: each sheet pixel reads the source at xx * scale /
                // zoom.
                uint32_t v = p.At(xx * pl.scale / pl.zoom, yy * pl.scale / pl.zoom);
                // Transparent pixels become a checkerboard of 4 by 4 grey squares.
                if (v == bw::kMagentaPixel) v = ((xx / 4 + yy / 4) % 2) ? 0x6A6A6A : 0x8A8A8A;
                sheet.At(pl.x + xx, pl.y + labelH + yy) = v;
            }
    }
    if (const bw::Result<void> written = bw::WritePng(argv[2], sheet); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
