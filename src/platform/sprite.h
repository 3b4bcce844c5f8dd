#pragma once
// Image sheets (many frames in one picture) and animated sprites over named sequences.
// Frame events come from the frame loop, one per frame advanced and in order, never from
// inside play() or construction; `frame()` is already updated when a listener runs.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace platform {

// One frame's rectangle in the sheet's content coordinates. A trimmed frame had its empty
// border cut away: it is drawn at (sourceX, sourceY) inside a sourceWidth×sourceHeight box.
struct SheetFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool trimmed = false;
    double sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;

    double boxWidth() const { return trimmed ? sourceWidth : width; }
    double boxHeight() const { return trimmed ? sourceHeight : height; }
};

struct SheetOptions {
    std::vector<SheetFrame> frames;
    // The sheet's size in the units of the frame rectangles; 0 = the image's pixel size.
    double sheetContentWidth = 0, sheetContentHeight = 0;
};

class ImageSheet {
  public:
    ImageSheet(std::string file, ImageInfo info, SheetOptions options);
    const std::string& file() const { return file_; }
    ImageInfo pixelSize() const { return info_; }
    std::size_t frameCount() const { return frames_.size(); }
    // Frame by 1-based number; throws std::out_of_range outside 1..frameCount.
    const SheetFrame& frame(std::size_t number) const;
    const std::vector<SheetFrame>& frames() const { return frames_; }
    double contentWidth() const { return contentW_; }
    double contentHeight() const { return contentH_; }

  private:
    std::string file_;
    ImageInfo info_;
    std::vector<SheetFrame> frames_;
    double contentW_, contentH_;
};

struct SpriteSequence {
    std::string name;
    std::vector<int> frames;  // sheet frame numbers, 1-based, repeats allowed
    double time = 0;          // ms for the whole sequence at timeScale 1 (0: 1000/30 per frame)
    int loopCount = 0;        // passes; 0 = endless
    // Alternative to `frames`: `count` consecutive frames from `start` (used when frames is empty).
    int start = 0, count = 0;
};
// A list that sprites and the sheet cache share: nobody changes it once made.
using SequenceList = std::shared_ptr<const std::vector<SpriteSequence>>;

class Sprite : public DisplayObject {
  public:
    Sprite(Runtime& rt, std::shared_ptr<ImageSheet> sheet, std::vector<SpriteSequence> sequences);
    // Shares `sequences` when every sequence already fits the sheet (frames listed, all on
    // the sheet); otherwise keeps its own fitted copy, as the constructor above does.
    Sprite(Runtime& rt, std::shared_ptr<ImageSheet> sheet, SequenceList sequences);
    ~Sprite() override;
    NodeType type() const override { return NodeType::Sprite; }
    // The current frame's box (its source size for a trimmed frame).
    double width() const override;
    double height() const override;

    double timeScale = 1;  // animation speed; may change at any time

    // Switches to a named sequence at its first frame, stopped; an unknown name is ignored.
    void setSequence(std::string_view name);
    // After construction, setSequence or the end of a finite sequence: starts from the first
    // frame, and the loop reports "began" on the next frame. After pause(): resumes silently.
    void play();
    // Stops on the current frame; play() resumes from it.
    void pause();
    // Shows the 1-based frame of the current sequence (clamped), without an event.
    void setFrame(int frame);
    // 1-based index within the current sequence.
    int frame() const { return frameIndex_ + 1; }
    // Number of frames in the current sequence.
    int numFrames() const;
    const std::string& sequence() const;
    bool isPlaying() const { return playing_; }
    const std::shared_ptr<ImageSheet>& sheet() const { return sheet_; }
    // Sheet frame number (1-based) now shown.
    int sheetFrame() const;
    const SheetFrame& currentFrame() const;
    const std::vector<SpriteSequence>& sequences() const { return *sequences_; }

    ListenerId addSpriteListener(SpriteListener fn);
    void removeSpriteListener(ListenerId id);

  protected:
    Point boxOrigin() const override;
    void onRemove() override;

  private:
    friend struct RuntimeImpl;
    void fit(std::vector<SpriteSequence> sequences);
    std::shared_ptr<ImageSheet> sheet_;
    SequenceList sequences_;
    std::size_t seq_ = 0;
    int frameIndex_ = 0;
    int pass_ = 0;  // passes completed in the current play
    bool playing_ = false;
    bool pendingBegan_ = false;
    bool finished_ = false;
    bool fresh_ = true;            // play() starts a new pass with "began"
    std::int64_t startFrame_ = 0;  // first frame the loop advances it in
    double lastTime_ = 0;          // runtime time the animation was last advanced to
    double acc_ = 0;               // scaled ms into the current frame
    std::uint64_t version_ = 0;    // bumps on every state change made from outside the loop
    std::size_t slot_ = static_cast<std::size_t>(-1);
    struct Listener {
        ListenerId id;
        std::shared_ptr<SpriteListener> fn;
        bool live;
    };
    std::vector<Listener> listeners_;

  public:
    using ListenerList = std::vector<Listener>;
};

// A sheet from an image file and a frame table; null when the image cannot be made or the
// table is empty.
std::shared_ptr<ImageSheet> newImageSheet(std::string_view path, BaseDir base,
                                          SheetOptions options);
// A sprite over a sheet, showing the first frame of the first sequence, stopped. An empty
// sequence list gets one sequence "default" over all frames. Null when `sheet` is null.
std::shared_ptr<Sprite> newSprite(std::shared_ptr<ImageSheet> sheet,
                                  std::vector<SpriteSequence> sequences, Group* parent = nullptr);
// The same over a shared list, which the sprite keeps without a copy when it fits the sheet.
std::shared_ptr<Sprite> newSpriteSharing(std::shared_ptr<ImageSheet> sheet, SequenceList sequences,
                                         Group* parent = nullptr);

}  // namespace platform
