// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// UTF-16 offsets of the edit's text, as Qt's text interfaces count them, and
// character offsets, as accessibility counts them.
//
// The units before a boundary are its byte offset less the weights
// (utf8::WeightAt) of the bytes before it; the characters, its byte offset
// less the continuation bytes of the well-formed sequences before it. Both
// are kept side by side, in the same tables. A byte's weight depends on at
// most the three bytes after it, so a piece's weights are those of its
// buffer except for its last three bytes, which are weighed in the text.
// Pieces keep their weight; the text keeps the units before each piece as
// prefix sums; a long buffer keeps the sum of weights before every block of
// kBlock bytes, so that the weight of any range of it costs two blocks at
// most.

#include "text/EditText.h"

#include "runtime/Utf8.h"
#include "runtime/Utf8Blocks.h"

namespace text {

namespace {

constexpr std::size_t kBlock = 4096;
// Pieces shorter than this are weighed directly.
constexpr std::size_t kIndexFrom = std::size_t{64} * 1024;
constexpr std::size_t kEdge = 3;

using Weights = std::array<std::uint64_t, 2>;

// Both weights of the byte at b (`n` bytes there, n >= 1): the UTF-16 units
// and the characters its sequence saves (0 for a byte that leads none).
inline void WeighAt(const unsigned char* b, std::size_t n, unsigned& units, unsigned& chars) noexcept
{
    units = chars = 0;
    if (b[0] < 0xC2 || b[0] > 0xF4)
        return;
    char32_t code = 0;
    const std::size_t length = runtime::utf8::DecodeSequence(b, n < 4 ? n : 4, code);
    chars = static_cast<unsigned>(length - 1);
    units = length == 1 ? 0 : length == 2 ? 1 : 2;
}

// The sums of the weights of b[0, count), with `available` >= count bytes
// readable from b. Blocks of a simple form are weighed sixteen bytes at a
// time, ASCII eight bytes at a time.
Weights WeightOf(const unsigned char* b, std::size_t count, std::size_t available) noexcept
{
    Weights sum{0, 0};
    std::size_t p = 0;
    while (p < count) {
        if (p + runtime::utf8::block::kSize <= count) {
            if (const int weight = runtime::utf8::block::Weight(b + p); weight >= 0) {
                // Eight two-byte sequences save eight characters, four
                // four-byte ones twelve; both save eight units.
                sum[0] += static_cast<unsigned>(weight);
                sum[1] += weight == 0 ? 0U : b[p] < 0xE0 ? 8U : 12U;
                p += runtime::utf8::block::kSize;
                continue;
            }
        }
        if (p + 8 <= count && runtime::utf8::block::Ascii8(b + p)) {
            p += 8;
            continue;
        }
        unsigned units = 0;
        unsigned chars = 0;
        WeighAt(b + p, available - p, units, chars);
        sum[0] += units;
        sum[1] += chars;
        // The bytes a well-formed sequence continues weigh nothing.
        p += chars + 1;
    }
    return sum;
}

} // namespace

EditText::Weights EditText::InteriorWeight(const Piece& piece, std::size_t to) const
{
    if (piece.Generated() || to == 0)
        return {0, 0};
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
        std::vector<Weights> index(size / kBlock + 1);
        Weights sum{0, 0};
        for (std::size_t k = 0; k + 1 < index.size(); ++k) {
            index[k] = sum;
            const Weights block = WeightOf(bytes + k * kBlock, kBlock, size - k * kBlock);
            sum[0] += block[0];
            sum[1] += block[1];
        }
        index.back() = sum;
        buffer.Index = std::move(index);
    });
    const auto before = [&](std::size_t at) {
        const std::size_t block = at / kBlock;
        Weights w = WeightOf(bytes + block * kBlock, at - block * kBlock, buffer.Bytes.size() - block * kBlock);
        w[0] += buffer.Index[block][0];
        w[1] += buffer.Index[block][1];
        return w;
    };
    const Weights a = before(end);
    const Weights b = before(from);
    return {a[0] - b[0], a[1] - b[1]};
}

const EditText::Weights& EditText::PieceWeight(const Piece& piece) const
{
    if (piece.Weight == kUnknownWeight)
        piece.Weight = InteriorWeight(piece, piece.Length - std::min(kEdge, piece.Length));
    return piece.Weight;
}

