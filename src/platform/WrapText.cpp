/*
 * Splits the text at its own newlines, then cuts each piece at the last space within the limit.
 */
#include "platform/WrapText.h"

namespace bw {

std::string WrapText(const std::string& text, size_t columns) {
    if (columns == 0) return text;
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        std::string line = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        while (line.size() > columns) {
            size_t cut = line.rfind(' ', columns);
            size_t next = cut + 1;
            // The space at a cut is dropped. Without a usable space the word is cut at columns, so
            // 70 letters at 64 give 64, then 6.
            if (cut == std::string::npos || cut == 0) next = cut = columns;  // one word longer than a line
            out.append(line, 0, cut);
            out += '\n';
            line.erase(0, next);
        }
        out += line;
        if (newline == std::string::npos) break;
        out += '\n';
        start = newline + 1;
    }
    return out;
}

}  // namespace bw
