/*
 * Downloads pictures from an HTTP server run inside the test and checks what the image loader
 * reports for one that exists and one that does not. Small helpers build the PNG byte by byte, so
 * no picture file is needed. The server has its own thread, while the test thread drives the
 * transfers and the harness frames until the callbacks have filled the event list.
 */
#include "platform/remoteimage.h"

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/curlhttp.h"
#include "platform/display.h"
#include "platform/testing/harness.h"

namespace platform {
namespace {

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial goes in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The length counts the data alone, but the checksum covers the type too, so an empty IEND has
// length 0 and still a CRC over its four letters.
std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
           bigEndian(crc32(type + data));
}

// A valid width×height grey RGB PNG, its pixels in one stored (uncompressed) deflate block.
std::string makePng(int width, int height) {
    std::string raw;
    for (int y = 0; y < height; ++y)
        raw += '\0' + std::string(static_cast<std::size_t>(width) * 3, '\x80');
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds its length in 16 bits, so raw may not exceed 65535 bytes. At 24 by 12
    // each row takes 1 + 72 bytes and raw is 876, 0x036C, written low byte first as 6C 03, then
    // its complement 93 FC.
    auto n = static_cast<std::uint16_t>(raw.size());
    std::string zlib = std::string("\x78\x01\x01", 3) + static_cast<char>(n & 0xff) +
                       static_cast<char>(n >> 8) + static_cast<char>(~n & 0xff) +
                       static_cast<char>((~n >> 8) & 0xff) + raw + bigEndian((b << 16) | a);
    std::string ihdr = bigEndian(static_cast<std::uint32_t>(width)) +
                       bigEndian(static_cast<std::uint32_t>(height)) +
                       std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib) +
           chunk("IEND", "");
}

TEST(RemoteImage, DownloadedPictureBecomesAnImageOfItsSize) {
    platform::testing::Harness h;
    Files files([&] {
        Folders f;
        f.documents = h.rt().baseDirectory(BaseDir::Documents);
        f.caches = h.rt().baseDirectory(BaseDir::Caches);
        f.temporary = h.rt().baseDirectory(BaseDir::Temporary);
        f.root = f.temporary.parent_path();
        f.resource = h.rt().baseDirectory(BaseDir::Resource);
        return f;
    }());
    ASSERT_TRUE(files.start());
    CurlHttp http(h.rt(), files);

    httplib::Server server;
    const std::string png = makePng(24, 12);
    server.Get("/notice.png", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(png, "image/png");
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    std::string base = "http://127.0.0.1:" + std::to_string(port);

    std::vector<RemoteImageEvent> events;
    // n is the total of events wanted so far, not how many more. After 500 rounds the loop gives
    // up, and the size check below reports the shortfall.
    auto pump = [&](std::size_t n) {
        for (int i = 0; i < 500 && events.size() < n; ++i) {
            http.wait(20);
            h.step();
        }
    };
    loadRemoteImage(
        http, base + "/notice.png", [&](const RemoteImageEvent& e) { events.push_back(e); },
        "notice.png");
    pump(1);
    loadRemoteImage(
        http, base + "/missing.png", [&](const RemoteImageEvent& e) { events.push_back(e); },
        "missing.png");
    pump(2);
    // This must precede the ASSERTs: a failed one returns from the test, and destroying a
    // std::thread that was not joined ends the process.
    server.stop();
    thread.join();

    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].isError);
    EXPECT_EQ(events[0].status, 200);
    ASSERT_TRUE(events[0].target);
    EXPECT_EQ(events[0].target->width(), 24);
    EXPECT_EQ(events[0].target->height(), 12);
    EXPECT_TRUE(files.exists(BaseDir::Temporary, "notice.png"));
    EXPECT_EQ(events[1].status, 404);
    EXPECT_FALSE(events[1].target);
}

}  // namespace
}  // namespace platform
