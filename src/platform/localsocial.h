#pragma once
// The desktop's social provider: no network of its own. Login always succeeds with a token
// the local game server accepts ("local:" and the device id); invitations complete at once.
#include "platform/clock.h"
#include "platform/social.h"

namespace platform {

inline constexpr std::int64_t kLocalTokenLifetimeSeconds = 5'184'000;  // 60 days

class LocalSocial : public SocialProvider {
  public:
    LocalSocial(FrameHooks& hooks, const Clock& clock, std::string deviceId);

  protected:
    void onLogin(const std::string& appId, const std::vector<std::string>& permissions) override;
    void onLogout() override;
    void onDialog(const std::string& action, const DialogParams& params) override;

  private:
    const Clock& clock_;
    std::string deviceId_;
    int requests_ = 0;
};

}  // namespace platform
