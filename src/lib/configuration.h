// What the host knows about itself, fixed at build time: the product's identity, the one window
// and the page's policy, as the platform's profile the run step hands to the platform.
#pragma once

#include "platform/app.h"

namespace quorvane {

// Read-only, any thread.
const platform::AppProfile& app_configuration();

}  // namespace quorvane
