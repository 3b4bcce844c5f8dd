#pragma once
// What the debug output needs from the platform: local time for its lines, memory figures
// and the documents folder for the trace file.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace foundation {

double debugWallSeconds();
std::int64_t debugUtcOffsetSeconds();
// (program objects in kilobytes, texture memory in bytes)
std::pair<double, double> debugMemoryFigures();
// Whole-file write into the documents folder.
bool writeDocumentsText(const std::string& name, std::string_view text);

}  // namespace foundation
