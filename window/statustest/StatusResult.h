// How the status-byte test sorts the result of one status request: one
// positive kind and five negative ones, four of them with a counter of their
// own and everything else counted as another error.
#pragma once

#include "kestrane.h"

#include <cstdint>

enum class StatusResultKind {
    Positive,
    TransmitTimeout,
    ReceiveTimeout,
    BadAnswer,
    Nak,
    OtherError,
};

constexpr StatusResultKind classifyStatusResult(std::uint8_t result) {
    switch (result) {
    case KESTRANE_OK:
        return StatusResultKind::Positive;
    case KESTRANE_TRANSMIT_TIMEOUT:
        return StatusResultKind::TransmitTimeout;
    case KESTRANE_RECEIVE_TIMEOUT:
        return StatusResultKind::ReceiveTimeout;
    case KESTRANE_WRONG_ANSWER:
        return StatusResultKind::BadAnswer;
    case KESTRANE_NAK:
        return StatusResultKind::Nak;
    default:
        return StatusResultKind::OtherError;
    }
}
