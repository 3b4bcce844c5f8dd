#pragma once
// Whole files in the documents folder, through the platform's file service (atomic
// writes, plain relative names only).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace foundation {

std::optional<std::filesystem::path> documentsPath(std::string_view name);
std::optional<std::string> readDocumentsFile(std::string_view name);
// Atomic; documents files are owner-only.
bool writeDocumentsFile(std::string_view name, std::string_view bytes);
// writeDocumentsFile in two steps: the bytes in a temporary beside the file (nothing when that
// fails), then the temporary renamed over the file. overwritePreparedFile rewrites a prepared
// temporary with bytes of the same length.
std::optional<std::filesystem::path> prepareDocumentsFile(std::string_view name,
                                                          std::string_view bytes);
bool overwritePreparedFile(const std::filesystem::path& temp, std::string_view bytes);
bool commitDocumentsFile(const std::filesystem::path& temp, std::string_view name);
void discardPreparedFile(const std::filesystem::path& temp);
bool documentsFileExists(std::string_view name);

// Tests make writes fail part-way through this hook (null restores normal writes).
void setDocumentsWriteHook(platform::WriteHook hook);

}  // namespace foundation
