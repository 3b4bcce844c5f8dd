// Checks the tree the build generated, file by file, against the manifest and the rules the
// game's loaders rely on.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "assetgen/art.h"
#include "assetgen/generate.h"
#include "assetgen/manifest.h"
#include "assetgen/sheet.h"
#include "assetgen/tree.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks the asset tree made by the build against the manifest that describes it. The manifest is
// loaded once for the suite and expanded into the list of expected files; the tests then decode
// the PNG, JSON and sound files and compare sizes, frames, names and lengths. Some go further:
// they draw frames again with the generator's own Art, generate two whole new trees and compare
// bytes, or measure where captions sit. The last ones write pages to the screenshots folder for
// people to look at.
const TreeRoots kBuilt{VAROZ_ASSET_RESOURCE_DIR, VAROZ_ASSET_DOWNLOAD_DIR};

// Binary mode keeps the bytes as they are, which the byte comparisons and the sound parser need. A
// file that cannot be opened gives an empty string and no error, so callers notice it by a
// mismatch or a parse failure.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed load is reported with its path but does not stop the test; the caller gets the raster
// as it stands.
Raster png(const fs::path& p) {
    Raster r;
    std::string error;
    EXPECT_TRUE(loadPng(p, r, &error)) << p << ": " << error;
    return r;
}

class Generated : public ::testing::Test {
  protected:
    // Runs once for the suite, since the tests only read the manifest. Captions are resolved right
    // after loading, because the tests that draw or generate pictures need the words and not just
    // their keys.
    static void SetUpTestSuite() {
        manifest_ = new Manifest(loadManifest(VAROZ_ASSET_MANIFEST));
        resolveCaptions(*manifest_, VAROZ_ASSET_TEXTS);
        std::string error;
        ASSERT_TRUE(initMedia(&error)) << error;
    }
    static void TearDownTestSuite() {
        delete manifest_;
        manifest_ = nullptr;
    }
    const Manifest& m() const { return *manifest_; }
    // Looks a sheet up by its base name. An unknown name throws, which ends the test with that
    // name in the message.
    const SheetEntry& sheet(const std::string& base) const {
        for (const auto& s : m().sheets)
            if (baseName(s.path) == base) return s;
        throw std::runtime_error("no sheet " + base);
    }
    json descriptor(const SheetEntry& s, int scale) const {
        std::string path = s.path + (scale == 2 ? "@2x.json" : ".json");
        return json::parse(readAll(kBuilt.of(s.tree) / path));
    }
    static Manifest* manifest_;
};
Manifest* Generated::manifest_ = nullptr;

TEST_F(Generated, TreeHoldsExactlyTheListedFiles) {
    fs::path list = VAROZ_ASSET_LIST;
    std::set<fs::path> expected;
    std::istringstream in(readAll(list));
    // The list holds paths relative to its own folder.
    for (std::string line; std::getline(in, line);) expected.insert(list.parent_path() / line);
    // The set folds repeated lines, so a line listed twice cannot make up for one that is absent.
    EXPECT_EQ(expected.size(), expand(m()).size());
    // An empty result means that the two trees and the list agree.
    EXPECT_TRUE(
        verifyTree({kBuilt.resource, kBuilt.download}, expected, list.parent_path()).empty());
    // Paths are compared as written and not resolved on disk, so the built roots and the list's
    // folder must be spelled alike.
    for (const auto& f : expand(m()))
        EXPECT_TRUE(expected.count(kBuilt.of(f.tree) / f.path)) << f.path;
}

TEST_F(Generated, ImagesHaveTheirSizeAndExactTwins) {
    for (const auto& f : expand(m())) {
        if (f.kind != FileKind::Image && f.kind != FileKind::Mask) continue;
        // The entry number counts within the file's own kind, so the kind decides which manifest
        // array it indexes.
        Size size = f.kind == FileKind::Image ? m().images[f.entry].size : m().masks[f.entry].size;
        Raster r = png(kBuilt.of(f.tree) / f.path);
        // A twin has exactly twice the pixels: a 40 × 20 entry must give 80 × 40 at scale 2.
        EXPECT_EQ(r.width(), size.w * f.scale) << f.path;
        EXPECT_EQ(r.height(), size.h * f.scale) << f.path;
    }
    for (const auto& i : m().images) {
        if (!i.lang) continue;
        std::string en = readAll(kBuilt.resource / (i.path + ".png"));
        std::string ko = readAll(kBuilt.resource / (i.path + "_ko.png"));
        std::string ja = readAll(kBuilt.resource / (i.path + "_ja.png"));
        // Different bytes alone do not prove different words; the test of the language variants
        // compares the word area itself.
        EXPECT_NE(en, ko) << i.path;
        EXPECT_NE(ko, ja) << i.path;
        EXPECT_NE(en, ja) << i.path;
    }
}

