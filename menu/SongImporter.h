// Adding the player's own songs: a MIDI file named on the command line or dropped on the window (or, in the
// browser, chosen in the page's file picker) is read and made into a level off the frame (on a worker thread; in the
// browser, which has none, in slices of each frame within `sliceMs`), with a line that says what it is doing and
// how it ended. The song is then kept (on the game's thread, where the store is
// written) and `onAdded` is told its hash.
#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/SongImport.h"
#include "platform/Component.h"

namespace kf {

class GameObject;
class Label;

class SongImporter : public Component, public Singleton<SongImporter> {
public:
    // --- designer-set ---
    GameObject* lineObject = nullptr;   // shown while it works and for a while after
    Label* line = nullptr;
    songimport::Options options;        // the play field's measures
    float lineSeconds = 5.f;            // how long the last line stays
    std::function<void(const std::string& hash)> onAdded;

    // Opens the platform's file picker for MIDI files (the browser's); unset where files are dropped instead.
    static inline std::function<void()> pickFile;
    // Files to add once the game is up (`keyfall --import FILE`).
    static inline std::vector<std::filesystem::path> atStart;
    // The largest file read.
    static constexpr size_t kLargestFile = 4u << 20;

    // The browser's slice of each frame, in ms of the page's clock.
    double sliceMs = 4;

    void Import(std::filesystem::path file);
    // A file's bytes handed over whole (the page's file picker): imported as a file of that name.
    void ImportBytes(std::string fileName, std::string bytes);
    // A file that could not be read at all: said on the line, as a refused file is.
    void Refuse(const std::string& fileName, const std::string& why);
    [[nodiscard]] bool Busy() const { return work_.valid() || sliced_.has_value() || announce_.has_value() || !queue_.empty(); }
    [[nodiscard]] const std::string& LastLine() const { return lastLine_; }
    [[nodiscard]] const std::string& LastHash() const { return lastHash_; }

protected:
    void Start() override;
    void Update() override;

private:
    struct Result {
        std::string fileName;
        songimport::Imported song;
    };
    struct Pending {
        std::filesystem::path file;
        std::optional<std::string> bytes;   // given already, else read from the file
    };
    [[nodiscard]] static Result Work(const Pending& p, const songimport::Options& options);
    void Say(const std::string& text);
    void Finish(Result r);
    // The browser's import: steps of the job while the frame's slice lasts.
    void RunSlice();

    std::deque<Pending> queue_;
    std::future<Result> work_;
    struct Sliced {
        std::string fileName;
        songimport::Job job;
        int shownPercent = -1;
    };
    std::optional<Sliced> sliced_;
    std::optional<std::string> announce_;   // a song kept in the last frame, whose line and row come in this one
    std::string lastLine_, lastHash_;
    float lineLeft_ = 0;
};

}  // namespace kf
