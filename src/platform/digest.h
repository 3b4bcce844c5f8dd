#pragma once
// MD5 and HMAC-MD5 as lower-case hexadecimal text: the store keys, the file manifest and the
// cache names depend on these exact digests.
#include <string>
#include <string_view>

namespace platform {

std::string md5Hex(std::string_view text);
// Any key length, the empty key included.
std::string hmacMd5Hex(std::string_view message, std::string_view key);
std::string toHex(std::string_view bytes);

}  // namespace platform
