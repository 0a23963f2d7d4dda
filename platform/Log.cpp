// Log lines with a level prefix; the listener lets the automation script collect them.
#include "platform/Log.h"

#include <cstdio>

namespace kf {
namespace {
// Function-local statics are built on first use, so a line logged during static initialisation
// still finds the listener and flags ready.
Log::Listener& TheListener() {
    static Log::Listener listener;
    return listener;
}
bool& Echo() {
    static bool echo = true;
    return echo;
}
bool& Verbose() {
    static bool verbose = false;
    return verbose;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view line) {
    // The copy supplies the terminating null that %s needs, which a string_view does not promise,
    // and the std::string the listener takes.
    std::string text(line);
    if (Echo() && (level != LogLevel::Detail || Verbose())) {
        const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
        std::fprintf(stderr, "keyfall: %s%s\n", prefix, text.c_str());
    }
    // Calling an empty std::function throws, so a removed listener is skipped.
    if (TheListener()) TheListener()(level, text);
}

void Log::SetListener(Listener listener) { TheListener() = std::move(listener); }
void Log::SetEcho(bool echo) { Echo() = echo; }
void Log::SetVerbose(bool verbose) { Verbose() = verbose; }

}  // namespace kf
