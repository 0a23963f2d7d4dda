// Applying a theme: the field re-skins its tiles, then the controller takes this theme's hand offset.
#include "gameplay/ThemeManager.h"

#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"

namespace kf {

void ThemeManager::LoadData() {
    if (SpawnNode::instance) SpawnNode::instance->SetTheme(Node_Default, Node_Long, Node_Tap);
    if (GamePlayManager::instance) GamePlayManager::instance->distanceHand = distanceHand;
}

}  // namespace kf
