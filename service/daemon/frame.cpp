/*
 * Packs and unpacks scheduler-worker frames. Byte 0 holds the kind and byte 1 the store fault
 * flag, bytes 2–3 stay zero, and ticket, value and waited are 4-byte fields at 4, 8 and 12. The
 * text follows. SendFrame hands both parts to one sendmsg so they form one message. ReceiveFrame
 * reads one message into a per-thread buffer and rebuilds the Frame from it.
 */
#include "service/daemon/frame.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/uio.h>

namespace ospreon::daemon {

Result<void> SendFrame(int fd, const Frame& frame)
{
    // Only one text travels: the reason in a Done, the name in every other kind.
    const std::string& text = frame.kind == FrameKind::Done ? frame.reason : frame.name;
    // A Done's reason is cut to kMaxReason: a 3,000-byte reason sends 2,048 bytes. Other texts go
    // whole or are refused.
    const std::size_t length =
        frame.kind == FrameKind::Done ? std::min(text.size(), kMaxReason) : text.size();
    // With a 64 KB frame and a 16-byte head, a name may hold at most 65,520 bytes.
    if (length > kMaxFrame - kFrameHead)
        return Error::Errno(EMSGSIZE, "a call for a record name of " + std::to_string(length) +
                                          " bytes does not fit a frame of " +
                                          std::to_string(kMaxFrame) + " bytes");
    char head[kFrameHead] = {};
    head[0] = static_cast<char>(frame.kind);
    head[1] = frame.storeFault ? 1 : 0;
    std::memcpy(head + 4, &frame.ticket, 4);
    std::memcpy(head + 8, &frame.value, 4);
    std::memcpy(head + 12, &frame.waitedMs, 4);
    // The const_cast is there only because iovec's pointer is not const; sendmsg reads the text
    // and does not change it.
    iovec parts[2] = {{head, kFrameHead}, {const_cast<char*>(text.data()), length}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process.
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        // Any count short of the whole frame is a failure; a non-negative short count reports EIO.
        if (sent == static_cast<ssize_t>(kFrameHead + length))
            return {};
        if (sent < 0 && errno == EINTR)
            continue;
        return Error::Errno(sent < 0 ? errno : EIO, "cannot send a frame to the other process");
    }
}

Result<std::optional<Frame>> ReceiveFrame(int fd, bool wait)
{
    // Each thread has its own buffer of kMaxFrame bytes, allocated once, so threads receiving at
    // the same time never share it.
    thread_local std::vector<char> buffer(kMaxFrame);
    ssize_t got;
    do
        got = ::recv(fd, buffer.data(), buffer.size(), wait ? 0 : MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    // No frame queued on a non-waiting read is not an error: it gives nullopt.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return std::optional<Frame>();
    if (got < 0)
        return Error::Errno(errno, "cannot receive a frame from the other process");
    if (got == 0)
        return Error::Errno(EPIPE, "the other process closed its end");
    const auto size = static_cast<std::size_t>(got);
    // The kind byte must lie between Check and Notify (1 to 8), and the head must be complete.
    if (size < kFrameHead || buffer[0] < static_cast<char>(FrameKind::Check) ||
        buffer[0] > static_cast<char>(FrameKind::Notify))
        return Error::Errno(EPROTO, "malformed frame from the other process");
    // The text after the head becomes the reason of a Done and the name of any other kind, as
    // SendFrame sent it.
    Frame frame;
    frame.kind = static_cast<FrameKind>(buffer[0]);
    frame.storeFault = buffer[1] != 0;
    std::memcpy(&frame.ticket, buffer.data() + 4, 4);
    std::memcpy(&frame.value, buffer.data() + 8, 4);
    std::memcpy(&frame.waitedMs, buffer.data() + 12, 4);
    (frame.kind == FrameKind::Done ? frame.reason : frame.name)
        .assign(buffer.data() + kFrameHead, size - kFrameHead);
    return std::optional<Frame>(std::move(frame));
}

} // namespace ospreon::daemon
