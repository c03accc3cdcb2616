// Helpers of the printer-command tests on the scripted library: scripting
// results, reading back what was issued.
#pragma once

#include "FormFixture.h"
#include "ScriptedLink.h"
#include "session/SharedExchange.h"
#include "ui/TForm1.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <type_traits>
#include <vector>

// Results of the next sequences, in order; later ones return 0.
void queueResults(const QList<int> &results);

std::vector<scripted::Call> sequenceCalls();
QList<int> issuedSequences();

// A block whose every byte is set and differs from its neighbours, so that a
// zeroed or overwritten byte shows.
Block patternBlock(std::uint8_t seed);

// Bytes [from, to) of a block (the window's and the library's blocks are the same type).
static_assert(std::is_same_v<scripted::Block, Block>);
QByteArray bytesOf(const scripted::Block &block, std::size_t from, std::size_t to);
