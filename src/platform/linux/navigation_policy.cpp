// The navigation lock of the main view: the host commands answer the app origin only.
#include "platform/linux/navigation_policy.h"

#include "platform/linux/app_scheme.h"

namespace quorvane::platform::linux_backend {

gboolean decide_app_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
      // The host commands answer this origin only; no page may take the view elsewhere (also
      // not a file dropped on the window, nor a blank document), and the app posts no forms.
      if (uri != nullptr && is_app_address(uri) && kind != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED &&
          kind != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      WebKitURIRequest* request =
          webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(request);
      // The app uses no frames: only the top frame shows a document, one of the app origin.
      if (uri == nullptr || !is_app_address(uri) ||
          !webkit_response_policy_decision_is_main_frame_main_resource(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace quorvane::platform::linux_backend
