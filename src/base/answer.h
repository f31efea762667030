// The answer to one page call, the shape in which every host command reports to the page.
#pragma once

#include <string>
#include <utility>

namespace quorvane {

// The answer to one call from the page: a resolved JSON value (as JSON text) or a rejection
// whose text reaches the page unchanged as a plain string.
struct Answer {
  bool ok = true;
  std::string body;  // ok: serialised JSON ("null" for an empty result); otherwise the error text

  static Answer resolve(std::string json_text) { return {true, std::move(json_text)}; }
  static Answer reject(std::string text) { return {false, std::move(text)}; }
};

}  // namespace quorvane
