// Runs a fuzz entry point over built-in seeds and any files named on the command line, so
// that compilers without libFuzzer still build and exercise the targets.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Defined by the fuzz target this driver is linked with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    // Targets read their bytes in different ways, so the seeds mix hex digits, plain JSON, invalid
    // UTF-8, deep nesting, a number beyond the range of double and a lone surrogate.
    std::vector<std::string> inputs = {"",
                                       "zz",
                                       "7",
                                       "7b7d",
                                       "5b315d",
                                       "7b2261223a317d",
                                       "257a7a",
                                       "2525",
                                       "5b5b5b5b",
                                       "7b2261222533412537422537442537447d",
                                       "\xff\xfe",
                                       "[1,2]",
                                       "{\"a\":[1,{\"b\":null}]}",
                                       "NONE",
                                       "nil",
                                       std::string(300, '['),
                                       "\"text\"",
                                       "1e999",
                                       "{\"a\":\"\\ud800\"}"};
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        // A file that cannot be opened gives an empty input instead of an error.
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A target reports a broken rule by trapping, which ends the process, so main returns 0 only
    // after every input has passed. The size is passed along, so zero bytes inside a file do not
    // cut it short.
    for (const auto& input : inputs)
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    return 0;
}
