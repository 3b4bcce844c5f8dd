/*
 * Checks the rules that turn a manifest into a list of files: pattern expansion, frame name
 * splitting, sheet packing and the refusal of malformed input. The refusals are a table of small
 * JSON texts, each run through parseManifest and matched against part of the expected error
 * message. The last test loads the committed manifest and holds it to fixed totals and sample
 * paths, so a change to its entries can mean new numbers here. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "assetgen/manifest.h"
#include "assetgen/sheet.h"

namespace assetgen {
namespace {

// The first group changes slowest, so box_1 gets both endings before box_2 starts. An empty choice
// is allowed and gives the bare name, as in btn_ok.
TEST(ExpandPattern, GroupsExpandLeftToRight) {
    EXPECT_EQ(expandPattern("btn_ok{,_over}"), (std::vector<std::string>{"btn_ok", "btn_ok_over"}));
    EXPECT_EQ(expandPattern("box_{1..2}_{none,over}"),
              (std::vector<std::string>{"box_1_none", "box_1_over", "box_2_none", "box_2_over"}));
    EXPECT_EQ(expandPattern("plain"), (std::vector<std::string>{"plain"}));
    // In order: a group left open, a stray closing brace, a group with a single choice, a range
    // that runs down, a group inside a group, and a range bound that is not a number.
    for (const char* bad : {"a{b", "a}b", "{one}", "{3..1}", "{a{b,c}}", "{1..x}"})
        EXPECT_THROW(expandPattern(bad), ManifestError) << bad;
}

// A name is read from its end: the last part is the number, the one before it the sequence, the
// one before that the set, and earlier parts are dropped. So varoz_archer_body_skill_active_1
// gives skill, active and 1. With no part left for the set it becomes "_", a double underscore
// gives an empty sequence, and a last part that is not a number counts as 0.
TEST(FrameNames, SplitAsTheGameDoes) {
    struct Case {
        const char* name;
        const char* set;
        const char* sequence;
        int number;
    };
    // The list type is spelled out because nested braces alone give the loop nothing to deduce a
    // type from.
    for (const Case& c : std::initializer_list<Case>{
             {"effect_alert_boss_3", "alert", "boss", 3},
             {"varoz_archer_body_skill_active_1", "skill", "active", 1},
             {"tutorial1_1", "_", "tutorial1", 1},
             {"skullking_attack__2", "attack", "", 2},
             {"a_b_last", "a", "b", 0},
         }) {
        auto p = splitFrameName(c.name);
        EXPECT_EQ(p.set, c.set) << c.name;
        EXPECT_EQ(p.sequence, c.sequence) << c.name;
        EXPECT_EQ(p.number, c.number) << c.name;
    }
}

TEST(SheetPacker, SmallestPowerOfTwoWithoutOverlap) {
    // A 256 x 256 sheet holds only 16 frames of 64 x 64, so 20 need the next size up, 512 x 256,
    // which has room for 32. The test compares the area, so the sheet may lie either way round.
    std::vector<Size> frames(20, Size{64, 64});
    auto p = SheetPacker::pack(frames);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sheet.w * p->sheet.h, 512 * 256);
    for (std::size_t i = 0; i < p->rects.size(); ++i) {
        const Rect& a = p->rects[i];
        EXPECT_LE(a.x + a.w, p->sheet.w);
        EXPECT_LE(a.y + a.h, p->sheet.h);
        for (std::size_t j = i + 1; j < p->rects.size(); ++j) {
            const Rect& b = p->rects[j];
            // Two frames are apart if one ends before the other begins on at least one axis. Using
            // <= lets them touch edge to edge.
            EXPECT_TRUE(a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y ||
                        b.y + b.h <= a.y);
        }
    }
    // A single small frame still gets a sheet of 128 x 128.
    EXPECT_EQ(SheetPacker::pack({{10, 10}})->sheet, (Size{128, 128}));
    // The largest sheet is 1024 x 1024, which holds 4 x 4 = 16 frames of 256, so the 17th has no
    // place. In the next check a frame 1025 wide fails by its width alone, however low it is.
    EXPECT_FALSE(SheetPacker::pack(std::vector<Size>(17, Size{256, 256})));
    EXPECT_FALSE(SheetPacker::pack({{1025, 4}}));
}

// One refused manifest. The first text also becomes the test's name, and reason is a fragment that
// the error message must contain.
struct BadCase {
    const char* what;
    const char* json;
    const char* reason;
};

class BadManifest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadManifest, IsRefusedNamingEntryAndReason) {
    const BadCase& c = GetParam();
    try {
        parseManifest(c.json);
        // Reached only when parsing succeeds. An exception of another type is not caught below,
        // and gtest reports it as a failure too.
        FAIL() << "accepted: " << c.what;
    } catch (const ManifestError& e) {
        // Looks for a fragment, so the wording around it may change freely. A mismatch prints the
        // whole message.
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
}

// The path is joined in by literal concatenation, so p must be a string literal, and it lands in
// the JSON unescaped. The backslash case therefore writes four: C++ reduces them to two and JSON
// to one.
#define IMG(p) \
    R"({"schema": 1, "images": [{"path": ")" p R"(", "size": [4, 4], "used_by": ["x"]}]})"
// Ends the fixed part with a comma and leaves the entry open, so extra must supply at least one
// more key. The last piece closes the entry, the list and the object.
#define SHEET(extra)                                                                                     \
    R"({"schema": 1, "sheets": [{"path": "resource/sprite/s", "cell": [8, 8], "used_by": ["x"], )" extra \
    "}]}"

// Keep one defect per case, or parsing may stop at another with a different reason. Some defects
// lie in the numbers: a{,}.png gives a.png twice, a window starting at x 3 leaves a left border of
// 3, a width of 18 is not a multiple of 4, and cells of 300 fit three to a side in 1024, so the
// tenth frame is one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadManifest,
    ::testing::Values(
        BadCase{
            "duplicate expanded path",
            R"({"schema": 1, "images": [{"path": "resource/image/a{,}.png", "size": [4, 4], "used_by": ["x"]}]})",
            "\"resource/image/a.png\" is produced twice"},
        BadCase{
            "the same file from two entries",
            R"({"schema": 1, "images": [{"path": "resource/image/a", "size": [4, 4], "lang": true, "used_by": ["x"]},
                    {"path": "resource/image/a_ko.png", "size": [4, 4], "used_by": ["x"]}]})",
            "produced twice"},
        BadCase{"outside the folders", IMG("resource/music/a.png"), "not plain segments"},
        BadCase{"dot-dot segment", IMG("resource/image/../a.png"), "not plain segments"},
        BadCase{"empty segment", IMG("resource/image//a.png"), "not plain segments"},
        BadCase{"leading slash", IMG("/resource/image/a.png"), "not plain segments"},
        BadCase{"backslash", IMG("resource/image\\\\a.png"), "not plain segments"},
        BadCase{"second dot", IMG("resource/image/a.b.png"), "second dot"},
        BadCase{
            "unknown key",
            R"({"schema": 1, "images": [{"path": "resource/image/a.png", "size": [4, 4], "colour": 1, "used_by": ["x"]}]})",
            "unknown key \"colour\""},
        BadCase{"unknown top-level key", R"({"schema": 1, "pictures": []})",
                "unknown key \"pictures\""},
        BadCase{"wrong schema", R"({"schema": 2})", "\"schema\" must be 1"},
        BadCase{
            "caption word not a text",
            R"({"schema": 1, "images": [{"path": "resource/image/a.png", "size": [4, 4], "caption": {"en": 5}, "used_by": ["x"]}]})",
            "resource/image/a.png\": caption \"en\" is not a text"},
        BadCase{
            "caption not an object",
            R"({"schema": 1, "images": [{"path": "resource/image/a.png", "size": [4, 4], "caption": "OK", "used_by": ["x"]}]})",
            "\"caption\" must be an object"},
        BadCase{
            "caption in an unknown language",
            R"({"schema": 1, "images": [{"path": "resource/image/a.png", "size": [4, 4], "caption": {"en": "OK", "fr": "OK"}, "used_by": ["x"]}]})",
            "caption language \"fr\" is unknown"},
        BadCase{
            "per-language caption without its Japanese word",
            R"({"schema": 1, "images": [{"path": "resource/image/a", "size": [4, 4], "lang": true, "caption": {"en": "OK", "ko": "확인"}, "used_by": ["x"]}]})",
            "no \"ja\" word"},
        BadCase{
            "caption with a key and words",
            R"({"schema": 1, "images": [{"path": "resource/image/a.png", "size": [4, 4], "caption": {"text": "app_ok", "en": "OK"}, "used_by": ["x"]}]})",
            "not both"},
        BadCase{"sequence with _", SHEET(R"("sequences": {"a_b": 2})"), "holds \"_\""},
        BadCase{"count of 0", SHEET(R"("sequences": {"a": 0})"), "count of at least 1"},
        BadCase{"used_by missing",
                R"({"schema": 1, "sounds": [{"path": "resource/sound/a.wav", "ms": 5}]})",
                "\"used_by\" missing or empty"},
        BadCase{
            "used_by empty",
            R"({"schema": 1, "sounds": [{"path": "resource/sound/a.wav", "ms": 5, "used_by": []}]})",
            "\"used_by\" missing or empty"},
        BadCase{"lang on a sheet", SHEET(R"("sequences": {"a": 1}, "lang": true)"),
                "applies to images only"},
        BadCase{
            "lang on a sound",
            R"({"schema": 1, "sounds": [{"path": "resource/sound/a.wav", "ms": 5, "lang": true, "used_by": ["x"]}]})",
            "applies to images only"},
        BadCase{
            "sheet over 1024 x 1024",
            R"({"schema": 1, "sheets": [{"path": "resource/sprite/s", "cell": [300, 300], "used_by": ["x"],
                    "sequences": {"a": 10}}]})",
            "do not fit a 1024 x 1024 sheet"},
        BadCase{
            "mask border under 4",
            R"({"schema": 1, "masks": [{"path": "resource/image/m.png", "size": [16, 16], "window": [3, 4, 8, 8],
                    "used_by": ["x"]}]})",
            "border under 4"},
        BadCase{
            "mask size not a multiple of 4",
            R"({"schema": 1, "masks": [{"path": "resource/image/m.png", "size": [18, 16], "used_by": ["x"]}]})",
            "multiples of 4"},
        BadCase{
            "repeated font character",
            R"({"schema": 1, "fonts": [{"path": "resource/sprite/f", "cell": [8, 8], "chars": "AbA",
                    "used_by": ["x"]}]})",
            "character \"A\" appears twice"},
        BadCase{"two frames with one sequence and number",
                SHEET(R"("sequences": {"a": 1}, "extraFrames": [{"name": "x_s_a", "count": 1}])"),
                "share sequence \"a\""},
        BadCase{"unknown tree", SHEET(R"("sequences": {"a": 1}, "tree": "resource2")"),
                "\"tree\" must be"},
        BadCase{
            "sheet path with an extension",
            R"({"schema": 1, "sheets": [{"path": "resource/sprite/s.png", "cell": [8, 8], "used_by": ["x"],
                    "sequences": {"a": 1}}]})",
            "has no extension"},
        BadCase{"not JSON", "{", "not a JSON object"}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names and needs each to be
        // unique, so "second dot" becomes second_dot. Two descriptions that differ only in
        // punctuation would collide.
        std::string n;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold outside ASCII.
        for (char c : std::string(info.param.what))
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

// The picture total counts files and not manifest entries: btn_ok alone accounts for six, the
// plain, _ko and _ja names, each with its @2x twin.
TEST(CommittedManifest, ExpandsToTheGamesFiles) {
    Manifest m = loadManifest(VAROZ_ASSET_MANIFEST);
    auto files = expand(m);
    std::set<std::string> paths;
    std::size_t pictures = 0, builtInSheets = 0, sounds = 0, music = 0;
    for (const auto& f : files) {
        paths.insert(f.path);
        if (f.kind == FileKind::Image || f.kind == FileKind::Mask) ++pictures;
        if (f.kind == FileKind::Sound) ++sounds;
        if (f.kind == FileKind::Music) ++music;
    }
    // Sheets are counted by entry, since expand also lists their @2x and .json files. Downloaded
    // sheets and those with the glyphs style are left out.
    for (const auto& s : m.sheets)
        if (s.tree == Tree::Resource && s.style != "glyphs") ++builtInSheets;
    // The battle, its screens and the lobby, with the pictures the local server's catalogue
    // names; each screen that lands adds its own.
    EXPECT_EQ(pictures, 1168u);
    EXPECT_EQ(builtInSheets, 63u);
    EXPECT_EQ(sounds, 88u);
    EXPECT_EQ(music, 5u);
    // Samples of what expansion has to produce: language variants, twins, a mask, sheet
    // descriptors and a sound.
    for (const char* p :
         {"resource/image/btn_ok.png", "resource/image/btn_ok_ko.png",
          "resource/image/btn_ok_ja.png", "resource/image/btn_ok@2x.png",
          "resource/image/btn_ok_ko@2x.png", "resource/image/btn_ok_ja@2x.png",
          "resource/image/ui_loading_mask@2x.png", "resource/sprite/effect_alert@2x.json",
          "resource/image/tutorial.png", "resource/sprite/font_small4_gold.json",
          "resource/sound/battleground_9.mp3"})
        EXPECT_TRUE(paths.count(p)) << p;
    for (const auto& f : files) {
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        bool title = f.path.rfind("resource/sprite/effect_item_title", 0) == 0;
        // Comparing the two flags checks both directions: the title files must be in the download
        // tree, and no other file may be.
        EXPECT_EQ(f.tree == Tree::Download, title) << f.path;
    }
}

}  // namespace
}  // namespace assetgen
