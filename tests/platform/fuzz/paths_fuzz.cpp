// Any bytes: an accepted relative path stays strictly inside its base folder, and the UTF-8
// helpers give valid text of the expected length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/utf8text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::Folders folders;
    folders.documents = "/base/documents";
    platform::Files files(folders);
    if (platform::isPlainRelativePath(text)) {
        auto path = files.pathFor(platform::BaseDir::Documents, text);
        if (!path) std::abort();
        auto normal = path->lexically_normal();
        auto rel = normal.lexically_relative(folders.documents);
        if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".") std::abort();
    }
    std::string clean = platform::utf8Sanitize(text);
    if (platform::utf8Sanitize(clean) != clean) std::abort();
    auto n = platform::utf8Length(text);
    if (platform::utf8Sub(text, 1, n) != clean) std::abort();
    return 0;
}
