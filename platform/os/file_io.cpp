/*
 * Reads whole regular files under a size limit, and replaces files by writing a temporary sibling
 * and renaming it over the target; every error carries errno and a message that names the file.
 * ReadWholeFile checks the size fstat reports, then reads in 64 KiB chunks and checks the limit
 * again as data arrives. ReplaceFileAtomically creates a hidden temporary in the target's folder,
 * and a TemporaryFile guard unlinks it on every early return until Keep is called after the
 * rename. CopyIfChanged chains the two: it reads source and target, treats a missing target as
 * changed, and replaces it only when the bytes differ.
 */
#include "platform/os/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/os/unique_fd.h"

namespace ospreon::os {

namespace {

// Builds "<what> <path>: <errno text>", for example "cannot open /etc/x: No such file or
// directory", and keeps the errno code so callers can test it, as CopyIfChanged tests ENOENT.
Error FileError(int error, const std::string& what, const std::string& path)
{
    return Error::Errno(error, what + " " + path + ": " + std::generic_category().message(error));
}

// A short write is not an error: the bytes written are dropped from the front and the rest is
// written again. EINTR retries; any other failure returns false with errno left for the caller's
// FileError.
bool WriteAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile
{
public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!m_kept)
            ::unlink(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    void Keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};

} // namespace

Result<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t limit)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return FileError(errno, "cannot open", path.string());
    struct stat info
    {};
    if (::fstat(fd.get(), &info) != 0)
        return FileError(errno, "cannot read", path.string());
    // st_size means the content length only for regular files, so anything else is refused with
    // EISDIR before reading.
    if (!S_ISREG(info.st_mode))
        return Error::Errno(EISDIR, "not a regular file: " + path.string());
    const auto tooLarge = [&] {
        return Error::Errno(EFBIG,
                            path.string() + " is larger than " + std::to_string(limit) + " bytes");
    };
    if (static_cast<std::size_t>(info.st_size) > limit)
        return tooLarge();
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FileError(errno, "cannot read", path.string());
        }
        // End of file. With a limit of 10, a file of exactly 10 bytes passes both checks, and an
        // 11th byte gives EFBIG.
        if (got == 0)
            return text;
        // A file that grows while it is read is held to the same limit.
        if (text.size() + static_cast<std::size_t>(got) > limit)
            return tooLarge();
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

Result<void> ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                                   mode_t mode, Durability durability)
{
    const bool synced = durability == Durability::Synced;
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // For "/etc/app.conf" the pattern is "/etc/.app.conf.XXXXXX". mkostemp replaces the six X in
    // place, so the pattern must be a mutable string, and it becomes the temporary's real name.
    // Keeping it in the same folder keeps the rename on one filesystem.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file for the owner only (0600) until fchmod widens it.
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd)
        return FileError(errno, "cannot create a file in", folder.string());
    // From here on, every failure return unlinks the temporary through the guard's destructor.
    TemporaryFile temporary(pattern);
    if (!WriteAll(fd.get(), content) || ::fchmod(fd.get(), mode) != 0 ||
        (synced && ::fsync(fd.get()) != 0))
        return FileError(errno, "cannot write", temporary.path());
    // Closed here, so that a delayed write error is seen.
    if (::close(fd.release()) != 0)
        return FileError(errno, "cannot write", temporary.path());
    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        return FileError(errno, "cannot replace", path.string());
    // After the rename the temporary's name is the target's, so unlinking it would delete the new
    // file.
    temporary.Keep();
    if (!synced)
        return {};
    // The rename itself is durable only once the folder is synced.
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory || ::fsync(directory.get()) != 0)
        return FileError(errno, "cannot sync the folder", folder.string());
    return {};
}

Result<bool> CopyIfChanged(const std::filesystem::path& source, const std::filesystem::path& target,
                           std::size_t limit, mode_t mode)
{
    Result<std::string> wanted = ReadWholeFile(source, limit);
    if (!wanted)
        return wanted.error();
    Result<std::string> present = ReadWholeFile(target, limit);
    // A missing target is not an error: it counts as changed and is created below. A target over
    // the limit still fails with EFBIG.
    if (!present && present.error().code != ENOENT)
        return present.error();
    if (present && *present == *wanted) // std::string compares the size first
        return false;
    if (Result<void> replaced = ReplaceFileAtomically(target, *wanted, mode); !replaced)
        return replaced.error();
    return true;
}

} // namespace ospreon::os
