/*
 * Builds standing figures of the heroine from a fixed table of class records. create() copies the
 * record, loads the weapon picture, hands both to PlayerActor::create without a world, then sets
 * layering and scale. The flip and big options given to init() hold for every figure one
 * PlayerView makes, and last_ keeps the newest for remove().
 */
#include "battle/playerview.h"

#include "foundation/addeddisplay.h"
#include "foundation/addedlog.h"
#include "platform/display.h"
#include "platform/files.h"

namespace battle {
namespace {

using Pose = WeaponView::Pose;

// The class word serves twice: "archer" names the normal sheet entity_varoz_archer and also the
// sequence to play on the shared big sheet. Each entry of idle is the weapon's x, y and rotation
// for one idle frame.
PreviewViewData classView(const std::string& cls, std::vector<Pose> idle, bool front,
                          const std::string& basicWeapon) {
    PreviewViewData d;
    SpriteData& body = d.view.body;
    body.filename = "entity_varoz_" + cls;
    body.motion = {{"idle", "idle", 0}};
    body.xSize = 40;
    body.ySize = 50;
    body.yAdjust = 20;
    d.big_filename = "entity_varoz_big";
    d.big_motion = {{"idle", cls, 0}};
    // Never shown: creation puts the caller's picture in its place.
    d.view.weapon.image = "data/gamedata/110/resource/image/" + basicWeapon;
    d.view.weapon.isFront = front;
    d.view.weapon.position["idle"] = std::move(idle);
    return d;
}

bool previewFails(const std::string& cls, const std::string& weapon) {
    foundation::log(cls + " ca " + weapon + " weapon cannot be create PlayerView");
    return false;
}

}  // namespace

const std::map<std::string, PreviewViewData>& PlayerView::viewData() {
    static const std::map<std::string, PreviewViewData> table = {
        {"PROP_VAROZ_CLASS_ARCHER",
         classView("archer", {{77, -43, -30}, {77, -45, -30}, {77, -48, -30}, {77, -45, -30}}, true,
                   "weapon_basic_crossbow_lv0.png")},
        {"PROP_VAROZ_CLASS_GUNNER",
         classView("gunner", {{-22, 0, 119}, {-21, 2, 119}, {-23, 4, 122}, {-21, 2, 119}}, true,
                   "weapon_basic_rifle_lv0.png")},
        {"PROP_VAROZ_CLASS_MAGE",
         classView("mage", {{78, 17, 15}, {78, 16, 15}, {78, 13, 10}, {78, 16, 15}}, false,
                   "weapon_basic_staff_lv0.png")},
    };
    return table;
}

std::shared_ptr<PlayerView> PlayerView::init(PlayerViewParams params) {
    return std::shared_ptr<PlayerView>(new PlayerView(std::move(params)));
}

std::shared_ptr<PlayerActor> PlayerView::create(const PlayerViewCreate& params) {
    const auto& table = viewData();
    auto it = params.cls.empty() ? table.end() : table.find(params.cls);
    // Refused before anything is made, so nothing needs undoing.
    if (it == table.end() || params.weapon.empty()) {
        previewFails(params.cls, params.weapon);
        return nullptr;
    }
    // The figure's changes never reach the table.
    PreviewViewData copy = it->second;

    // The preview downloads nothing: the picture is a file of the app's own resources.
    std::shared_ptr<platform::Image> picture;
    // Any other path leaves the picture null and takes the same exit as a picture that failed to
    // load.
    if (platform::isPlainRelativePath(params.weapon))
        picture = platform::newImage(foundation::nameSuffix(params.weapon),
                                     platform::BaseDir::Resource);
    if (!picture) {
        foundation::log(params.cls + " weapon cannot be create weaponImage");
        return nullptr;
    }
    // An "@2x" twin is loaded at its pixel size; this brings it back to the nominal size.
    double scale = foundation::scaleSuffix(picture.get());
    if (params_.big) {
        copy.view.body.filename = copy.big_filename;
        copy.view.body.motion = copy.big_motion;
        // Shrinks the weapon on top of the suffix scale: 0.5 becomes 0.225.
        scale *= 0.45;
    }
    picture->xScale = picture->yScale = scale;
    copy.view.weapon.image = params.weapon;
    copy.view.weapon.object = picture;
    copy.view.weapon.scale = scale;

    PlayerSetup setup;
    setup.view = std::move(copy.view);
    ActorParams actor;
    actor.model = StatBlock{};
    actor.x = params.x;
    actor.y = params.y;
    auto figure = std::dynamic_pointer_cast<PlayerActor>(PlayerActor::create(actor, setup));
    if (!figure || !figure->group) {
        // The picture was made before the actor, so with no figure to own it, it has to be taken
        // off the display here.
        picture->removeSelf();
        previewFails(params.cls, params.weapon);
        return nullptr;
    }
    // The actor puts the weapon in before the body, which leaves it behind; the archer and gunner
    // records lift it, the mage's staff stays at the back.
    if (setup.view.weapon.isFront) picture->toFront();
    auto& group = *figure->group;
    if (params_.flip) group.xScale = -1;
    if (params.scale) {
        // Multiplied, not assigned, so the mirroring survives: a flipped figure scaled by 0.5 ends
        // at xScale -0.5.
        group.xScale *= params.scale->first;
        group.yScale *= params.scale->second;
    }
    last_ = figure;
    return figure;
}

void PlayerView::remove() {
    // last_ is emptied first, so a second call does nothing.
    if (auto figure = std::exchange(last_, nullptr)) figure->remove();
}

}  // namespace battle
