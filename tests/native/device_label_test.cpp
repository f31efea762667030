// Trimming of the host name into the device label.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/json_text.h"
#include "device_label/device_label.h"
#include "platform/linux/host_name.h"

namespace quorvane {
namespace {

// Pins how a raw host name becomes a device label. non_empty_trimmed takes white space off both
// ends, by Unicode's meaning of it, and gives nullopt when nothing is left. The second test sends
// this machine's own name through repair_utf8 and then the same trim, and expects device_label to
// agree.
TEST(DeviceLabel, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"a plain host name is unchanged", "desk-42", "desk-42"},
      {"a trailing no-break space goes", "desk\u00A0", "desk"},
      {"a trailing ideographic space goes", "desk\u3000", "desk"},
      {"ASCII blanks and controls go at both ends", " \t\n\v\f\rdesk \r\n", "desk"},
      {"next line, line and paragraph separators go", "\u0085\u2028desk\u2029", "desk"},
      {"the wide spaces go", "\u1680\u2000\u200A\u202F\u205Fdesk", "desk"},
      {"a blank inside stays", "my desk", "my desk"},
      {"a zero-width space at either end stays", "\u200Bdesk\u200B", "\u200Bdesk\u200B"},
      {"a byte-order mark is not white space", "\uFEFFdesk", "\uFEFFdesk"},
      {"Persian text is kept whole", " \u0645\u06CC\u0632 ", "\u0645\u06CC\u0632"},
      {"an empty name is no label", "", std::nullopt},
      {"a name of white space only is no label", " \u00A0\u3000\t", std::nullopt},
  };
  // The row's name is printed on a mismatch, and EXPECT lets the remaining rows still run.
  for (const auto& c : cases) EXPECT_EQ(non_empty_trimmed(c.input), c.label) << c.name;
}

TEST(DeviceLabel, TheHostNameReadsAsValidText) {
  const platform::linux_backend::SystemHostName host;
  const std::optional<std::string> name = host.host_name();
  // Stops the test here when there is no name, because the next line dereferences the optional.
  ASSERT_TRUE(name.has_value());
  // The expected label is computed because the name differs from machine to machine.
  EXPECT_EQ(device_label(host), non_empty_trimmed(repair_utf8(*name)));
}

}  // namespace
}  // namespace quorvane
