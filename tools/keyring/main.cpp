// quorvane-keyring lock | unlock
// Locks the session's default keyring collection, or unlocks it with the password read from
// stdin (as gnome-keyring-daemon --unlock reads it), without a prompt. For tests: the end-to-end
// suite runs it on the program's own session bus. Ends with 0, or 1 and the failure on stderr.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "keyring_control.h"

int main(int argc, char** argv) {
  const std::string_view command = argc == 2 ? argv[1] : "";
  std::optional<std::string> error;
  if (command == "lock") {
    error = quorvane::keyring::lock_default_collection();
  } else if (command == "unlock") {
    std::string password{std::istreambuf_iterator<char>(std::cin), {}};
    if (password.ends_with('\n')) password.pop_back();
    error = quorvane::keyring::unlock_default_collection(password);
  } else {
    std::fprintf(stderr, "usage: quorvane-keyring lock | unlock (password on stdin)\n");
    return 2;
  }
  if (!error) return 0;
  std::fprintf(stderr, "quorvane-keyring: %s\n", error->c_str());
  return 1;
}
