#pragma once
// A scrolling list of rows on the display tree. Rows are rendered lazily: a row's content is
// made (through the render listener) when it comes within one view height of the visible area,
// and removed when it goes further, so screens keep their state in their own row records.
// Touches and frames only, so it behaves the same headless and in the SDL shell.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"

namespace platform {

class TableView;

struct TableRow {
    double height = 40;
    Color rest{0, 0, 0, 0};
    Color pressed{0, 0, 0, 0};
};

struct RowRenderEvent {
    TableView* view = nullptr;
    int index = 0;                 // from 1
    std::shared_ptr<Group> row;    // the row's content group (0..width, 0..height)
    double width = 0, height = 0;
};

struct RowTouchEvent {
    TableView* view = nullptr;
    std::string phase;  // "press", "release", "cancelled" or "tap"
    int index = 0;      // from 1
    std::shared_ptr<Group> row;  // null when the row is not rendered
};

struct ScrollEvent {
    TableView* view = nullptr;
    std::string phase;      // "limitReached"
    std::string direction;  // "top" or "bottom"
};

struct TableViewParams {
    double left = 0, top = 0, width = 0, height = 0;
    std::optional<Color> background;  // none: transparent
    std::string mask;                 // resource path of the mask image; empty: none
    bool hideScrollBar = false;
    double maxVelocity = 1;    // points per ms
    double friction = 0.972;   // per frame
    std::function<void(const RowRenderEvent&)> onRowRender;
    std::function<void(const RowTouchEvent&)> onRowTouch;
    std::function<void(const ScrollEvent&)> onScroll;
    Group* parent = nullptr;
};

class TableView : public std::enable_shared_from_this<TableView> {
  public:
    static std::shared_ptr<TableView> create(TableViewParams params);
    ~TableView();

    void insertRow(TableRow row = {});
    void deleteAllRows();
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // Renders row `index` (from 1) again at once when it is rendered; otherwise nothing.
    void reloadRow(int index);
    // The view's display group (null once removed).
    const std::shared_ptr<Group>& group() const { return group_; }
    void remove();
    bool isRemoved() const { return !group_; }

    // The content group of row `index` (from 1) while it is rendered, else null.
    std::shared_ptr<Group> rowGroup(int index) const;
    bool isRendered(int index) const { return rowGroup(index) != nullptr; }
    int renderedCount() const;
    // Content offset: 0 at the top, negative as the content scrolls up.
    double scrollY() const { return offset_; }
    double velocity() const { return velocity_; }
    double contentHeight() const { return contentHeight_; }
    double viewHeight() const { return params_.height; }
    // Moves the content (clamped to the limits) as a drag would, without limit events.
    void scrollTo(double offset);

  private:
    struct Row {
        TableRow spec;
        double top = 0;
        std::shared_ptr<Group> holder;   // null while not rendered
        std::shared_ptr<Rect> back;
        std::shared_ptr<Group> content;
    };
    enum class Limit { None, Top, Bottom };

    explicit TableView(TableViewParams p) : params_(std::move(p)) {}
    void build();
    bool onTouch(const TouchEvent& e);
    bool onTap(const TapEvent& e);
    void onFrame(const EnterFrameEvent& e);
    // Moves the content by `delta`, clamped; reports a limit met. False when it stopped at one.
    bool moveBy(double delta);
    void setOffset(double offset);
    double minOffset() const;
    int rowAt(double contentX, double contentY) const;  // 0-based, -1 when none
    void updateRendered();
    void render(int k);
    void unrender(int k);
    void setPressed(int k, bool pressed);
    void emitTouch(const std::string& phase, int k);
    void emitLimit(Limit which);
    void showScrollBar(bool moving);

    TableViewParams params_;
    std::shared_ptr<Group> group_, content_;
    std::shared_ptr<Rect> background_, scrollBar_;
    std::vector<Row> rows_;
    std::vector<int> rendered_;
    double contentHeight_ = 0;
    double offset_ = 0;
    double velocity_ = 0;  // points per ms; negative moves the content up
    Limit atLimit_ = Limit::None;
    ListenerId frameListener_ = 0;
    bool updating_ = false, updateAgain_ = false;

    // The touch being followed.
    bool tracking_ = false, dragging_ = false;
    TouchId touchId_ = 0;
    double startY_ = 0, startOffset_ = 0, lastY_ = 0;
    int pressedRow_ = -1;
    struct Sample {
        std::int64_t t;
        double y;
    };
    std::vector<Sample> samples_;
    // The last touch end, so that the tap the platform makes of it reaches no row again.
    std::int64_t lastEndTime_ = -1;
    std::int64_t builtAt_ = -1;
    double lastEndX_ = 0, lastEndY_ = 0;
};

}  // namespace platform
