#include "lobby/board.h"

namespace lobby {

std::shared_ptr<Board> Board::create(BoardParams params) {
    std::shared_ptr<Board> b(new Board(std::move(params)));
    b->group_ = platform::newGroup();
    b->group_->name = "board";
    b->group_->x = b->params_.x;
    b->group_->y = b->params_.y;
    // For now the board is its frame; the lists come with the rankings.
    if (auto frame = platform::newImage("resource/image/board_main_list.png",
                                        platform::BaseDir::Resource, b->group_.get())) {
        frame->anchorX = 0;
        frame->anchorY = 0;
        frame->name = "board_frame";
    }
    return b;
}

Board::~Board() { remove(); }

void Board::remove() {
    if (group_) group_->removeSelf();
    group_.reset();
    params_.delegate = nullptr;
}

}  // namespace lobby
