// Note samples are known from the start, so a touch only indexes a list and starts a one-shot; the device decodes
// the ones a song uses while its count-down runs (and any other at its first play), and lets them go at the results.
#include "shell/SfxManager.h"

#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace kf {

// Turns note numbers and named effects into one-shots on a single source. Start fills the note
// list once, and PlaySoundNotes and PrepareNotes then reach it by index, so before that they find
// no clip and nothing sounds. Each sound ends in Play, which skips a missing source or clip. The
// sound setting mutes the source instead of blocking calls, so callers need not check it.
void SfxManager::Awake() {
    if (aSource) aSource->SetMute(!isOn);
}

void SfxManager::Start() { LoadNotes(); }

void SfxManager::LoadNotes() {
    if (!lstSoundNotes.empty()) return;
    Engine& e = Engine::Current();
    std::vector<std::string> paths;
    // Both ends count, giving 87 paths. Their order matters: the other methods find a note by
    // subtracting kFirstNote.
    for (int n = kFirstNote; n <= kLastNote; ++n) paths.push_back("SoundNotes/" + std::to_string(n));
    lstSoundNotes = e.audio.LoadDeferred(e.resources, paths);
    std::string missing;
    for (size_t i = 0; i < lstSoundNotes.size(); ++i)
        if (!lstSoundNotes[i]) missing += (missing.empty() ? "" : ", ") + std::to_string(kFirstNote + static_cast<int>(i));
    if (!missing.empty()) Log::Error("note samples missing or undecodable under SoundNotes/: " + missing + "; those notes stay silent");
}

// Note 60 picks entry 39. Numbers out of range and notes without a sample are skipped, and repeats
// are passed on as they come.
void SfxManager::PrepareNotes(const std::vector<int>& ids) {
    std::vector<AudioClipPtr> clips;
    for (int id : ids)
        if (id >= kFirstNote && id <= kLastNote && static_cast<size_t>(id - kFirstNote) < lstSoundNotes.size())
            if (const AudioClipPtr& clip = lstSoundNotes[static_cast<size_t>(id - kFirstNote)]) clips.push_back(clip);
    Engine::Current().audio.Prepare(clips);
}

void SfxManager::ReleaseNotes() {
    // The engine may already be gone here, hence the lookup that can give null.
    if (Engine* e = Engine::CurrentOrNull()) e->audio.Prepare({});
}

void SfxManager::Play(const AudioClipPtr& clip) {
    if (aSource && clip) aSource->PlayOneShot(clip);
}

void SfxManager::PlaySoundNotes(int id) {
    if (id < kFirstNote || id > kLastNote) return;
    const auto index = static_cast<size_t>(id - kFirstNote);
    if (index < lstSoundNotes.size()) Play(lstSoundNotes[index]);
}

void SfxManager::SFXSettingClick() {
    isOn = !isOn;
    if (aSource) aSource->SetMute(!isOn);
}

void SfxManager::SFX_StarEG(int id) {
    if (id >= 0 && static_cast<size_t>(id) < lstClipStarEG.size()) Play(lstClipStarEG[static_cast<size_t>(id)]);
}

// One tick per 0.08 s, rounded down: 1 s gives 12.5, so 12 ticks. Short, zero or negative times
// still give one tick.
int SfxManager::CountScoreTicks(float time) {
    const float ratio = time / 0.08f;
    int n = static_cast<int>(ratio);
    if (n < 2) n = 1;
    return n;
}

void SfxManager::SFX_CountScore(float time) { StartRoutine(timeCountScore(CountScoreTicks(time))); }

Routine SfxManager::timeCountScore(int n) {
    for (int i = 0; i < n; ++i) {
        // The sound comes before the wait, so the first tick is heard without delay.
        SFX_ScoreUp();
        co_await Seconds(0.08f);
    }
}

}  // namespace kf
