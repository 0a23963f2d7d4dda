// Timed steps as C++20 coroutines. A Routine owns its coroutine frame; once started it belongs to a component and
// is resumed by the engine's routine phase. Stopping a routine destroys its frame: it never resumes.
//
//   Routine Flash() { for (int i = 0; i < 6; ++i) { co_await Seconds(0.1f); Blink(); } }
//   StartRoutine(Flash());
#pragma once
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace kf {

class Routine {
public:
    enum class Wait : uint8_t { None, Seconds, NextFrame, Until, Child };
    struct promise_type {
        Wait wait = Wait::None;
        double due = 0;           // clock time at which a Seconds wait ends
        double carry = 0;         // overshoot of the last Seconds wait, taken off the next one so waits add up
        uint64_t frame = 0;       // frame on which the wait began
        std::function<bool()> until;
        std::coroutine_handle<promise_type> child;   // innermost nesting: the routine this one awaits
        std::coroutine_handle<promise_type> parent;

        // Frames come from a per-thread list of freed frames of their size, so a routine started in steady play
        // (a tile's delayed note) allocates nothing.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        // The parent of a nested routine is resumed by the runner, never from here, so no symmetric transfer.
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { Reset(); handle_ = std::exchange(o.handle_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    [[nodiscard]] bool Valid() const { return static_cast<bool>(handle_); }
    [[nodiscard]] Handle Release() { return std::exchange(handle_, {}); }

    // Awaiting a routine runs it nested: the caller continues once it has finished.
    struct Awaiter {
        Handle child;
        bool await_ready();
        void await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() && { return Awaiter{handle_}; }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// co_await Seconds(0.5f): resumes on the first frame at least that much clock time later. Consecutive waits carry
// the overshoot, so Seconds(0.25) twice lands on the same frame as Seconds(0.5). A wait of 0 or less waits one frame.
struct Seconds {
    explicit Seconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const noexcept;   // false: already due through the carried overshoot
    void await_resume() const noexcept {}
};

// co_await NextFrame(): resumes in the next frame's routine phase.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// co_await Until(pred): continues at once when pred() holds, else in the first later routine phase where it does.
struct Until {
    explicit Until(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
    bool await_ready() const { return pred(); }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

}  // namespace kf
