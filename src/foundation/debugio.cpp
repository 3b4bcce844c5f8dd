#include "foundation/debugio.h"

#include "foundation/documents.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace foundation {

double debugWallSeconds() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->wallSeconds() : 0;
}

std::int64_t debugUtcOffsetSeconds() {
    auto* rt = platform::Runtime::currentOrNull();
    return rt ? rt->clock().utcOffsetSeconds() : 0;
}

std::pair<double, double> debugMemoryFigures() {
    // Texture memory is the renderer's; the null backend has none to report.
    return {platform::System::memoryInUseKilobytes(), 0};
}

bool writeDocumentsText(const std::string& name, std::string_view text) {
    return writeDocumentsFile(name, text);
}

}  // namespace foundation
