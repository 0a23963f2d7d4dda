// One log for the whole game: lines go to stderr and to any listener (the automation script's `log`). Detail lines
// (the ad controller's account of its ads) go to every listener but to stderr only when the run is verbose.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace kf {

enum class LogLevel { Info, Warning, Error, Detail };

class Log {
public:
    using Listener = std::function<void(LogLevel, const std::string&)>;
    static void Info(std::string_view line) { Write(LogLevel::Info, line); }
    static void Warn(std::string_view line) { Write(LogLevel::Warning, line); }
    static void Error(std::string_view line) { Write(LogLevel::Error, line); }
    static void Detail(std::string_view line) { Write(LogLevel::Detail, line); }
    static void Write(LogLevel level, std::string_view line);
    // Replaces the listener; pass an empty function to remove it.
    static void SetListener(Listener listener);
    // Lines also go to stderr unless silenced (tests that provoke errors keep their output readable).
    static void SetEcho(bool echo);
    // Detail lines on stderr too (--verbose).
    static void SetVerbose(bool verbose);
};

}  // namespace kf
