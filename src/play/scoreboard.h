#pragma once
// The result board over the paused battle: the seven rows of the battle's result and one OK,
// which sends the game's report (unless the reward choice has sent it) and tells the scene
// manager whether the lobby or the rank-up screen comes next. One board at a time: a new
// `init` replaces the open one.
#include <memory>
#include <string>

#include "foundation/addedvalidation.h"
#include "foundation/viewmanager.h"
#include "play/sceneobject.h"

namespace play::scoreboard {

// The rows' stored keys and label keys, top to bottom.
struct Row {
    const char* label;
    const char* key;
};
inline constexpr Row kRows[] = {
    {"app_score_board_total", "score_total"},    {"app_score_board_score", "score"},
    {"app_score_board_combo", "combo_max_kill"}, {"app_score_board_wave", "last_wave_count"},
    {"app_score_board_time", "play_time"},       {"app_score_board_gold", "gain_gold"},
    {"app_score_board_bonus", "score_bonus"},
};

// A stored value as the board shows it: grouped digits, "0" when absent or no number.
std::string valueText(const std::string& key);
// Milliseconds as "m:ss"; absent, no number or below 0 gives "0:00".
std::string timeText(const std::string& stored);

class Board : public foundation::EventTarget, public SceneObject {
  public:
    explicit Board(foundation::Delegate delegate);
    // Builds the elements; nothing once removed.
    void show();
    void remove() override;
    bool isRemoved() const { return removed_; }
    // The built elements (null once removed).
    const std::shared_ptr<foundation::ViewSet>& views() const { return vm_; }
    std::shared_ptr<platform::Group> viewGroup() const override;
    // Whether OK is taken now: false while the report is out and after the board has spoken.
    bool acceptsOk() const { return acceptsOk_; }

  private:
    void onOk();
    void report(const std::string& phase);

    foundation::Delegate delegate_;
    std::shared_ptr<foundation::ViewSet> vm_;
    bool acceptsOk_ = true;
    bool removed_ = false;
};

// Keeps the delegate and shows a new board in place of the open one.
std::shared_ptr<Board> init(foundation::Delegate delegate);
// The open board, or null.
std::shared_ptr<Board> current();
void show();
void remove();

}  // namespace play::scoreboard
