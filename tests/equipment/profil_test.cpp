// The friend profile card on the null backends, over the server's catalogue.
#include "equipment/profil.h"

#include <gtest/gtest.h>

#include "equipment/screens.h"
#include "foundation/addedformat.h"
#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/gamedata.h"
#include "lobby/screens.h"
#include "platform/testing/harness.h"
#include "tests/play/playfixture.h"

namespace equipment {
namespace {

using nlohmann::json;

// Plays the card's owner. Events are copied into seen, so a test can still read their data and
// target after notify has returned.
struct Reports : foundation::EventTarget, foundation::Notifier {
    std::vector<foundation::NotifyEvent> seen;
    foundation::Reply notify(foundation::NotifyEvent& e) override {
        seen.push_back(e);
        return nullptr;
    }
};

class ProfileCard : public ::testing::Test {
  public:
    platform::testing::Harness h;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<Profil> card;
    // Carries its own damage_value; tests that need the weapon's share of the damage ask
    // getWeaponInfo for total_damage instead of repeating 700.
    const json weapon = {{"itemCode", "WEAPON_RIFLE_01"}, {"type1", "WEAPON"}, {"type2", "rifle"},
                         {"damage_value", 700},          {"socket", json::array()},
                         {"color", json::array({1, 2, 3})}};

