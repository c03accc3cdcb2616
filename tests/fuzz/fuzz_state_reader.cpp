// libFuzzer target: the reader of --state's fiscal memory fed arbitrary text.
// It either refuses with a reason, or gives a memory whose text, as the
// emulator would write it, fits the bound and reads back as the same memory.
#include "emulator/fiscal_memory.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string reason;
    const auto memory =
        emulator::parseFiscalMemory({reinterpret_cast<const char *>(data), size}, reason);
    if (!memory) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string text = emulator::formatFiscalMemory(*memory);
    std::string again;
    const auto back = emulator::parseFiscalMemory(text, again);
    if (text.size() > emulator::kMaxFiscalMemoryBytes || !back || !(*back == *memory) ||
        memory->names.size() > 5) {
        std::abort();
    }
    return 0;
}
