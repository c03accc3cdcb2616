// The replay's trace as the platform opens it (POSIX, or Win32 under Wine):
// a trace under a path outside ASCII is read; a directory, a device, a pipe
// nobody writes to and a missing file are refused at once, each with its
// reason, and nothing is read from them.
#include "emulator/replay_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char *kTrace =
    "kestrane-trace 1\n"
    "2026-12-16T06:52:01.123Z exchange port=1 sequence=91 mode=2 request=02015B02000019BE03 "
    "sent=0 received=12:06025B0B0100210A1203,15:03 result=0 ms=15\n"
    "2026-12-16T06:52:01.200Z close port=1\n";

class TraceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("replay-trace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string utf8(const fs::path &path) {
        const std::u8string text = path.u8string();
        return {text.begin(), text.end()};
    }
    fs::path dir_;
};

TEST_F(TraceFile, TraceUnderAPathOutsideAsciiIsRead) {
    const fs::path path = dir_ / fs::path(u8"ślad-łącza.trace");
    std::ofstream(path, std::ios::binary) << kTrace;
    std::string error;
    const auto trace = emulator::readTrace(utf8(path), error);
    ASSERT_TRUE(trace) << error;
    ASSERT_EQ(trace->size(), 1u);
    const emulator::RecordedExchange &exchange = trace->front();
    EXPECT_EQ(exchange.lineNumber, 2);
    EXPECT_EQ(exchange.sequence, 91);
    EXPECT_EQ(exchange.mode, 2);
    EXPECT_EQ(exchange.bytes.size(), 11u);
    ASSERT_EQ(exchange.received.size(), 2u);
    EXPECT_EQ(exchange.received[1].ms, 15u);
}

TEST_F(TraceFile, WhatIsNotARegularFileIsRefusedWithItsReason) {
    const fs::path directory = dir_ / "directory";
    fs::create_directories(directory);
    const fs::path notATrace = dir_ / "not-a-trace";
    std::ofstream(notATrace, std::ios::binary) << "kestrane-trace 2\n";
#ifdef _WIN32
    const std::string device = "NUL";
    // A pipe whose server never writes: the open must not wait on it.
    const std::string pipe = "\\\\.\\pipe\\replay-trace-" + std::to_string(::GetCurrentProcessId());
    const HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                             4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
#else
    const std::string device = "/dev/null";
    const std::string pipe = utf8(dir_ / "fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
#endif
    const std::string notRegular = ": not a regular file (a trace is one)";
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {utf8(directory), utf8(directory) + notRegular},
        {device, device + notRegular},
        {pipe, pipe + notRegular},
        {utf8(notATrace),
         utf8(notATrace) + ": not a trace of format \"kestrane-trace 1\" (its first line differs)"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(emulator::readTrace(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    // A missing file: the system's own reason, in its language, after the path.
    const std::string missing = utf8(dir_ / "missing");
    std::string error;
    EXPECT_FALSE(emulator::readTrace(missing, error));
    EXPECT_EQ(error.rfind(missing + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), missing.size() + 2);
    EXPECT_EQ(error.find("regular"), std::string::npos) << error;
#ifdef _WIN32
    ::CloseHandle(server);
#endif
}

} // namespace
