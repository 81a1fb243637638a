/*
 * Bytes go straight to stdio, which does the only buffering, and each checked operation brackets
 * the plain one with begin and end so a failure is noted as it happens. The noted errno stays in
 * the one shared buffer until checked_exit, which must run after the last output, turns it into
 * the exit status.
 */
#include "base/output.h"

#include <cerrno>
#include <cstring>

namespace zandrel {

StdioBuffer::int_type StdioBuffer::overflow(int_type c) {
    // An eof argument carries no character to write, so it reports success with a value other than
    // eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
}

std::streamsize StdioBuffer::xsputn(const char* s, std::streamsize n) {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file_));
}

int StdioBuffer::sync() {
    return std::fflush(file_) == 0 ? 0 : -1;
}

// errno around one write: cleared for it, then the caller's again unless the write failed,
// so that a message whose stream flushes this one first still tells its own reason.
int CheckedBuffer::begin() {
    const int caller_errno = errno;
    errno = 0;
    return caller_errno;
}

void CheckedBuffer::end(bool failed, int caller_errno) {
    if (!failed) {
        errno = caller_errno;
    } else if (failure_ == 0) {
        // A later failure never replaces this one: ENOSPC followed by EPIPE stays ENOSPC. EIO
        // stands in when stdio set no errno, since 0 means no failure.
        failure_ = errno != 0 ? errno : EIO;
    }
}

std::streamsize CheckedBuffer::xsputn(const char* text, std::streamsize size) {
    const int caller_errno = begin();
    const std::streamsize done = StdioBuffer::xsputn(text, size);
    end(done != size, caller_errno);
    return done;
}

int CheckedBuffer::sync() {
    const int caller_errno = begin();
    const int result = StdioBuffer::sync();
    end(result != 0, caller_errno);
    return result;
}

CheckedBuffer::int_type CheckedBuffer::overflow(int_type c) {
    const int caller_errno = begin();
    const int_type result = StdioBuffer::overflow(c);
    end(traits_type::eq_int_type(result, traits_type::eof()), caller_errno);
    return result;
}

bool CheckedBuffer::write_through(std::string_view text) {
    const auto size = static_cast<std::streamsize>(text.size());
    const bool written = xsputn(text.data(), size) == size;
    // The flush comes first in the condition so that it runs even after a short write.
    return sync() == 0 && written;
}

CheckedBuffer& standard_output() {
    static CheckedBuffer buffer{stdout};
    return buffer;
}

int checked_exit(int status) {
    const int earlier_failure = standard_output().failure();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int reason = earlier_failure != 0 ? earlier_failure : errno;
    // ferror also catches failed writes to stdout that bypassed the buffer.
    if (flushed && std::ferror(stdout) == 0 && earlier_failure == 0) return status;
    std::fprintf(stderr, "zandrel: cannot write standard output: %s\n",
                 std::strerror(reason != 0 ? reason : EIO));
    // A status of 0 becomes 1, while 2 stays 2.
    return status != 0 ? status : 1;
}

}  // namespace zandrel
