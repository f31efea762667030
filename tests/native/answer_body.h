// What a page call's answer carries as text: the resolved JSON text or the rejection's text.
#pragma once

#include <string>

#include "base/answer.h"

namespace quorvane {

inline const std::string& body_of(const Answer& answer) {
  return answer.ok() ? answer.value() : answer.error();
}

}  // namespace quorvane
