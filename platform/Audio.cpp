// AudioSource: the game's handle on a voice group of the audio device.
#include "platform/Audio.h"

#include "platform/Engine.h"
#include "platform/Time.h"

namespace kf {

namespace {
// Turns an AudioSource's clip, loop, volume and mute into calls on the engine's audio device, and
// holds the device's default batch loading and event log. A source takes its number in Awake and
// passes it with its calls, so the device can tell sources apart. Volume changes go through Apply,
// which sends 0 while muted and leaves volume_ untouched for unmuting. Record appends events and
// TakeNew hands them out.
int NextSourceId() {
    static int next = 1;
    return next++;
}
}  // namespace

std::vector<AudioClipPtr> AudioDevice::LoadAll(const Resources& resources, const std::vector<std::string>& paths) {
    std::vector<AudioClipPtr> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(Load(resources, p));
    return out;
}

namespace {
class LoadedAtOnce final : public AudioDevice::Loading {
public:
    explicit LoadedAtOnce(std::vector<AudioClipPtr> clips) : clips_(std::move(clips)) {}
    [[nodiscard]] bool Ready() const override { return true; }
    [[nodiscard]] std::vector<AudioClipPtr> Take() override { return std::move(clips_); }

private:
    std::vector<AudioClipPtr> clips_;
};
}  // namespace

std::unique_ptr<AudioDevice::Loading> AudioDevice::StartLoadAll(const Resources& resources, const std::vector<std::string>& paths) {
    return std::make_unique<LoadedAtOnce>(LoadAll(resources, paths));
}

void AudioDevice::Record(AudioEvent::Kind kind, int source, const std::string& clip, float volume, bool loop) {
    if (keep_ == Keep::None) return;
    if (keep_ == Keep::Unread && events_.size() >= kMaxUnread) {
        // Half at a time, so a script that never reads pays for the move once per kMaxUnread / 2 sounds.
        const size_t drop = kMaxUnread / 2;
        // At 32768 unread events the oldest 16384 go, and dropped_ counts them for TakeDropped.
        events_.erase(events_.begin(), events_.begin() + static_cast<long>(drop));
        dropped_ += drop;
    }
    events_.push_back({kind, Time::time(), Time::frameCount(), source, clip, volume, loop});
}

std::vector<AudioEvent> AudioDevice::TakeNew() {
    // Outside Keep::All the list itself is handed over and left empty, so taken_ matters only when
    // every event stays.
    if (keep_ != Keep::All) return std::exchange(events_, {});
    std::vector<AudioEvent> out(events_.begin() + static_cast<long>(taken_), events_.end());
    taken_ = events_.size();
    return out;
}

void AudioSource::Awake() {
    id_ = NextSourceId();
    // Sends a volume or mute set before waking, now under the new id and ahead of a playOnAwake
    // sound.
    Apply();
    if (playOnAwake) Play();
}

void AudioSource::OnDestroy() {
    if (auto* e = Engine::CurrentOrNull()) e->audio.Stop(id_);
}

void AudioSource::Apply() {
    if (auto* e = Engine::CurrentOrNull()) e->audio.SetVolume(id_, mute_ ? 0.f : volume_);
}

void AudioSource::SetVolume(float v) {
    volume_ = Clamp01(v);
    Apply();
}

void AudioSource::SetMute(bool m) {
    mute_ = m;
    Apply();
}

void AudioSource::Play() {
    if (!clip) return;
    Engine::Current().audio.Play(id_, *clip, loop, mute_ ? 0.f : volume_);
}

void AudioSource::Stop() { Engine::Current().audio.Stop(id_); }

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    if (!oneShot) return;
    // With volume 0.5 and scale 0.5 the device gets 0.25; a muted source still asks for the sound,
    // at 0.
    Engine::Current().audio.PlayOneShot(id_, *oneShot, (mute_ ? 0.f : volume_) * volumeScale);
}

bool AudioSource::isPlaying() const { return Engine::Current().audio.IsPlaying(id_); }

}  // namespace kf
