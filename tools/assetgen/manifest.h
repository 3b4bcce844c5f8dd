#pragma once
// The asset manifest: every stand-in file the game reads, as compact patterns. Parsing checks
// everything a generation relies on, so a bad entry stops the build before any file is written.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace assetgen {

struct Size {
    int w = 0;
    int h = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
};

// Which output tree a file lands in: the game's resource folder, or the folder the local
// server offers for download.
enum class Tree { Resource, Download };

// The word a picture carries in the finished game. Either the words themselves, by language, or
// the key of the game's text table that says it (filled in by resolveCaptions).
struct Caption {
    std::string key;
    std::map<std::string, std::string> words;  // "en", "ko", "ja"
    bool empty() const { return key.empty() && words.empty(); }
    bool operator==(const Caption&) const = default;
};

struct ImageEntry {
    std::string path;  // with ".png"; for per-language images the base without it
    Size size;
    bool lang = false;
    // "", "grid", "plain" or "label" (words alone on a transparent ground, for a picture the game
    // lays over others)
    std::string style;
    std::optional<Rect> bar;  // only this part is drawn; the rest stays transparent
    Caption caption;
    // The word for one of the image's files: its own language's, English for the base file.
    std::string captionFor(const std::string& lang) const;
};

struct MaskEntry {
    std::string path;
    Size size;
    Rect window;  // the white part
};

struct Sequence {
    std::string name;
    int count = 0;
    Size cell;  // this sequence's frame size
};

struct ExtraFrames {
    std::string name;  // frame names are "<name>_<n>"
    int count = 0;
};

struct SheetEntry {
    std::string path;  // without extension
    Size cell;
    std::vector<Sequence> sequences;  // manifest order
    bool trim = true;
    std::string names = "{sheet}_{seq}_{n}";
    std::vector<ExtraFrames> extraFrames;
    Tree tree = Tree::Resource;
    std::string style;                // "", "digits" or, for bitmap fonts, "glyphs"
    std::vector<std::string> glyphs;  // a font's characters (UTF-8), frame n shows glyphs[n-1]
};

struct SoundEntry {
    std::string path;
    int ms = 0;
    int beeps = 1;
};

struct MusicEntry {
    std::string path;
    int seconds = 0;
};

// Patterns are expanded on reading: one entry per concrete path. Bitmap fonts are read into
// `sheets` as sheets of one sequence "glyph".
struct Manifest {
    std::vector<ImageEntry> images;
    std::vector<MaskEntry> masks;
    std::vector<SheetEntry> sheets;
    std::vector<SoundEntry> sounds;
    std::vector<MusicEntry> music;
};

class ManifestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "{a,b}" and "{1..20}" groups, expanded left to right (the first group varies slowest).
std::vector<std::string> expandPattern(const std::string& pattern);

Manifest parseManifest(const std::string& text);
Manifest loadManifest(const std::filesystem::path& file);

// Replaces every caption that names a text key by that key's words, read from "<lang>.json" in
// `textsDir` (the local game server's text tables). Throws ManifestError naming the entry.
void resolveCaptions(Manifest& manifest, const std::filesystem::path& textsDir);

// The languages a caption may be given in.
inline constexpr const char* kCaptionLanguages[] = {"en", "ko", "ja"};

enum class FileKind { Image, Mask, SheetImage, SheetDescriptor, Sound, Music };

struct OutputFile {
    std::string path;  // relative to its tree's root, "resource/..."
    Tree tree = Tree::Resource;
    FileKind kind = FileKind::Image;
    std::size_t entry = 0;  // index in the manifest list of its kind
    int scale = 1;
    std::string lang;  // "en", "ko" or "ja" for per-language images
};

// Every file a generation writes, sorted by tree and path. Throws ManifestError on a path
// that two entries produce.
std::vector<OutputFile> expand(const Manifest& manifest);

// Inserts "@2x" before the extension of a one-dot file name.
std::string twinPath(const std::string& path);

// The name that frame n of a sequence gets.
std::string frameName(const std::string& pattern, const std::string& sheetBase,
                      const std::string& sequence, int n);

// The last path segment.
std::string baseName(const std::string& path);

// A path of plain relative segments under one of the game's asset folders.
bool isAssetPath(const std::string& path);

}  // namespace assetgen
