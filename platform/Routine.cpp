// Awaitables of timed steps: each records what it waits for in the promise; the runner decides when it is due.
#include "platform/Routine.h"

#include <exception>
#include <string>

#include "platform/Log.h"
#include "platform/Time.h"

namespace kf {

namespace {
// Time comparisons allow a hair of float error, so 30 frames of 1/60 s reach 0.5 s.
constexpr double kEpsilon = 1e-6;
}  // namespace

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("a timed step stopped on an error: ") + e.what());
    } catch (...) {
        Log::Error("a timed step stopped on an unknown error");
    }
}

bool Seconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    if (seconds <= 0) {
        p.wait = Routine::Wait::NextFrame;
        p.frame = Time::frameCount();
        p.carry = 0;
        return true;
    }
    const double due = Time::time() + seconds - p.carry;
    if (due <= Time::time() + kEpsilon) {
        p.carry = Time::time() - due;
        p.wait = Routine::Wait::None;
        return false;
    }
    p.wait = Routine::Wait::Seconds;
    p.due = due;
    p.carry = 0;
    return true;
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = Routine::Wait::NextFrame;
    p.frame = Time::frameCount();
    p.carry = 0;
}

void Until::await_suspend(Routine::Handle h) noexcept {
    auto& p = h.promise();
    p.wait = Routine::Wait::Until;
    p.until = std::move(pred);
    p.frame = Time::frameCount();
    p.carry = 0;
}

bool Routine::Awaiter::await_ready() {
    if (!child) return true;
    child.resume();  // run the nested routine up to its first wait
    return child.done();
}

void Routine::Awaiter::await_suspend(Handle parent) noexcept {
    auto& p = parent.promise();
    p.wait = Wait::Child;
    p.child = child;
    p.carry = 0;
    child.promise().parent = parent;
}

}  // namespace kf
