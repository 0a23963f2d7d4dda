// A small game for catalogue tests: an engine on the catalogue fixtures, a DataManager on a designer-built object,
// and the menu, rate prompt and error screen it switches on.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "catalogue/DataManager.h"
#include "platform/Engine.h"
#include "support/TestEngine.h"

namespace kf::test {

inline std::filesystem::path CatalogueFixtures() { return std::filesystem::path(KF_TEST_FIXTURES) / "catalogue"; }

struct CatalogueGame {
    TestEngine engine;
    GameObject* root = nullptr;
    GameObject* menu = nullptr;
    GameObject* rate = nullptr;
    GameObject* error = nullptr;
    DataManager* dm = nullptr;
    int listLoads = 0;
    bool menuActiveAtListLoad = false;

    explicit CatalogueGame(ProgressStore* store = nullptr, std::filesystem::path assets = CatalogueFixtures())
        : engine(std::move(assets), store) {
        root = engine->CreateRoot("GamePlay");
        menu = root->AddChild("MenuGame", false);
        rate = root->AddChild("Rate", false);
        error = root->AddChild("ErrorCatalogue", false);
    }

    // Creates the manager (its creation runs the version checks) and wires the screens.
    DataManager& Create(const std::string& dataLevel = "catalogue") {
        GameObject* holder = root->AddChild("DataManager");
        dm = holder->AddComponent<DataManager>(dataLevel);
        dm->MenuGame = menu;
        dm->Rate = rate;
        dm->ErrorScreen = error;
        dm->hooks.LoadData = [this] {
            ++listLoads;
            menuActiveAtListLoad = menu->activeSelf();
        };
        return *dm;
    }

    // Creation plus the catalogue load, as start-up does.
    DataManager& Start(const std::string& dataLevel = "catalogue") {
        Create(dataLevel);
        dm->StartRoutine(dm->LoadData());
        return *dm;
    }

    ProgressStore& Store() { return engine->store; }
};

}  // namespace kf::test
