// How the emulator's line behaves: its pace, the wait before each reply and
// the trace. Set by the options, changed by the control channel, read by the
// line loop for every reply.
#pragma once

namespace emulator {

struct LineOptions {
    int paceBaud = 0;     // when above 0, every byte takes as long as at this speed (8N1)
    int replyDelayMs = 0; // extra wait before each reply, 0..control::kMaxReplyDelayMs
    bool trace = false;   // time, direction and hex of every chunk on stderr
};

} // namespace emulator