TEST_F(Generated, MasksAreOpaqueGreyWithABlackBorder) {
    for (const auto& mask : m().masks) {
        Raster r = png(kBuilt.resource / mask.path);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x) {
                Color c = r.at(x, y);
                // ASSERT and not EXPECT within the pixel loops: the first bad pixel ends the test,
                // where a wrong mask could otherwise print thousands of failures.
                ASSERT_EQ(c.a, 255);
                ASSERT_TRUE(c.r == c.g && c.g == c.b);
                // Black hides, so a frame four pixels wide keeps the mask's outer edge from
                // showing anything.
                if (x < 4 || y < 4 || x >= r.width() - 4 || y >= r.height() - 4) {
                    ASSERT_EQ(c.r, 0) << mask.path;
                }
            }
    }
}

// The loading bar slides its mask from offset 0 to 180; the mask is centred on the front image.
TEST_F(Generated, LoadingMaskRevealsTheBarInProportion) {
    Raster front = png(kBuilt.resource / "resource/image/ui_loading_front.png");
    Raster mask = png(kBuilt.resource / "resource/image/ui_loading_mask.png");
    std::set<int> bar;
    for (int x = 0; x < front.width(); ++x)
        if (front.at(x, front.height() / 2).a) bar.insert(x);
    // As many columns as the mask has steps, so one step of the offset can stand for one column.
    ASSERT_EQ(bar.size(), 180u);
    // Gives the bar columns that are visible with the mask moved right by offset, by looking each
    // one up in the mask's own coordinates.
    auto shown = [&](int offset) {
        std::set<int> out;
        int left = (front.width() - mask.width()) / 2 + offset;
        for (int x : bar) {
            // Shifts the front image's middle row into the mask, which is centred on it: with a
            // front 20 high and a mask 40 high, row 10 becomes 10 + 10 = 20.
            int mx = x - left, my = front.height() / 2 + (mask.height() - front.height()) / 2;
            // Columns beyond the mask count as hidden, and so does any grey; only full white
            // shows.
            if (mx >= 0 && mx < mask.width() && mask.at(mx, my).r == 255) out.insert(x);
        }
        return out;
    };
    EXPECT_TRUE(shown(0).empty());
    std::set<int> half = shown(90);
    EXPECT_EQ(half.size(), 90u);
    // Half the offset shows half the columns, starting with the leftmost: the bar fills from the
    // left.
    EXPECT_EQ(*half.begin(), *bar.begin());
    EXPECT_EQ(shown(180), bar);
}

TEST_F(Generated, DescriptorsMatchTheirImagesAndTheManifest) {
    for (const auto& s : m().sheets) {
        SCOPED_TRACE(s.path);
        json d1 = descriptor(s, 1), d2 = descriptor(s, 2);
        const json& sheet = d1["sheet"];
        int cw = sheet["sheetContentWidth"], ch = sheet["sheetContentHeight"];
        for (int v : {cw, ch}) {
            EXPECT_GE(v, 128);
            EXPECT_LE(v, 1024);
            // Zero only for a power of two: 256 & 255 is 0, but 192 & 191 is 128.
            EXPECT_EQ(v & (v - 1), 0);
        }
        for (int scale : {1, 2}) {
            Raster img = png(kBuilt.of(s.tree) / (s.path + (scale == 2 ? "@2x.png" : ".png")));
            EXPECT_EQ(img.width(), cw * scale);
            EXPECT_EQ(img.height(), ch * scale);
        }
        // The twin is the plain descriptor with every number doubled.
        json doubled = d1;
        // Covers the source fields as well, where a sheet has them. The frame index is left alone:
        // it holds positions, which are the same at both scales.
        for (auto& f : doubled["sheet"]["frames"])
            for (auto& [k, v] : f.items()) v = v.get<int>() * 2;
        doubled["sheet"]["sheetContentWidth"] = cw * 2;
        doubled["sheet"]["sheetContentHeight"] = ch * 2;
        EXPECT_EQ(d2, doubled);

        const json& frames = sheet["frames"];
        std::set<int> indices;
        std::map<std::string, std::vector<int>> sequences;
        for (const auto& [name, index] : d1["frameIndex"].items()) {
            indices.insert(index.get<int>());
            auto parts = splitFrameName(name);
            sequences[parts.sequence].push_back(parts.number);
        }
        // Indices count from 1. As many different ones as there are frames, with 1 the smallest
        // and the frame count the largest, can only be 1 to n without a gap.
        EXPECT_EQ(indices.size(), frames.size());
        EXPECT_EQ(*indices.begin(), 1);
        EXPECT_EQ(*indices.rbegin(), static_cast<int>(frames.size()));
        for (const auto& f : frames) {
            EXPECT_LE(f["x"].get<int>() + f["width"].get<int>(), cw);
            EXPECT_LE(f["y"].get<int>() + f["height"].get<int>(), ch);
            // The source fields appear on trimmed sheets and on no others.
            EXPECT_EQ(f.contains("sourceX"), s.trim);
            if (f.contains("sourceX")) {
                // A trimmed cut, put back at its offset, must still lie within its full cell.
                EXPECT_LE(f["sourceX"].get<int>() + f["width"].get<int>(),
                          f["sourceWidth"].get<int>());
                EXPECT_LE(f["sourceY"].get<int>() + f["height"].get<int>(),
                          f["sourceHeight"].get<int>());
            }
        }
        std::map<std::string, std::vector<int>> expected;
        for (const auto& q : s.sequences)
            for (int n = 1; n <= q.count; ++n) expected[q.name].push_back(n);
        // An extra frame's name holds its set and sequence in one string. Adding "_1" makes it a
        // complete frame name, so that splitFrameName can take the sequence out.
        for (const auto& x : s.extraFrames)
            for (int n = 1; n <= x.count; ++n)
                expected[splitFrameName(x.name + "_1").sequence].push_back(n);
        // The JSON object is walked in the order of its names, where "_10" comes before "_2", so
        // the numbers are sorted before the comparison.
        for (auto& [name, numbers] : sequences) std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(sequences, expected);
    }
}

