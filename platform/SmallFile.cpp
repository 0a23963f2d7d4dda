// Opened without blocking and checked on the open descriptor, so what is read is what was checked.
#include "platform/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kf {

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, size_t maxBytes, std::string& why) {
    why.clear();
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) why = std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "it is a folder" : S_ISFIFO(st.st_mode) ? "it is a pipe, not a regular file"
                                                                             : "it is a device or socket, not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        why = "it is larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        // At most one byte more than allowed: a file that grew since fstat is refused too.
        std::string bytes(maxBytes + 1, '\0');
        size_t got = 0;
        for (;;) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n > 0) {
                got += static_cast<size_t>(n);
                if (got == bytes.size()) break;
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                why = std::strerror(errno);
                break;
            }
        }
        if (why.empty() && got > maxBytes) why = "it is larger than " + std::to_string(maxBytes) + " bytes";
        if (why.empty()) {
            bytes.resize(got);
            text = std::move(bytes);
        }
    }
    close(fd);
    return text;
}

}  // namespace kf
