// Clip files read from the packed assets and handed to the browser; the device's calls become Web Audio nodes.
#include "platform/web/WebAudio.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/web/WebGlue.h"

namespace kf {

namespace {
struct WebClipData final : AudioClip::Data {
    int id = 0;
};
int IdOf(const AudioClip& clip) {
    auto* d = dynamic_cast<const WebClipData*>(clip.data.get());
    return d ? d->id : 0;
}
}  // namespace

WebAudio::WebAudio() {
    const int rate = kfweb_audio_init();
    ok_ = rate > 0;
    if (!ok_) {
        Log::Error("audio: this browser has no Web Audio; the game is silent");
        return;
    }
    if (char* state = kfweb_audio_state()) {
        Log::Info(std::string("audio: Web Audio, ") + state + "; sound starts with the first touch");
        std::free(state);
    }
}

AudioClipPtr WebAudio::Load(const Resources& resources, std::string_view path) { return LoadClip(resources, path, false); }

std::vector<AudioClipPtr> WebAudio::LoadDeferred(const Resources& resources, const std::vector<std::string>& paths) {
    std::vector<AudioClipPtr> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(LoadClip(resources, p, true));
    return out;
}

void WebAudio::Prepare(const std::vector<AudioClipPtr>& clips) {
    std::vector<int> ids;
    for (const auto& c : clips)
        if (c)
            if (const int id = IdOf(*c)) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ok_)
        for (int id : deferred_) kfweb_audio_want(id, std::binary_search(ids.begin(), ids.end(), id) ? 1 : 0);
    prepared_ = std::move(ids);
}

bool WebAudio::PreparedReady() const {
    if (!ok_) return true;
    return std::all_of(prepared_.begin(), prepared_.end(), [](int id) { return kfweb_audio_ready(id) != 0; });
}

AudioClipPtr WebAudio::LoadClip(const Resources& resources, std::string_view path, bool deferred) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    const auto file = resources.Find(path);
    if (!file) return nullptr;
    // One read of the whole file: the packed assets live in memory, so this is a copy.
    std::ifstream in(*file, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    std::vector<char> bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return nullptr;
    auto data = std::make_shared<WebClipData>();
    data->id = nextClip_++;
    if (ok_) {
        const std::string name(path);
        // Music stays compressed and streams; every other clip is decoded whole, ready to start at once (a deferred
        // one once it is prepared). An empty file stands for one served beside the page at the same path: music
        // streams from there, other clips are fetched from there in the background.
        const std::string url = file->relative_path().string();
        if (path.starts_with("music/"))
            kfweb_audio_stream(data->id, bytes.data(), static_cast<int>(bytes.size()),
                               file->extension() == ".wav" ? "audio/wav" : "audio/ogg", url.c_str());
        else
            kfweb_audio_decode(data->id, bytes.data(), static_cast<int>(bytes.size()), name.c_str(), url.c_str(), deferred ? 0 : 1);
    }
    if (deferred) deferred_.push_back(data->id);
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(path);
    clip->data = std::move(data);
    clips_.emplace(clip->name, clip);
    return clip;
}

float WebAudio::SourceVolume(int source) const {
    auto it = volumes_.find(source);
    return it == volumes_.end() ? 1.f : it->second;
}

void WebAudio::PlayOneShot(int source, const AudioClip& clip, float volume) {
    Record(AudioEvent::Kind::OneShot, source, clip.name, volume, false);
    if (!ok_) return;
    const float src = SourceVolume(source);
    // Notes under the effects by the same headroom as the desktop's mixer; the page's limiter follows the sum.
    const float headroom = IsNoteClip(clip.name) ? kNoteHeadroom : 1.f;
    kfweb_audio_oneshot(source, IdOf(clip), (src > 0 ? volume / src : 1.f) * headroom, kVoices);
}

void WebAudio::Play(int source, const AudioClip& clip, bool loop, float volume) {
    Record(AudioEvent::Kind::Play, source, clip.name, volume, loop);
    volumes_[source] = volume;
    played_[source] = true;
    if (!ok_) return;
    kfweb_audio_volume(source, volume);
    kfweb_audio_play(source, IdOf(clip), loop ? 1 : 0, volume);
}

void WebAudio::Stop(int source) {
    if (ok_) kfweb_audio_stop(source);
    if (played_[source]) {
        played_[source] = false;
        Record(AudioEvent::Kind::Stop, source, "", 0, false);
    }
}

void WebAudio::SetVolume(int source, float volume) {
    volumes_[source] = volume;
    if (ok_) kfweb_audio_volume(source, volume);
}

bool WebAudio::IsPlaying(int source) const {
    if (!ok_) {
        auto it = played_.find(source);
        return it != played_.end() && it->second;
    }
    return kfweb_audio_playing(source) != 0;
}

}  // namespace kf
