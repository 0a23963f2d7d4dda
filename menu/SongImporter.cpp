/*
 * Takes songs in one at a time so that the frame is not held up by the work. Requests wait in a
 * queue until Update takes the front one, reads it and turns it into a song, in a worker or in
 * slices depending on the build. The result goes to Finish on the game's thread, which either
 * shows the error or keeps the song and leaves an announcement. The next Update shows that
 * announcement and calls onAdded before it looks at any other work.
 */
#include "menu/SongImporter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "catalogue/DataManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/SmallFile.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "gameplay/MySongPlay.h"

namespace kf {
namespace {

// The case of the extension doesn't matter: "Tune.MID" is compared as ".mid". The cast to unsigned
// char is needed because tolower is undefined for negative char values.
bool IsMidiName(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".mid" || ext == ".midi" || ext == ".smf";
}

}  // namespace

void SongImporter::Import(std::filesystem::path file) { queue_.push_back({std::move(file), std::nullopt}); }

void SongImporter::ImportBytes(std::string fileName, std::string bytes) {
    queue_.push_back({std::filesystem::path(std::move(fileName)), std::move(bytes)});
}

void SongImporter::Refuse(const std::string& fileName, const std::string& why) {
    Result r;
    r.fileName = std::filesystem::path(fileName).filename().string();
    r.song.error = "This file can't be read: " + why + ".";
    Finish(std::move(r));
}

// atStart is static and outlives this component, so it is emptied to keep a later importer from
// queueing the same files again.
void SongImporter::Start() {
    for (std::filesystem::path& p : atStart) Import(std::move(p));
    atStart.clear();
}

// Runs on the worker thread, so it is static and works only on its arguments; the label and the
// song store are left to Finish.
SongImporter::Result SongImporter::Work(const Pending& p, const songimport::Options& options) {
    Result r;
    r.fileName = p.file.filename().string();
    std::string why;
    std::optional<std::string> bytes = p.bytes ? p.bytes : ReadSmallFile(p.file, kLargestFile, why);
    if (!bytes) {
        r.song.error = "This file can't be read: " + why + ".";
        return r;
    }
    r.song = songimport::ImportBytes(*bytes, r.fileName, options);
    return r;
}

void SongImporter::RunSlice() {
    // A job done in the last frame is kept in this one, a frame of its own (keeping a big song takes a few ms).
    if (sliced_->job.Done()) {
        // The result is taken out before the reset destroys the job, and sliced_ is empty before
        // Finish runs, so the next frame moves on to the announcement.
        Result r{sliced_->fileName, sliced_->job.Take()};
        sliced_.reset();
        Finish(std::move(r));
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    // The clock is checked between steps only, so with a 4 ms budget a step begun at 3.9 ms still
    // runs to its end.
    const auto budget = std::chrono::duration<double, std::milli>(sliceMs);
    while (!sliced_->job.Done() && std::chrono::steady_clock::now() - start < budget) sliced_->job.Step();
    const int percent = static_cast<int>(sliced_->job.Progress() * 100);
    if (percent != sliced_->shownPercent) {
        sliced_->shownPercent = percent;
        Say("Adding " + sliced_->fileName + " ... " + std::to_string(percent) + "%");
        // Must follow Say, which has just set the time left to lineSeconds.
        lineLeft_ = 1e9f;
    }
}

void SongImporter::Say(const std::string& text) {
    lastLine_ = text;
    if (line) line->SetText(text);
    if (lineObject) lineObject->SetActive(true);
    lineLeft_ = lineSeconds;
}

void SongImporter::Finish(Result r) {
    if (!r.song.Ok()) {
        Log::Warn("my songs: " + r.fileName + ": " + r.song.error);
        Say(r.song.error);
        return;
    }
    std::optional<MySongs> songs = MySongPlay::List(DataManager::instance);
    // This reason stands when there is no song list; otherwise Add gets the string for its own. An
    // empty hash means failure in both cases.
    std::string why = "There is no place to keep songs in this build.";
    const std::string hash = songs ? songs->Add(r.song, why) : "";
    if (hash.empty()) {
        Log::Warn("my songs: " + r.fileName + ": " + why);
        Say(why);
        return;
    }
    // Whole seconds, fractions dropped: 125.7 gives 2 and 5, printed as "2:05".
    const int minutes = static_cast<int>(r.song.seconds) / 60, seconds = static_cast<int>(r.song.seconds) % 60;
    char length[16];
    std::snprintf(length, sizeof length, "%d:%02d", minutes, seconds);
    Log::Info("my songs: added \"" + r.song.name + "\" from " + r.fileName + " (" + r.song.band + ", " + length +
              ", " + std::to_string(r.song.bpm) + " a minute)");
    lastHash_ = hash;
    // The song's row is opened in the next frame: keeping a big song takes the best part of this one.
    announce_ = "Added \"" + r.song.name + "\" to My songs (" + r.song.band + ", " + length + ")";
}

void SongImporter::Update() {
    for (const std::string& dropped : Engine::Current().input.droppedFiles) {
        if (IsMidiName(dropped)) Import(dropped);
        else Say("Only MIDI files (.mid) can be added as songs.");
    }
    // Comes before the running work is looked at, so another song's Finish can't replace announce_
    // and lastHash_ before onAdded has been told.
    if (announce_) {
        Say(*announce_);
        announce_.reset();
        if (onAdded) onAdded(lastHash_);
        return;
    }
    if (sliced_) {
        RunSlice();
        return;
    }
    if (work_.valid()) {
        if (work_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return;   // deferred work runs in get()
        // get() leaves work_ invalid, so the next queued file can start in this same frame.
        Finish(work_.get());
    }
    if (!queue_.empty()) {
        Pending next = std::move(queue_.front());
        queue_.pop_front();
        const std::string name = next.file.filename().string();
        Say("Adding " + name + " ...");
        lineLeft_ = 1e9f;   // stays until the work ends
#ifdef __EMSCRIPTEN__
        // No threads in the browser build: the job runs in slices of the frames, from the next one on (so the
        // line is drawn first).
        std::string why;
        std::optional<std::string> bytes = next.bytes ? std::move(next.bytes) : ReadSmallFile(next.file, kLargestFile, why);
        if (!bytes) {
            Result r;
            r.fileName = name;
            r.song.error = "This file can't be read: " + why + ".";
            Finish(std::move(r));
            return;
        }
        sliced_.emplace(Sliced{name, songimport::Job(std::move(*bytes), name, options)});
#else
        // Kept in a member because the future of std::async waits for its work when destroyed; a
        // local one would block this frame.
        work_ = std::async(std::launch::async, &SongImporter::Work, std::move(next), options);
#endif
        return;
    }
    // Reached only when no import is under way, so the closing line's time runs down while idle.
    if (lineLeft_ > 0) {
        lineLeft_ -= Time::deltaTime();
        if (lineLeft_ <= 0 && lineObject) lineObject->SetActive(false);
    }
}

}  // namespace kf
