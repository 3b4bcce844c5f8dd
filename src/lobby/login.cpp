#include "lobby/login.h"

namespace lobby::login {
namespace {
bool triggered = false;
}

bool isTriggered() { return triggered; }
void setTriggered(bool value) { triggered = value; }

}  // namespace lobby::login
