/*
 * Checks text from layout to pixels: which glyphs the chosen face has, where lines break, and
 * whether ink lands on screen. Some tests make Text objects in a window and look at them after a
 * frame; others call the window's text service directly, since layout alone needs no drawing.
 * Sizes and widths are in content points, and sampled pixels are reached through the window's
 * transform.
 */
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "platform/sdl/sdltestwindow.h"
#include "platform/utf8text.h"

namespace platform::sdl {
namespace {

// Expects whole, valid UTF-8, as continuation bytes are read without a check. The first byte gives
// the length and the top bits; each further byte adds six. For 한, bytes ED 95 9C: 0x0D, then
// 0x355, then 0xD55C.
std::vector<char32_t> codePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Pixels inside a content box that differ from the black background.
int inkIn(SdlTestWindow& w, const Bounds& b) {
    const auto& t = w.shell().transform();
    int ink = 0;
    for (int y = static_cast<int>(t.toPixelY(b.yMin)); y < t.toPixelY(b.yMax); y += 2) {
        for (int x = static_cast<int>(t.toPixelX(b.xMin)); x < t.toPixelX(b.xMax); x += 2) {
            const SDL_Color c = w.pixel(x, y);
            if (c.r || c.g || c.b) ++ink;
        }
    }
    return ink;
}

TEST(SdlTextTest, KoreanJapaneseAndEnglishAreDrawn) {
    SdlTestWindow w;
    const std::string lines[] = {"한국어 텍스트", "日本語のテキスト", "English"};
    std::vector<std::shared_ptr<Text>> texts;
    double y = 40;
    for (const auto& s : lines) {
        auto t = newText({.text = s, .x = 240, .y = y, .font = "default", .fontSize = 20});
        texts.push_back(t);
        TTF_Font* face = w.shell().text()->face(t->font());
        ASSERT_NE(face, nullptr);
        for (char32_t cp : codePoints(s)) {
            // Ink alone would prove little, since a missing glyph may be drawn as a box.
            EXPECT_TRUE(TTF_GlyphIsProvided32(face, cp))
                << s << " U+" << std::hex << static_cast<std::uint32_t>(cp);
        }
        y += 40;
    }
    w.frame();
    w.screenshot("text_languages");
    for (auto& t : texts) {
        EXPECT_EQ(t->layout().lines.size(), 1u);
        EXPECT_GT(t->width(), 20);
        EXPECT_GT(inkIn(w, t->contentBounds()), 20) << t->text();
    }
}

TEST(SdlTextTest, WidthZeroIsOneLineAndABoxWraps) {
    SdlTestWindow w;
    // Twenty characters without a space, so the wrapped text has to break between characters.
    const std::string kana = "あいうえおかきくけこさしすせそたちつてと";
    auto line = newText({.text = kana, .x = 240, .y = 40, .fontSize = 14});
    EXPECT_EQ(line->layout().lines.size(), 1u);
    EXPECT_GT(line->width(), 120);
    auto boxed = newText({.text = kana, .x = 240, .y = 160, .width = 120, .fontSize = 14});
    // The width is that of the box, even where the lines are shorter.
    EXPECT_DOUBLE_EQ(boxed->width(), 120);
    ASSERT_GE(boxed->layout().lines.size(), 2u);
    EXPECT_GE(boxed->height(), 2 * boxed->layout().lineHeight);
    for (const auto& l : boxed->layout().lines) EXPECT_LE(l.width, 120);
    w.frame();
    w.screenshot("text_wrap");
    EXPECT_GT(inkIn(w, boxed->contentBounds()), 20);
}

TEST(SdlTextTest, WrapsAtSpacesInsideLongWordsAndKeepsExplicitBreaks) {
    SdlTestWindow w;
    auto& m = *w.shell().text();
    const Font f{"default", 12};
    auto words = m.layout("alpha beta gamma delta", f, 60);
    ASSERT_GE(words.lines.size(), 2u);
    for (const auto& l : words.lines) {
        // The space at which a line breaks belongs to neither line.
        EXPECT_NE(l.text.front(), ' ');
        EXPECT_NE(l.text.back(), ' ');
    }
    // One word with no place to break: it has to be cut inside to keep each line within 50.
    auto longWord = m.layout("supercalifragilisticexpialidocious", f, 50);
    EXPECT_GE(longWord.lines.size(), 3u);
    for (const auto& l : longWord.lines) EXPECT_LE(l.width, 50);
    // Width 0 turns wrapping off, but a newline still splits.
    auto breaks = m.layout("one\ntwo", f, 0);
    ASSERT_EQ(breaks.lines.size(), 2u);
    EXPECT_EQ(breaks.lines[1].text, "two");
}

TEST(SdlTextTest, BadTextIsShownSafely) {
    SdlTestWindow w;
    auto& m = *w.shell().text();
    const Font f{"default", 12};
    // The text ends up the same as utf8Sanitize makes it, bad bytes and all.
    auto bad = m.layout(std::string("ok\xff\xfe!", 5), f, 0);
    ASSERT_EQ(bad.lines.size(), 1u);
    EXPECT_EQ(bad.lines[0].text, utf8Sanitize(std::string("ok\xff\xfe!", 5)));
    // Far wider than any texture: cut to what can be drawn.
    auto huge = m.layout(std::string(5000, 'W'), Font{"default", 40}, 0);
    // Layout widths are in points, so the scale turns this one into pixels.
    EXPECT_LE(huge.width * w.shell().transform().scale, 4096);
    // An unknown font name must still give a line.
    auto unknown = m.layout("x", Font{"no-such-font", 12}, 0);
    EXPECT_EQ(unknown.lines.size(), 1u);
}

TEST(SdlTextTest, NoUsableFontIsAClearError) {
    std::string error;
    auto text =
        SdlText::open({"/nonexistent/bold.ttf", "/nonexistent/regular.ttf", 0}, {}, 1, &error);
    // DejaVu stands in for Latin when the configured files are missing.
    if (text) {
        EXPECT_TRUE(error.empty());
    } else {
        EXPECT_NE(error.find("no usable font"), std::string::npos);
    }
}

}  // namespace
}  // namespace platform::sdl
