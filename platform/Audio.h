// Audio: clips decoded once, sources with clip, loop, volume and mute, and one-shots played through a source.
// The backend (SDL2_mixer, or the headless recorder) sits behind AudioDevice; game code only sees AudioSource.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Component.h"

namespace kf {

class Resources;

// A decoded clip. `name` is its resource path ("SoundNotes/60", "sfx/Click"); backends keep their data in `data`.
struct AudioClip {
    struct Data {
        virtual ~Data() = default;
    };
    std::string name;
    float length = 0;   // seconds, when the backend knows it
    std::shared_ptr<Data> data;
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// The note samples' gain under the effects in every backend's mix (-11 dB): a dense passage leaves room for its own
// chords and for the star chime and the miss sound, and the limiter after it has little to take off.
inline constexpr float kNoteHeadroom = 0.28f;
[[nodiscard]] inline bool IsNoteClip(std::string_view path) { return path.starts_with("SoundNotes/"); }

// What a device started or stopped, for the automation log and tests.
struct AudioEvent {
    enum class Kind { OneShot, Play, Stop };
    Kind kind = Kind::OneShot;
    double time = 0;       // clock time of the frame it happened in
    uint64_t frame = 0;
    int source = 0;
    std::string clip;      // resource path
    float volume = 1;      // effective volume at the start (0 when the source was muted)
    bool loop = false;
};

// Every backend can record its events, but keeps none unless asked: a game plays thousands of sounds an hour.
// A script keeps what its next `log` has not read yet (bounded: past kMaxUnread the oldest go); tests keep all.
class AudioDevice {
public:
    static constexpr size_t kMaxUnread = 1 << 15;

    virtual ~AudioDevice() = default;
    // From now on, keep events until TakeNew takes them (does nothing when every event is kept already).
    void KeepUnread() noexcept {
        if (keep_ == Keep::None) keep_ = Keep::Unread;
    }
    // From now on, keep every event for the life of the device (tests that look back over a whole game).
    void KeepAll() noexcept { keep_ = Keep::All; }
    // What is kept: every event since KeepAll, or those not yet taken.
    [[nodiscard]] const std::vector<AudioEvent>& Events() const { return events_; }
    // Events since the last call (the automation script's `log`); what is kept of them is let go unless all is kept.
    std::vector<AudioEvent> TakeNew();
    // How many unread events were let go, oldest first, because more than kMaxUnread came; resets the count.
    size_t TakeDropped() noexcept { return std::exchange(dropped_, 0); }
    void ClearEvents() {
        events_.clear();
        taken_ = 0;
    }

    // Decodes a clip by resource path; nullptr when the resource is missing or undecodable (the caller logs).
    [[nodiscard]] virtual AudioClipPtr Load(const Resources& resources, std::string_view path) = 0;
    // Several clips at once, in order (null where Load would give null); a backend may decode them side by side.
    [[nodiscard]] virtual std::vector<AudioClipPtr> LoadAll(const Resources& resources, const std::vector<std::string>& paths);
    // Clips loaded in part off the calling thread, where a backend can: Ready() once Take() would not wait, and
    // Take() (once, on the calling thread) gives what LoadAll would. By default LoadAll runs in StartLoadAll itself.
    class Loading {
    public:
        virtual ~Loading() = default;
        [[nodiscard]] virtual bool Ready() const = 0;
        [[nodiscard]] virtual std::vector<AudioClipPtr> Take() = 0;
    };
    [[nodiscard]] virtual std::unique_ptr<Loading> StartLoadAll(const Resources& resources, const std::vector<std::string>& paths);
    // Clips that may be decoded later: a backend that can waits until Prepare names them or they are first played
    // (and decodes them then, once); null only where the resource is missing. By default, LoadAll.
    [[nodiscard]] virtual std::vector<AudioClipPtr> LoadDeferred(const Resources& resources, const std::vector<std::string>& paths) {
        return LoadAll(resources, paths);
    }
    // These deferred clips are played soon: decoded ahead, off the game's thread; the other deferred clips may let
    // their samples go until they are asked for again. By default, nothing to do.
    virtual void Prepare(const std::vector<AudioClipPtr>& clips) { (void)clips; }
    // Whether every clip Prepare last named can start at once. A backend that decodes at the first play on the
    // game's thread always can; one whose decoder answers later (the browser's) says so until it has.
    [[nodiscard]] virtual bool PreparedReady() const { return true; }
    // One-shot on a source's voice group: `volume` is already the source's effective volume times the scale.
    virtual void PlayOneShot(int source, const AudioClip& clip, float volume) = 0;
    // The source's own clip (music): replaces whatever the source played.
    virtual void Play(int source, const AudioClip& clip, bool loop, float volume) = 0;
    virtual void Stop(int source) = 0;
    // Effective volume of everything the source plays, one-shots included (0 while muted).
    virtual void SetVolume(int source, float volume) = 0;
    [[nodiscard]] virtual bool IsPlaying(int source) const = 0;
    // Called once a frame by the engine, after the game's updates.
    virtual void Update() {}

protected:
    void Record(AudioEvent::Kind kind, int source, const std::string& clip, float volume, bool loop);

private:
    enum class Keep { None, Unread, All };
    Keep keep_ = Keep::None;
    std::vector<AudioEvent> events_;
    size_t taken_ = 0;     // with Keep::All, how many of events_ TakeNew has handed out
    size_t dropped_ = 0;
};

// A sound source component. One-shots follow the source's mute and volume while they play, as the mixer's voice
// group of the source does.
class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;

    [[nodiscard]] float volume() const { return volume_; }
    void SetVolume(float v);
    [[nodiscard]] bool mute() const { return mute_; }
    void SetMute(bool m);

    void Play();
    void Stop();
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.f);
    [[nodiscard]] bool isPlaying() const;
    [[nodiscard]] int Id() const { return id_; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Apply();
    int id_ = 0;
    float volume_ = 1.f;
    bool mute_ = false;
};

}  // namespace kf