// Draws each frame again with Art and compares it with what the sheet holds, then checks that
// neighbouring frames of a motion differ enough to be seen.
TEST_F(Generated, TrimmedFramesAreCutsOfTheFullFramesAndMoveVisibly) {
    TextRenderer text(VAROZ_ASSET_FONT);
    Art art(text);
    for (const auto& s : m().sheets) {
        SCOPED_TRACE(s.path);
        Raster img = png(kBuilt.of(s.tree) / (s.path + ".png"));
        json d = descriptor(s, 1);
        auto specs = sheetFrames(s);
        ASSERT_EQ(specs.size(), d["sheet"]["frames"].size());
        std::vector<Raster> full;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const json& f = d["sheet"]["frames"][i];
            // The sheet's frames must stand in the order of sheetFrames: the spec at position 0
            // has index 1.
            ASSERT_EQ(d["frameIndex"][specs[i].name], static_cast<int>(i) + 1);
            full.push_back(art.frame(s, specs[i], 1));
            Raster pasted(specs[i].cell.w, specs[i].cell.h);
            // An untrimmed frame has no source offset and is pasted at the corner.
            int sx = f.value("sourceX", 0), sy = f.value("sourceY", 0);
            pasted.copy(img, {f["x"], f["y"], f["width"], f["height"]}, sx, sy);
            // The cut is pasted onto an empty cell, so equality also proves that trimming removed
            // nothing but blank pixels.
            ASSERT_TRUE(pasted == full.back()) << specs[i].name;
        }
        // True if somewhere a 4 × 4 block differs in all 16 pixels. A few scattered pixels are not
        // enough, as such a change would hardly show as motion. Frames of different size count as
        // different.
        auto differByMarker = [](const Raster& a, const Raster& b) {
            if (a.width() != b.width() || a.height() != b.height()) return true;
            // The bounds keep the block within the picture; one narrower or lower than four pixels
            // has no block and so counts as unchanged.
            for (int y = 0; y + 4 <= a.height(); ++y)
                for (int x = 0; x + 4 <= a.width(); ++x) {
                    bool all = true;
                    for (int v = 0; v < 4 && all; ++v)
                        for (int u = 0; u < 4 && all; ++u)
                            all = !(a.at(x + u, y + v) == b.at(x + u, y + v));
                    if (all) return true;
                }
            return false;
        };
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if (i > 0 && specs[i].sequence == specs[i - 1].sequence) {
                EXPECT_TRUE(differByMarker(full[i - 1], full[i])) << specs[i].name;
            }
            // Compares the opening frames of the sequences, each with the earlier ones, so that no
            // two motions of a sheet start with the same picture.
            if (specs[i].number != 1) continue;
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_TRUE(specs[j].number != 1 || !(full[i] == full[j])) << specs[i].name;
            }
        }
    }
}

