// Log lines with a level prefix; the listener lets the automation script collect them.
#include "platform/Log.h"

#include <cstdio>

namespace kf {
namespace {
Log::Listener& TheListener() {
    static Log::Listener listener;
    return listener;
}
bool& Echo() {
    static bool echo = true;
    return echo;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view line) {
    std::string text(line);
    if (Echo()) {
        const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
        std::fprintf(stderr, "keyfall: %s%s\n", prefix, text.c_str());
    }
    if (TheListener()) TheListener()(level, text);
}

void Log::SetListener(Listener listener) { TheListener() = std::move(listener); }
void Log::SetEcho(bool echo) { Echo() = echo; }

}  // namespace kf
