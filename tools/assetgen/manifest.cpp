/*
 * Reads the JSON manifest into lists of images, masks, sheets, sounds and music, and works out
 * which files they stand for. parseManifest checks the top level, hands each list to its reader
 * and ends with expand, which turns entries into output files and refuses a path produced twice.
 * The readers share small checks that throw through fail, so a caller gets a complete Manifest or
 * an exception. Captions given by a text key stay open until resolveCaptions has looked them up,
 * which must happen before captionFor is asked, as that sees only the words.
 */
#include "assetgen/manifest.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "assetgen/sheet.h"

namespace assetgen {

using Json = nlohmann::ordered_json;

namespace {

// The entry is named by its pattern or, once that is expanded, by the single path, so the message
// leads back to the place in the manifest. Being noreturn, it lets a function such as expanded end
// in a call to it without a return.
[[noreturn]] void fail(const std::string& entry, const std::string& reason) {
    throw ManifestError("manifest entry \"" + entry + "\": " + reason);
}

// The size test comes first because the subtraction would wrap round for a string shorter than the
// tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Refusing unknown keys turns a misspelt optional key into an error; otherwise its default would
// be used without a word.
void checkKeys(const Json& entry, const std::string& name,
               std::initializer_list<const char*> allowed) {
    for (const auto& item : entry.items()) {
        const std::string& key = item.key();
        bool known =
            std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
        if (known) continue;
        // Reached only from lists that do not allow "lang", so images never get this message.
        if (key == "lang") fail(name, "\"lang\" applies to images only");
        fail(name, "unknown key \"" + key + "\"");
    }
}

// Each reader calls this first, because later messages need the path as the entry's name. Until it
// is known, errors can name only the list.
std::string entryPath(const Json& entry, const std::string& list) {
    if (!entry.is_object())
        throw ManifestError("manifest list \"" + list + "\": an entry is not an object");
    auto it = entry.find("path");
    if (it == entry.end() || !it->is_string() || it->get<std::string>().empty())
        throw ManifestError("manifest list \"" + list + "\": an entry has no \"path\"");
    return it->get<std::string>();
}

// The names are checked for their form and then dropped; nothing from "used_by" reaches the
// Manifest.
void checkUsedBy(const Json& entry, const std::string& name) {
    auto it = entry.find("used_by");
    if (it == entry.end() || !it->is_array() || it->empty())
        fail(name, "\"used_by\" missing or empty");
    for (const auto& p : *it)
        if (!p.is_string() || p.get<std::string>().empty())
            fail(name, "\"used_by\" holds a value that is not a name");
}

// Takes 1 to 100000. The value is compared as long long before it is narrowed, so a number too
// large for int is refused, not cut short. A value written 2.0 fails too, as the JSON library
// holds it as a floating-point number.
int positiveInt(const Json& v, const std::string& name, const std::string& key) {
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 100000)
        fail(name, "\"" + key + "\" must be a whole number of at least 1");
    return v.get<int>();
}

// Both parts go through positiveInt, so no size read here is zero or negative.
Size readSize(const Json& entry, const std::string& name, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_array() || it->size() != 2)
        fail(name, std::string("\"") + key + "\" must be [width, height]");
    return {positiveInt((*it)[0], name, key), positiveInt((*it)[1], name, key)};
}

// One dot at most in the file name, since the game's scale suffix goes before every dot.
void checkFilePath(const std::string& path, const std::string& name) {
    // Callers pass the path with an ending it will have on disk, such as "_ko.png" or "@2x.json",
    // so the rules are applied to a real output name.
    if (!isAssetPath(path))
        fail(name, "path \"" + path +
                       "\" is not plain segments under resource/{image,sprite,sound,uiobj}/");
    std::string base = baseName(path);
    if (std::count(base.begin(), base.end(), '.') > 1)
        fail(name, "file name \"" + base + "\" has a second dot");
}

// expandPattern reports only what is wrong with the braces; throwing again through fail adds the
// pattern it was found in. For a sequence, that is the sequence's key, not the sheet's path.
std::vector<std::string> expanded(const std::string& pattern) {
    try {
        return expandPattern(pattern);
    } catch (const ManifestError& e) {
        fail(pattern, e.what());
    }
}

