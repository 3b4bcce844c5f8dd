/*
 * The two calls that open and close a game. Starting spends one heart and opens the game; ending
 * needs an open game, checks the reported score, gold and reward claim, then applies them to the
 * account and answers with the friends' ranking before and after. Both work on the account the
 * caller hands them and signal failure by returning a refusal, so the caller must discard the
 * account's changes then.
 */
#include <algorithm>

#include "server/calls.h"

namespace server {

Reply call_gamestart(Call& c) {
    Context& ctx = c.ctx;
    Account& a = *c.account;
    const Tuning& t = ctx.cat.tuning();
    settle_hearts(t, a, ctx.now);
    if (a.heart < 1) return refuse(400, "server_no_heart");
    --a.heart;
    a.game_open = true;  // an unfinished earlier game is simply abandoned
    a.played = true;
    a.last_game_date = ctx.now;
    return ok(user_record(ctx, a));
}

Reply call_gameend(Call& c) {
    Context& ctx = c.ctx;
    Account& a = *c.account;
    const Tuning& t = ctx.cat.tuning();
    // One start pays for one end: game_open is cleared below, so a second end without a new start
    // stops here.
    if (!a.game_open) return refuse(400, "server_no_game");
    const std::string* score_text = c.field("score");
    const std::string* gold_text = c.field("gold");
    const std::string* data_text = c.field("data");
    if (!score_text || !gold_text || !data_text) return bad_request();
    auto score = whole_number(*score_text, t.max_game_score);
    auto gold = whole_number(*gold_text, t.max_game_gold);
    json report = parse_json(*data_text);
    if (!score || !gold || !report.is_object()) return bad_request();
    if (report.contains("items") && !report["items"].is_array()) return bad_request();

    const std::string* box = c.field("reward");
    const std::string* item = c.field("reward_item");
    const CatalogueEntry* reward = nullptr;
    if (item && !box) return bad_request();
    if (box) {
        reward = ctx.cat.entry(*box);
        if (!reward || reward->type != "BOX") return refuse(400, "server_invalid_reward");
        const json play = report.value("play", json::object());
        std::string stage = play.is_object() && play.contains("stage") && play["stage"].is_string()
                                ? play["stage"].get<std::string>()
                                : "";
        if (std::find(a.stages.begin(), a.stages.end(), stage) == a.stages.end())
            return refuse(400, "server_invalid_reward");
        const CatalogueEntry* st = ctx.cat.entry(stage);
        const json& rewards = st->content["raw"]["reward"];
        if (std::find(rewards.begin(), rewards.end(), json(reward->code)) == rewards.end())
            return refuse(400, "server_invalid_reward");
    }

    // Taken before record_score, so the reply can show both the old and the new ranking.
    json oldrank = friends_ranking(ctx, a);
    a.game_open = false;
    a.gold += static_cast<double>(*gold);
    for (const auto& used : report.value("items", json::array())) {
        if (!used.is_object() || used.value("action", json()) != "use" || !used.contains("code") ||
            !used["code"].is_string())
            continue;
        auto slot = whole_number(used.value("slot", json()), 2);
        std::string code = used["code"].get<std::string>();
        // A slot is emptied only if it still holds the reported code, so a mismatched report
        // leaves it alone.
        if (slot && *slot == 1 && a.slot1 == code) a.slot1.clear();
        if (slot && *slot == 2 && a.slot2 == code) a.slot2.clear();
    }
    record_score(a, *score, ctx.now);

    json reply = json::object();
    if (reward) {
        const std::string stage = report["play"]["stage"].get<std::string>();
        const auto& stages = ctx.cat.stage_codes();
        // Unlocks the stage after the played one: with codes A, B, C, ending A adds B. The last
        // stage has no successor, and a stage already held is not added twice.
        auto pos = std::find(stages.begin(), stages.end(), stage);
        if (pos != stages.end() && pos + 1 != stages.end() &&
            std::find(a.stages.begin(), a.stages.end(), *(pos + 1)) == a.stages.end())
            a.stages.push_back(*(pos + 1));
        if (item) {
            std::optional<json> weapon = check_reward_weapon(ctx.cat, reward->code, *item);
            // Gold, slots and score are already changed in memory here; serve_api saves the
            // account only on code 200, so a refusal drops them.
            if (!weapon) return refuse(400, "server_invalid_reward");
            if (!weapon_room(a)) return refuse(400, "server_inventory_full");
            std::string code = store_weapon(ctx, a, *weapon);
            reply["reward_item"] = dump(a.weapons[code]);
        } else {
            // Without a chosen item a quarter of the box's price is paid: 400 gives 100 gold.
            a.gold += reward->price / 4;
        }
    }
    reply["oldrank"] = oldrank;
    reply["newrank"] = friends_ranking(ctx, a);
    reply["userinfo"] = user_record(ctx, a);
    return ok(reply);
}

}  // namespace server
