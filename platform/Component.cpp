// Hook bookkeeping: each entry point records what has run so no hook runs twice or out of order.
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace kf {

bool Component::IsActiveAndEnabled() const { return enabled && gameObject && gameObject->ActiveInHierarchy() && !destroyed_; }

void Component::DoAwake() {
    if (awoken_) return;
    awoken_ = true;
    Awake();
}

void Component::DoEnable() {
    if (enabledHookDone_ || destroyed_) return;
    enabledHookDone_ = true;
    OnEnable();
}

void Component::DoDisable() {
    // Timed steps end with the object's activity, whether or not OnEnable ran.
    if (auto* e = Engine::CurrentOrNull()) e->StopRoutines(this);
    if (!enabledHookDone_) return;
    enabledHookDone_ = false;
    OnDisable();
}

void Component::Update() { noUpdate_ = true; }

void Component::DoStart() {
    if (started_) return;
    started_ = true;
    Start();
}

void Component::DoDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (auto* e = Engine::CurrentOrNull()) {
        e->StopRoutines(this);
        e->events.Forget(this);
    }
    if (awoken_) OnDestroy();
}

RoutineId Component::StartRoutine(Routine routine) {
    auto* e = Engine::CurrentOrNull();
    if (!e || destroyed_ || !gameObject || !gameObject->ActiveInHierarchy()) return 0;   // inactive objects start none
    return e->StartRoutine(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    if (auto* e = Engine::CurrentOrNull()) e->StopRoutine(this, id);
}

void Component::StopAllRoutines() {
    if (auto* e = Engine::CurrentOrNull()) e->StopRoutines(this);
}

namespace {
Routine CallLater(std::function<void()> action, float seconds) {
    co_await Seconds(seconds);
    action();
}
}  // namespace

RoutineId Component::Invoke(std::function<void()> action, float seconds) {
    return StartRoutine(CallLater(std::move(action), seconds));
}

}  // namespace kf
