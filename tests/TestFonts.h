#pragma once
// Font lookup is slow; one engine serves every test of the process.
#include "draw/ShadowText.h"

namespace bw::testing {

inline FontEngine& SharedFonts() {
    static FontEngine fonts{BRINEWATCH_FONT_FILE};
    return fonts;
}

}  // namespace bw::testing
