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
#include "support/GameFixture.h"

namespace kf::test {

inline std::filesystem::path OutcomeAssets() { return std::filesystem::path(KF_TEST_FIXTURES) / "outcome" / "assets"; }

struct OutcomeGame : GameOnAssets {
    explicit OutcomeGame(const std::map<std::string, int>& store = {}, RuntimePlatform platform = RuntimePlatform::Android,
                         Opening opening = Opening::ModeChoice, const std::string& ads = kNoAds)
        : GameOnAssets(OutcomeAssets(), platform, store, opening, ads), gm(GamePlayManager::instance) {}

    ProgressStore& Store() { return E().store; }
    GameObject* Find(const std::string& name) { return E().Find(name); }
    Label* Text(const std::string& name) {
        GameObject* o = Find(name);
        return o ? o->GetComponent<Label>() : nullptr;
    }
    bool Active(const std::string& name) {
        GameObject* o = Find(name);
        return o && o->ActiveInHierarchy();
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

    GamePlayManager* gm = nullptr;
};

}  // namespace kf::test
