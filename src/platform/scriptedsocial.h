#pragma once
// A social provider for tests: records what the game asked for and answers by script.
#include "platform/social.h"

namespace platform {

class ScriptedSocial : public SocialProvider {
  public:
    enum class LoginOutcome { Success, Error, Cancel, NoToken };
    enum class DialogOutcome { Completed, Cancelled, Failed };

    struct DialogCall {
        std::string action;
        DialogParams params;
    };

    explicit ScriptedSocial(FrameHooks& hooks) : SocialProvider(hooks) {}

    // How the next logins and dialogs answer (default: success with "T", completed).
    void scriptLogin(LoginOutcome outcome, std::string token = "T", std::int64_t expiration = 0) {
        loginOutcome_ = outcome;
        token_ = std::move(token);
        expiration_ = expiration;
    }
    void scriptDialog(DialogOutcome outcome, std::string response = {}) {
        dialogOutcome_ = outcome;
        dialogResponse_ = std::move(response);
    }
    // Any event, delivered from the next frame.
    void emit(SocialEvent event) { post(std::move(event)); }

    const std::string& appId() const { return appId_; }
    const std::vector<std::string>& permissions() const { return permissions_; }
    const std::vector<DialogCall>& dialogs() const { return dialogs_; }
    int loginCount() const { return logins_; }
    int logoutCount() const { return logouts_; }

  protected:
    void onLogin(const std::string& appId, const std::vector<std::string>& permissions) override;
    void onLogout() override;
    void onDialog(const std::string& action, const DialogParams& params) override;

  private:
    LoginOutcome loginOutcome_ = LoginOutcome::Success;
    std::string token_ = "T";
    std::int64_t expiration_ = 0;
    DialogOutcome dialogOutcome_ = DialogOutcome::Completed;
    std::string dialogResponse_;
    std::string appId_;
    std::vector<std::string> permissions_;
    std::vector<DialogCall> dialogs_;
    int logins_ = 0;
    int logouts_ = 0;
};

}  // namespace platform
