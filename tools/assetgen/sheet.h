#pragma once
// Sprite sheets: the frame list a sheet entry stands for, packing the frames into one image
// and the JSON descriptor the game's sprite cache reads beside it.
#include <optional>
#include <string>
#include <vector>

#include "assetgen/manifest.h"

namespace assetgen {

struct FrameSpec {
    std::string name;
    std::string sequence;   // as the game splits the name
    int number = 0;         // 1-based in its sequence
    int count = 0;          // frames of its sequence
    int sequenceIndex = 0;  // rank of the sequence in the sheet, which picks its shape
    Size cell;
};

// In descriptor order: by sequence (byte order), then number.
std::vector<FrameSpec> sheetFrames(const SheetEntry& sheet);

// How the game reads a frame name: the last three "_" parts are set, sequence and number
// (a last part that is not a number counts as 0); a name of two parts is in the set "_".
struct FrameNameParts {
    std::string set;
    std::string sequence;
    int number = 0;
};
FrameNameParts splitFrameName(const std::string& name);

struct Packing {
    Size sheet;
    std::vector<Rect> rects;  // in input order
};

// Shelf packing in input order with a one-pixel gap, on the smallest power-of-two sheet from
// 128 to 1024 a side (twins double it, staying within 2048).
class SheetPacker {
  public:
    static constexpr int kMinSide = 128;
    static constexpr int kMaxSide = 1024;
    static std::optional<Packing> pack(const std::vector<Size>& frames);
};

std::optional<Size> chooseSheetSize(const std::vector<Size>& frames);

struct DescriptorFrame {
    std::string name;
    Rect rect;  // in the sheet image
    std::optional<Rect>
        source;  // where a trimmed rect sits in its full frame, and that frame's size
};

class DescriptorWriter {
  public:
    // Frames at 1x; `scale` multiplies every number.
    static std::string write(const std::vector<DescriptorFrame>& frames, Size sheet, int scale);
};

}  // namespace assetgen
