// Builds the play screen: play area, tile template, field, bottom area, background, HUD, count-down, mode choice.
#pragma once

#include "gameplay/PlayLayout.h"

namespace kf {

class Engine;
class GameObject;
class NotiEffect;

// A banner of two halves designed off-screen at both sides, which sweep across (inactive until played).
NotiEffect* BuildBanner(Engine& engine, GameObject* screen, const char* name, const char* leftSprite, const char* rightSprite);

// Builds the play screen under the canvas, inactive; the caller activates it once the managers it calls exist.
GameObject* BuildPlayScreen(Engine& engine, GameObject* canvas);

}  // namespace kf
