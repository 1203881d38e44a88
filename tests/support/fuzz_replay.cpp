// A fuzz target's entry point run once on the empty input and on every seed,
// as libFuzzer starts a run: the seeds become a plain test with any compiler,
// so a target whose oracle no longer fits the code fails at once.
//
// Usage: <target>_seeds FILE_OR_DIR... (directories in name order). A failing
// oracle aborts; the last name printed is the seed that did it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const fs::path given(argv[i]);
        std::error_code error;
        if (!fs::is_directory(given, error)) {
            seeds.push_back(given);
            continue;
        }
        std::vector<fs::path> inside;
        for (const auto& entry : fs::directory_iterator(given, error))
            if (entry.is_regular_file()) inside.push_back(entry.path());
        std::sort(inside.begin(), inside.end());
        seeds.insert(seeds.end(), inside.begin(), inside.end());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds given\n");
        return 2;
    }

    const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(&none, 0);
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", seed.c_str());
            return 2;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::printf("%s\n", seed.filename().c_str());
        std::fflush(stdout);
        // A copy of exactly the seed's size, so a read past its end is caught
        // by the sanitizers as the fuzzer would catch it.
        std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
        LLVMFuzzerTestOneInput(input.empty() ? &none : input.data(), input.size());
    }
    std::printf("%zu seeds passed, 0 failed\n", seeds.size());
    return 0;
}
