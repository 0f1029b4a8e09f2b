#pragma once
// Work that may take long (a network fetch, a plug-in's check) runs on a thread of
// its own while the window goes on painting and its timers go on running; user
// input (clicks, keys, closing the window) waits until the work has returned.

#include <functional>

namespace ospreon::ui {

// Runs `work` on a new thread and returns when it has ended.
void RunOffThread(const std::function<void()>& work);

} // namespace ospreon::ui