TEST_F(Generated, SheetCases) {
    // Counts the frames of each sequence in a sheet and checks that they belong to the given set;
    // an empty set name skips that check.
    auto seqs = [&](const std::string& base, const std::string& expectSet) {
        std::map<std::string, int> out;
        json d = descriptor(sheet(base), 1);
        for (const auto& [name, index] : d["frameIndex"].items()) {
            auto p = splitFrameName(name);
            EXPECT_TRUE(expectSet.empty() || p.set == expectSet) << name << " is in set " << p.set;
            ++out[p.sequence];
        }
        return out;
    };
    EXPECT_EQ(seqs("effect_alert", "alert"),
              (std::map<std::string, int>{{"boss", 6}, {"gold", 6}, {"wave", 6}}));
    // The king's attack frames form the sequence "" of the set "attack"; the sheet has no "attack".
    auto skull = seqs("entity_skullking", "");
    EXPECT_EQ(skull.count("attack"), 0u);
    EXPECT_EQ(skull[""], 3);
    // The two underscores in a row enclose an empty sequence name, so the set is "attack" and the
    // number 3.
    EXPECT_EQ(splitFrameName("skullking_attack__3").set, "attack");
    json king = descriptor(sheet("entity_skullking"), 1);
    EXPECT_TRUE(king["frameIndex"].contains("skullking_attack__3"));
    EXPECT_EQ(seqs("tutorial", "_").size(), 10u);
    for (const char* numbers : {"number_small", "number_combo"}) {
        json d = descriptor(sheet(numbers), 1);
        std::set<int> widths;
        for (const auto& f : d["sheet"]["frames"]) {
            EXPECT_FALSE(f.contains("sourceX"));
            widths.insert(f["width"].get<int>());
        }
        // One width for all digits lets a number be laid out in equal steps; trimming would break
        // that, hence no source fields.
        EXPECT_EQ(widths.size(), 1u) << numbers;
    }
    // The cuts may vary in size, but each must belong to a full cell of 100 × 100, so that the
    // frames stay in place as they play.
    json cloud = descriptor(sheet("effect_transformcloud"), 1);
    for (const auto& f : cloud["sheet"]["frames"]) {
        EXPECT_EQ(f["sourceWidth"], 100);
        EXPECT_EQ(f["sourceHeight"], 100);
    }
    json font = descriptor(sheet("font_small4_gold"), 1);
    ASSERT_EQ(font["frameIndex"].size(), 57u);
    // Glyph names count from 1 and match their frame index, while the manifest's array counts from
    // 0: glyphs[10] is glyph 11 and glyphs[56] is the last, glyph 57.
    for (int k = 1; k <= 57; ++k)
        EXPECT_EQ(font["frameIndex"]["font_small4_gold_glyph_" + std::to_string(k)], k);
    EXPECT_EQ(sheet("font_small4_gold").glyphs[10], "A");
    EXPECT_EQ(sheet("font_small4_gold").glyphs[56], "_");

    const SheetEntry& title = sheet("effect_item_title");
    EXPECT_EQ(title.tree, Tree::Download);
    for (const char* suffix : {".png", "@2x.png", ".json", "@2x.json"}) {
        EXPECT_TRUE(fs::is_regular_file(kBuilt.download / (title.path + suffix)));
        // The title sheet belongs to the download tree alone; a copy among the resources would be
        // a mistake in the split.
        EXPECT_FALSE(fs::exists(kBuilt.resource / (title.path + suffix)));
    }
}

// What the tests need to know of a sound. All zeros means that the bytes did not have the expected
// header.
struct Wave {
    int channels = 0, rate = 0, bits = 0;
    std::size_t samples = 0;
    int peak = 0, first = 0, last = 0;
};

// Reads a WAV with the plain 44-byte header: format at byte 12, data at byte 36. A file with
// further chunks before its data gives an empty Wave, so the caller's checks fail on the zeros.
Wave readWave(const std::string& b) {
    // Little-endian: the bytes 0x22 0x56 give 0x5622, which is 22050. The casts to unsigned keep a
    // byte of 0x80 or more from turning negative before the shift.
    auto u16 = [&](std::size_t o) {
        return static_cast<int>(static_cast<unsigned char>(b[o]) |
                                static_cast<unsigned char>(b[o + 1]) << 8);
    };
    auto u32 = [&](std::size_t o) {
        return static_cast<std::size_t>(u16(o)) | static_cast<std::size_t>(u16(o + 2)) << 16;
    };
    Wave w;
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") ||
        b.compare(36, 4, "data"))
        return w;
    w.channels = u16(22);
    w.rate = static_cast<int>(u32(24));
    w.bits = u16(34);
    // Two bytes to a sample, counted over all channels together.
    w.samples = u32(40) / 2;
    // The data must run to the very end of the file, with nothing after it.
    EXPECT_EQ(u32(40) + 44, b.size());
    for (std::size_t i = 0; i < w.samples; ++i) {
        // The cast brings the sign back: 0xFFFF becomes -1. The absolute value is taken as an int,
        // so -32768 has one too.
        int v = static_cast<std::int16_t>(u16(44 + 2 * i));
        w.peak = std::max(w.peak, std::abs(v));
        if (i == 0) w.first = v;
        w.last = v;
    }
    return w;
}

