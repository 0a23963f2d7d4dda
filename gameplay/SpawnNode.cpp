// The tile field's sequences. Per frame it only moves the container; everything else is driven by tile events.
#include "gameplay/SpawnNode.h"

#include <algorithm>

#include "catalogue/DataManager.h"
#include "gameplay/ChartReader.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/PlayManager.h"
#include "outcome/NotiEffect.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Physics2D.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "shell/BGController.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {

float SpawnNode::SceneToLocal(float sceneUnits) const {
    const GameObject* parent = gameObject->Parent();
    const float scale = parent ? parent->LossyScale().y : 1.f;
    return scale != 0 ? sceneUnits / scale : sceneUnits;
}

void SpawnNode::Update() {
    if (!isRunNotes || isPause) return;
    // Overlaps are looked at once a frame, so a frame that carries a tile over the whole bottom area would let it
    // pass without an exit: neither recycled nor missed, the game would stall. Such a crossing is found here, from
    // where each tile's collider was before this frame's move and where it is after.
    BoxCollider2D* area = GamePlayManager::instance ? GamePlayManager::instance->BoxDownLose : nullptr;
    const float move = Speed * Time::deltaTime();   // in scene units, downwards
    // A tile that starts wholly above the area and ends wholly below it has moved at least the area's height, so a
    // move well short of that (every steady frame: a few units against the area's tens) needs no look at the pool;
    // the half leaves room for the rounding of the tiles' transforms.
    const bool sweep = area && area->Live() && !(move < 0.5f * area->SceneBounds().h);
    auto& before = sweepBefore_;
    before.clear();
    if (sweep) {
        // Nothing moves while the pool is read, so its tiles share one look at the transforms (and again after
        // the move, until a tile's own code runs).
        const TransformPass beforeMove;
        for (InfoNode* node : lstNotesPool)
            if (node->boxColl && node->boxColl->Live()) before.push_back({node, node->boxColl->SceneBounds(beforeMove)});
    }
    gameObject->localPosition.y -= SceneToLocal(move);
    if (!sweep) return;
    TransformPass afterMove;
    const Rect a = area->SceneBounds(afterMove);
    // Lowest first: the tile that would have left the area first is told first.
    std::sort(before.begin(), before.end(), [](const SweptTile& l, const SweptTile& r) { return l.bounds.y < r.bounds.y; });
    for (const SweptTile& b : before) {
        if (!isRunNotes) break;
        const Rect now = b.node->boxColl->SceneBounds(afterMove);
        const bool wasAbove = b.bounds.y >= a.y + a.h;
        const bool isBelow = now.y + now.h <= a.y;
        const bool sameColumn = now.x < a.x + a.w && a.x < now.x + now.w;
        if (wasAbove && isBelow && sameColumn) {
            b.node->LeftBottomArea();
            afterMove = TransformPass();   // the tile's code may have moved anything
        }
    }
}

void SpawnNode::SpawnLevel() {
    isLoadDone = false;
    // A field is laid out standing; only the count-down's end starts it.
    isRunNotes = isWaitTouch = isEndless = false;
    idNodeShowed = countTap = totalNotes = iStar = 0;
    lstTiles.clear();
    // The container has no depth in this engine; its place in the hierarchy decides what it covers.
    if (isNodePool) GenData();
    else FillPool();
}

void SpawnNode::FillPool() {
    sizeNode = GamePlayManager::instance ? GamePlayManager::instance->sizeNode : sizeNode;
    lstNotesPool.clear();
    for (int a = 0; a < numPool && NodePrefabs; ++a) {
        InfoNode* node = NodePrefabs(gameObject);
        if (!node) break;
        node->gameObject->localScale = {1, 1};
        node->gameObject->name = std::to_string(a);
        node->SetupNote();
        lstNotesPool.push_back(node);
        node->gameObject->SetActive(false);
    }
    GenData();
    isNodePool = true;
}

void SpawnNode::GenData() {
    isChartBroken = false;
    chartError.clear();
    DataManager* data = DataManager::instance;
    const bool mySong = data && MySongPlay::playing;
    if (!data || (!mySong && (data->idLevelSelected < 0 || data->idLevelSelected >= static_cast<int>(data->listLevels.size())))) {
        isChartBroken = true;
        chartError = "no level is selected";
        Log::Error("tile field: " + chartError + "; nothing to play");
        return;
    }
    ChartLayoutInput input;
    input.sizeNode = sizeNode;
    input.scorePlusOneTap = GamePlayManager::instance ? GamePlayManager::instance->scorePlusOneTap : 5;
    input.xPosOld = xPosOld;
    input.numPool = numPool;
    input.range = [](int lo, int hi) { return Random::Range(lo, hi); };
    ChartRead read;
    if (mySong) {
        const MySongRecord& song = *MySongPlay::playing;
        if (song.Ok()) read = ChartReader::LayOut(song.chart, input);
        else read.problem = song.problem;
        if (!read.Ok()) Log::Error("tile field: my song \"" + song.name + "\": " + read.problem.reason);
    } else {
        const InfoDataLevel& level = data->listLevels[static_cast<size_t>(data->idLevelSelected)];
        read = ChartReader::Read(Engine::Current().resources, level.singer, level.nameLevel, input);
    }
    if (!read.Ok()) {
        isChartBroken = true;
        chartError = read.problem.reason;
        return;
    }
    ChartLayout& layout = read.layout;
    lstTiles = std::move(layout.lstTiles);
    totalScore = layout.totalScore;
    totalNotes = layout.totalNotes;
    yPosFirts = layout.yPosFirts;
    xPosOld = layout.xPosOld;
    LayFirstTiles();   // pool object k shows tile k; idNodeShowed becomes numPool
    gameObject->localPosition.y = yPosFirts;
    isLoadDone = true;
}

