// The screens of the start-up and of the transitions: the loading screen, the fade overlay, and the menu's root
// (until the menu itself is built, a stand-in with its play button and the gold gift).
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
// The menu's root, inactive (the catalogue load activates it).
GameObject* BuildMenuStandIn(Engine& engine, GameObject* canvas);

}  // namespace kf
