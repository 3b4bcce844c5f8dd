#pragma once
// Developer tool: writes the downloaded-copy form of every built-in sprite sheet (its PNGs
// and each descriptor as {sheet, frameIndex} JSON) from a source folder into a documents
// folder, as the version check would have downloaded them.
#include <filesystem>
#include <ostream>

namespace sheettojson {

// Walks `source`/resource/sprite (leaving out folders whose path contains "svn") into the
// same paths under `documents`. Prints "create resource complete", the working folder when
// the source has no sprite folder, or "cannot create resource complete"; true on success.
bool run(const std::filesystem::path& source, const std::filesystem::path& documents,
         std::ostream& out);

}  // namespace sheettojson
