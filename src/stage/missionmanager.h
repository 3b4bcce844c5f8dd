#pragma once
// Sub-mission banners: a side goal of kills (of given kinds), gold or score, optionally within
// a time limit, for a reward of gold and/or score. The banner flies to the middle of the
// screen with a blinking warning sign, shrinks to the top left, counts its progress every
// 200 ms, and on success flies its reward to the corner and pays it to the stage's score
// counter; at time over it leaves unpaid. Everything runs on the action library's timers,
// transitions and views, so a stage pause, resume and teardown reach it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "stage/actionrecord.h"
#include "stage/value.h"

namespace stage::missionmanager {

class SubMissionBanner : public Object {
  public:
    // The five groups who, what, how, why, when (each optional).
    static std::shared_ptr<SubMissionBanner> build(const Value& params);

    // The steps, as the banner runs them.
    void showStart();
    void startTimer();
    void showTimer();
    void initUpdateCount();
    void updateShow();
    void hideMoveUp();
    void showSuccess();
    void doGiveSuccess();
    // The progress counters of the three goal kinds.
    double updateDeathCount() const;
    double updateMoneyCount() const;
    double updateScoreCount() const;
    using Object::remove;

    enum class Goal { None, Kill, Money, Score };
    Goal goal() const { return goal_; }
    bool isTimeover() const { return isTimeover_; }
    double countStart() const { return countStart_; }
    double countMax() const { return countMax_; }
    static constexpr double kWidth = 220, kHeight = 50;

    const std::shared_ptr<platform::Group>& displayGroup() const { return group_; }
    const std::shared_ptr<platform::Group>& goalGroup() const { return goalGroup_; }
    const std::shared_ptr<platform::Group>& rewardGroup() const { return rewardGroup_; }
    const std::shared_ptr<platform::Group>& timeGroup() const { return timeGroup_; }
    const std::shared_ptr<platform::Text>& nowText() const { return nowText_; }
    const std::shared_ptr<platform::Text>& maxText() const { return maxText_; }
    const std::shared_ptr<platform::Text>& timeText() const { return timeText_; }
    const std::shared_ptr<platform::Image>& warningImage() const { return warning_; }
    // Goal kind -> head icon view (ViewRef).
    const TablePtr& views() const { return views_; }
    std::shared_ptr<ActionRecord> updateTimer() const { return updateTimer_.lock(); }
    std::shared_ptr<ActionRecord> continuousTimer() const { return continuousTimer_.lock(); }
    std::shared_ptr<ActionRecord> effectTimer() const { return effectTimer_.lock(); }

  protected:
    void onRemove() override;

  private:
    SubMissionBanner() = default;
    std::shared_ptr<SubMissionBanner> self();
    double counter() const;
    void removeWarning();

    TablePtr who_, what_, how_, why_, when_;
    Goal goal_ = Goal::None;
    std::optional<double> amount_, moneyReward_, scoreReward_, time_;
    double countStart_ = 0, countMax_ = 0;
    bool isTimeover_ = false, succeeded_ = false;
    std::shared_ptr<platform::Group> group_, goalGroup_, counterGroup_, rewardGroup_, timeGroup_;
    std::shared_ptr<platform::Rect> background_;
    std::shared_ptr<platform::Text> nowText_, maxText_, timeText_;
    std::shared_ptr<platform::Image> warning_;
    TablePtr views_ = Table::make();
    // The pending records hold themselves while they run; the banner only reaches them.
    std::weak_ptr<ActionRecord> updateTimer_, continuousTimer_, effectTimer_;
};

// The banner of the parameters; it runs by itself from then on.
std::shared_ptr<SubMissionBanner> doShowSubMission(const Value& params);

// The module as the registry's `mission` member: {doShowSubMission}.
TablePtr module();

}  // namespace stage::missionmanager
