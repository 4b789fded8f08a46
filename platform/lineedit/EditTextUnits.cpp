// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// UTF-16 offsets of the edit's text, as Qt's text interfaces count them.
//
// The units before a boundary are its byte offset less the weights
// (utf8::WeightAt) of the bytes before it. A byte's weight depends on at
// most the three bytes after it, so a piece's weights are those of its
// buffer except for its last three bytes, which are weighed in the text.
// Pieces keep their weight; the text keeps the units before each piece as
// prefix sums; a long buffer keeps the sum of weights before every block of
// kBlock bytes, so that the weight of any range of it costs two blocks at
// most.

#include "lineedit/EditText.h"

#include "runtime/Utf8.h"
#include "runtime/Utf8Blocks.h"

namespace {

constexpr std::size_t kBlock = 4096;
// Pieces shorter than this are weighed directly.
constexpr std::size_t kIndexFrom = 64 * 1024;
constexpr std::size_t kEdge = 3;

// The sum of the weights of b[0, count), with `available` >= count bytes
// readable from b. Blocks of a simple form are weighed sixteen bytes at a
// time, ASCII eight bytes at a time.
std::uint64_t WeightOf(const unsigned char* b, std::size_t count, std::size_t available) noexcept
{
    std::uint64_t sum = 0;
    std::size_t p = 0;
    while (p < count) {
        if (p + utf8::block::kSize <= count) {
            if (const int weight = utf8::block::Weight(b + p); weight >= 0) {
                sum += static_cast<unsigned>(weight);
                p += utf8::block::kSize;
                continue;
            }
        }
        if (p + 8 <= count && utf8::block::Ascii8(b + p)) {
            p += 8;
            continue;
        }
        const unsigned weight = utf8::WeightAt(b + p, available - p);
        sum += weight;
        // The bytes a well-formed sequence continues with weigh nothing.
        p += weight == 0 ? 1 : weight == 1 ? 2 : 3;
    }
    return sum;
}

} // namespace

std::uint64_t EditText::InteriorWeight(const Piece& piece, std::size_t to) const
{
    if (piece.Generated() || to == 0)
        return 0;
    const Buffer& buffer = *piece.Source;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.Bytes.data());
    const std::size_t from = piece.Offset;
    const std::size_t end = piece.Offset + to;
    if (buffer.Growing || buffer.Bytes.size() < kIndexFrom || to < 2 * kBlock)
        return WeightOf(bytes + from, to, piece.Length);

    // The buffer never changes: its block sums are made once, by whichever
    // thread needs them first.
    std::call_once(buffer.IndexOnce, [&buffer, bytes] {
        const std::size_t size = buffer.Bytes.size();
        std::vector<std::uint64_t> index(size / kBlock + 1);
        std::uint64_t sum = 0;
        for (std::size_t k = 0; k + 1 < index.size(); ++k) {
            index[k] = sum;
            sum += WeightOf(bytes + k * kBlock, kBlock, size - k * kBlock);
        }
        index.back() = sum;
        buffer.Index = std::move(index);
    });
    const auto before = [&](std::size_t at) {
        const std::size_t block = at / kBlock;
        return buffer.Index[block] +
               WeightOf(bytes + block * kBlock, at - block * kBlock, buffer.Bytes.size() - block * kBlock);
    };
    return before(end) - before(from);
}

std::uint64_t EditText::PieceWeight(const Piece& piece) const
{
    if (piece.Weight == kUnknownWeight)
        piece.Weight = InteriorWeight(piece, piece.Length - std::min(kEdge, piece.Length));
    return piece.Weight;
}

void EditText::EdgeWeights(std::size_t i, unsigned (&out)[3]) const noexcept
{
    const Piece& piece = pieces_[i];
    const std::size_t edge = std::min(kEdge, piece.Length);
    const std::size_t from = starts_[i] + piece.Length - edge;
    const std::size_t count = std::min(edge + kEdge, size_ - from);
    unsigned char bytes[2 * kEdge];
    CopyOut(from, count, reinterpret_cast<char*>(bytes));
    for (std::size_t k = 0; k < kEdge; ++k)
        out[k] = k < edge ? utf8::WeightAt(bytes + k, count - k) : 0;
}

void EditText::EnsureUnits() const
{
    if (unitsValid_)
        return;
    unitStarts_.resize(pieces_.size() + 1);
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        unitStarts_[i] = units;
        unsigned edge[3];
        EdgeWeights(i, edge);
        units += pieces_[i].Length - PieceWeight(pieces_[i]) - edge[0] - edge[1] - edge[2];
    }
    unitStarts_.back() = units;
    unitsValid_ = true;
}

// The byte offset less the weights before it, for any offset `within` piece
// i (at a boundary: the units before it).
std::uint64_t EditText::UnitsAt(std::size_t i, std::size_t within) const
{
    const Piece& piece = pieces_[i];
    const std::size_t interior = piece.Length - std::min(kEdge, piece.Length);
    std::uint64_t units = unitStarts_[i] + within - InteriorWeight(piece, std::min(within, interior));
    if (within > interior) {
        unsigned edge[3];
        EdgeWeights(i, edge);
        for (std::size_t k = 0; k < within - interior; ++k)
            units -= edge[k];
    }
    return units;
}

std::size_t EditText::Utf16Offset(std::size_t at) const
{
    EnsureUnits();
    if (at >= size_)
        return static_cast<std::size_t>(unitStarts_.back());
    std::size_t within = 0;
    const std::size_t i = PieceAt(at, within);
    return static_cast<std::size_t>(UnitsAt(i, within));
}

std::size_t EditText::ByteOffset(std::size_t units) const
{
    EnsureUnits();
    if (units >= unitStarts_.back())
        return size_;
    // Any offset whose count (as UnitsAt gives it) is at most units - 2 lies
    // at or after a boundary at or before the answer: inside a character the
    // count is at most one below the count at its start. Find such an offset
    // close to the answer, then step by characters.
    const std::uint64_t goal = units >= 2 ? units - 2 : 0;
    const auto next = std::upper_bound(unitStarts_.begin(), unitStarts_.end() - 1, goal);
    const auto i = static_cast<std::size_t>(next - unitStarts_.begin()) - 1;
    const Piece& piece = pieces_[i];
    const std::size_t interior = piece.Length - std::min(kEdge, piece.Length);
    std::size_t low = 0;  // within the piece; UnitsAt(i, low) <= goal
    if (piece.Generated()) {
        low = static_cast<std::size_t>(std::min<std::uint64_t>(goal - unitStarts_[i], interior));
    } else if (interior >= 2 * kBlock) {
        // Block starts of the piece, by bisection: the counts there grow
        // with the offset (a block has far more bytes than weight).
        std::size_t lo = 0;
        std::size_t hi = interior / kBlock;
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (UnitsAt(i, mid * kBlock) <= goal)
                lo = mid;
            else
                hi = mid - 1;
        }
        low = lo * kBlock;
    }
    std::size_t at = BoundaryAtOrBefore(starts_[i] + low);
    std::uint64_t count = Utf16Offset(at);
    while (at < size_) {
        const std::size_t length = CharLengthAt(at);
        const std::uint64_t width = length == 4 ? 2 : 1;
        if (count + width > units)
            break;
        count += width;
        at += length;
    }
    return at;
}
