// Adding the player's own songs: a MIDI file named on the command line or dropped on the window is read and made
// into a level off the frame (on a worker thread; in the browser, which has none, within the frame), with a line
// that says what it is doing and how it ended. The song is then kept (on the game's thread, where the store is
// written) and `onAdded` is told its hash.
#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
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

    // Files to add once the game is up (`keyfall --import FILE`).
    static inline std::vector<std::filesystem::path> atStart;
    // The largest file read.
    static constexpr size_t kLargestFile = 4u << 20;

    void Import(std::filesystem::path file);
    [[nodiscard]] bool Busy() const { return work_.valid() || !queue_.empty(); }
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
    [[nodiscard]] static Result Work(const std::filesystem::path& file, const songimport::Options& options);
    void Say(const std::string& text);
    void Finish(Result r);

    std::deque<std::filesystem::path> queue_;
    std::future<Result> work_;
    std::string lastLine_, lastHash_;
    float lineLeft_ = 0;
};

}  // namespace kf
