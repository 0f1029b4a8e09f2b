#pragma once
// The protocol between the scheduler and a worker: one frame per SOCK_SEQPACKET
// message, so a frame arrives whole or not at all. A frame is a fixed 16-byte head
// (kind, store fault flag, ticket, value, waited) in host byte order — both ends are the same
// program on the same machine — followed by a text: the monitor's record name in a
// call, the reason for a failure in a Done.
//
//   scheduler -> worker   Check, Command, CommandAndNotify, Recovery, Notify (the
//                         notification alone, without the alarm sound: a retry)
//                         (ticket, name);
//                         Abandon (ticket): the scheduler no longer waits for that
//                         call; a thread held by it is replaced, a queued one dropped
//   worker -> scheduler   Started (ticket): a check thread began the call, so its
//                         time-out runs from now;
//                         Done (ticket, value = the call's HRESULT, waited = ms the
//                         call waited in the worker for a free thread, reason =
//                         what went wrong, in words, when the call failed;
//                         store fault = the call was not made, because the
//                         record could not be read from the store: no result)

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/result.h"

namespace ospreon::daemon {

enum class FrameKind : std::uint8_t
{
    Check = 1,
    Command = 2,
    CommandAndNotify = 3,
    Recovery = 4,
    Done = 5,
    Abandon = 6,
    Started = 7,
    Notify = 8,
};

struct Frame
{
    FrameKind kind = FrameKind::Check;
    std::uint32_t ticket = 0;
    std::int32_t value = 0;
    std::uint32_t waitedMs = 0;
    // In a Done: the store failed (the reason says how), so the call's outcome
    // says nothing of the monitored thing.
    bool storeFault = false;
    std::string name;   // of the monitor, in a call
    std::string reason; // in a Done
};

// The largest frame: far above the longest record name the service takes (1,024
// bytes) and within what a socket pair takes in one message.
inline constexpr std::size_t kMaxFrame = 64 * 1024;
inline constexpr std::size_t kFrameHead = 16;
// The longest reason a Done carries; a longer one is cut there.
inline constexpr std::size_t kMaxReason = 2048;

// Sends one frame; fails with the errno (EPIPE once the other end is gone).
[[nodiscard]] Result<void> SendFrame(int fd, const Frame& frame);

// Receives one frame, waiting when `wait`; nullopt when `wait` is false and none is
// queued. Fails with EPIPE at the end of the stream (the other end closed) and
// with EPROTO for a malformed frame.
[[nodiscard]] Result<std::optional<Frame>> ReceiveFrame(int fd, bool wait);

} // namespace ospreon::daemon
