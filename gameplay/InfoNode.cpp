// Tile behaviour: layout per record, touches, the hold, delayed notes, miss detection and the flashing.
#include "gameplay/InfoNode.h"

#include <algorithm>
#include <cmath>

#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNodeDouble.h"
#include "gameplay/SpawnNode.h"
#include "platform/GameObject.h"
#include "platform/Physics2D.h"
#include "platform/UI.h"
#include "shell/SfxManager.h"

namespace kf {

// Lays a tile object out from a record, answers the finger on it and reports to the field when it
// leaves the bottom area. SetData clears the touch state and shapes the pictures; TouchDownNode
// then plays the notes and scores, and on a long tile grows a bar that scores again when full.
// Delayed notes wait in pending_, numbered from one counter shared by all tiles, so that a touch
// can first sound what earlier tiles still hold back. Lengths are divided by the field's speed to
// get seconds, with xScale and distanceHand taken from GamePlayManager by SetupNote and SetTheme.
void InfoNode::SetupNote() {
    if (GamePlayManager::instance) xScale = GamePlayManager::instance->xScaleUI;
}

void InfoNode::SetTheme(Sprite sprDefault, Sprite sprLong, Sprite sprTap) {
    if (imgNote) imgNote->sprite = sprDefault;
    if (imgNoteLong) imgNoteLong->sprite = sprLong;
    if (imgNoteTap) imgNoteTap->sprite = sprTap;
    if (isDouble && nodeDouble && imgNote) nodeDouble->SetTheme(imgNote->sprite);
    if (GamePlayManager::instance) distanceHand = static_cast<float>(GamePlayManager::instance->distanceHand);
}

void InfoNode::SetData(int xPos, int yPos, int height, const std::vector<int>& keys, const std::vector<int>& appear,
                       bool dbl, int xPosDouble, bool isLong) {
    sizeN = height;
    isDouble = dbl;
    isLongNote = isLong;
    isTouchDown = false;
    isPlaySound = false;
    isPassed = false;
    holding_ = false;
    const int h = height / 2;
    // The touch box is taller than the tile by sizeBoxPlus, half at each end: a height of 480 with
    // the default 50 gives a box of 530 centred at 240, reaching from -25 to 505.
    if (boxColl) {
        boxColl->size = {180, sizeBoxPlus + static_cast<float>(height)};
        boxColl->offset = {0, static_cast<float>(h)};
    }
    if (rectNote) rectNote->SetSize({180, static_cast<float>(height)});
    gameObject->localPosition = {static_cast<float>(xPos), static_cast<float>(yPos)};
    lstKey = keys;
    lstAppear = appear;

    if (nodeDouble) {
        nodeDouble->gameObject->SetActive(dbl);
        // The second tile is a child, so it takes an offset and not a lane: a tile at -270 with
        // its double at 90 passes 360.
        if (dbl && imgNote) nodeDouble->SetData(imgNote->sprite, xPosDouble - xPos, height);
    }
    if (!isLong) {
        // A touch dims this picture and a long layout hides it, so a reused object needs its alpha
        // back.
        if (imgNote) imgNote->SetAlpha(1);
        if (rectNoteTap) rectNoteTap->SetActive(false);
        if (rectNoteLong) rectNoteLong->SetActive(false);
        return;
    }
    if (imgNote) imgNote->SetAlpha(0);
    if (imgNoteLong) imgNoteLong->SetAlpha(1);
    if (imgNoteTap) imgNoteTap->SetAlpha(1);
    if (rectNoteTap) {
        rectNoteTap->SetActive(true);
        rectNoteTap->SetAnchoredPosition({rectNoteTap->AnchoredPosition().x, sizeBorderNode - static_cast<float>(h)});
        rectNoteTap->SetSize({rectNoteTap->Size().x, 0});
    }
    if (rectNoteLong) {
        rectNoteLong->SetActive(true);
        rectNoteLong->SetSize({180, static_cast<float>(height)});
        rectNoteLong->SetAnchoredPosition({rectNoteLong->AnchoredPosition().x, static_cast<float>(-h)});
    }
}

void InfoNode::TouchDownNode(float yMouse) {
    if (isTouchDown) return;
    isTouchDown = true;
    PlaySound();
    if (GamePlayManager::instance) GamePlayManager::instance->UpScore();
    if (!isLongNote) {
        if (imgNote) imgNote->SetAlpha(0.15f);
        return;
    }
    // The bar starts at the finger: the touch's height above the tile's bottom, brought to UI
    // units, plus distanceHand. With xScale 1, a touch 100 up and distanceHand 60, it starts at
    // 160; a tile of 480 ends it at 468, and at speed 600 the hold lasts 308 / 600, about 0.51 s.
    // A speed of 0 gives duration 0, which completes the hold at once.
    const float from = distanceHand + std::abs(yMouse - gameObject->WorldPosition().y) / xScale;
    const float to = static_cast<float>(sizeN) - 2 * sizeBorderNode;
    const float speed = SpawnNode::instance ? SpawnNode::instance->Speed : 0.f;
    const float duration = speed > 0 ? xScale * (to - from) / speed : 0.f;
    if (!rectNoteTap) return;
    const float width = rectNoteTap->Size().x;
    if (duration <= 0) {
        // The finger is already at or above the top of the bar: the hold is complete at once.
        rectNoteTap->SetSize({width, to});
        CompleteHold();
        return;
    }
    holding_ = true;
    rectNoteTap->SetSize({width, from});
    barTween_ = Tweens::Size(rectNoteTap, {width, to}, duration).SetEase(Ease::Linear).OnComplete([this] { CompleteHold(); });
}

void InfoNode::CompleteHold() {
    holding_ = false;
    if (imgNoteLong) imgNoteLong->SetAlpha(0.15f);
    if (imgNoteTap) {
        GameObject* bar = rectNoteTap;
        Tweens::Fade(imgNoteTap, 0.f, 0.1f).OnComplete([bar] {
            if (bar) bar->SetActive(false);
        });
    }
    if (GamePlayManager::instance) GamePlayManager::instance->UpScore();
}

void InfoNode::TouchUpNode() {
    if (!isLongNote) return;
    barTween_.Kill();
    holding_ = false;
    StopAllRoutines();   // pending delayed notes of this tile
    // Must go together with the stopped routines: a note left here without its timer would still
    // be sounded by the next tile touched.
    pending_.clear();
}

void InfoNode::StopTouchLong() {
    if (isLongNote && isTouchDown) TouchUpNode();
}

void InfoNode::PlaySound() {
    if (isPlaySound) return;
    isPlaySound = true;
    // Runs before touchOrder_ changes, because this tile may itself hold notes from before it was
    // recycled, and they are sorted by the old value.
    SoundEarlierTiles();
    const float speed = SpawnNode::instance ? SpawnNode::instance->Speed : 0.f;
    touchOrder_ = ++nextSeq_;
    for (size_t i = 0; i < lstKey.size(); ++i) {
        // A note without an entry in lstAppear counts as undelayed. Otherwise the distance becomes
        // time: 240 at speed 600 and xScale 1 waits 0.4 s.
        const int appear = i < lstAppear.size() ? lstAppear[i] : 0;
        if (appear == 0 || speed <= 0) {
            if (SfxManager::instance) SfxManager::instance->PlaySoundNotes(lstKey[i]);
            continue;
        }
        pending_.push_back({++nextSeq_, lstKey[i]});
        StartRoutine(PlayNoteLater(pending_.back().seq, xScale * static_cast<float>(appear) / speed));
    }
}

void InfoNode::SetPause(bool paused) {
    HoldRoutines(paused);
    if (paused) barTween_.Pause();
    else barTween_.Play();
}

void InfoNode::SoundEarlierTiles() {
    SpawnNode* field = SpawnNode::instance;
    if (!field) return;
    std::vector<InfoNode*> holding;
    for (InfoNode* n : field->lstNotesPool)
        if (n && !n->pending_.empty()) holding.push_back(n);
    // The pool's order says nothing about which tile was touched first, hence the sort.
    std::sort(holding.begin(), holding.end(), [](const InfoNode* a, const InfoNode* b) { return a->touchOrder_ < b->touchOrder_; });
    for (InfoNode* n : holding) n->SoundPendingThrough(UINT64_MAX);
}

// Sounds everything up to and including seq: with 7, 8 and 9 waiting, the step for 8 plays 7 and 8
// and leaves 9.
void InfoNode::SoundPendingThrough(uint64_t seq) {
    // A timed step whose note was sounded early finds nothing left to play.
    while (!pending_.empty() && pending_.front().seq <= seq) {
        const int id = pending_.front().id;
        pending_.pop_front();
        if (SfxManager::instance) SfxManager::instance->PlaySoundNotes(id);
    }
}

Routine InfoNode::PlayNoteLater(uint64_t seq, float seconds) {
    co_await Seconds(seconds);
    SoundPendingThrough(seq);
}

void InfoNode::NhapNhayLose() { StartRoutine(delayNhapNhay()); }

Routine InfoNode::delayNhapNhay() {
    Image* flashing = isLongNote ? imgNoteLong : imgNote;
    for (int i = 0; i < 6; ++i) {
        co_await Seconds(0.1f);
        // Even steps hide and odd steps show, so after 0.6 s the picture ends visible, and only
        // then is the loss passed on.
        if (flashing) flashing->SetAlpha(i % 2 == 0 ? 0.f : 1.f);
    }
    if (GamePlayManager::instance) GamePlayManager::instance->LoseContinues();
}

void InfoNode::OnDisable() {
    pending_.clear();   // its timed steps stop with it
}

void InfoNode::OnTriggerExit2D(BoxCollider2D& other) {
    if (other.gameObject->tag == "wallbottom") LeftBottomArea();
}

void InfoNode::LeftBottomArea() {
    SpawnNode* field = SpawnNode::instance;
    if (!field || !field->isRunNotes) return;
    // A long tile released early still has isTouchDown set, so it is recycled and not counted as a
    // miss.
    if (isTouchDown) field->SpawnNext(this);
    else field->CollLose(gameObject->WorldPosition().x, sizeN, this);
}

}  // namespace kf
