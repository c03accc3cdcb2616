/*
 * Refuses --bench outside Windows: begin prints the reason and returns null, so no session ever
 * exists here.
 */
#include "bench_session.h"

#include <cstdio>

namespace emulator {

// Empty, but the unique_ptr member needs a complete type where it is destroyed.
struct BenchSession::Processes {};

BenchSession::BenchSession() = default;
BenchSession::~BenchSession() = default;

std::unique_ptr<BenchSession> BenchSession::begin() {
    std::fprintf(stderr, "printer-emulator: --bench is for Windows; here scripts/run.sh starts "
                         "the emulator, its panel and the bench\n");
    return nullptr;
}

std::string BenchSession::controlNameFor(const std::string &) {
    return {};
}

bool BenchSession::start(const std::string &, const std::string &) {
    return false;
}

void BenchSession::tellFailure() const {}

} // namespace emulator
