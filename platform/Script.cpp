// The automation script interpreter. Touch and key commands queue input for the next frame; `wait`, `frames`, `tap`,
// `key NAME tap` and `click` advance the clock.
#include "platform/Script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/AppServices.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/ParticleDump.h"
#include "platform/Particles.h"
#include "platform/ProgressStore.h"
#include "platform/UI.h"

namespace kf {

namespace {
// Splits on whitespace with no quoting, so an object name or key holding a space can't be given in
// a script. Runs of blanks count as one, and the carriage return of a CRLF line disappears here.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream ss(line);
    std::vector<std::string> out;
    for (std::string w; ss >> w;) out.push_back(w);
    return out;
}

// Takes a word only if the whole of it is a number: "1.5" passes, "1.5s" fails because parsing
// stops before the end. from_chars also accepts "inf" and "nan", hence the finite test; a NaN
// would slip through both range comparisons in framesFor.
bool ToNumber(const std::string& s, double& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Decimal whole numbers only; "2.0", "+2" and values too big for a long are refused. v may already
// be overwritten when this returns false ("12x" leaves 12), so callers must test the result before
// using it.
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

// Keeps three decimals, halves going away from zero: 1.23456 becomes 1235 / 1000, about 1.235.
float Round3(double v) { return static_cast<float>(std::round(v * 1000.0) / 1000.0); }

// Output lines are JSON of whatever the game holds (names, keys, file names), which need not be UTF-8: bad bytes
// become U+FFFD rather than an exception.
std::string JsonLine(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The beginning of a piece of script text for a message, never cut inside a UTF-8 sequence.
std::string Clip(std::string_view s) {
    // The limit counts bytes, not characters. s[n] is readable at the start because s is longer
    // than n. If a three-byte character begins at byte 79, byte 80 is a continuation byte, so n
    // steps back to 79 and the whole character is left out.
    constexpr size_t kQuoted = 80;
    if (s.size() <= kQuoted) return std::string(s);
    size_t n = kQuoted;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return std::string(s.substr(0, n)) + "...";
}

// What ReadLine found. Run executes a Line, stops quietly at End, and ends with status 2 on the
// other two.
enum class LineRead { Line, End, TooLong, Error };

// One line without its newline. A line longer than the limit is not read further: nothing in a script needs it,
// and holding it would take as much memory as the line is long.
LineRead ReadLine(std::istream& in, std::string& line) {
    line.clear();
    // Tells a last line without a newline from the end of the input: if a character was read
    // before the end, the text counts as a line, and the next call reports End.
    bool any = false;
    for (;;) {
        const int c = in.get();   // a failing read (a directory, an I/O error) sets badbit here
        if (c == std::char_traits<char>::eof()) {
            if (in.bad()) return LineRead::Error;
            return any ? LineRead::Line : LineRead::End;
        }
        any = true;
        if (c == '\n') return LineRead::Line;
        // Tested after the newline, so a line of exactly kMaxLine characters is still accepted. On
        // TooLong the rest of the line stays in the stream, so the caller can't go on reading
        // lines from there; Run stops.
        if (line.size() >= ScriptRunner::kMaxLine) return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
}
}  // namespace

// Keeps references to the engine and both streams, which must outlive the runner. Log lines are
// collected from construction on, so those written before the first command show up in the first
// `log`.
ScriptRunner::ScriptRunner(Engine& engine, ScriptHooks hooks, std::ostream& out, std::ostream& err)
    : engine_(engine), hooks_(std::move(hooks)), out_(out), err_(err) {
    // The listener captures this, and Run removes it when the script ends.
    Log::SetListener([this](LogLevel level, const std::string& line) {
        // At the limit the newest lines are the ones dropped and merely counted; `log` reports the
        // count and empties the list, which makes room again.
        if (logLines_.size() >= kMaxUnreadLines) {
            ++linesDropped_;
            return;
        }
        logLines_.push_back((level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "") + line);
    });
}

// Describes an object and, by recursion, its whole subtree. Keys that depend on a component or on
// being UI are left out when they don't apply, so a reader must expect them to be missing.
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
    // A Graphic's own alpha wins over a CanvasGroup's on the same object. Neither is multiplied
    // with the parents' alphas, so this is not the opacity seen on screen.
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

// Steps the game n frames; the commands here that advance the clock go through it. It returns
// false with an error at the frame limit, but false with no error when the window was closed:
// closed_ tells Run the difference. With n = 0 nothing is stepped and pending input stays pending.
bool ScriptRunner::Frames(long n, std::string& error) {
    for (long i = 0; i < n; ++i) {
        // framesRun_ adds up over the whole script. With a limit of 100 and 98 frames already run,
        // a wait of 5 frames runs 2 and then fails.
        if (frameLimit_ && framesRun_ >= *frameLimit_) {
            error = "the run has reached its limit of " + std::to_string(*frameLimit_) + " frames";
            return false;
        }
        if (hooks_.closed && hooks_.closed()) {
            closed_ = true;
            return false;
        }
        // The frame about to run takes in the queued presses, so fingers and keys pressed before
        // it no longer need a frame of their own before release.
        pendingDown_.clear();
        pendingKeys_.clear();
        hooks_.stepFrame();
        ++framesRun_;
    }
    return true;
}

// Tests the one point `click` uses, the centre of the object's rectangle. The object must be
// active along with its parents, its centre inside the screen, and nothing foreign on top there.
bool PressReaches(Engine& engine, GameObject& o) {
    if (!o.ActiveInHierarchy()) return false;
    const Rect r = o.LocalRect();
    const Vector2 centre = engine.camera.WorldToScreenPoint(o.TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
    // A button still sliding in from below the screen is not there yet for a finger.
    const Vector2 screen = engine.camera.screenSize;
    // The right and bottom edges are outside: on a screen 720 wide, x = 719.9 passes and x = 720
    // does not.
    if (centre.x < 0 || centre.y < 0 || centre.x >= screen.x || centre.y >= screen.y) return false;
    const Graphic* top = engine.events.RaycastTop(centre);
    // No graphic at the point counts as reachable. So does a graphic that is a descendant of the
    // object, such as the label on a button.
    return !top || top->gameObject == &o || o.IsAncestorOf(top->gameObject);
}

// Explains a failed `waitfor`: it repeats the tests of PressReaches for the objects of that name
// and describes the first one that is on screen but covered. The result is empty if none is, for
// example when the object doesn't exist or lies off screen.
std::string ScriptRunner::Covering(const std::string& name) {
    for (GameObject* o : engine_.FindAll(name, true)) {
        const Rect r = o->LocalRect();
        const Vector2 centre = engine_.camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
        const Vector2 screen = engine_.camera.screenSize;
        if (centre.x < 0 || centre.y < 0 || centre.x >= screen.x || centre.y >= screen.y) continue;
        const Graphic* top = engine_.events.RaycastTop(centre);
        if (!top || top->gameObject == o || o->IsAncestorOf(top->gameObject)) continue;
        // The covering picture and the screen it belongs to (its root under the scene's).
        const GameObject* root = top->gameObject;
        while (root->Parent() && root->Parent()->Parent()) root = root->Parent();
        return top->gameObject == root ? root->name : top->gameObject->name + " of " + root->name;
    }
    return {};
}

// One pressable object among those sharing the name is enough.
bool ScriptRunner::Reachable(const std::string& name) {
    for (GameObject* o : engine_.FindAll(name, true))
        if (PressReaches(engine_, *o)) return true;
    return false;
}

// Runs a frame if this finger went down since the last one. Without it, `down 1 10 10` followed
// directly by `up 1` would queue press and release for the same frame.
bool ScriptRunner::FlushIfPending(int fingerId, std::string& error) {
    if (std::find(pendingDown_.begin(), pendingDown_.end(), fingerId) != pendingDown_.end()) return Frames(1, error);
    return true;
}

// Executes one line. False means the run must stop, with the reason in error unless the window was
// closed; quit is set by the `quit` command, which itself succeeds. Input commands that don't step
// a frame leave their effect queued for the next one that does.
bool ScriptRunner::RunLine(const std::string& raw, std::string& error, bool& quit) {
    std::string line = raw;
    // A comment starts at the first # even inside a word, so `frames 5#x` runs 5 frames. A line
    // left empty succeeds and takes no time.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto w = Words(line);
    if (w.empty()) return true;
    const std::string& cmd = w[0];
    // n counts the command word too, so `wait SECONDS` needs 2.
    auto need = [&](size_t n, const char* usage) {
        if (w.size() == n) return true;
        error = std::string("usage: ") + usage;
        return false;
    };
    // A count of frames for S seconds of virtual time, refused beyond a day (a script is never meant to run longer).
    auto framesFor = [&](const std::string& word, long& frames) {
        double s = 0;
        if (!ToNumber(word, s) || s < 0) return false;
        if (s > kMaxSeconds) return false;
        // Rounds to the nearest frame, so a time shorter than half a frame gives 0 frames.
        frames = std::lround(s / kFrame);
        return true;
    };
    auto& in = engine_.input;
    // Decides between touch and mouse input for the pointer commands below. The mouse calls carry
    // no finger id.
    const bool touch = in.platform == RuntimePlatform::Android;

    if (cmd == "wait") {
        long frames = 0;
        if (!need(2, "wait SECONDS")) return false;
        if (!framesFor(w[1], frames)) {
            error = "wait needs a number of seconds from 0 to " + std::to_string(static_cast<long>(kMaxSeconds)) + " (a day)";
            return false;
        }
        return Frames(frames, error);
    } else if (cmd == "frames") {
        long n = 0;
        if (!need(2, "frames N")) return false;
        if (!ToInt(w[1], n) || n < 0 || n > kMaxFrames) {
            error = "frames needs a whole number from 0 to " + std::to_string(kMaxFrames) + " (a day)";
            return false;
        }
        return Frames(n, error);
    } else if (cmd == "click") {
        if (w.size() < 2 || w.size() > 3) { error = "usage: click NAME [K]"; return false; }
        // K counts from 1 in the order FindAll returns, so `click Tile 2` takes all[1].
        long k = 1;
        if (w.size() == 3 && (!ToInt(w[2], k) || k < 1)) { error = "click K must be 1 or more"; return false; }
        auto all = engine_.FindAll(w[1], true);
        if (static_cast<long>(all.size()) < k) {
            error = "no active object named " + Clip(w[1]) + (k > 1 ? " (number " + std::to_string(k) + ")" : "");
            return false;
        }
        GameObject* o = all[static_cast<size_t>(k - 1)];
        const Rect r = o->LocalRect();
        // The point is worked out once: the release goes to the same place even if the object
        // moves during the frame between. Nothing checks that the object is uncovered, so a script
        // that depends on it should use `waitfor` first.
        const Vector2 centre = engine_.camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
        // The press gets a frame before the release, and the release a frame of its own, so the
        // game has handled the whole click when the next line runs. `click` uses finger 99 and
        // `tap` finger 98; a script's own touches should keep to other ids.
        if (touch) { in.TouchDown(99, centre); if (!Frames(1, error)) return false; in.TouchUp(99); return Frames(1, error); }
        in.MouseDown(centre);
        if (!Frames(1, error)) return false;
        in.MouseUp(centre);
        return Frames(1, error);
    } else if (cmd == "waitfor") {
        // Until the object is on screen and a press at its centre would reach it (no transition or ad covers it).
        if (w.size() < 2 || w.size() > 3) { error = "usage: waitfor NAME [SECONDS]"; return false; }
        // The default of 30 seconds, repeated as text in the message below; change both together.
        long frames = std::lround(30 / kFrame);
        if (w.size() == 3 && !framesFor(w[2], frames)) {
            error = "waitfor SECONDS must be a number from 0 to " + std::to_string(static_cast<long>(kMaxSeconds)) + " (a day)";
            return false;
        }
        // The check comes before the first frame and again after the last. An object already
        // reachable costs no time, and `waitfor NAME 0` is a single check without a frame.
        for (long f = 0;; ++f) {
            if (Reachable(w[1])) break;
            if (f >= frames) {
                error = Clip(w[1]) + " was not on screen and free to press within " + (w.size() == 3 ? Clip(w[2]) : std::string("30")) + " s";
                if (const std::string cover = Covering(w[1]); !cover.empty()) error += " (covered by " + Clip(cover) + ")";
                return false;
            }
            if (!Frames(1, error)) return false;
        }
    } else if (cmd == "tap" || cmd == "down" || cmd == "move") {
        const bool tap = cmd == "tap";
        // The joined usage text is a temporary that lives until the end of this full expression;
        // need copies it into error within the call, so the pointer is not used after that.
        if (!need(tap ? 3 : 4, tap ? "tap X Y" : (cmd + " ID X Y").c_str())) return false;
        double x = 0, y = 0;
        long id = 0;
        // `tap` has no id, so its coordinates are words 1 and 2 instead of 2 and 3.
        if ((!tap && !ToInt(w[1], id)) || !ToNumber(w[tap ? 1 : 2], x) || !ToNumber(w[tap ? 2 : 3], y)) {
            error = "touch positions and ids must be numbers";
            return false;
        }
        const Vector2 p{static_cast<float>(x), static_cast<float>(y)};
        if (tap) {
            if (touch) { in.TouchDown(98, p); if (!Frames(1, error)) return false; in.TouchUp(98); return Frames(1, error); }
            in.MouseDown(p);
            if (!Frames(1, error)) return false;
            in.MouseUp(p);
            return Frames(1, error);
        } else if (cmd == "down") {
            // A second `down` of a finger within one frame first lets the earlier press through.
            if (!FlushIfPending(static_cast<int>(id), error)) return false;
            if (touch) in.TouchDown(static_cast<int>(id), p); else in.MouseDown(p);
            // Remembered until the next frame, so that an `up` or another `down` of this finger
            // runs one in between.
            pendingDown_.push_back(static_cast<int>(id));
        } else {
            if (touch) in.TouchMove(static_cast<int>(id), p); else in.MouseMove(p);
        }
    } else if (cmd == "up") {
        long id = 0;
        if (!need(2, "up ID")) return false;
        if (!ToInt(w[1], id)) { error = "up needs a finger id"; return false; }
        if (!FlushIfPending(static_cast<int>(id), error)) return false;
        // `up` takes no position, so the mouse is released where it last was.
        if (touch) in.TouchUp(static_cast<int>(id)); else in.MouseUp(in.mousePosition);
    } else if (cmd == "key") {
        if (w.size() < 2 || w.size() > 3) { error = "usage: key NAME [down|up|tap]"; return false; }
        const std::optional<Key> key = KeyFromName(w[1]);
        if (!key) {
            error = "unknown key " + Clip(w[1]) + " (SDL key names: A to Z, 0 to 9, Left, Down, Up, Right, Space, Return, Escape, Back, ...)";
            return false;
        }
        const std::string mode = w.size() == 3 ? w[2] : "";
        if (mode.empty()) {
            in.KeyDown(*key);   // pressed and let go within the next frame
        } else if (mode == "down") {
            in.KeyPress(*key);
            // Lets a following `key NAME up` know that the game has not yet seen a frame with this
            // key down.
            pendingKeys_.push_back(*key);
        } else if (mode == "up") {
            // Releasing a key that is not held ends the script, which shows up a misspelt or
            // missing `key NAME down`.
            if (!in.keysHeld.count(*key)) { error = "key " + Clip(w[1]) + " is not held"; return false; }
            // A key pressed since the last frame is held for one frame first, so the game sees it down.
            if (std::find(pendingKeys_.begin(), pendingKeys_.end(), *key) != pendingKeys_.end() && !Frames(1, error)) return false;
            in.KeyRelease(*key);
        } else if (mode == "tap") {
            // Like `tap` for the pointer: one frame with the key down, then one after the release.
            in.KeyPress(*key);
            if (!Frames(1, error)) return false;
            in.KeyRelease(*key);
            return Frames(1, error);
        } else {
            error = "key takes down, up or tap after the name";
            return false;
        }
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
        if (!o) { error = "no object named " + Clip(w[1]); return false; }
        // Flushed at once, so a program reading the output through a pipe gets the answer while
        // the script is still running.
        out_ << JsonLine(Dump(*o)) << "\n" << std::flush;
    } else if (cmd == "store") {
        if (!need(1, "store")) return false;
        Json j = Json::object();
        for (auto& [k, v] : engine_.store.All()) j[k] = v;
        out_ << JsonLine(j) << "\n" << std::flush;
    } else if (cmd == "store-keys") {
        if (!need(1, "store-keys")) return false;
        if (!hooks_.storeKeys) { error = "store-keys is not available in this build"; return false; }
        out_ << JsonLine(hooks_.storeKeys()) << "\n" << std::flush;
    } else if (cmd == "store-set") {
        long v = 0;
        if (!need(3, "store-set KEY VALUE")) return false;
        // long has 64 bits on many platforms. Without the range test, 2147483648 would be stored
        // as -2147483648 by the cast below.
        if (!ToInt(w[2], v) || v < INT32_MIN || v > INT32_MAX) { error = "store-set VALUE must be a 32-bit integer"; return false; }
        engine_.store.SetInt(w[1], static_cast<int32_t>(v));
    } else if (cmd == "log") {
        if (!need(1, "log")) return false;
        // From the first `log` on, the device keeps what it plays until the next one.
        engine_.audio.KeepUnread();
        Json j;
        Json sounds = Json::array();
        // Takes the sounds gathered since the previous `log`. The drop counts below must be read
        // before the lines are copied into the answer, so that their warnings appear in this same
        // output.
        for (const auto& e : engine_.audio.TakeNew()) {
            Json s;
            s["t"] = Round3(e.time);
            s["kind"] = KindName(e.kind);
            if (e.clip.starts_with("SoundNotes/")) {
                long note = 0;
                // The prefix is 11 characters long: "SoundNotes/60" gives note 60. If the rest is
                // not a whole number, the note is left out and the clip name still tells what
                // played.
                if (ToInt(e.clip.substr(11), note)) s["note"] = note;
            }
            s["clip"] = e.clip;
            if (e.kind != AudioEvent::Kind::Stop) s["volume"] = Round3(e.volume);
            sounds.push_back(std::move(s));
        }
        if (const size_t dropped = engine_.audio.TakeDropped())
            logLines_.push_back("warning: " + std::to_string(dropped) + " older sounds were not kept: more than " +
                                std::to_string(AudioDevice::kMaxUnread) + " played between two log commands");
        if (linesDropped_ > 0)
            logLines_.push_back("warning: " + std::to_string(linesDropped_) + " log lines were not kept: more than " +
                                std::to_string(kMaxUnreadLines) + " came between two log commands");
        // The warnings above were added directly, past the listener's limit, so they appear even
        // when the list is full.
        linesDropped_ = 0;
        j["sounds"] = std::move(sounds);
        // An empty array stands in without the hook, so the key is present in each answer.
        j["ads"] = hooks_.adEvents ? hooks_.adEvents() : Json::array();
        Json urls = Json::array();
        const auto& opened = engine_.app.OpenedUrls();
        // The list of opened addresses is not emptied here; urlsTaken_ is the index of the first
        // one not yet reported. If 3 were reported and 5 are now listed, this adds entries 3 and
        // 4.
        for (size_t i = urlsTaken_; i < opened.size(); ++i) urls.push_back(opened[i]);
        urlsTaken_ = opened.size();
        j["urls"] = std::move(urls);
        Json fetches = Json::array();
        // With no client to ask, fetches stays an empty array.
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
        // Cleared after the copy, so the next `log` begins with lines that came later.
        logLines_.clear();
        out_ << JsonLine(j) << "\n" << std::flush;
    } else if (cmd == "ads") {
        if (w.size() < 2) { error = "usage: ads KEY=VALUE ..."; return false; }
        if (!hooks_.ads) { error = "the ad network is not available in this build"; return false; }
        // Passes on the text after the command word unsplit, leading blank included, with a #
        // comment already cut off. The first "ads" in the line is the command itself, since
        // nothing but blanks can stand before it.
        std::string args = line.substr(line.find("ads") + 3);
        if (!hooks_.ads(args, error)) return false;
    } else if (cmd == "screenshot") {
        if (!need(2, "screenshot FILE")) return false;
        if (!hooks_.screenshot) {
            // A missing screenshot hook is a warning, not an error, so the same script runs to its
            // end without a display. The warning also reaches the next `log`.
            Log::Warn("screenshot " + w[1] + " skipped: the headless backend draws nothing (run without --headless)");
        } else if (!hooks_.screenshot(w[1], error)) {
            return false;
        }
    } else if (cmd == "quit") {
        quit = true;
    } else {
        error = "unknown command \"" + Clip(cmd) + "\"";
        return false;
    }
    return true;
}

// Reads and executes line by line, stopping at the first failure. Returns 0 at the end of the
// script, on `quit` or when the window was closed, and 2 when the script could not be read or a
// line failed.
int ScriptRunner::Run(std::istream& in, const std::string& sourceName) {
    // Only a script can ask for the sounds, so only a script's run keeps them.
    engine_.audio.KeepUnread();
    std::string line;
    int number = 0;
    int status = 0;
    for (;;) {
        // Reset before each read, so a code found after a failure is not left over from an earlier
        // call.
        errno = 0;
        const LineRead read = ReadLine(in, line);
        if (read == LineRead::End) break;
        ++number;
        if (read == LineRead::Error) {
            // Copied before anything is printed, as stream output may change errno.
            const int code = errno;
            err_ << sourceName << ":" << number << ": cannot read the script" << (code ? std::string(" (") + std::strerror(code) + ")" : "")
                 << "\n";
            status = 2;
            break;
        }
        std::string error;
        bool quit = false;
        bool ok = false;
        // ok stays false, so the beginning of an overlong line is reported and not executed.
        if (read == LineRead::TooLong) {
            error = "a line may hold at most " + std::to_string(kMaxLine) + " characters";
        } else {
            try {
                ok = RunLine(line, error, quit);
            } catch (const std::exception& e) {
                // Nothing in a command should throw; if something does, the run ends here with the line named.
                error = std::string("internal error: ") + e.what();
            }
        }
        // Must come before the general failure below: a closed window leaves error empty and keeps
        // status 0.
        if (!ok && closed_) {
            err_ << sourceName << ":" << number << ": the window was closed; the script ends here\n";
            break;
        }
        if (!ok) {
            err_ << sourceName << ":" << number << ": " << error << " in line \"" << Clip(line) << "\"\n";
            status = 2;
            break;
        }
        if (quit) break;
    }
    // The listener points at this runner, so it must be gone before the runner is. A second Run on
    // the same object would therefore collect no further log lines.
    Log::SetListener({});
    return status;
}

}  // namespace kf
