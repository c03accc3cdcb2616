// The printer emulator's core on a thread of the benchmark, serving the
// master side of a pseudo-terminal. It counts the requests it answers and
// calls back after each one, so the benchmark can stop a run after an exact
// number of requests. With a pace, every byte of request and reply takes as
// long as at that speed (8N1), as the emulator program does.
#pragma once

#include "emulator/responder.h"
#include "emulator/tally.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class BenchEmulator {
  public:
    // Called on the emulator's thread after each reply has been written.
    using OnReply = std::function<void(std::uint64_t answered)>;

    BenchEmulator(int masterFd, int paceBaud, OnReply onReply, emulator::FaultOptions faults = {});
    ~BenchEmulator();
    BenchEmulator(const BenchEmulator &) = delete;
    BenchEmulator &operator=(const BenchEmulator &) = delete;

    std::uint64_t answered() const { return answered_.load(); }
    // Sizes of the latest request and reply frames.
    std::size_t requestBytes() const { return requestBytes_.load(); }
    std::size_t replyBytes() const { return replyBytes_.load(); }
    // What the emulator did with the requests so far.
    emulator::Tally tally() const;

  private:
    void run();

    int fd_;
    int paceBaud_;
    OnReply onReply_;
    emulator::FaultOptions faults_;
    mutable std::mutex tallyMutex_;
    emulator::Tally tally_;
    int wake_[2] = {-1, -1};
    std::atomic<std::uint64_t> answered_{0};
    std::atomic<std::size_t> requestBytes_{0};
    std::atomic<std::size_t> replyBytes_{0};
    std::thread thread_;
};
