/*
 * Pins the MD5 and HMAC-MD5 helpers to known hex digests, with empty input among them.
 */
#include "platform/digest.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Digest, Md5KnownAnswers) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, HmacMd5KnownAnswers) {
    EXPECT_EQ(hmacMd5Hex("what do ya want for nothing?", "Jefe"),
              "750c783e6ab0b503eaa86e310a5db738");
    EXPECT_EQ(hmacMd5Hex("Hi There", std::string(16, '\x0b')), "9294727a3638bb1c13f48ef8158bfc9d");
    // The key comes second. At 80 bytes it exceeds MD5's 64-byte block, so HMAC must hash it
    // before use.
    EXPECT_EQ(hmacMd5Hex("Test Using Larger Than Block-Size Key - Hash Key First",
                         std::string(80, '\xaa')),
              "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
    EXPECT_EQ(hmacMd5Hex("", ""), "74e6f7298a9c2d168935f58c001bad88");
}

}  // namespace
}  // namespace platform
