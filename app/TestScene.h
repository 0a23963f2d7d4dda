// A small scene of every UI kind, shown until the game's own screens exist, and used by engine tests.
#pragma once

namespace kf {
class Engine;
class GameObject;
// Builds the scene under a root named "TestScene" and returns that root.
GameObject* BuildTestScene(Engine& engine);
}  // namespace kf
