// Whether a crashed page is loaded again: a page that keeps crashing as it starts would
// otherwise be reloaded for ever, so after a few crashes in a short time it is not.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace quorvane::platform::linux_backend {

class CrashLoopGuard {
 public:
  using Clock = std::chrono::steady_clock;

  // Three crashes within a minute count as a loop.
  static constexpr int kMaxCrashes = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Records a crash at `now`; true when the page may be loaded again.
  bool reload_after_crash(Clock::time_point now) {
    while (!crashes_.empty() && now - crashes_.front() >= kWindow) crashes_.pop_front();
    crashes_.push_back(now);
    return static_cast<int>(crashes_.size()) < kMaxCrashes;
  }

 private:
  std::deque<Clock::time_point> crashes_;
};

// Why the page's process ended, as the crash page says it.
enum class PageEnd { kCrashed, kOutOfMemory, kEnded };

// The address the crash page stands at: of the app origin, so its button may load the app again.
inline constexpr std::string_view kCrashPageUri = "quorvane://localhost/crashed";

// The crash page's one button: it loads the app's page again, as a second launch does. The page
// itself has no address to resolve a relative one against.
inline constexpr const char* kTryAgainButton =
    "<button type=button style=\"font:inherit;padding:.5em 1.5em\" "
    "onclick=\"location.replace('quorvane://localhost/index.html')\">";

// The plain page shown in place of a page that keeps crashing, in the page's last language
// ("fa": Persian, right to left; anything else: English).
inline std::string crash_page_html(std::string_view language, PageEnd end) {
  const bool persian = language == "fa";
  std::string html = persian ? "<!doctype html><html lang=\"fa\" dir=\"rtl\">"
                             : "<!doctype html><html lang=\"en\" dir=\"ltr\">";
  html +=
      "<meta charset=utf-8><title>Quorvane</title>"
      "<body style=\"font:16px sans-serif;margin:3em\"><h1>";
  if (persian) {
    constexpr const char* kHeading =
        "Quorvane نمی‌تواند پنجره‌اش را نشان دهد";
    constexpr const char* kMemory = "صفحهٔ برنامه چند بار پشت سر هم به دلیل کمبود حافظه متوقف شد.";
    constexpr const char* kEnded = "صفحهٔ برنامه چند بار پشت سر هم بسته شد.";
    constexpr const char* kCrashed = "صفحهٔ برنامه چند بار پشت سر هم از کار افتاد.";
    constexpr const char* kKept = "داده‌های شما محفوظ است.";
    constexpr const char* kRestart = "دوباره تلاش کنید یا Quorvane را از نو اجرا کنید.";
    constexpr const char* kTryAgain = "تلاش دوباره";
    html += std::string(kHeading) + "</h1><p>";
    html += end == PageEnd::kOutOfMemory ? kMemory : end == PageEnd::kEnded ? kEnded : kCrashed;
    html += std::string(" ") + kKept + " " + kRestart + "</p>";
    html += kTryAgainButton + std::string(kTryAgain) + "</button>";
  } else {
    html += "Quorvane cannot show its window</h1><p>The page stopped working: ";
    html += end == PageEnd::kOutOfMemory ? "it ran out of memory"
            : end == PageEnd::kEnded     ? "it was ended"
                                         : "it crashed";
    html += ", several times in a row. Your data is kept. Try again, or start Quorvane again.</p>";
    html += std::string(kTryAgainButton) + "Try again</button>";
  }
  return html + "</body></html>";
}

}  // namespace quorvane::platform::linux_backend
