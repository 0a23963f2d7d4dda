// A small scene of every UI kind on the engine alone: the script tests, the script fuzzer and the render benchmark.
#pragma once

namespace kf {
class Engine;
class GameObject;
// Builds the scene under a root named "TestScene" and returns that root.
GameObject* BuildTestScene(Engine& engine);
}  // namespace kf
