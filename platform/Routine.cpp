// Awaitables of timed steps: each records what it waits for in the promise; the runner decides when it is due.
#include "platform/Routine.h"

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/Time.h"

namespace kf {

namespace {
// Time comparisons allow a hair of float error, so 30 frames of 1/60 s reach 0.5 s.
constexpr double kEpsilon = 1e-6;

// Freed coroutine frames by size class (steps of 64 bytes up to 1 KB), a few of each kept for the next routine of
// that size. Larger frames go straight to the heap.
constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 16;
constexpr std::size_t kKeep = 32;
thread_local bool framePoolGone = false;   // frames freed after the pool itself go straight back to the heap
struct FramePool {
    std::vector<void*> free[kClasses];
    FramePool() {
        for (auto& list : free) list.reserve(kKeep);   // so keeping a frame never allocates
    }
    ~FramePool() {
        framePoolGone = true;
        for (auto& list : free)
            for (void* frame : list) ::operator delete(frame);
    }
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;
};
thread_local FramePool framePool;
std::size_t SizeClass(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = SizeClass(size);
    if (c >= kClasses || framePoolGone) return ::operator new(size);
    if (auto& list = framePool.free[c]; !list.empty()) {
        void* frame = list.back();
        list.pop_back();
        return frame;
    }
    return ::operator new((c + 1) * kStep);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t c = SizeClass(size);
    if (c < kClasses && !framePoolGone)
        if (auto& list = framePool.free[c]; list.size() < kKeep) {
            list.push_back(frame);
            return;
        }
    ::operator delete(frame);
}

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
    p.frame = Time::frameCount();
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
