// Locks and unlocks the session's Secret Service collection as the desktop would (a lock screen,
// the user typing the keyring password), without a prompt: for tests only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::keyring {

// Each answers the failure's text, or nullopt when it worked. They speak to the Secret Service
// on $DBUS_SESSION_BUS_ADDRESS; unlocking needs gnome-keyring, which takes the password there.
std::optional<std::string> lock_default_collection();
std::optional<std::string> unlock_default_collection(std::string_view password);

}  // namespace quorvane::keyring
