// The page's reply to one call, built the same for the web view and quorvane-bridge.
#include "base/answer.h"

#include "base/json_text.h"

namespace quorvane {

void append_reply_members(std::string& out, const Answer& answer) {
  if (answer.ok()) {
    out += "\"ok\":";
    out += answer.value();
    return;
  }
  out += "\"err\":";
  append_json_string(out, answer.error());
  out += ",\"code\":";
  append_json_string(out, code_name(answer.code()));
}

std::string reply_json(const Answer& answer) {
  std::string out = "{";
  append_reply_members(out, answer);
  out += '}';
  return out;
}

}  // namespace quorvane