TEST_F(Generated, SoundsAndMusicDecode) {
    for (const auto& s : m().sounds) {
        Wave w = readWave(readAll(kBuilt.resource / s.path));
        EXPECT_EQ(w.channels, 1) << s.path;
        EXPECT_EQ(w.bits, 16) << s.path;
        EXPECT_EQ(w.rate, 22050) << s.path;
        // A sound of 200 ms must have 22050 × 200 / 1000 = 4410 samples; the division drops any
        // fraction.
        EXPECT_EQ(w.samples, static_cast<std::size_t>(22050) * s.ms / 1000) << s.path;
        // -12 dBFS at most, and faded in and out so that neither end clicks.
        EXPECT_LE(w.peak, 8231) << s.path;
        // A lower bound as well, so that a silent or nearly silent file does not pass.
        EXPECT_GT(w.peak, 4000) << s.path;
        EXPECT_EQ(w.first, 0) << s.path;
        EXPECT_EQ(w.last, 0) << s.path;
    }
    // From here SDL_mixer does the decoding, as proof that a real decoder takes the files. It
    // needs an open audio device before it can load anything.
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_TRUE(Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) << Mix_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    for (const auto& s : m().sounds) {
        Mix_Chunk* c = Mix_LoadWAV((kBuilt.resource / s.path).c_str());
        EXPECT_TRUE(c) << s.path << ": " << Mix_GetError();
        if (c) Mix_FreeChunk(c);
    }
    for (const auto& music : m().music) {
        fs::path p = kBuilt.resource / music.path;
        std::string bytes = readAll(p);
        bool mp3 = p.extension() == ".mp3";
        if (mp3) {
            ASSERT_GE(bytes.size(), 4u);
            // An MPEG frame starts with eleven set bits: the whole first byte and the top three of
            // the second. The music must begin with such a frame, so a file with a tag in front
            // fails.
            EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF) << p;
            EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0) << p;
        } else {
            EXPECT_EQ(readWave(bytes).rate, 44100) << p;
        }
        Mix_Music* track = Mix_LoadMUS(p.c_str());
        ASSERT_TRUE(track) << p << ": " << Mix_GetError();
        EXPECT_EQ(Mix_GetMusicType(track), mp3 ? MUS_MP3 : MUS_WAV) << p;
        // Allows 0.2 s either way for the length the decoder reports.
        EXPECT_NEAR(Mix_MusicDuration(track), music.seconds, 0.2) << p;
        Mix_FreeMusic(track);
    }
    // Takes down in the reverse order of the setup, after each chunk and track has been freed.
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(Generated, TwoGenerationsAreByteForByteEqual) {
    // The process number keeps test runs that overlap out of each other's folder; leftovers under
    // the same name are removed first.
    fs::path base = fs::temp_directory_path() / ("assetgen_twice_" + std::to_string(::getpid()));
    fs::remove_all(base);
    TreeRoots a{base / "a/resource", base / "a/download"},
        b{base / "b/resource", base / "b/download"};
    const FontFiles fonts{VAROZ_ASSET_FONT, VAROZ_ASSET_CJK_FONT};
    // The two runs differ in their last argument, 3 and 5, and the files must not depend on it.
    generateInto(m(), fonts, a, 3);
    generateInto(m(), fonts, b, 5);
    for (const auto& f : expand(m())) {
        std::string built = readAll(kBuilt.of(f.tree) / f.path);
        // Both trees are compared with the built one, so they equal each other as well, and the
        // build's own output is shown to be repeatable.
        ASSERT_EQ(readAll(a.of(f.tree) / f.path), built) << f.path;
        ASSERT_EQ(readAll(b.of(f.tree) / f.path), built) << f.path;
    }
    // A failed ASSERT above returns before this line, so the differing trees then stay on disk to
    // be compared.
    fs::remove_all(base);
}

TEST_F(Generated, MissingFontNamesThePackage) {
    const std::pair<FontFiles, const char*> cases[] = {
        {{"/nonexistent/DejaVuSans-Bold.ttf", VAROZ_ASSET_CJK_FONT}, "fonts-dejavu-core"},
        {{VAROZ_ASSET_FONT, "/nonexistent/NotoSansCJK-Bold.ttc"}, "fonts-noto-cjk"}};
    for (const auto& [fonts, package] : cases) {
        try {
            // The output folders do not exist either. An error about them would not name the
            // package, so the font has to be what is reported.
            generateInto(m(), fonts, {"/nonexistent/a", "/nonexistent/b"});
            // Reached only if nothing was thrown.
            ADD_FAILURE() << package;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(package), std::string::npos) << e.what();
        }
    }
}

