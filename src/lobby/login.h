#pragma once
// The login screen's module. Its trigger tells the back key whether sign-in has begun.
namespace lobby::login {

// False at load; true once a sign-in was started (a button tapped or an automatic sign-in).
bool isTriggered();
void setTriggered(bool triggered);

}  // namespace lobby::login
