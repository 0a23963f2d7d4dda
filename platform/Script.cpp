// The automation script interpreter. Touch commands queue input for the next frame; `wait`, `frames`, `tap` and
// `click` advance the clock.
#include "platform/Script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/ParticleDump.h"
#include "platform/Particles.h"
#include "platform/UI.h"

namespace kf {

namespace {
std::vector<std::string> Words(const std::string& line) {
    std::istringstream ss(line);
    std::vector<std::string> out;
    for (std::string w; ss >> w;) out.push_back(w);
    return out;
}

bool ToNumber(const std::string& s, double& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool ToInt(const std::string& s, long& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

const char* KindName(AudioEvent::Kind k) {
    switch (k) {
        case AudioEvent::Kind::OneShot: return "oneshot";
        case AudioEvent::Kind::Play: return "play";
        case AudioEvent::Kind::Stop: return "stop";
    }
    return "";
}

float Round3(double v) { return static_cast<float>(std::round(v * 1000.0) / 1000.0); }
}  // namespace

ScriptRunner::ScriptRunner(Engine& engine, ScriptHooks hooks, std::ostream& out, std::ostream& err)
    : engine_(engine), hooks_(std::move(hooks)), out_(out), err_(err) {
    Log::SetListener([this](LogLevel level, const std::string& line) {
        logLines_.push_back((level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "") + line);
    });
}

Json ScriptRunner::Dump(const GameObject& o) {
    Json j;
    j["name"] = o.name;
    j["active"] = o.activeSelf();
    j["tag"] = o.tag;
    j["position"] = {Round3(o.localPosition.x), Round3(o.localPosition.y)};
    if (o.isUI) {
        const Vector2 s = o.Size();
        j["size"] = {Round3(s.x), Round3(s.y)};
    }
    if (auto* g = o.GetComponent<Graphic>()) j["alpha"] = Round3(g->color.a);
    else if (auto* cg = o.GetComponent<CanvasGroup>()) j["alpha"] = Round3(cg->alpha);
    if (auto* img = o.GetComponent<Image>()) {
        j["sprite"] = img->sprite.Name();
        if (img->filled) j["fill"] = Round3(img->fillAmount);
    }
    if (auto* raw = o.GetComponent<RawImage>()) j["texture"] = raw->texture ? raw->texture->name : "";
    if (auto* label = o.GetComponent<Label>()) j["text"] = label->text();
    if (auto* ps = o.GetComponent<ParticleSystem>()) j["particles"] = DumpParticles(*ps);
    if (o.ChildCount() > 0) {
        Json kids = Json::array();
        for (const auto& c : o.Children()) kids.push_back(Dump(*c));
        j["children"] = std::move(kids);
    }
    return j;
}

void ScriptRunner::Frames(long n) {
    for (long i = 0; i < n; ++i) {
        pendingDown_.clear();
        hooks_.stepFrame();
    }
}

bool PressReaches(Engine& engine, GameObject& o) {
    if (!o.ActiveInHierarchy()) return false;
    const Rect r = o.LocalRect();
    const Vector2 centre = engine.camera.WorldToScreenPoint(o.TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
    const Graphic* top = engine.events.RaycastTop(centre);
    return !top || top->gameObject == &o || o.IsAncestorOf(top->gameObject);
}

bool ScriptRunner::Reachable(const std::string& name) {
    for (GameObject* o : engine_.FindAll(name, true))
        if (PressReaches(engine_, *o)) return true;
    return false;
}

void ScriptRunner::FlushIfPending(int fingerId) {
    if (std::find(pendingDown_.begin(), pendingDown_.end(), fingerId) != pendingDown_.end()) Frames(1);
}

bool ScriptRunner::RunLine(const std::string& raw, std::string& error, bool& quit) {
    std::string line = raw;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto w = Words(line);
    if (w.empty()) return true;
    const std::string& cmd = w[0];
    auto need = [&](size_t n, const char* usage) {
        if (w.size() == n) return true;
        error = std::string("usage: ") + usage;
        return false;
    };
    auto& in = engine_.input;
    const bool touch = in.platform == RuntimePlatform::Android;

    if (cmd == "wait") {
        double s = 0;
        if (!need(2, "wait SECONDS")) return false;
        if (!ToNumber(w[1], s) || s < 0) { error = "wait needs a number of seconds at or above 0"; return false; }
        Frames(std::lround(s / kFrame));
    } else if (cmd == "frames") {
        long n = 0;
        if (!need(2, "frames N")) return false;
        if (!ToInt(w[1], n) || n < 0) { error = "frames needs a whole number at or above 0"; return false; }
        Frames(n);
    } else if (cmd == "click") {
        if (w.size() < 2 || w.size() > 3) { error = "usage: click NAME [K]"; return false; }
        long k = 1;
        if (w.size() == 3 && (!ToInt(w[2], k) || k < 1)) { error = "click K must be 1 or more"; return false; }
        auto all = engine_.FindAll(w[1], true);
        if (static_cast<long>(all.size()) < k) {
            error = "no active object named " + w[1] + (k > 1 ? " (number " + std::to_string(k) + ")" : "");
            return false;
        }
        GameObject* o = all[static_cast<size_t>(k - 1)];
        const Rect r = o->LocalRect();
        const Vector2 centre = engine_.camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
        if (touch) { in.TouchDown(99, centre); Frames(1); in.TouchUp(99); Frames(1); }
        else { in.MouseDown(centre); Frames(1); in.MouseUp(centre); Frames(1); }
    } else if (cmd == "waitfor") {
        // Until the object is on screen and a press at its centre would reach it (no transition or ad covers it).
        if (w.size() < 2 || w.size() > 3) { error = "usage: waitfor NAME [SECONDS]"; return false; }
        double limit = 30;
        if (w.size() == 3 && (!ToNumber(w[2], limit) || limit < 0)) { error = "waitfor SECONDS must be a number at or above 0"; return false; }
        const long frames = std::lround(limit / kFrame);
        for (long f = 0;; ++f) {
            if (Reachable(w[1])) break;
            if (f >= frames) {
                error = w[1] + " was not on screen and free to press within " + (w.size() == 3 ? w[2] : std::string("30")) + " s";
                return false;
            }
            Frames(1);
        }
    } else if (cmd == "tap" || cmd == "down" || cmd == "move") {
        const bool tap = cmd == "tap";
        if (!need(tap ? 3 : 4, tap ? "tap X Y" : (cmd + " ID X Y").c_str())) return false;
        double x = 0, y = 0;
        long id = 0;
        if ((!tap && !ToInt(w[1], id)) || !ToNumber(w[tap ? 1 : 2], x) || !ToNumber(w[tap ? 2 : 3], y)) {
            error = "touch positions and ids must be numbers";
            return false;
        }
        const Vector2 p{static_cast<float>(x), static_cast<float>(y)};
        if (tap) {
            if (touch) { in.TouchDown(98, p); Frames(1); in.TouchUp(98); Frames(1); }
            else { in.MouseDown(p); Frames(1); in.MouseUp(p); Frames(1); }
        } else if (cmd == "down") {
            FlushIfPending(static_cast<int>(id));
            if (touch) in.TouchDown(static_cast<int>(id), p); else in.MouseDown(p);
            pendingDown_.push_back(static_cast<int>(id));
        } else {
            if (touch) in.TouchMove(static_cast<int>(id), p); else in.MouseMove(p);
        }
    } else if (cmd == "up") {
        long id = 0;
        if (!need(2, "up ID")) return false;
        if (!ToInt(w[1], id)) { error = "up needs a finger id"; return false; }
        FlushIfPending(static_cast<int>(id));
        if (touch) in.TouchUp(static_cast<int>(id)); else in.MouseUp(in.mousePosition);
    } else if (cmd == "key") {
        if (!need(2, "key NAME")) return false;
        if (w[1] == "space") in.KeyDown(Key::Space);
        else if (w[1] == "escape") in.KeyDown(Key::Escape);
        else if (w[1] == "back") in.KeyDown(Key::Back);
        else { error = "unknown key " + w[1] + " (space, escape, back)"; return false; }
    } else if (cmd == "focus") {
        if (!need(2, "focus lost|gained")) return false;
        if (w[1] != "lost" && w[1] != "gained") { error = "focus takes lost or gained"; return false; }
        in.Focus(w[1] == "gained");
    } else if (cmd == "autoplay") {
        if (!need(2, "autoplay on|off")) return false;
        if (w[1] != "on" && w[1] != "off") { error = "autoplay takes on or off"; return false; }
        if (!hooks_.autoplay) { error = "autoplay is not available in this build"; return false; }
        hooks_.autoplay(w[1] == "on");
    } else if (cmd == "dump") {
        if (!need(2, "dump NAME")) return false;
        GameObject* o = engine_.Find(w[1]);
        if (!o) { error = "no object named " + w[1]; return false; }
        out_ << Dump(*o).dump() << "\n" << std::flush;
    } else if (cmd == "store") {
        if (!need(1, "store")) return false;
        Json j = Json::object();
        for (auto& [k, v] : engine_.store.All()) j[k] = v;
        out_ << j.dump() << "\n" << std::flush;
    } else if (cmd == "store-set") {
        long v = 0;
        if (!need(3, "store-set KEY VALUE")) return false;
        if (!ToInt(w[2], v) || v < INT32_MIN || v > INT32_MAX) { error = "store-set VALUE must be a 32-bit integer"; return false; }
        engine_.store.SetInt(w[1], static_cast<int32_t>(v));
    } else if (cmd == "log") {
        if (!need(1, "log")) return false;
        Json j;
        Json sounds = Json::array();
        for (const auto& e : engine_.audio.TakeNew()) {
            Json s;
            s["t"] = Round3(e.time);
            s["kind"] = KindName(e.kind);
            if (e.clip.starts_with("SoundNotes/")) {
                long note = 0;
                if (ToInt(e.clip.substr(11), note)) s["note"] = note;
            }
            s["clip"] = e.clip;
            if (e.kind != AudioEvent::Kind::Stop) s["volume"] = Round3(e.volume);
            sounds.push_back(std::move(s));
        }
        j["sounds"] = std::move(sounds);
        j["ads"] = hooks_.adEvents ? hooks_.adEvents() : Json::array();
        Json urls = Json::array();
        const auto& opened = engine_.app.OpenedUrls();
        for (size_t i = urlsTaken_; i < opened.size(); ++i) urls.push_back(opened[i]);
        urlsTaken_ = opened.size();
        j["urls"] = std::move(urls);
        Json fetches = Json::array();
        if (HttpClient* http = engine_.HttpIfStarted())
            for (const auto& f : http->TakeNew()) {
                Json e;
                e["t"] = Round3(f.time);
                e["end"] = Round3(f.endTime);
                e["url"] = f.url;
                e["kind"] = f.kind == HttpKind::Texture ? "texture" : "text";
                e["result"] = HttpResultName(f.result);
                if (f.status) e["status"] = f.status;
                e["bytes"] = f.bytes;
                if (!f.error.empty()) e["error"] = f.error;
                fetches.push_back(std::move(e));
            }
        j["fetches"] = std::move(fetches);
        j["lines"] = logLines_;
        logLines_.clear();
        out_ << j.dump() << "\n" << std::flush;
    } else if (cmd == "ads") {
        if (w.size() < 2) { error = "usage: ads KEY=VALUE ..."; return false; }
        if (!hooks_.ads) { error = "the ad network is not available in this build"; return false; }
        std::string args = line.substr(line.find("ads") + 3);
        if (!hooks_.ads(args, error)) return false;
    } else if (cmd == "screenshot") {
        if (!need(2, "screenshot FILE")) return false;
        if (!hooks_.screenshot) {
            Log::Warn("screenshot " + w[1] + " skipped: the headless backend draws nothing (run without --headless)");
        } else if (!hooks_.screenshot(w[1], error)) {
            return false;
        }
    } else if (cmd == "quit") {
        quit = true;
    } else {
        error = "unknown command \"" + cmd + "\"";
        return false;
    }
    return true;
}

int ScriptRunner::Run(std::istream& in, const std::string& sourceName) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string error;
        bool quit = false;
        if (!RunLine(line, error, quit)) {
            err_ << sourceName << ":" << number << ": " << error << " in line \"" << line << "\"\n";
            Log::SetListener({});
            return 2;
        }
        if (quit) break;
    }
    Log::SetListener({});
    return 0;
}

}  // namespace kf
