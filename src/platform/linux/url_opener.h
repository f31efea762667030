// UrlOpener through GIO.
#pragma once

#include "platform/url_opener.h"

namespace quorvane::platform::linux_backend {

// The desktop's default handler for the address's scheme.
class GioUrlOpener final : public UrlOpener {
 public:
  Status open_url(const std::string& url) override;
};

}  // namespace quorvane::platform::linux_backend
