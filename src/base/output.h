// Standard output, checked: the first write or flush that fails keeps its reason, so that a
// run whose text did not get out ends with a line saying why and status 1, never a silent
// success. The streams of the console and the scripted run, the real-time host's text and the
// final flush all go through this one.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace zandrel {

// An unbuffered pass-through to a stdio stream, as std::cout's own buffer is, written with
// nothing but the standard library so that every C++ library we build with has it.
class StdioBuffer : public std::streambuf {
  public:
    explicit StdioBuffer(std::FILE* file) : file_(file) {}

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    std::FILE* file_;
};

// The stdio buffer, keeping the reason of the first write that failed for the final report.
class CheckedBuffer : public StdioBuffer {
  public:
    using StdioBuffer::StdioBuffer;
    int failure() const { return failure_; }
    // Writes and flushes text; false when either failed.
    bool write_through(std::string_view text);

  protected:
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;
    int_type overflow(int_type c) override;

  private:
    int begin();
    void end(bool failed, int caller_errno);
    int failure_ = 0;
};

// The process's standard output.
CheckedBuffer& standard_output();

// Standard output and error as streams, made only on the paths that print through streams.
// <iostream> would set up all the standard streams and their locale at every start, and keep
// half a megabyte more of the C++ library resident in a window run. The same unbuffered stdio
// buffers as those of std::cout and std::cerr, and like them the error stream flushes the
// output first.
struct TextStreams {
    StdioBuffer err_buffer{stderr};
    std::ostream out{&standard_output()};
    std::ostream err{&err_buffer};
    TextStreams() { err.tie(&out); }
};

// The final flush of standard output: the status, or 1 with the reason on standard error
// (that of an earlier failed write when there was one).
int checked_exit(int status);

}  // namespace zandrel
