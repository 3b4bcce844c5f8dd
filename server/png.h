#pragma once
// Stand-in player pictures: a plain square whose colour comes from the name.
#include <string>

namespace server {

// A 50x50 RGB PNG coloured by a digest of `name`, written with stored (uncompressed) deflate
// blocks so that no compressor is needed.
std::string picture_png(const std::string& name);

}  // namespace server