// Cuts a text into code points, each kept as its own string of bytes. A letter followed by a
// combining mark therefore gives two items. The JSON parser refuses malformed UTF-8, so the lead
// byte can be relied on for the length.
std::vector<std::string> splitUtf8(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length. For the bytes C3 A9, C3 >> 5 is 6, so two
        // bytes are taken; a lead byte E3 has E3 >> 4 equal to 14 and takes three.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A caption is either a key into the text tables or the words themselves. An empty object fails
// for want of an "en" word. With lang set, "ko" and "ja" are required as well, since each language
// gets its own picture.
Caption readCaption(const Json& v, const std::string& name, bool lang) {
    if (!v.is_object()) fail(name, "\"caption\" must be an object of words by language");
    Caption c;
    for (const auto& [key, word] : v.items()) {
        if (key == "text") {
            if (!word.is_string() || word.get<std::string>().empty())
                fail(name, "caption \"text\" must name a key of the text table");
            c.key = word.get<std::string>();
            continue;
        }
        // A plain reference: clang before 16 cannot capture a structured binding.
        const std::string& lang_key = key;
        bool known = std::any_of(std::begin(kCaptionLanguages), std::end(kCaptionLanguages),
                                 [&](const char* l) { return lang_key == l; });
        if (!known) fail(name, "caption language \"" + key + "\" is unknown (en, ko, ja)");
        if (!word.is_string() || word.get<std::string>().empty())
            fail(name, "caption \"" + key + "\" is not a text");
        c.words[key] = word.get<std::string>();
    }
    if (!c.key.empty() && !c.words.empty())
        fail(name, "a caption gives either a text key or its words, not both");
    // A caption with a key skips these checks; resolveCaptions later demands a text in every
    // caption language.
    if (c.key.empty()) {
        if (!c.words.count("en")) fail(name, "caption has no \"en\" word");
        if (lang)
            for (const char* l : {"ko", "ja"})
                if (!c.words.count(l))
                    fail(name,
                         std::string("caption of a per-language image has no \"") + l + "\" word");
    }
    return c;
}

// The settings are read once and copied to every path the pattern expands to. Errors in the
// settings therefore name the pattern, while errors in a path name that path.
void readImages(const Json& list, Manifest& m) {
    for (const auto& e : list) {
        std::string pattern = entryPath(e, "images");
        checkKeys(e, pattern, {"path", "used_by", "size", "lang", "style", "bar", "caption"});
        checkUsedBy(e, pattern);
        Size size = readSize(e, pattern, "size");
        bool lang = false;
        if (auto it = e.find("lang"); it != e.end()) {
            if (!it->is_boolean()) fail(pattern, "\"lang\" must be true or false");
            lang = it->get<bool>();
        }
        std::string style;
        if (auto it = e.find("style"); it != e.end()) {
            if (!it->is_string() || (*it != "grid" && *it != "plain" && *it != "label"))
                fail(pattern, "\"style\" must be \"grid\", \"plain\" or \"label\"");
            style = it->get<std::string>();
        }
        std::optional<Rect> bar;
        if (auto it = e.find("bar"); it != e.end()) {
            if (!it->is_array() || it->size() != 4 ||
                !std::all_of(it->begin(), it->end(),
                             [](const Json& v) { return v.is_number_integer(); }))
                fail(pattern, "\"bar\" must be [x, y, width, height]");
            Rect b{(*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>(),
                   (*it)[3].get<int>()};
            // A bar may touch the edge: in an image 100 wide, x 80 with width 20 passes and width
            // 21 fails.
            if (b.x < 0 || b.y < 0 || b.w < 1 || b.h < 1 || b.x + b.w > size.w ||
                b.y + b.h > size.h)
                fail(pattern, "\"bar\" lies outside the image");
            bar = b;
        }
        Caption caption;
        // This must come after "lang" is read, which decides the languages the caption has to
        // hold.
        if (auto it = e.find("caption"); it != e.end()) caption = readCaption(*it, pattern, lang);
        for (const auto& path : expanded(pattern)) {
            if (lang) {
                // A per-language path is a stem to which expand adds ".png", "_ko.png" and
                // "_ja.png", so an ending of its own would stand in the middle of the name.
                if (baseName(path).find('.') != std::string::npos)
                    fail(path, "a per-language image is named by its base, without \".png\"");
                // One of the three names is enough to test, as they differ only in what follows
                // the stem.
                checkFilePath(path + "_ko.png", path);
            } else {
                if (!endsWith(path, ".png")) fail(path, "an image path ends in \".png\"");
                checkFilePath(path, path);
            }
            m.images.push_back({path, size, lang, style, bar, caption});
        }
    }
}

void readMasks(const Json& list, Manifest& m) {
    for (const auto& e : list) {
        std::string pattern = entryPath(e, "masks");
        checkKeys(e, pattern, {"path", "used_by", "size", "window"});
        checkUsedBy(e, pattern);
        Size size = readSize(e, pattern, "size");
        if (size.w % 4 || size.h % 4) fail(pattern, "mask sizes are multiples of 4");
        // Without a "window" the border is 4 pixels on each side: a 64 x 32 mask gets the window
        // 4, 4, 56, 24.
        Rect win{4, 4, size.w - 8, size.h - 8};
        if (auto it = e.find("window"); it != e.end()) {
            if (!it->is_array() || it->size() != 4)
                fail(pattern, "\"window\" must be [x, y, width, height]");
            for (const auto& v : *it)
                if (!v.is_number_integer())
                    fail(pattern, "\"window\" holds a value that is not whole");
            win = {(*it)[0].get<int>(), (*it)[1].get<int>(), (*it)[2].get<int>(),
                   (*it)[3].get<int>()};
        }
        // The default window passes through this test too. A mask 8 pixels wide would get a window
        // of width 0 and is refused here.
        if (win.w < 1 || win.h < 1 || win.x < 4 || win.y < 4 || win.x + win.w > size.w - 4 ||
            win.y + win.h > size.h - 4)
            fail(pattern, "the window leaves a black border under 4 pixels");
        for (const auto& path : expanded(pattern)) {
            if (!endsWith(path, ".png")) fail(path, "a mask path ends in \".png\"");
            checkFilePath(path, path);
            m.masks.push_back({path, size, win});
        }
    }
}

// Works on the frames from sheetFrames, the same list that buildSheet draws. A clash or an
// oversized sheet is thus reported when the manifest is read, before any drawing starts.
void checkSheetFrames(const SheetEntry& s) {
    std::set<std::pair<std::string, int>> seen;
    for (const auto& f : sheetFrames(s)) {
        if (!seen.insert({f.sequence, f.number}).second)
            fail(s.path, "two frames share sequence \"" + f.sequence + "\" and number " +
                             std::to_string(f.number));
    }
    std::vector<Size> sizes;
    // Whole cells are measured, even for a trimmed sheet. Trimming needs the drawn pixels, and
    // buildSheet never cuts a frame larger than its cell.
    for (const auto& f : sheetFrames(s)) sizes.push_back(f.cell);
    if (!chooseSheetSize(sizes)) fail(s.path, "the frames do not fit a 1024 x 1024 sheet");
}

// A sheet path is a stem to which expand adds ".png" and ".json". The name tested is that of the
// 2x descriptor, which twinPath forms by putting "@2x" before the dot.
void readSheetPath(const std::string& path, const std::string& name) {
    if (baseName(path).find('.') != std::string::npos) fail(name, "a sheet path has no extension");
    checkFilePath(path + "@2x.json", name);
}

// Everything but the path is gathered in proto, which starts fresh for each entry and is copied
// for every path of the pattern. The frame checks then run on each finished copy.
void readSheets(const Json& list, Manifest& m) {
    for (const auto& e : list) {
        std::string pattern = entryPath(e, "sheets");
        checkKeys(e, pattern,
                  {"path", "used_by", "cell", "sequences", "trim", "names", "extraFrames", "tree",
                   "style"});
        checkUsedBy(e, pattern);
        SheetEntry proto;
        proto.cell = readSize(e, pattern, "cell");
        if (auto it = e.find("trim"); it != e.end()) {
            if (!it->is_boolean()) fail(pattern, "\"trim\" must be true or false");
            proto.trim = it->get<bool>();
        }
        if (auto it = e.find("names"); it != e.end()) {
            // Without {n}, frameName would give all frames of a sequence the same name.
            if (!it->is_string() || it->get<std::string>().find("{n}") == std::string::npos)
                fail(pattern, "\"names\" must be a text holding {n}");
            proto.names = it->get<std::string>();
        }
        if (auto it = e.find("tree"); it != e.end()) {
            if (*it == "resource")
                proto.tree = Tree::Resource;
            else if (*it == "download")
                proto.tree = Tree::Download;
            else
                fail(pattern, "\"tree\" must be \"resource\" or \"download\"");
        }
        if (auto it = e.find("style"); it != e.end()) {
            if (!it->is_string() || *it != "digits") fail(pattern, "\"style\" must be \"digits\"");
            proto.style = "digits";
        }
        auto seqs = e.find("sequences");
        if (seqs != e.end() && !seqs->is_object()) fail(pattern, "\"sequences\" must be an object");
        if (seqs != e.end()) {
            // The ordered JSON type keeps keys as they stand in the manifest, so sequences are
            // stored in the written order and not by alphabet.
            for (const auto& [key, value] : seqs->items()) {
                int count = 0;
                Size cell = proto.cell;
                // A bare number is the count and takes the sheet's cell. An object such as
                // {"count": 8, "cell": [64, 64]} can give the sequence a cell of its own.
                if (value.is_object()) {
                    for (const auto& [k, v] : value.items())
                        if (k != "count" && k != "cell")
                            fail(pattern, "sequence \"" + key + "\": unknown key \"" + k + "\"");
                    if (!value.contains("count"))
                        fail(pattern, "sequence \"" + key + "\" has no count");
                    count = positiveInt(value["count"], pattern, key);
                    if (value.contains("cell")) cell = readSize(value, pattern + " " + key, "cell");
                } else {
                    if (!value.is_number_integer() || value.get<long long>() < 1)
                        fail(pattern, "sequence \"" + key + "\" needs a count of at least 1");
                    count = value.get<int>();
                }
                // The key may be a pattern too: "walk{1..3}" with a count of 8 gives three
                // sequences of 8 frames each.
                for (const auto& name : expanded(key)) {
                    if (name.find('_') != std::string::npos)
                        fail(pattern, "sequence name \"" + name + "\" holds \"_\"");
                    if (name.empty()) fail(pattern, "an empty sequence name");
                    proto.sequences.push_back({name, count, cell});
                }
            }
        }
        if (auto it = e.find("extraFrames"); it != e.end()) {
            if (!it->is_array()) fail(pattern, "\"extraFrames\" must be a list");
            for (const auto& x : *it) {
                if (!x.is_object() || !x.contains("name") || !x["name"].is_string() ||
                    !x.contains("count"))
                    fail(pattern, "an \"extraFrames\" entry needs \"name\" and \"count\"");
                for (const auto& [k, v] : x.items())
                    if (k != "name" && k != "count")
                        fail(pattern, "\"extraFrames\": unknown key \"" + k + "\"");
                proto.extraFrames.push_back(
                    {x["name"].get<std::string>(), positiveInt(x["count"], pattern, "count")});
            }
        }
        // Either list may be left out or empty, but not both.
        if (proto.sequences.empty() && proto.extraFrames.empty())
            fail(pattern, "a sheet without frames");
        for (const auto& path : expanded(pattern)) {
            readSheetPath(path, path);
            SheetEntry s = proto;
            s.path = path;
            checkSheetFrames(s);
            m.sheets.push_back(std::move(s));
        }
    }
}

// A font becomes a sheet with the style "glyphs", so packing, writing and the duplicate check
// treat it like any other sheet. Its path is taken as it stands; patterns are not expanded here.
void readFonts(const Json& list, Manifest& m) {
    for (const auto& e : list) {
        std::string path = entryPath(e, "fonts");
        checkKeys(e, path, {"path", "used_by", "cell", "chars", "names"});
        checkUsedBy(e, path);
        readSheetPath(path, path);
        SheetEntry s;
        s.path = path;
        s.cell = readSize(e, path, "cell");
        s.style = "glyphs";
        auto chars = e.find("chars");
        if (chars == e.end() || !chars->is_string() || chars->get<std::string>().empty())
            fail(path, "\"chars\" must be a non-empty text");
        s.glyphs = splitUtf8(chars->get<std::string>());
        std::set<std::string> seen;
        for (const auto& g : s.glyphs)
            if (!seen.insert(g).second) fail(path, "character \"" + g + "\" appears twice");
        if (auto it = e.find("names"); it != e.end()) {
            if (!it->is_string() || it->get<std::string>().find("{n}") == std::string::npos)
                fail(path, "\"names\" must be a text holding {n}");
            s.names = it->get<std::string>();
        }
        // One frame per character, in the order of "chars": the text "0123" gives a count of 4.
        s.sequences.push_back({"glyph", static_cast<int>(s.glyphs.size()), s.cell});
        checkSheetFrames(s);
        m.sheets.push_back(std::move(s));
    }
}

void readSounds(const Json& list, Manifest& m) {
    for (const auto& e : list) {
        std::string pattern = entryPath(e, "sounds");
        checkKeys(e, pattern, {"path", "used_by", "ms", "beeps"});
        checkUsedBy(e, pattern);
        if (!e.contains("ms")) fail(pattern, "\"ms\" missing");
        int ms = positiveInt(e["ms"], pattern, "ms");
        // Left out, it counts as 1; a 0 in the manifest is refused by positiveInt.
        int beeps = e.contains("beeps") ? positiveInt(e["beeps"], pattern, "beeps") : 1;
        for (const auto& path : expanded(pattern)) {
            if (!endsWith(path, ".wav")) fail(path, "a sound path ends in \".wav\"");
            checkFilePath(path, path);
            m.sounds.push_back({path, ms, beeps});
        }
    }
}

void readMusic(const Json& list, Manifest& m) {
    for (const auto& e : list) {
        std::string pattern = entryPath(e, "music");
        checkKeys(e, pattern, {"path", "used_by", "seconds"});
        checkUsedBy(e, pattern);
        if (!e.contains("seconds")) fail(pattern, "\"seconds\" missing");
        int seconds = positiveInt(e["seconds"], pattern, "seconds");
        for (const auto& path : expanded(pattern)) {
            // The ending also picks the format: runJob encodes ".mp3" and writes WAV data for any
            // other name, so a third ending would not match its content.
            if (!endsWith(path, ".mp3") && !endsWith(path, ".wav"))
                fail(path, "a music path ends in \".mp3\" or \".wav\"");
            checkFilePath(path, path);
            m.music.push_back({path, seconds});
        }
    }
}

}  // namespace

// Expands the first group, calls itself for the text after it, and joins every choice with every
// tail, the last group changing fastest: "a{1..2}_{x,y}" gives a1_x, a1_y, a2_x, a2_y. A pattern
// without braces gives itself and ends the recursion.
std::vector<std::string> expandPattern(const std::string& pattern) {
    std::size_t open = pattern.find('{');
    std::size_t stray = pattern.find('}');
    if (open == std::string::npos) {
        if (stray != std::string::npos) throw ManifestError("unbalanced \"}\"");
        return {pattern};
    }
    std::size_t close = pattern.find('}', open);
    // The variable stray is the first closing brace of all, so "a}b{c,d}" is refused although its
    // group is well formed.
    if (close == std::string::npos || stray < open) throw ManifestError("unbalanced \"{\"");
    std::string body = pattern.substr(open + 1, close - open - 1);
    if (body.find('{') != std::string::npos) throw ManifestError("nested \"{\"");
    std::vector<std::string> choices;
    if (std::size_t dots = body.find(".."); dots != std::string::npos) {
        std::string a = body.substr(0, dots), b = body.substr(dots + 2);
        auto isNum = [](const std::string& s) {
            // Five digits at most keep stoi within the range of int. Leading zeros pass but are
            // lost, so {01..03} gives 1, 2 and 3.
            return !s.empty() && s.size() < 6 && std::all_of(s.begin(), s.end(), ::isdigit);
        };
        // A range may hold a single number, as {3..3} does, whereas a group with commas needs two
        // choices.
        if (!isNum(a) || !isNum(b) || std::stoi(a) > std::stoi(b))
            throw ManifestError("bad range \"{" + body + "}\"");
        for (int i = std::stoi(a); i <= std::stoi(b); ++i) choices.push_back(std::to_string(i));
    } else {
        std::stringstream in(body);
        std::string item;
        while (std::getline(in, item, ',')) choices.push_back(item);
        // getline yields nothing after a final comma, so the empty choice is added by hand.
        // "{_sp,}" then gives the name with "_sp" and the plain one, just as "{,_sp}" does in the
        // other order.
        if (!body.empty() && body.back() == ',') choices.push_back("");
        if (choices.size() < 2) throw ManifestError("a group \"{" + body + "}\" needs two choices");
    }
    std::vector<std::string> out;
    std::string head = pattern.substr(0, open);
    auto tails = expandPattern(pattern.substr(close + 1));
    for (const auto& c : choices)
        for (const auto& t : tails) out.push_back(head + c + t);
    return out;
}

// Unknown top-level keys are refused, so a misspelt list is not passed over as an absent one. The
// duplicate check comes last, since it has to see every list.
Manifest parseManifest(const std::string& text) {
    // With exceptions switched off by the last argument, a syntax error comes back as a discarded
    // value and can be reported as a ManifestError.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw ManifestError("manifest: not a JSON object");
    for (const auto& [key, value] : doc.items()) {
        static const std::set<std::string> known{"schema", "images", "masks", "sheets",
                                                 "fonts",  "sounds", "music"};
        if (!known.count(key)) throw ManifestError("manifest: unknown key \"" + key + "\"");
        if (key != "schema" && !value.is_array())
            throw ManifestError("manifest: \"" + key + "\" must be a list");
    }
    if (!doc.contains("schema") || doc["schema"] != 1)
        throw ManifestError("manifest: \"schema\" must be 1");
    Manifest m;
    // The lambda returns a reference, so the array given for an absent list has to outlive the
    // call.
    static const Json empty = Json::array();
    auto list = [&](const char* k) -> const Json& { return doc.contains(k) ? doc[k] : empty; };
    readImages(list("images"), m);
    readMasks(list("masks"), m);
    readSheets(list("sheets"), m);
    readFonts(list("fonts"), m);
    readSounds(list("sounds"), m);
    readMusic(list("music"), m);
    expand(m);  // duplicates
    return m;
}

Manifest loadManifest(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ManifestError("cannot read manifest " + file.string());
    std::stringstream buf;
    buf << in.rdbuf();
    return parseManifest(buf.str());
}

// Replaces caption keys by their words in every caption language. A table is read when first asked
// for and then kept, so a manifest without keys needs no text files at all.
void resolveCaptions(Manifest& m, const std::filesystem::path& textsDir) {
    std::map<std::string, Json> tables;
    auto table = [&](const std::string& lang) -> const Json& {
        auto it = tables.find(lang);
        if (it != tables.end()) return it->second;
        std::filesystem::path file = textsDir / (lang + ".json");
        std::ifstream in(file, std::ios::binary);
        if (!in) throw ManifestError("cannot read text table " + file.string());
        std::stringstream buf;
        buf << in.rdbuf();
        Json doc = Json::parse(buf.str(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object())
            throw ManifestError("text table " + file.string() + ": not a JSON object");
        // A std::map leaves its elements in place when it grows, so references handed out earlier
        // stay valid as further tables are added.
        return tables.emplace(lang, std::move(doc)).first->second;
    };
    for (auto& e : m.images) {
        if (e.caption.key.empty()) continue;
        for (const char* lang : kCaptionLanguages) {
            const Json& t = table(lang);
            auto it = t.find(e.caption.key);
            if (it == t.end() || !it->is_string() || it->get<std::string>().empty())
                fail(e.path, "caption key \"" + e.caption.key + "\" has no " + lang + " text");
            e.caption.words[lang] = it->get<std::string>();
        }
        // readCaption allows a key or words but not both; clearing the key keeps to that, and
        // makes a second call skip this entry.
        e.caption.key.clear();
    }
}

// An empty language means "en", and a language without a word falls back to it. An image without a
// caption gives an empty text.
std::string ImageEntry::captionFor(const std::string& l) const {
    auto it = caption.words.find(l.empty() ? "en" : l);
    if (it == caption.words.end()) it = caption.words.find("en");
    return it == caption.words.end() ? std::string() : it->second;
}

std::string twinPath(const std::string& path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "@2x";
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

// Goes through the pattern once and appends replacements straight to the result, so braces inside
// a sheet or sequence name are not replaced again. Unknown words in braces are copied as they are.
// "{seq}_{n}" with "walk" and 3 gives walk_3.
std::string frameName(const std::string& pattern, const std::string& sheetBase,
                      const std::string& sequence, int n) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 7, "{sheet}") == 0) {
            out += sheetBase;
            i += 7;
        } else if (pattern.compare(i, 5, "{seq}") == 0) {
            out += sequence;
            i += 5;
        } else if (pattern.compare(i, 3, "{n}") == 0) {
            out += std::to_string(n);
            i += 3;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

std::string baseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isAssetPath(const std::string& path) {
    static const char* roots[] = {"resource/image/", "resource/sprite/", "resource/sound/",
                                  "resource/uiobj/"};
    bool under = std::any_of(std::begin(roots), std::end(roots),
                             [&](const char* r) { return path.rfind(r, 0) == 0; });
    // The split below knows only "/", so a backslash, which separates directories on Windows,
    // could hide a ".." inside a segment.
    if (!under || path.find('\\') != std::string::npos) return false;
    std::stringstream in(path);
    std::string seg;
    std::size_t segments = 0;
    while (std::getline(in, seg, '/')) {
        if (seg.empty() || seg == "." || seg == "..") return false;
        ++segments;
    }
    // getline gives no empty segment after a final slash, so that case needs its own test. Three
    // segments are the least: "resource", its folder and a file name.
    return segments >= 3 && path.back() != '/';
}

// The one place that decides which files exist: generateInto writes what it returns, and the
// generate command checks and lists the same set. Pictures and sheets get a 2x twin, sounds and
// music do not. Each entry index points into the manifest list of its kind, so that list must stay
// unchanged while the result is in use.
std::vector<OutputFile> expand(const Manifest& m) {
    std::vector<OutputFile> out;
    auto add = [&](std::string path, Tree tree, FileKind kind, std::size_t entry,
                   std::string lang) {
        // The twin is pushed first, because the next line moves path and lang away.
        out.push_back({twinPath(path), tree, kind, entry, 2, lang});
        out.push_back({std::move(path), tree, kind, entry, 1, std::move(lang)});
    };
    for (std::size_t i = 0; i < m.images.size(); ++i) {
        const auto& e = m.images[i];
        if (!e.lang) {
            add(e.path, Tree::Resource, FileKind::Image, i, "");
            continue;
        }
        // English takes the plain name; only the other two languages carry a suffix.
        add(e.path + ".png", Tree::Resource, FileKind::Image, i, "en");
        add(e.path + "_ko.png", Tree::Resource, FileKind::Image, i, "ko");
        add(e.path + "_ja.png", Tree::Resource, FileKind::Image, i, "ja");
    }
    for (std::size_t i = 0; i < m.masks.size(); ++i)
        add(m.masks[i].path, Tree::Resource, FileKind::Mask, i, "");
    for (std::size_t i = 0; i < m.sheets.size(); ++i) {
        const auto& s = m.sheets[i];
        add(s.path + ".png", s.tree, FileKind::SheetImage, i, "");
        add(s.path + ".json", s.tree, FileKind::SheetDescriptor, i, "");
    }
    for (std::size_t i = 0; i < m.sounds.size(); ++i)
        out.push_back({m.sounds[i].path, Tree::Resource, FileKind::Sound, i, 1, ""});
    for (std::size_t i = 0; i < m.music.size(); ++i)
        out.push_back({m.music[i].path, Tree::Resource, FileKind::Music, i, 1, ""});

    // Sorting makes the order of the files, and so of the written list, independent of the order
    // of entries in the manifest.
    std::sort(out.begin(), out.end(), [](const OutputFile& a, const OutputFile& b) {
        return std::tie(a.tree, a.path) < std::tie(b.tree, b.path);
    });
    // A download copy shadows the built-in one, so one path may not be in both trees either.
    std::map<std::string, const OutputFile*> seen;
    for (const auto& f : out) {
        // The key is the full output path, so entries of different kinds can clash as well: an
        // image x.png and a sheet x in the same folder both produce x.png.
        auto [it, fresh] = seen.emplace(f.path, &f);
        if (!fresh) throw ManifestError("manifest: \"" + f.path + "\" is produced twice");
    }
    return out;
}

}  // namespace assetgen