    // Runs before any card is built, since the card's class, ability and elemental are looked up
    // by code in this catalogue.
    void SetUp() override {
        foundation::gamedata::install(play::testing::serverCatalogue());
        play::testing::installCodeTables();
    }
    // The card goes first, while its catalogue is still installed; then an empty catalogue
    // replaces it so nothing carries over to the next test.
    void TearDown() override {
        if (card) card->remove();
        foundation::gamedata::install({});
    }
    lobby::FriendProfile profile() {
        lobby::FriendProfile p;
        p.name = "Christophe Martin";
        p.maxScore = 1234567;
        p.classCode = lobby::kGunnerClass;
        p.level = 10;
        p.weapon = weapon;
        p.ability = "PROP_VAROZ_BERSERK";
        p.elemental = "PROP_VAROZ_ICE";
        return p;
    }
    // Removes the card on show before building the next, so a loop can open several profiles with
    // one card alive at a time.
    void open(const lobby::FriendProfile& p) {
        if (card) card->remove();
        card = Profil::init(foundation::Delegate(reports), p);
    }
    // "(none)" keeps a missing text element apart from one that shows an empty string.
    std::string text(const std::string& name) {
        auto t = card->view()->as<platform::Text>(name);
        return t ? t->text() : "(none)";
    }
    // A missing image and an image without a file both give "", so expecting "" means that no icon
    // is drawn.
    std::string file(const std::string& name) {
        auto i = card->view()->as<platform::Image>(name);
        return i ? i->file() : "";
    }
    // Presses the centre of the object and then advances the clock so the release is handled. With
    // a null object the ASSERT leaves this helper before o is dereferenced; the calling test
    // carries on.
    void click(const std::shared_ptr<platform::DisplayObject>& o) {
        ASSERT_TRUE(o);
        const auto b = o->contentBounds();
        h.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 40);
        h.advance(100);
    }
};

// An unknown class or an attack that is not readable as a number counts as 0, so the sums in the
// tests need no special case.
double classAttack(const char* code) {
    auto item = foundation::itemByCode(code);
    return item ? foundation::readNumberValue(item->raw["model"]["attack"]).value_or(0) : 0;
}

TEST_F(ProfileCard, ShowsLevelDamageNameAndScore) {
    open(profile());
    const auto info = foundation::DataManager::getWeaponInfo(weapon);
    ASSERT_TRUE(info);
    // Three parts add up: a base from the level (1024 at level 10), the attack of the class, and
    // the weapon's total.
    const double damage = 1024 + classAttack(lobby::kGunnerClass) + info->total_damage;
    EXPECT_EQ(profileDamage(profile()), damage);
    EXPECT_EQ(text("txtLevel"), "Lv.10  " + foundation::lc("app_damage") + " : " +
                                    foundation::numberText(std::trunc(damage)));
    // "Christophe Martin" has 17 characters; the first ten stay and three dots follow.
    EXPECT_EQ(text("txtName"), "Christophe...");
    EXPECT_EQ(text("txtScore"), "1,234,567");
    auto p = profile();
    p.level = 11;
    // From level 10 to 11 the base grows by 1000, from 1024 to 2024, and does not double to 2048.
    EXPECT_EQ(profileDamage(p), 2024 + classAttack(lobby::kGunnerClass) + info->total_damage);
    p.level.reset();
    p.weapon = json::object();
    // With no level the base is 2, and an empty weapon object adds nothing, so only the class
    // attack is left on top.
    EXPECT_EQ(profileDamage(p), 2 + classAttack(lobby::kGunnerClass));
}

// "NONE" has an icon of its own, while an empty, absent or unknown code shows no icon. In the
// ability table the file names differ from the codes, PIERCE giving ico_penetrate.png for one, so
// they can't be derived from each other.
TEST_F(ProfileCard, IconsByCode) {
    struct Case {
        std::optional<std::string> code;
        std::string icon;
    };
    for (const auto& c : std::vector<Case>{{"PROP_VAROZ_FIRE", "ico_fire.png"},
                                           {"PROP_VAROZ_ICE", "ico_ice.png"},
                                           {"PROP_VAROZ_LIGHTNING", "ico_lightning.png"},
                                           {"NONE", "ico_none.png"},
                                           {"", ""},
                                           {std::nullopt, ""},
                                           {"PROP_UNKNOWN", ""}}) {
        SCOPED_TRACE(c.code.value_or("(absent)"));
        auto p = profile();
        p.elemental = c.code;
        open(p);
        const std::string f = file("imgElemental");
        // Needs its own branch: find("") succeeds on any string, so the check in the else branch
        // would pass whatever file was shown.
        if (c.icon.empty()) {
            EXPECT_EQ(f, "");
        } else {
            EXPECT_NE(f.find(c.icon), std::string::npos) << f;
        }
    }
    for (const auto& c : std::vector<Case>{{"PROP_VAROZ_PIERCE", "ico_penetrate.png"},
                                           {"PROP_VAROZ_BERSERK", "ico_berserk.png"},
                                           {"PROP_VAROZ_REGEN", "ico_hpregen.png"}}) {
        auto p = profile();
        p.ability = c.code;
        open(p);
        EXPECT_NE(file("imgAbility").find(c.icon), std::string::npos) << file("imgAbility");
    }
}

TEST_F(ProfileCard, WeaponTapAndCloseReport) {
    open(profile());
    click(card->view()->object("btnWeapon"));
    ASSERT_EQ(reports->seen.size(), 1u);
    EXPECT_EQ(reports->seen[0].name, "profil");
    EXPECT_EQ(reports->seen[0].phase, "weapon");
    EXPECT_EQ(reports->seen[0].data, weapon);
    // The weapon report has no target, whereas the cancel report further down names the card
    // itself.
    EXPECT_FALSE(reports->seen[0].target);
    // Dragged off the close button: nothing.
    auto close = card->view()->button("btnCancel")->button()->contentBounds();
    // The touch starts on the button's centre and is let go elsewhere. The count must still be 1
    // before the real press, which shows that only a release on the button closes.
    h.drag((close.xMin + close.xMax) / 2, (close.yMin + close.yMax) / 2, 240, 300, 200);
    h.advance(300);
    EXPECT_EQ(reports->seen.size(), 1u);
    click(card->view()->button("btnCancel")->button());
    ASSERT_EQ(reports->seen.size(), 2u);
    EXPECT_EQ(reports->seen[1].phase, "cancel");
    EXPECT_EQ(reports->seen[1].target.get(), static_cast<foundation::EventTarget*>(card.get()));
}

// An empty weapon object leaves out btnWeapon; the press lands on the slot's background and must
// give no report. The figure is drawn all the same.
TEST_F(ProfileCard, NoWeaponShowsTheClassWeaponAndTapsNothing) {
    auto p = profile();
    p.weapon = json::object();
    open(p);
    EXPECT_FALSE(card->view()->object("btnWeapon"));
    click(card->view()->object("imgCharWeaponSlotBG"));
    EXPECT_TRUE(reports->seen.empty());
    auto figure = card->figure();
    ASSERT_TRUE(figure);
    auto cls = foundation::itemByCode(lobby::kGunnerClass);
    ASSERT_TRUE(cls);
    // value() falls back to "" when the key is missing, so the next check proves that the class
    // really has a "big" picture.
    const std::string big = cls->resource["ware"].value("big", "");
    EXPECT_FALSE(big.empty());
    // The figure is above every element of the card.
    auto g = card->viewGroup();
    // Children are drawn in order, so the last child of the group lies on top.
    EXPECT_EQ(g->children().back(), figure->group);
    EXPECT_DOUBLE_EQ(figure->group->xScale, 0.3);
    EXPECT_GT(figure->group->xScale, 0);
}

// Without a catalogue entry for the class, its icon and the figure are left out and its attack
// drops from the sum: 1024 for level 10 plus the weapon. The name stays.
TEST_F(ProfileCard, AnUnknownClassShowsTheCardWithoutClassParts) {
    auto p = profile();
    p.classCode = "PROP_VAROZ_CLASS_NOBODY";
    open(p);
    EXPECT_FALSE(card->view()->object("imgClassIco"));
    EXPECT_FALSE(card->figure());
    EXPECT_TRUE(card->view()->object("txtName"));
    EXPECT_EQ(profileDamage(p), 1024 + foundation::DataManager::getWeaponInfo(weapon)->total_damage);
}

TEST_F(ProfileCard, RegisteredAsProfil) {
    registerScreens();
    ASSERT_TRUE(lobby::hasScreen("profil"));
    // The profile travels as JSON here, so the name read back below also covers the way through
    // toJson and the parsing on the other side.
    auto screen = lobby::openScreen("profil", {foundation::Delegate(reports), profile().toJson(), nullptr});
    auto opened = std::dynamic_pointer_cast<Profil>(screen);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->data().name, "Christophe Martin");
    // This card is not held by the fixture, so the test removes it itself, then takes the name out
    // of the lobby's registry.
    opened->remove();
    lobby::unregisterScreen("profil");
}

}  // namespace
}  // namespace equipment
