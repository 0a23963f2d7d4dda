// The screens of the start-up and of the transitions: the loading screen and the fade overlay.
#pragma once

namespace kf {

class Engine;
class GameObject;
class Loader;
class LOADOPEN;

// The overlay of the transitions, opaque and active at start so that the end of start-up reveals the menu.
Loader* BuildLoader(Engine& engine, GameObject* canvas);
// The loading screen, over everything.
LOADOPEN* BuildLoadingScreen(Engine& engine, GameObject* canvas);

}  // namespace kf
