// The answer to one page call: the shape in which every host command reports, and the one place
// where it becomes the reply the page reads.
#pragma once

#include <string>
#include <utility>

#include "base/result.h"

namespace quorvane {

// The answer to one call from the page: the JSON text of the resolved value ("null" for an
// empty result), or the failure whose text reaches the page unchanged as a plain string.
using Answer = Result<std::string>;

inline Answer resolve(std::string json_text) { return Answer(std::move(json_text)); }
inline Answer resolve_null() { return resolve("null"); }

// The reply the page reads, {"ok": value} or {"err": "text", "code": "kind"}; the web view and
// quorvane-bridge both send exactly this. The code sits beside the text so that the page can
// tell failures apart without reading the text, and the text stays as it was.
std::string reply_json(const Answer& answer);
// The members of that reply without the braces, for a reply that carries more (the bridge's id).
void append_reply_members(std::string& out, const Answer& answer);

}  // namespace quorvane
