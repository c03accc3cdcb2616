/*
 * Decodes a Telnet stream byte by byte into data and negotiation events, and encodes the opposite
 * direction. push() runs the state machine and returns at most one result per byte, left in data_
 * or event_ for the caller to read before pushing the next. Its state survives between calls, so a
 * sequence may be split across reads at any point. The append functions keep no state and add to
 * the end of out.
 */
#include "telnet_codec.h"

namespace kestrane::telnet {

Decoder::Step Decoder::push(std::uint8_t byte) {
    switch (state_) {
    case State::Data:
        if (byte == kIac) {
            state_ = State::Command;
            return Step::Nothing;
        }
        return deliver(byte);
    case State::Command:
        // Set first, so that a command without operands returns to data by itself; the verbs and
        // SB override it.
        state_ = State::Data;
        switch (byte) {
        case kIac:
            return deliver(kIac);
        case kWill:
        case kWont:
        case kDo:
        case kDont:
            verb_ = byte;
            state_ = State::Option;
            return Step::Nothing;
        case kSb:
            state_ = State::SubOption;
            return Step::Nothing;
        default:
            // NOP, go-ahead, a stray SE, or no command at all: nothing a
            // serial line has any use for.
            return Step::Nothing;
        }
    case State::Option:
        state_ = State::Data;
        switch (verb_) {
        case kWill:
            return negotiation(Event::Kind::Will, byte);
        case kWont:
            return negotiation(Event::Kind::Wont, byte);
        case kDo:
            return negotiation(Event::Kind::Do, byte);
        // verb_ holds one of four values once this state is reached, so what remains here is DONT.
        default:
            return negotiation(Event::Kind::Dont, byte);
        }
    case State::SubOption:
        subOption_ = byte;
        subLength_ = 0;
        subCut_ = false;
        state_ = State::SubData;
        return Step::Nothing;
    case State::SubData:
        if (byte == kIac) {
            state_ = State::SubCommand;
            return Step::Nothing;
        }
        break;
    case State::SubCommand:
        if (byte == kSe) {
            state_ = State::Data;
            return endSubnegotiation();
        }
        if (byte != kIac) {
            // Any other command ends a subnegotiation that cannot be read: it
            // is dropped and the command taken as it stands.
            state_ = State::Command;
            // Recurses one level at most, since the state is now Command. FF FA 2C 01 FF FD 00
            // thus drops the subnegotiation and reports Do for option 0.
            return push(byte);
        }
        state_ = State::SubData;
        break;
    }
    // A payload byte of a subnegotiation.
    if (subLength_ < sub_.size()) {
        sub_[subLength_++] = byte;
    } else {
        // Parsing goes on past the limit, so the closing IAC SE is still found.
        subCut_ = true;
    }
    return Step::Nothing;
}

Decoder::Step Decoder::deliver(std::uint8_t byte) {
    const bool afterCarriageReturn = afterCarriageReturn_;
    // Updated in binary mode too, and by data bytes alone, so a negotiation between CR and NUL
    // does not part them. A dropped NUL clears it: CR NUL NUL yields CR and one NUL.
    afterCarriageReturn_ = byte == kCarriageReturn;
    if (!peerBinary_ && afterCarriageReturn && byte == kNul) {
        return Step::Nothing;
    }
    data_ = byte;
    return Step::Data;
}

Decoder::Step Decoder::negotiation(Event::Kind kind, std::uint8_t option) {
    event_ = Event{kind, option, {}, false};
    return Step::Negotiation;
}

Decoder::Step Decoder::endSubnegotiation() {
    // The payload is a view into sub_, not a copy; later subnegotiation bytes overwrite it.
    event_ = Event{Event::Kind::Subnegotiation, subOption_, {sub_.data(), subLength_}, subCut_};
    return Step::Negotiation;
}

void appendEscaped(std::span<const std::uint8_t> data, bool peerReceivesBinary,
                   std::vector<std::uint8_t> &out) {
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kIac) {
            // Outside binary mode 0D FF becomes 0D 00 FF FF.
            out.push_back(kIac);
        } else if (byte == kCarriageReturn && !peerReceivesBinary) {
            out.push_back(kNul);
        }
    }
}

void appendNegotiation(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t> &out) {
    out.insert(out.end(), {kIac, verb, option});
}

void appendSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload,
                          std::vector<std::uint8_t> &out) {
    out.insert(out.end(), {kIac, kSb, option});
    // Passing true suppresses the NUL after CR, which the decoder would keep as payload, since it
    // strips NULs from plain data only.
    appendEscaped(payload, true, out);
    out.insert(out.end(), {kIac, kSe});
}

} // namespace kestrane::telnet
