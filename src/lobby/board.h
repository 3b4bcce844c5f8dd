#pragma once
// The ranking board at the left of the home tab: its frame, and the friends' and group lists
// it shows. It reports the lists' profile taps to its delegate, the home tab.
#include <memory>

#include "foundation/addedvalidation.h"
#include "platform/display.h"

namespace lobby {

struct BoardParams {
    double x = 0, y = 0;  // top-left corner
    foundation::Delegate delegate;
};

class Board {
  public:
    static std::shared_ptr<Board> create(BoardParams params);
    ~Board();

    // The board's display group; the owner inserts it into its own.
    const std::shared_ptr<platform::Group>& viewGroup() const { return group_; }
    // Removes everything; a second call does nothing.
    void remove();

  private:
    explicit Board(BoardParams p) : params_(std::move(p)) {}
    BoardParams params_;
    std::shared_ptr<platform::Group> group_;
};

}  // namespace lobby
