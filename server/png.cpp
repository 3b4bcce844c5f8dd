/*
 * Builds a complete PNG in memory without a compression library. picture_png takes the colour from
 * the first three bytes of the name's MD5, lays out the raw scanlines, wraps them in a zlib stream
 * of stored blocks and packs the result into chunks. The helpers append big-endian numbers and
 * checksums to the same growing string, so the order of the calls is the order of the bytes in the
 * file.
 */
#include "server/png.h"

#include <array>
#include <cstdint>

#include "server/http.h"

namespace server {

namespace {

constexpr int kSide = 50;

// The table is built once, on the first call. Starting from all ones and inverting the result are
// both part of the CRC that PNG prescribes.
uint32_t crc32(const std::string& data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Reducing after each byte keeps both sums below 65521, so each fits in 16 bits. For "a" (97) both
// become 98, giving 0x00620062.
uint32_t adler32(const std::string& data) {
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The length counts the body alone, while the CRC covers the type and the body.
void chunk(std::string& out, const char* type, const std::string& body) {
    put32(out, static_cast<uint32_t>(body.size()));
    std::string typed = std::string(type, 4) + body;
    out += typed;
    put32(out, crc32(typed));
}

int hex_byte(const std::string& hex, size_t i) {
    return std::stoi(hex.substr(i, 2), nullptr, 16);
}

}  // namespace

std::string picture_png(const std::string& name) {
    std::string digest = md5_hex(name);
    char rgb[3] = {static_cast<char>(hex_byte(digest, 0)), static_cast<char>(hex_byte(digest, 2)),
                   static_cast<char>(hex_byte(digest, 4))};
    std::string raw;
    for (int y = 0; y < kSide; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < kSide; ++x) raw.append(rgb, 3);
    }
    std::string z = {0x78, 0x01};
    // A stored block carries a 16-bit length, hence the step of 65535. Here raw is 50 * (1 + 150)
    // = 7550 bytes, so one block, marked as last, is enough. Its length 0x1d7e goes out low byte
    // first as 7e 1d, followed by the complement 81 e2.
    for (size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
        size_t len = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + len >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(len & 0xff));
        z.push_back(static_cast<char>(len >> 8));
        z.push_back(static_cast<char>(~len & 0xff));
        z.push_back(static_cast<char>((~len >> 8) & 0xff));
        z += raw.substr(pos, len);
        if (last) break;
    }
    put32(z, adler32(raw));

    std::string ihdr;
    put32(ihdr, kSide);
    put32(ihdr, kSide);
    // The initialiser list keeps the zero bytes, which a C string literal would cut off.
    ihdr += std::string{8, 2, 0, 0, 0};  // 8-bit RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace server
