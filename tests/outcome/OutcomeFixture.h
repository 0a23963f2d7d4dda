// The whole game on the headless backend over the outcome fixture assets (the shipped pictures and sounds, and two
// songs: level 0 "Short Win" of 30 plain tiles, level 1 "Long Road" of 300 plain tiles worth 1500 points).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/Engine.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf::test {

inline std::filesystem::path OutcomeAssets() { return std::filesystem::path(KF_TEST_FIXTURES) / "outcome" / "assets"; }

struct OutcomeGame {
    explicit OutcomeGame(const std::map<std::string, int>& store = {}, RuntimePlatform platform = RuntimePlatform::Android)
        : t(std::make_unique<TestEngine>(OutcomeAssets())) {
        (*t)->input.platform = platform;
        // A prepared store is of the current data version, so the first start keeps it.
        if (!store.empty()) (*t)->store.SetInt("KEY_OPENGAME", 301);
        for (const auto& [k, v] : store) (*t)->store.SetInt(k, v);
        session = BuildGame(**t, AppOptions{});
        t->Frames(1);
        gm = GamePlayManager::instance;
    }
    ~OutcomeGame() {
        // Close every screen while all objects still exist, so no deactivation hook meets a freed child.
        for (const auto& root : E().Root().Children()) root->SetActive(false);
        t.reset();
    }

    Engine& E() { return **t; }
    ProgressStore& Store() { return E().store; }
    void Frames(int n) { t->Frames(n); }
    void Seconds(double s) { t->Seconds(s); }
    GameObject* Find(const std::string& name) { return E().Find(name); }
    Label* Text(const std::string& name) {
        GameObject* o = Find(name);
        return o ? o->GetComponent<Label>() : nullptr;
    }
    bool Active(const std::string& name) {
        GameObject* o = Find(name);
        return o && o->ActiveInHierarchy();
    }
    // Presses and releases a button by name, one frame apart, as the script's `click` does.
    void Click(const std::string& name) {
        GameObject* o = E().Find(name, true);
        ASSERT_NE(o, nullptr) << name;
        const Rect r = o->LocalRect();
        Tap(E().camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2})));
    }
    void Tap(Vector2 screen) {
        if (E().input.platform == RuntimePlatform::Android) {
            E().input.TouchDown(900, screen);
            Frames(1);
            E().input.TouchUp(900);
        } else {
            E().input.MouseDown(screen);
            Frames(1);
            E().input.MouseUp(screen);
        }
        Frames(1);
    }
    // Lays out another level of the fixture catalogue, as picking it in a menu would.
    void SelectLevel(int index) {
        DataManager::instance->idLevelSelected = index;
        GameObject* play = gm->gameObject;
        play->SetActive(false);
        play->SetActive(true);
        Frames(2);
    }
    // Chooses Original mode and waits out the 2.4 s count-down.
    void PlayOriginal() {
        Click("ButtonOriginal");
        Seconds(2.45);
    }
    // Frames until `pred` holds, at most `maxSeconds`; false if it never did.
    template <class P>
    bool RunUntil(P pred, double maxSeconds) {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
            if (pred()) return true;
            Frames(1);
        }
        return pred();
    }
    // The clips played since the last call.
    std::vector<std::string> Sounds() {
        std::vector<std::string> out;
        for (const auto& ev : E().audio.TakeNew()) out.push_back(ev.clip);
        return out;
    }
    static int Count(const std::vector<std::string>& clips, const std::string& clip) {
        return static_cast<int>(std::count(clips.begin(), clips.end(), clip));
    }

    std::unique_ptr<TestEngine> t;
    GameSession session;
    GamePlayManager* gm = nullptr;
};

}  // namespace kf::test
