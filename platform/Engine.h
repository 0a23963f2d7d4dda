// The engine: the scene tree, the services, and the frame loop. One engine runs at a time (Engine::Current()).
//
// Frame order (Step):
//   1. clock advances (Time::deltaTime, Time::time, Time::frameCount); synthetic input sources add their events
//   2. focus change -> OnApplicationFocus
//   3. UI pointer events (presses, clicks, drags)
//   4. 2D overlap: trigger exits since the last frame
//   5. Start (first frame only) and Update of active, enabled components, in creation order
//   6. timed steps (routines)
//   7. tweens
//   8. audio device update
//   9. objects destroyed during the frame are removed
//  10. input of this frame is aged; the backend renders and collects the next frame's input
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/EventSystem.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Resources.h"
#include "platform/Routine.h"
#include "platform/Sprites.h"

namespace kf {

// The services are held by reference: a file that calls one includes its header.
class AppServices;
class AudioDevice;
class ProgressStore;
class TweenEngine;
class BoxCollider2D;
class HttpClient;
class EventLoop;
class Canvas;

// An orthographic camera: the screen shows 2 x orthographicSize scene units of height around `position`.
struct Camera {
    Vector2 position{0, 0};
    float orthographicSize = 640.f;
    Vector2 screenSize{1080, 1920};   // pixels
    [[nodiscard]] float ScenePerPixel() const { return 2.f * orthographicSize / screenSize.y; }
    [[nodiscard]] Vector2 ScreenToWorldPoint(Vector2 screen) const;
    [[nodiscard]] Vector2 WorldToScreenPoint(Vector2 scene) const;
};

struct EngineServices {
    std::filesystem::path assets = Resources::DefaultRoot();
    ProgressStore* store = nullptr;   // required
    AudioDevice* audio = nullptr;     // required
    AppServices* app = nullptr;       // required
    HttpClient* http = nullptr;       // optional: without one, the engine makes a libcurl client on first use
    EventLoop* eventLoop = nullptr;   // the host's event loop where it has no threads (the page's); else none
    Vector2 screenSize{1080, 1920};
    Rect safeArea{0, 0, 1080, 1920};  // pixels, origin top left
};

class Engine {
public:
    explicit Engine(const EngineServices& services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    [[nodiscard]] static Engine& Current();
    [[nodiscard]] static Engine* CurrentOrNull() { return current_; }

    // --- scene ---
    GameObject* CreateRoot(std::string name, bool active = true);
    [[nodiscard]] GameObject& Root() { return *root_; }
    // First object named `name` anywhere, in hierarchy order; `activeOnly` skips inactive subtrees.
    [[nodiscard]] GameObject* Find(std::string_view name, bool activeOnly = false);
    // Every object named `name`, in hierarchy order.
    [[nodiscard]] std::vector<GameObject*> FindAll(std::string_view name, bool activeOnly);
    // Visits the active subtree in hierarchy (draw) order.
    template <class F>
    void VisitActive(F&& f) { VisitActive(*root_, f); }

    // --- services ---
    Resources resources;
    SpriteLibrary sprites{resources};
    ProgressStore& store;
    AudioDevice& audio;
    AppServices& app;
    InputState input;
    Camera camera;
    EventSystem events;
    [[nodiscard]] TweenEngine& tweens() { return *tweens_; }
    [[nodiscard]] HttpClient& Http();
    [[nodiscard]] HttpClient* HttpIfStarted() const { return http_; }
    // The host's event loop, where parts that have threads on the desktop run instead (null on the desktop).
    [[nodiscard]] EventLoop* HostLoop() const { return eventLoop_; }
    [[nodiscard]] Rect SafeArea() const { return safeArea_; }
    void SetScreen(Vector2 size, Rect safeArea);

    // --- the frame ---
    void Step(float dt);
    // A synthetic input source (an automation bot): called at the start of each frame, before any input is read,
    // to add its touches or mouse events as a player's hand would.
    void AddInputSource(std::function<void(InputState&)> source) { inputSources_.push_back(std::move(source)); }
    [[nodiscard]] bool InFrame() const { return inFrame_; }

    // --- routines (used by Component) ---
    RoutineId StartRoutine(Component* owner, Routine r);
    void StopRoutine(Component* owner, RoutineId id);
    void StopRoutines(Component* owner);
    [[nodiscard]] size_t RoutineCount() const;

    // --- internals the engine's own parts use ---
    // Returns the component's creation number, the order of its Update.
    uint64_t Register(Component* c);
    void Unregister(Component* c);
    void FitCanvas(Canvas& canvas);
    void DestroyLater(GameObject* o);
    // Live colliders in hierarchy order.
    [[nodiscard]] std::vector<BoxCollider2D*> Colliders();
    // How many components the Update walk visits: those of active objects, less the ones whose class turned out
    // to have no Update.
    [[nodiscard]] size_t UpdateWalkSize() const { return updatable_.size(); }

private:
    template <class F>
    static void VisitActive(GameObject& o, F& f) {
        if (!o.ActiveInHierarchy()) return;
        f(o);
        for (size_t i = 0; i < o.ChildCount(); ++i) VisitActive(*o.Child(i), f);
    }
    void RunRoutines();
    void Triggers();
    void FlushDestroyed();
    // An object became active or inactive in the hierarchy: its components join or leave the update list.
    void SetUpdatable(GameObject& o, bool active);
    void UpdateComponents();
    // Puts the collider registry back in hierarchy order after a change that may have moved a box in it.
    void OrderColliders();
    static void CollectColliders(GameObject& o, std::vector<BoxCollider2D*>& out);
    [[nodiscard]] bool IsRegistered(const BoxCollider2D* box) const;
    void RefitCanvases();

    struct RoutineEntry {
        Component* owner = nullptr;
        RoutineId id = 0;
        Routine::Handle root;
        bool stopped = false;
    };
    void Resume(RoutineEntry& e, Routine::Handle h);
    // Takes entry i out of the list (into the spares) and gives back its frame.
    [[nodiscard]] Routine::Handle TakeOut(size_t i);
    static constexpr size_t kSpareRoutines = 64;

    static inline Engine* current_ = nullptr;
    std::unique_ptr<GameObject> root_;
    std::unique_ptr<TweenEngine> tweens_;
    std::unique_ptr<HttpClient> ownHttp_;       // freed after the scene, so every request is released before it
    HttpClient* http_ = nullptr;
    EventLoop* eventLoop_ = nullptr;
    std::vector<Component*> components_;        // creation order; null where destroyed
    bool componentsToCompact_ = false;
    uint64_t nextSerial_ = 1;
    // The components whose object is active in the hierarchy, by creation number: the Update walk reads only
    // these, and checks `enabled` at each visit, as that is a plain field. `updatableEdits_` tells the walk that
    // a hook changed the list under it.
    std::vector<std::pair<uint64_t, Component*>> updatable_;
    uint64_t updatableEdits_ = 0;
    std::vector<std::unique_ptr<RoutineEntry>> routines_;
    std::vector<std::unique_ptr<RoutineEntry>> spareRoutines_;   // finished entries, reused by the next start
    RoutineId nextRoutine_ = 1;
    RoutineId resuming_ = 0;
    // The collider registry: every box collider of the scene in hierarchy order (parents before children, an
    // object's boxes in the order they were added). Boxes join and leave it as they are added and destroyed; a
    // hierarchy edit that moves a subtree holding boxes (a new box, a new parent, a new sibling index) marks the
    // order stale, and the next pass or point query recovers it by a walk that passes over subtrees without boxes.
    // Whether a box is live (enabled, its object active) is read at each use, never stored.
    std::vector<BoxCollider2D*> colliders_;
    std::vector<BoxCollider2D*> ordering_;          // the walk's buffer, swapped with colliders_
    bool colliderOrderDirty_ = false;
    // The trigger pass's buffers, kept between frames so a steady frame allocates nothing.
    using Pair = std::pair<BoxCollider2D*, BoxCollider2D*>;
    std::vector<BoxCollider2D*> live_;
    struct Edges {
        float x, y, right, top;
    };
    std::vector<Edges> liveBounds_;
    std::vector<Pair> overlaps_;                     // sorted: the pairs that overlapped in the last pass
    std::vector<Pair> nowPairs_;
    std::vector<Pair> exits_;
    std::vector<GameObject*> toDestroy_;
    std::vector<GameObject*> destroying_;           // swapped with toDestroy_ while the frame's removals run
    std::vector<Canvas*> canvases_;
    std::vector<std::function<void(InputState&)>> inputSources_;
    Rect safeArea_;
    bool inFrame_ = false;
    bool tearingDown_ = false;
    friend class GameObject;
    friend class Physics2D;
};

}  // namespace kf
