// Threads that start beside their creator. A new thread is queued on its creator's CPU, and
// there it waits until the creator blocks or the scheduler's balancing moves one of the two: on
// the machines measured, 1.3 ms at the median and up to 4 ms, the two then sharing one CPU for
// a while. A thread started to work beside a busy creator (the launch's reads ahead) would do its
// work late and slow the creator down. StartBeside starts it on another of the CPUs this thread
// may use; once running, it may use them all, as any thread.
#pragma once

#include <functional>
#include <thread>

namespace platform
{

// Runs `work` on a new thread, first placed on another CPU than the caller's when the caller may
// use more than one. Throws std::system_error when no thread can be had, as std::thread does.
std::thread StartBeside(std::function<void()> work);

} // namespace platform
