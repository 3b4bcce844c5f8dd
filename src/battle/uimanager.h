#pragma once
// The battle HUD: gauges, badges, counters, wave and time, chests, item slots and the pause
// area, plus the boss bar, the low-health flash, running-item icons and the animations the
// world asks for. It decides nothing: it shows what it is told and hands every tap and touch
// on its elements to its delegate.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "battle/actionsprite.h"
#include "battle/battleconfig.h"
#include "battle/lifecycle.h"
#include "battle/uinumber.h"
#include "foundation/managedgroup.h"
#include "foundation/viewmanager.h"

namespace battle {

// A catalogue record by code (a CatalogueItem's JSON), or nothing.
using CatalogueLookup = std::function<std::optional<nlohmann::json>(const std::string& code)>;
// The lookup the game registers at start-up; used where no other is given.
void setCatalogueLookup(CatalogueLookup lookup);
const CatalogueLookup& catalogueLookup();

struct UiManagerParams {
    HudData data;
    foundation::Delegate delegate;
    CatalogueLookup catalogue;  // empty: the registered one
};

struct AlertParams {
    std::string name;  // "boss_battle", "boss_gold_battle", "warning_wave"
    foundation::Delegate delegate;
    std::function<void()> onComplete;
};

struct GoldEffectParams {
    double x = 0, y = 0;
    double xScale = 1.2, yScale = 1.2;
    std::string type = "gold";
    foundation::Delegate delegate;
};

// The HUD's tap and touch reports: {name "tap" or "touch", target = the HUD}; the element's
// name and the platform event ride along.
struct HudInput {
    std::string element;
    std::optional<platform::TapEvent> tap;
    std::optional<platform::TouchEvent> touch;
};
const HudInput* findHudInput(const foundation::NotifyEvent& event);

class UiManager : public Lifecycle {
  public:
    static std::shared_ptr<UiManager> create(const UiManagerParams& params);
    virtual void onNew(const UiManagerParams& params);

    void setDelegate(foundation::Delegate delegate);
    platform::Group* group() const;
    const std::shared_ptr<foundation::ViewSet>& elements() const { return vm_; }
    UiNumber* numbers() const { return uiNumber_.get(); }

    void wave(double n);
    void time(double seconds);
    void hp(double percent);
    void sp(double percent);
    void gold(std::optional<double> n);
    void score(std::optional<double> n);
    void hit(double n);
    void combo(double n);

    void showAlert(const AlertParams& params);
    void downChest();
    void createBossHp(std::optional<std::string> code = std::nullopt,
                      std::optional<double> x = std::nullopt,
                      std::optional<double> y = std::nullopt);
    void bossHp(double percent);
    void bossHpRemove();
    void hp_warning(bool on);
    void item(const std::string& code, foundation::Delegate delegate);
    void itemBuff(const std::string& code);
    void buffRemove(std::optional<std::string> code = std::nullopt);
    void buffRefresh();
    void goldEffect(const GoldEffectParams& params);

    const std::shared_ptr<foundation::ViewSet>& bossBar() const { return bossHp_; }
    const std::map<std::string, std::shared_ptr<foundation::ViewSet>>& buffIcons() const {
        return buff_;
    }
    foundation::ManagedGroup* warningLayer() const { return hpWarning_.get(); }
    // The gauge rule: percent -> the bar's left end.
    static double gaugeLeft(double percent) { return 53 - 3 * percent / 100; }

  protected:
    void onRemove() override;

  private:
    void gauge(const std::string& name, double percent);
    // An image path the catalogue gave, when it is plain relative segments; else nothing.
    std::optional<std::string> catalogueImage(const nlohmann::json& record,
                                              const std::vector<std::string>& path) const;
    std::shared_ptr<ActionSprite> animation(const std::string& sheet, MotionRow motion, double x,
                                            double y, double timeScale,
                                            const foundation::Delegate& delegate,
                                            std::function<void()> onComplete,
                                            bool onHeroine = false);
    foundation::Reply forward(const std::string& element, const platform::TouchEvent* touch,
                              const platform::TapEvent* tap);

    HudData data_;
    CatalogueLookup catalogue_;
    std::shared_ptr<foundation::ViewSet> vm_;
    std::shared_ptr<UiNumber> uiNumber_;
    std::shared_ptr<foundation::ViewSet> bossHp_;
    std::map<std::string, std::shared_ptr<foundation::ViewSet>> buff_;
    std::shared_ptr<platform::Group> buffLayer_;
    std::shared_ptr<foundation::ManagedGroup> hpWarning_;
    std::shared_ptr<std::function<void()>> warningStep_;
    std::shared_ptr<foundation::ManagedGroup> chestFade_;
};

}  // namespace battle
