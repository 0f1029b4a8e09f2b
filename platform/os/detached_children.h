#pragma once
// Children left to run on their own (a command started and not waited for, a
// sound played in the background) are collected in the background, so none is
// left a zombie. A process that runs such children for others (the daemon's
// worker) bounds them: past a time limit a child is ended with its process group
// (every child leads a session of its own, so its group is its pid), and at its own
// end it ends those still running.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace ospreon::os {

// Collects `pid`, a child of this process that leads its own process group, in
// the background, under the limit in force now; the label of this thread
// (DetachedLabel) names it to the handler.
void HandToReaper(pid_t pid);

// The limit for children handed over from now on; nullopt (the default) for none.
void SetDetachedLimit(std::optional<std::chrono::milliseconds> limit);

// Called on the reaper's thread when a child was ended for passing its limit,
// with its label, pid and limit.
void SetDetachedLimitHandler(
    std::function<void(const std::string& label, pid_t pid, std::chrono::milliseconds limit)>
        handler);

// Ends every handed-over child still running, with its process group.
void EndDetachedChildren() noexcept;

// Names the children this thread hands over while it lives (a monitor's name).
class DetachedLabel
{
public:
    explicit DetachedLabel(std::string label);
    ~DetachedLabel();
    DetachedLabel(const DetachedLabel&) = delete;
    DetachedLabel& operator=(const DetachedLabel&) = delete;

private:
    std::string m_label;
    const std::string* m_previous;
};

} // namespace ospreon::os