// The path must match the manifest's spelling: pictures with language variants are listed without
// ".png", the others with it.
const ImageEntry& image(const Manifest& m, const std::string& path) {
    for (const auto& e : m.images)
        if (e.path == path) return e;
    throw std::runtime_error("no image " + path);
}

// Gives the file name of a picture for a language and scale. For an entry with variants,
// "btn_resume" becomes "btn_resume.png" in English and "btn_resume_ko.png" in Korean; an entry
// without them keeps its path whatever the language.
std::string fileOf(const ImageEntry& e, const std::string& lang, int scale) {
    std::string p = e.lang ? e.path + (lang == "en" ? "" : "_" + lang) + ".png" : e.path;
    return scale == 2 ? twinPath(p) : p;
}

// The game writes its message across the middle of a dialog: the tag stays out of it.
TEST_F(Generated, DialogBackgroundsKeepTheirMiddleHalfFree) {
    for (const char* bg : {"resource/image/bg_pop.png", "resource/image/bg_shop_pop.png",
                           "resource/image/bg_tutorial_clear.png", "resource/image/bg_pause.png",
                           "resource/image/bg_option"}) {
        const ImageEntry& e = image(m(), bg);
        for (int scale : {1, 2}) {
            Raster r = png(kBuilt.resource / fileOf(e, "en", scale));
            SCOPED_TRACE(fileOf(e, "en", scale));
            const int w = r.width(), h = r.height();
            // One base pixel in from the corner, so (1, 1) or (2, 2). Without this check a
            // background with no tag at all would pass the test below.
            EXPECT_EQ(r.at(scale, scale), kTagBacking) << "the tag is in its corner";
            // The centre pixel stands for the plain fill; each pixel of the middle half in both
            // directions must equal it exactly.
            const Color plain = r.at(w / 2, h / 2);
            int marked = 0;
            for (int y = h / 4; y < h * 3 / 4; ++y)
                for (int x = w / 4; x < w * 3 / 4; ++x) marked += !(r.at(x, y) == plain);
            EXPECT_EQ(marked, 0);
        }
    }
}

