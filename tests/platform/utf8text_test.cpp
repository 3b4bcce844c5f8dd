/*
 * Checks character counting, repair of invalid bytes and substring cutting on UTF-8 text, where
 * one character may take several bytes and a stray invalid byte counts as one character.
 */
#include "platform/utf8text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Text, LengthCountsCharactersAndInvalidBytes) {
    EXPECT_EQ(utf8Length("한국어"), 3);
    EXPECT_EQ(utf8Length("abc\xff"), 4);
    EXPECT_EQ(utf8Length(""), 0);
    EXPECT_EQ(utf8Sanitize("a\xffz"), "a" + kFffd + "z");
}

TEST(Utf8Text, SubIsOneBasedInclusiveAndClamped) {
    EXPECT_EQ(utf8Sub("가나다라마바사아자차카", 1, 10), "가나다라마바사아자차");
    // The literal is split because \xffcd would be read as one hex escape.
    EXPECT_EQ(utf8Sub("ab\xff"
                      "cd",
                      2, 4),
              "b" + kFffd + "c");
    // Negative positions count from the end: of three characters, -2 is the second.
    EXPECT_EQ(utf8Sub("가나다", -2, -1), "나다");
    EXPECT_EQ(utf8Sub("abc", 0, 100), "abc");
    EXPECT_EQ(utf8Sub("abc", 3, 2), "");
    EXPECT_EQ(utf8Sub("abc", -100, 1), "a");
    EXPECT_EQ(utf8Sub("", 1, 10), "");
    // A truncated sequence at the end is one replacement character.
    EXPECT_EQ(utf8Sub("a\xea\xb0", 2, 2), kFffd);
}

}  // namespace
}  // namespace platform
