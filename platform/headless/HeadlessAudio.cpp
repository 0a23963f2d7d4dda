// Recording audio device for tests and headless runs.
#include "platform/headless/HeadlessAudio.h"

#include "platform/Resources.h"

namespace kf {

// Replaces sound output with bookkeeping: a clip is just the name of a path that was found, plays
// and stops go to Record, and per-source maps answer the state queries.
AudioClipPtr HeadlessAudio::Load(const Resources& resources, std::string_view path) {
    if (!resources.Find(path)) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(path);
    return clip;
}

void HeadlessAudio::PlayOneShot(int source, const AudioClip& clip, float volume) {
    Record(AudioEvent::Kind::OneShot, source, clip.name, volume, false);
}

void HeadlessAudio::Play(int source, const AudioClip& clip, bool loop, float volume) {
    Record(AudioEvent::Kind::Play, source, clip.name, volume, loop);
    playing_[source] = true;
}

void HeadlessAudio::Stop(int source) {
    // A source that isn't playing records no Stop, so repeated stops leave one event.
    if (!playing_[source]) return;
    playing_[source] = false;
    Record(AudioEvent::Kind::Stop, source, "", 0, false);
}

// No clip runs out by itself: even a non-looping Play counts as playing until Stop, and one-shots
// don't count.
bool HeadlessAudio::IsPlaying(int source) const {
    auto it = playing_.find(source);
    return it != playing_.end() && it->second;
}

float HeadlessAudio::Volume(int source) const {
    auto it = volumes_.find(source);
    return it == volumes_.end() ? 1.f : it->second;
}

}  // namespace kf
