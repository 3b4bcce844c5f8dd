#pragma once
// Seams the SDL shell fills with real fonts and image files. The null versions here are
// deterministic so that layout tests give the same numbers on every machine.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Font {
    std::string name = "default";  // font family; "default" and "bold" are always known
    double size = 14;              // points
    friend bool operator==(const Font&, const Font&) = default;
};

struct TextLine {
    std::string text;
    double width = 0;  // points
};

// A text broken into lines; width is the widest line, height is lines × lineHeight.
struct TextLayout {
    std::vector<TextLine> lines;
    double width = 0;
    double height = 0;
    double lineHeight = 0;
};

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // Lays out UTF-8 text: breaks at '\n' and, when boxWidth > 0, wraps at spaces (or inside a
    // word too long for the box) so that no line is wider than boxWidth.
    virtual TextLayout layout(std::string_view text, const Font& font, double boxWidth) = 0;
};

// Every code point is 0.5 × size wide (1.0 × size for wide CJK), lines are 1.2 × size high.
class NullTextMeasurer : public TextMeasurer {
  public:
    TextLayout layout(std::string_view text, const Font& font, double boxWidth) override;
};

// Pixel size of an image file.
struct ImageInfo {
    int width = 0;
    int height = 0;
};

class ImageLoader {
  public:
    virtual ~ImageLoader() = default;
    // The size of the image at an absolute path, or nothing when it cannot be made.
    virtual std::optional<ImageInfo> probe(const std::filesystem::path& file) = 0;
};

// Reads the size from a PNG file's header (no decoding); files registered with addVirtual
// exist without a file on disk, for tests that need pictures the build does not make.
class NullImageLoader : public ImageLoader {
  public:
    std::optional<ImageInfo> probe(const std::filesystem::path& file) override;
    // Makes `file` (absolute, as resolved by the runtime) known with the given pixel size.
    void addVirtual(const std::filesystem::path& file, int width, int height);

  private:
    std::map<std::string, ImageInfo> virtual_;
};

}  // namespace platform
