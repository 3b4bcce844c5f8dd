#pragma once
// Social-network sign-in and invitations: the permission list, the social login that hands
// its token to the game server's signup, the ranking caches emptied on a social logout and
// the "apprequests" dialog for inviting friends. The switch USING_FACEBOOK is
// sceneGlobals().USING_FACEBOOK.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addednetwork.h"
#include "foundation/addedvalidation.h"

namespace foundation::facebook {

inline constexpr std::size_t kInviteLimit = 50;

// The built-in permissions plus `extras`, each name once; used by the next login.
void changePermission(const std::vector<std::string>& extras = {});
const std::vector<std::string>& permissions();

// Signs in (through signup) and reports the signup event, or {"facebook", "login", 400,
// "cannot login facebook"} when the social login fails. Cancelling the handle drops the
// sign-in (a guest sign-in took its place) before any token is taken in.
network::Handle login(Delegate listener);
// `ids`: one id or a list of at most 50. Reports {"facebook", "invite", 200 or 400, ids}.
void invite(Delegate listener, const nlohmann::json& ids);
void logout();

// Whether a dialog response confirms an invitation of every id: elsewhere than on Android
// it names "fbconnect" and each id as a whole word; on Android it is empty.
bool inviteConfirmed(const std::string& response, const std::vector<std::string>& ids,
                     bool android);

// Loading the module: the switch on, the built-in permissions.
void load();
// Forgets the pending invitation (a fresh process, for tests).
void reset();

}  // namespace foundation::facebook