// Ink: pixels far from the button's own fill, within the middle of the button.
struct Ink {
    int count = 0;
    Rect bounds;
};
// Measures a button's word by colour: counts the pixels that stand out from the fill and finds the
// box around them.
Ink captionInk(const Raster& r, int scale) {
    // The fill is sampled six base pixels in from the bottom right corner, clear of the border and
    // of the word in the middle.
    const Color fill = r.at(r.width() - 6 * scale, r.height() - 6 * scale);
    // Starts with an inside-out box, so that the first ink pixel sets all four sides.
    int x0 = r.width(), y0 = r.height(), x1 = -1, y1 = -1;
    Ink ink;
    // Below the corner tag's band and above its mirror, inside the border.
    for (int y = r.height() * 7 / 20; y < r.height() * 13 / 20; ++y)
        for (int x = r.width() / 12; x < r.width() * 11 / 12; ++x) {
            Color c = r.at(x, y);
            // The sum of the three channel differences must reach 200, which leaves out the soft
            // edge pixels closest to the fill.
            if (std::abs(c.r - fill.r) + std::abs(c.g - fill.g) + std::abs(c.b - fill.b) < 200)
                continue;
            ++ink.count;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    // The sides are inclusive, so one pixel of ink is 1 wide: x1 - x0 + 1. Without ink the box
    // keeps its default.
    if (ink.count) ink.bounds = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return ink;
}

TEST_F(Generated, CaptionedButtonsShowTheirWordInTheMiddle) {
    for (const char* b : {"resource/image/btn_ok_109x40", "resource/image/btn_cancel",
                          "resource/image/btn_buy_item_none", "resource/image/btn_resume"})
        for (const char* lang : {"en", "ko", "ja"})
            for (int scale : {1, 2}) {
                const ImageEntry& e = image(m(), b);
                SCOPED_TRACE(fileOf(e, lang, scale));
                Raster r = png(kBuilt.resource / fileOf(e, lang, scale));
                Ink ink = captionInk(r, scale);
                // Grows with the area: 20 pixels at the plain size, 80 at double. A button without
                // a readable word fails here.
                EXPECT_GE(ink.count, 20 * scale * scale);
                // Centred: the word's middle lies near the picture's.
                EXPECT_NEAR(ink.bounds.x + ink.bounds.w / 2.0, r.width() / 2.0, 4.0 * scale);
                EXPECT_NEAR(ink.bounds.y + ink.bounds.h / 2.0, r.height() / 2.0, 4.0 * scale);
            }
}

TEST_F(Generated, LanguageVariantsDifferByTheirWordsAtTheBaseSize) {
    // (The text table's Japanese "Cancel" is the English word, so that file is not one of these.)
    for (const char* b : {"resource/image/btn_giveup", "resource/image/btn_item_throw_none",
                          "resource/image/img_select_reward_title"}) {
        const ImageEntry& e = image(m(), b);
        for (int scale : {1, 2}) {
            Raster en = png(kBuilt.resource / fileOf(e, "en", scale));
            // The strip taken by the corner tag plus two pixels. It is cut from the top and, to
            // keep the rest centred, from the bottom too, so that a difference in the tag cannot
            // pass for a difference in the words.
            const int band = (tagHeight(e.size.h) + 2) * scale;
            auto words = [&](const Raster& r) {
                return r.crop({0, band, r.width(), r.height() - 2 * band});
            };
            for (const char* lang : {"ko", "ja"}) {
                Raster other = png(kBuilt.resource / fileOf(e, lang, scale));
                SCOPED_TRACE(fileOf(e, lang, scale));
                EXPECT_EQ(other.width(), en.width());
                EXPECT_EQ(other.height(), en.height());
                EXPECT_FALSE(words(other) == words(en));
            }
            // Both variants could differ from English and still be the same picture, so they are
            // compared with each other as well.
            EXPECT_FALSE(words(png(kBuilt.resource / fileOf(e, "ko", scale))) ==
                         words(png(kBuilt.resource / fileOf(e, "ja", scale))));
        }
    }
}

TEST(Captions, ThatCannotFitAreClippedWithAWarningNamingTheFile) {
    std::string error;
    ASSERT_TRUE(initMedia(&error)) << error;
    TextRenderer text(VAROZ_ASSET_FONT, VAROZ_ASSET_CJK_FONT);
    Art art(text);
    // 30 × 20 pixels are far too few for the sentence below. The picture must still come out at
    // its own size, with one warning that names it.
    ImageEntry tiny{"resource/image/btn_tiny.png", {30, 20}, false, "", std::nullopt, {}};
    tiny.caption.words["en"] = "Much too long a word";
    Raster r = art.image(tiny, "", 1);
    EXPECT_EQ(r.width(), 30);
    EXPECT_EQ(r.height(), 20);
    ASSERT_EQ(art.warnings().size(), 1u);
    EXPECT_NE(art.warnings()[0].find("btn_tiny.png"), std::string::npos) << art.warnings()[0];
    ImageEntry roomy = tiny;
    roomy.size = {200, 60};
    // The same words fit into 200 × 60, so the count stays at the one warning from before.
    art.image(roomy, "", 1);
    EXPECT_EQ(art.warnings().size(), 1u);
}

TEST(Captions, TextKeysTakeTheirWordsFromTheTextTables) {
    Manifest m = parseManifest(R"({"schema": 1, "images": [
        {"path": "resource/image/b", "size": [40, 20], "lang": true, "caption": {"text": "app_cancel"},
         "used_by": ["x"]}]})");
    resolveCaptions(m, VAROZ_ASSET_TEXTS);
    EXPECT_EQ(m.images[0].captionFor("ko"), "취소");
    EXPECT_EQ(m.images[0].captionFor("en"), "Cancel");
    // An empty language falls back to the English word.
    EXPECT_EQ(m.images[0].captionFor(""), "Cancel");
    Manifest bad = parseManifest(R"({"schema": 1, "images": [
        {"path": "resource/image/c.png", "size": [40, 20], "caption": {"text": "no_such_key"},
         "used_by": ["x"]}]})");
    // An unknown text key must stop the run, and the message has to name both the picture and the
    // key so that the manifest can be mended.
    try {
        resolveCaptions(bad, VAROZ_ASSET_TEXTS);
        // Reached only if resolveCaptions accepted the unknown key.
        FAIL();
    } catch (const ManifestError& e) {
        EXPECT_NE(std::string(e.what()).find("resource/image/c.png"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("no_such_key"), std::string::npos);
    }
}

