// fork/exec of helper programs and the fluidsynth rendering step.
#include "Process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace kf::audiogen {

bool RunProgram(const std::vector<std::string>& argv, std::string& error) {
    std::vector<char*> args;
    // Built before the fork, so the child goes straight to exec. The pointers borrow argv's
    // strings, and execvp finds the end of the list by the null pointer pushed after them.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        // Reached only when exec failed. _exit skips the parent's exit handlers and stdio buffers,
        // which the child holds copies of and would otherwise flush a second time; the parent then
        // reports status 127.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        error = "waitpid failed for " + argv[0];
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A program ended by a signal has no exit code and is reported as -1.
        error = argv[0] + " failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return false;
    }
    return true;
}

bool RenderMidi(const std::string& midiPath, const std::string& workDir, bool reverb, Wave& out, std::string& error) {
    // Named after the MIDI file (note60.mid gives note60.wav), so renderings running at once in
    // one workDir need distinct MIDI names.
    const std::string wavPath = (std::filesystem::path(workDir) / (std::filesystem::path(midiPath).stem().string() + ".wav")).string();
    std::error_code ec;
    // A leftover from an earlier run must not pass for this rendering. The error code overload
    // keeps a failed removal from throwing.
    std::filesystem::remove(wavPath, ec);
    const std::vector<std::string> argv = {
        "fluidsynth", "-ni", "-q", "-g", "0.5", "-R", reverb ? "1" : "0", "-C", "0",
        "-o", "synth.sample-rate=48000", "-T", "wav", "-O", "float",
        "-F", wavPath, "-r", "48000", kSoundfont, midiPath};
    if (!RunProgram(argv, error)) return false;
    if (!ReadWav(wavPath, out, error)) return false;
    std::filesystem::remove(wavPath, ec);
    return true;
}

}  // namespace kf::audiogen