void EditText::EdgeWeights(std::size_t i, Weights (&out)[3]) const noexcept
{
    const Piece& piece = pieces_[i];
    const std::size_t edge = std::min(kEdge, piece.Length);
    const std::size_t from = starts_[i] + piece.Length - edge;
    const std::size_t count = std::min(edge + kEdge, size_ - from);
    unsigned char bytes[2 * kEdge];
    CopyOut(from, count, reinterpret_cast<char*>(bytes));
    for (std::size_t k = 0; k < kEdge; ++k) {
        unsigned units = 0;
        unsigned chars = 0;
        if (k < edge)
            WeighAt(bytes + k, count - k, units, chars);
        out[k] = {units, chars};
    }
}

void EditText::EnsureUnits() const
{
    if (unitsValid_)
        return;
    unitStarts_.resize(pieces_.size() + 1);
    Weights counts{0, 0};
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        unitStarts_[i] = counts;
        Weights edge[3];
        EdgeWeights(i, edge);
        const Weights& weight = PieceWeight(pieces_[i]);
        for (std::size_t m = 0; m < 2; ++m)
            counts[m] += pieces_[i].Length - weight[m] - edge[0][m] - edge[1][m] - edge[2][m];
    }
    unitStarts_.back() = counts;
    unitsValid_ = true;
}

// The byte offset less the weights before it, for any offset `within` piece
// i (at a boundary: the units or characters before it).
std::uint64_t EditText::UnitsAt(Measure m, std::size_t i, std::size_t within) const
{
    const Piece& piece = pieces_[i];
    const std::size_t interior = piece.Length - std::min(kEdge, piece.Length);
    std::uint64_t units = unitStarts_[i][m] + within - InteriorWeight(piece, std::min(within, interior))[m];
    if (within > interior) {
        Weights edge[3];
        EdgeWeights(i, edge);
        for (std::size_t k = 0; k < within - interior; ++k)
            units -= edge[k][m];
    }
    return units;
}

std::size_t EditText::CountAt(Measure m, std::size_t at) const
{
    EnsureUnits();
    if (at >= size_)
        return static_cast<std::size_t>(unitStarts_.back()[m]);
    std::size_t within = 0;
    const std::size_t i = PieceAt(at, within);
    return static_cast<std::size_t>(UnitsAt(m, i, within));
}

std::size_t EditText::BoundaryAtCount(Measure m, std::size_t count) const
{
    EnsureUnits();
    if (count >= unitStarts_.back()[m])
        return size_;
    // At an offset inside a character that starts at boundary c, UnitsAt
    // gives from count(c) - 1 to count(c) + 1 UTF-16 units, from count(c) - 2
    // to count(c) characters. Pieces may start there, so the counts kept for
    // piece starts can drop a little from one piece to the next, and below
    // zero near the text's start (wrapped, as unsigned numbers do). Raised
    // by `lift`, such a count is never below count(c) and never more than two
    // above it: where it is at most `count`, c is at or before the answer
    // and a walk may start there; where it is above, the answer lies at most
    // two characters past c. Find such a pair of offsets close together,
    // then step by characters.
    const std::uint64_t lift = m == kUtf16 ? 1 : 2;
    const auto fits = [lift, count](std::uint64_t units) { return units + lift <= count; };
    // Piece lo's start fits (the text's start always does) and piece hi's
    // does not, or hi is the end.
    std::size_t lo = 0;
    std::size_t hi = pieces_.size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(unitStarts_[mid][m]))
            lo = mid;
        else
            hi = mid;
    }
    const std::size_t i = lo;
    const Piece& piece = pieces_[i];
    const std::size_t interior = piece.Length - std::min(kEdge, piece.Length);
    std::size_t low = 0; // within the piece, where a walk may start
    if (piece.Generated()) {
        // ASCII: its start is a boundary whose count is exact.
        low = static_cast<std::size_t>(std::min<std::uint64_t>(count - unitStarts_[i][m], interior));
    } else if (interior >= 2 * kBlock) {
        // Block starts of the piece, by bisection: the counts there grow
        // with the offset (a block has far more bytes than weight).
        std::size_t first = 0;
        std::size_t last = interior / kBlock + 1;
        while (last - first > 1) {
            const std::size_t mid = first + (last - first) / 2;
            if (fits(UnitsAt(m, i, mid * kBlock)))
                first = mid;
            else
                last = mid;
        }
        low = first * kBlock;
    }
    std::size_t at = BoundaryAtOrBefore(starts_[i] + low);
    std::uint64_t counted = CountAt(m, at);
    while (at < size_) {
        const std::size_t length = CharLengthAt(at);
        const std::uint64_t width = m == kUtf16 && length == 4 ? 2 : 1;
        if (counted + width > count)
            break;
        counted += width;
        at += length;
    }
    return at;
}

} // namespace text
