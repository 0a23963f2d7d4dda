// A component: behaviour attached to a GameObject. The engine calls its hooks through non-virtual entry points that do
// the bookkeeping first, so a hook never has to call a base version.
//
// Lifecycle, in order: Awake (the first time its object is active in the hierarchy: at once when added to an active
// object) -> OnEnable (each time it becomes active) -> Start (before its first Update) -> Update each frame while
// active -> OnDisable -> OnDestroy (only for a component that woke). Screens are therefore built inactive, their
// designer fields set, and then activated, so Awake sees every field.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/Routine.h"

namespace kf {

class GameObject;
class BoxCollider2D;
class Engine;

using RoutineId = uint64_t;

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // The object this component is attached to; set before Awake, never null after that.
    GameObject* gameObject = nullptr;

    // A disabled component gets no Update; its routines still run while its object is active.
    bool enabled = true;
    [[nodiscard]] bool IsActiveAndEnabled() const;

    // The engine parts that its own searches look for (the UI raycast, the collider walk), so they test a bit
    // instead of casting every component. Set by the constructors of those classes; a subclass keeps its base's.
    enum Kind : uint8_t {
        kGraphic = 1 << 0,
        kCanvasGroup = 1 << 1,
        kPointerHandler = 1 << 2,
        kButton = 1 << 3,
        kBoxCollider = 1 << 4,
    };
    [[nodiscard]] bool Is(Kind k) const { return (kinds_ & k) != 0; }

    // Starts a timed step owned by this component: it runs at once up to its first wait. Stopped when the object
    // is deactivated or destroyed, or by StopRoutine / StopAllRoutines.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    // Calls `action` after `seconds` of clock time, as a routine of this component.
    RoutineId Invoke(std::function<void()> action, float seconds);
    // Held routines stand still: a wait of seconds does not count the frames it is held for, and a wait for the
    // next frame or a condition is not tested until the hold ends. Nothing is stopped.
    void HoldRoutines(bool hold) { routinesHeld_ = hold; }
    [[nodiscard]] bool RoutinesHeld() const { return routinesHeld_; }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The default does nothing; reaching it tells the engine the class has no per-frame work, and the Update walk
    // stops visiting this component (so an override never calls it).
    virtual void Update();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Another collider stopped overlapping a collider of this object.
    virtual void OnTriggerExit2D(BoxCollider2D& /*other*/) {}
    // The app gained (true) or lost (false) focus.
    virtual void OnApplicationFocus(bool /*focus*/) {}

private:
    friend class GameObject;
    friend class Engine;
    void DoAwake();
    void DoEnable();
    void DoDisable();
    void DoStart();
    void DoDestroy();
    void DoTriggerExit(BoxCollider2D& other) { OnTriggerExit2D(other); }
    void DoFocus(bool focus) { OnApplicationFocus(focus); }

    bool awoken_ = false;
    bool started_ = false;
    bool enabledHookDone_ = false;   // OnEnable ran without a matching OnDisable
    bool destroyed_ = false;
    bool routinesHeld_ = false;
    bool noUpdate_ = false;          // the class's Update is the default one: not walked any more

protected:
    uint8_t kinds_ = 0;   // Kind bits, set by the constructors of those classes
};

// The slot of a singleton component: the first one created takes `instance` (GameObject::AddComponent claims it);
// it is released when that one is destroyed, so tearing a scene down leaves every slot empty.
template <class T>
class Singleton {
public:
    static inline T* instance = nullptr;
    static void Claim(T* created) {
        if (instance) return;
        instance = created;
        owner_ = created;
    }
protected:
    Singleton() = default;
    ~Singleton() {
        // Compared as the base, so no cast to the (already destroyed) derived type is needed.
        if (owner_ == this) {
            owner_ = nullptr;
            instance = nullptr;
        }
    }
private:
    static inline Singleton* owner_ = nullptr;
};

}  // namespace kf
