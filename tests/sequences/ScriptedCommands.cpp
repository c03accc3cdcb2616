/*
 * Results are queued as steps with an empty answer, and what was issued is read back from the
 * scripted library's call log, where a call's first argument is its sequence number.
 */
#include "ScriptedCommands.h"

void queueResults(const QList<int> &results) {
    for (int result : results) {
        scripted::queueSequence(scripted::SequenceStep{result, {}, {}});
    }
}

std::vector<scripted::Call> sequenceCalls() {
    return scripted::callsOf(scripted::Function::RSSequence);
}

QList<int> issuedSequences() {
    QList<int> numbers;
    for (const scripted::Call &call : sequenceCalls()) {
        numbers.append(call.args.at(0));
    }
    return numbers;
}

Block patternBlock(std::uint8_t seed) {
    Block block;
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Seed 0x11 gives 0x11, 0x15, 0x17, 0x1B; neighbours stay 2 or 4 apart.
        block[i] = static_cast<std::uint8_t>(seed + 3 * i) | 0x01; // never zero
    }
    return block;
}

QByteArray bytesOf(const scripted::Block &block, std::size_t from, std::size_t to) {
    return QByteArray(reinterpret_cast<const char *>(block.data() + from),
                      static_cast<qsizetype>(to - from));
}
