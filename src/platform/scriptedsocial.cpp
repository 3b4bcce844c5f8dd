/*
 * Answers each login, logout and dialog request by posting one event, after recording what was
 * asked. The outcome set by the last script call stays in force, so repeated requests get the same
 * answer. A logout has no script and is answered the same way each time.
 */
#include "platform/scriptedsocial.h"

namespace platform {

void ScriptedSocial::onLogin(const std::string& appId,
                             const std::vector<std::string>& permissions) {
    ++logins_;
    appId_ = appId;
    permissions_ = permissions;
    SocialEvent e;
    e.type = "session";
    switch (loginOutcome_) {
        case LoginOutcome::Success:
            e.phase = "login";
            e.token = token_;
            e.expiration = expiration_;
            break;
        case LoginOutcome::Error:
            e.phase = "loginFailed";
            e.isError = true;
            e.response = "scripted failure";
            break;
        case LoginOutcome::Cancel:
            e.phase = "loginCancelled";
            break;
        // Reports the same phase as a success but leaves token and expiration unset, so a listener
        // can tell the two apart only by the missing token.
        case LoginOutcome::NoToken:
            e.phase = "login";
            break;
    }
    post(std::move(e));
}

void ScriptedSocial::onLogout() {
    ++logouts_;
    post(SocialEvent{"session", "logout", {}, {}, false, false, {}});
}

void ScriptedSocial::onDialog(const std::string& action, const DialogParams& params) {
    dialogs_.push_back({action, params});
    SocialEvent e;
    e.type = "dialog";
    e.response = dialogResponse_;
    switch (dialogOutcome_) {
        case DialogOutcome::Completed:
            e.didComplete = true;
            break;
        case DialogOutcome::Cancelled:
            break;
        case DialogOutcome::Failed:
            e.isError = true;
            break;
    }
    post(std::move(e));
}

}  // namespace platform
