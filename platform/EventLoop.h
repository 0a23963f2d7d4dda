// A host's own event loop (the page's, in a browser): a task posted here runs later, from the loop, never inside
// the call that posts it. Platform parts that call back from a thread of their own on the desktop call back from
// here where the host has no threads.
#pragma once
#include <functional>

namespace kf {

class EventLoop {
public:
    virtual ~EventLoop() = default;
    // Runs `task` once, after `delayMs` or later, from the loop; never before the call returns.
    virtual void Post(std::function<void()> task, double delayMs = 0) = 0;
};

}  // namespace kf
