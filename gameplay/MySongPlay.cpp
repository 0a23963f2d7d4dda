/*
 * Routes play-screen questions and results to an imported song while `playing` is set, and to
 * DataManager's selected entry otherwise. Play fills `playing`, and stored values are reached
 * through a MySongs that List builds per call from the current store and shelf.
 */
#include "gameplay/MySongPlay.h"

#include "catalogue/DataManager.h"
#include "gameplay/PlayLayout.h"
#include "gameplay/SpawnNode.h"
#include "platform/Engine.h"
#include "platform/ProgressStore.h"

namespace kf {

std::optional<MySongs> MySongPlay::List(DataManager* data) {
    if (!shelf || !data) return std::nullopt;
    return MySongs(Engine::Current().store, *shelf);
}

songimport::Options MySongPlay::ImportOptions() {
    songimport::Options o;
    o.sizeNode = PlayLayout::kSizeNode;
    // Turns scene units a second into UI units a second: 1300 / 1.625 = 800.
    o.speed = static_cast<double>(SpawnNode::kSpeedOriginal) / PlayLayout::kScaleUI;
    return o;
}

bool MySongPlay::Play(DataManager* data, const std::string& hash) {
    auto songs = List(data);
    if (!songs) return false;
    // The record is kept even with a problem, so a false from the next line still leaves this song
    // in play until Stop or another Play.
    playing = songs->Load(hash);
    return playing->Ok();
}

std::string MySongPlay::NameSelected(DataManager* data) {
    if (playing) return playing->name;
    return data ? data->NameSelected() : std::string();
}

int32_t MySongPlay::BestScoreSelected(DataManager* data) {
    if (playing) {
        auto songs = List(data);
        return songs ? songs->BestScore(playing->hash) : 0;
    }
    return data ? data->GetBestScore_Selected() : 0;
}

int32_t MySongPlay::BestStarSelected(DataManager* data) {
    if (playing) {
        auto songs = List(data);
        return songs ? songs->BestStars(playing->hash) : 0;
    }
    return data ? data->GetLevel_BestStar_Selected() : 0;
}

void MySongPlay::SetEndGame(DataManager* data, int32_t score, int32_t star) {
    if (!data) return;
    if (playing) {
        // Without a shelf the result is dropped, never handed to the catalogue entry.
        if (auto songs = List(data)) songs->SetEndGame(playing->hash, score, star, data->isModeOriginal);
        return;
    }
    data->SetLevel_EndGame(score, star);
}

}  // namespace kf