void SpawnNode::StartGame() {
    isRunNotes = true;
    isWaitTouch = false;
    isOriginalMode = DataManager::instance ? DataManager::instance->isModeOriginal : true;
    Speed = isOriginalMode ? kSpeedOriginal : kSpeedChallenge;
}

void SpawnNode::SpawnNext(InfoNode* iNode) {
    // A tile counts once. Once the chart is all shown a played tile stays where it left, and a continue's lift can
    // carry it back over the bottom area to leave a second time: counted again, the last star would come before the
    // song's last tiles are played.
    if (iNode->isPassed) return;
    TapLineStar();
    if (!isRunNotes) return;
    if (idNodeShowed < static_cast<int>(lstTiles.size())) {
        Show(*iNode, lstTiles[static_cast<size_t>(idNodeShowed)]);
        ++idNodeShowed;
    } else {
        iNode->isPassed = true;
    }
}

void SpawnNode::TapLineStar() {
    ++countTap;
    const int n = totalNotes;
    if (countTap != n / 3 && countTap != n && countTap != (2 * n) / 3) return;
    ++iStar;
    if (BGController::instance) BGController::instance->NextColor();
    if (isOriginalMode) {
        if (GamePlayManager::instance) GamePlayManager::instance->UpStar();
        return;
    }
    Speed += speedUp;
    if (iStar <= 3 && GamePlayManager::instance) GamePlayManager::instance->UpStar();
    if (iStar % 3 == 0) {
        if (SfxManager::instance) SfxManager::instance->SFX_ClapWin();
        StartRoutine(StartEndless());
    }
}

void SpawnNode::Show(InfoNode& node, const InfoDataTiles& t) {
    node.SetData(t.xPos, t.yPos, t.duration, t.lstKey, t.lstAppear, t.isDouble, t.xPosDouble, t.isLongNotes);
}

void SpawnNode::LayFirstTiles() {
    // With fewer tiles than pool objects the others are left as they are.
    for (int k = 0; k < numPool && k < static_cast<int>(lstTiles.size()) && k < static_cast<int>(lstNotesPool.size()); ++k) {
        InfoNode* node = lstNotesPool[static_cast<size_t>(k)];
        node->gameObject->SetActive(true);
        Show(*node, lstTiles[static_cast<size_t>(k)]);
    }
    idNodeShowed = numPool;
}

Routine SpawnNode::StartEndless() {
    isRunNotes = false;
    isEndless = true;
    countTap = 0;
    LayFirstTiles();
    co_await Seconds(2);
    if (EndlessTime) EndlessTime->Play();
    co_await Seconds(2);
    if (!lstTiles.empty()) gameObject->localPosition.y = static_cast<float>(3 * sizeNode - lstTiles[0].yPos);
    isEndless = false;
    isRunNotes = true;
}

void SpawnNode::SetPause(bool paused) {
    isPause = paused;
    HoldRoutines(paused);
    for (InfoNode* node : lstNotesPool) node->SetPause(paused);
}

void SpawnNode::SetTheme(Sprite sprDefault, Sprite sprLong, Sprite sprTap) {
    for (InfoNode* node : lstNotesPool) node->SetTheme(sprDefault, sprLong, sprTap);
}

void SpawnNode::CollLose(float, int sizeN, InfoNode* nodeLose) {
    if (!isRunNotes) return;
    isRunNotes = false;
    if (SfxManager::instance) SfxManager::instance->SFX_Fail();
    PlayManager::isActiveTouch = false;
    for (InfoNode* node : lstNotesPool) node->StopTouchLong();
    Tweens::MoveY(gameObject, gameObject->localPosition.y + static_cast<float>(sizeN), 0.5f)
        .SetEase(Ease::Linear)
        .OnComplete([nodeLose] {
            if (nodeLose) nodeLose->NhapNhayLose();
        });
}

void SpawnNode::Continues() {
    isWaitTouch = true;
    Tweens::MoveY(gameObject, gameObject->localPosition.y + static_cast<float>(2 * sizeNode), 0.1f)
        .SetEase(Ease::Linear)
        .OnComplete([] { PlayManager::isActiveTouch = true; });
}

void SpawnNode::GoOnByTouch() {
    if (!isWaitTouch || isRunNotes) return;
    isWaitTouch = false;
    isRunNotes = true;
}

void SpawnNode::Restart() {
    isLoadDone = false;
    isRunNotes = isWaitTouch = isEndless = false;
    iStar = 0;
    countTap = 0;
    LayFirstTiles();
    if (!lstTiles.empty()) gameObject->localPosition.y = static_cast<float>(sizeNode - lstTiles[0].yPos);
    isLoadDone = true;
}

}  // namespace kf
