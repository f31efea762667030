// Where the main view may go: only to the app origin's own documents, in its top frame.
#pragma once

#include <webkit2/webkit2.h>

namespace quorvane::platform::linux_backend {

// The view's answer to one policy decision: navigations other than to the app origin (form
// posts too), new windows, and responses that are not the top frame's app document are
// ignored. TRUE when it decided, FALSE to leave WebKit's default.
gboolean decide_app_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

}  // namespace quorvane::platform::linux_backend