// Every sheet's frames, one row per motion, for people to look at.
TEST_F(Generated, MotionSheetsForPeopleToLookAt) {
    const char* build = std::getenv("VAROZ_BUILD_DIR");
    // Uses the build folder if the environment names one, otherwise the folder the test was
    // started in.
    const fs::path dir = fs::path(build ? build : ".") / "screenshots" / "art";
    fs::create_directories(dir);
    TextRenderer text(VAROZ_ASSET_FONT);
    for (const auto& s : m().sheets) {
        // These sheets hold single characters, so there is no motion to look at.
        if (s.style == "glyphs" || s.style == "digits") continue;
        Raster img = png(kBuilt.of(s.tree) / (s.path + "@2x.png"));
        json d = descriptor(s, 2);
        auto specs = sheetFrames(s);
        std::vector<std::string> rows;
        // The first pass finds the largest cell and the longest row, which fix the page size
        // before anything is drawn.
        int cellW = 0, cellH = 0, most = 0;
        std::map<std::string, int> perRow;
        for (const auto& f : specs) {
            // A new row begins where the sequence name changes from one frame to the next.
            if (rows.empty() || rows.back() != f.sequence) rows.push_back(f.sequence);
            cellW = std::max(cellW, f.cell.w * 2);
            cellH = std::max(cellH, f.cell.h * 2);
            most = std::max(most, ++perRow[f.sequence]);
        }
        // Wide laser frames get their own scale so the page stays readable.
        const int shrink = cellW > 400 ? 2 : 1;
        const int cw = cellW / shrink, ch = cellH / shrink, label = 110, pad = 4;
        Raster page(label + most * (cw + pad) + pad,
                    static_cast<int>(rows.size()) * (ch + pad) + pad, {48, 52, 60, 255});
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const json& f = d["sheet"]["frames"][i];
            int row = static_cast<int>(std::find(rows.begin(), rows.end(), specs[i].sequence) -
                                       rows.begin());
            // The frame's number sets its column: with cells 100 wide, frame 3 stands at 110 + 2 ×
            // 104 = 318.
            int y = pad + row * (ch + pad), x = label + (specs[i].number - 1) * (cw + pad);
            if (specs[i].number == 1) {
                // An empty sequence name is written as a pair of quotes, so its row does not look
                // unlabelled.
                Raster t = text.render(specs[i].sequence.empty() ? "\"\"" : specs[i].sequence, 14,
                                       {240, 240, 240, 255});
                page.draw(t, pad, y + (ch - t.height()) / 2);
            }
            // The whole cell is filled with a ground colour and the cut laid on it at its source
            // offset, so the page shows how much was trimmed and whether the figure jumps.
            Raster full(specs[i].cell.w * 2, specs[i].cell.h * 2, {92, 110, 84, 255});
            Raster cut = img.crop({f["x"], f["y"], f["width"], f["height"]});
            full.draw(cut, f.value("sourceX", 0), f.value("sourceY", 0));
            page.draw(shrink == 1 ? full : full.scaled(full.width() / 2, full.height() / 2), x, y);
        }
        std::string error;
        EXPECT_TRUE(savePng(page, dir / ("sheet_" + baseName(s.path) + ".png"), &error)) << error;
    }
}

// Every picture of one language on a page (backgrounds at half size), for people to look at.
TEST_F(Generated, PicturePagesForPeopleToLookAt) {
    const char* build = std::getenv("VAROZ_BUILD_DIR");
    const fs::path dir = fs::path(build ? build : ".") / "screenshots" / "art";
    fs::create_directories(dir);
    for (const char* lang : {"en", "ko", "ja"}) {
        std::vector<Raster> shown;
        for (const auto& e : m().images) {
            // Pictures without language variants look the same in each language and appear on the
            // English page only.
            if (!e.lang && std::string(lang) != "en") continue;
            Raster r = png(kBuilt.resource / fileOf(e, lang, 1));
            if (r.width() > 250) r = r.scaled(r.width() / 2, r.height() / 2);
            shown.push_back(std::move(r));
        }
        const int pageW = 1200, gap = 6;
        std::vector<std::pair<int, int>> at;
        int x = gap, y = gap, row = 0;
        for (const auto& r : shown) {
            // Starts a new row when the picture and its gap would pass the right edge. Pictures
            // 250 wide land at x 6, 262, 518 and 774; a fifth would need 1030 + 256 = 1286 of the
            // 1200 and wraps.
            if (x + r.width() + gap > pageW) x = gap, y += row + gap, row = 0;
            at.push_back({x, y});
            x += r.width() + gap;
            row = std::max(row, r.height());
        }
        // The height is known only once all pictures have a place, so drawing waits for a second
        // loop. The last row has not been added to y yet and is added here.
        Raster page(pageW, y + row + gap, {40, 42, 50, 255});
        for (std::size_t i = 0; i < shown.size(); ++i)
            page.draw(shown[i], at[i].first, at[i].second);
        std::string error;
        EXPECT_TRUE(savePng(page, dir / (std::string("pictures_") + lang + ".png"), &error))
            << error;
    }
}

TEST_F(Generated, ContactSheetShowsEverySheet) {
    Raster page = png(VAROZ_ASSET_CONTACT);
    // Works the layout out again from the manifest: a page built from an older list of sheets
    // would differ in size as soon as the layout did.
    ContactLayout layout = contactLayout(m());
    EXPECT_EQ(page.width(), layout.page.w);
    EXPECT_EQ(page.height(), layout.page.h);
    EXPECT_EQ(layout.tiles.size(), m().sheets.size());
}

}  // namespace
}  // namespace assetgen
