// Arbitrary bytes as a settings file: the reader never reads past them, and whatever it reads
// in full is written back byte for byte (up to the ignored tail and the flag bytes' values).
#include <cstdint>
#include <cstdlib>

#include "resources/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bw::Settings options;
    bw::HighScoreTable table;
    bw::ResetHighScores(table);
    const bw::ConfigDecodeResult result = bw::DecodeConfig({data, size}, options, table);
    if (!result.complete) {
        if (result.missingField.empty()) std::abort();
        return 0;
    }
    const std::vector<uint8_t> again = bw::EncodeConfig(options, table);
    if (again.size() > size) std::abort();
    for (size_t i = 3; i < again.size(); ++i)
        if (again[i] != data[i]) std::abort();
    bw::Settings options2;
    bw::HighScoreTable table2;
    if (!bw::DecodeConfig(again, options2, table2).complete || table2 != table || options2.Name != options.Name)
        std::abort();
    return 0;
}
