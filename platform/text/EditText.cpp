// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "text/EditText.h"

#include "runtime/Utf8.h"

#include <algorithm>
#include <cstring>

namespace text {

using runtime::utf8::DecodeSequence;
using runtime::utf8::IsContinuation;

namespace {

// Texts inserted at least this long get a buffer of their own; shorter ones
// (typing) are appended to a shared buffer.
constexpr std::size_t kOwnBufferFrom = 4096;

} // namespace

// The whole string becomes one piece. An empty string makes no piece at all, so pieces_ never gets
// one of length zero here.
EditText::EditText(std::string text)
{
    if (text.empty())
        return;
    auto buffer = std::make_shared<Buffer>();
    buffer->Bytes = std::move(text);
    // Read before the push_back, which moves the buffer pointer away.
    const std::size_t length = buffer->Bytes.size();
    pieces_.push_back({std::move(buffer), 0, length});
    Reindex();
}

// Stores no bytes: the piece only names the generator, and CopyOut has it write the ranges that
// are asked for.
EditText::EditText(std::shared_ptr<const runtime::GeneratedText> generator)
{
    if (generator == nullptr || generator->Size() == 0)
        return;
    auto buffer = std::make_shared<Buffer>();
    const auto length = static_cast<std::size_t>(generator->Size());
    buffer->Generator = std::move(generator);
    pieces_.push_back({std::move(buffer), 0, length, Weights{0, 0}});
    Reindex();
}

void EditText::Generate(const Piece& piece, std::size_t within, std::size_t length, char* out) noexcept
{
    piece.Source->Generator->Write(piece.Offset + within, length, out);
}

// The range must lie within the text. The first piece is entered at `within`, the later ones at
// their start: with pieces of 5 and 4 bytes, 4 bytes from 3 are the last 2 of the first and the
// first 2 of the second.
void EditText::CopyOut(std::size_t from, std::size_t length, char* out) const noexcept
{
    // An empty text has no pieces, and PieceAt must not be called on it.
    if (length == 0)
        return;
    std::size_t within = 0;
    for (std::size_t i = PieceAt(from, within); length > 0 && i < pieces_.size(); ++i, within = 0) {
        const Piece& piece = pieces_[i];
        const std::size_t take = std::min(length, piece.Length - within);
        if (piece.Generated())
            Generate(piece, within, take, out);
        else
            std::memcpy(out, piece.Data() + within, take);
        out += take;
        length -= take;
    }
}

// Must follow each change of pieces_, as PieceAt searches starts_. Lengths 5, 4 and 3 give the
// starts 0, 5 and 9 and the size 12.
void EditText::Reindex()
{
    starts_.resize(pieces_.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        starts_[i] = at;
        at += pieces_[i].Length;
    }
    size_ = at;
    unitsValid_ = false;
}

// Finds the last piece starting at or before `at` by binary search: with starts 0, 5 and 9, offset
// 5 is byte 0 of piece 1. Needs at least one piece, else the index would wrap below zero.
std::size_t EditText::PieceAt(std::size_t at, std::size_t& within) const noexcept
{
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    const auto index = static_cast<std::size_t>(next - starts_.begin()) - 1;
    within = at - starts_[index];
    return index;
}

unsigned char EditText::ByteAt(std::size_t at) const noexcept
{
    char byte = 0;
    CopyOut(at, 1, &byte);
    return static_cast<unsigned char>(byte);
}

std::string EditText::Bytes(std::size_t from, std::size_t length) const
{
    std::string out;
    if (from >= size_)
        return out;
    // Compares with what is left instead of adding `from` and `length`, which could overflow.
    out.resize(std::min(length, size_ - from));
    CopyOut(from, out.size(), out.data());
    return out;
}

bool EditText::Equals(std::string_view text) const
{
    if (text.size() != size_)
        return false;
    bool equal = true;
    std::size_t at = 0;
    ForEachRun(0, size_, [&](std::string_view run) {
        equal = std::memcmp(run.data(), text.data() + at, run.size()) == 0;
        at += run.size();
        // The walk has to stop on false, since a later run that matches would set `equal` back to
        // true.
        return equal;
    });
    return equal;
}

// The two texts may be cut into pieces differently, so this one is walked run by run and the other
// copied out at the same offset, at most kScratch bytes at a time.
bool EditText::Equals(const EditText& text) const
{
    if (text.size_ != size_)
        return false;
    std::unique_ptr<char[]> other;
    bool equal = true;
    std::size_t at = 0;
    ForEachRun(0, size_, [&](std::string_view run) {
        for (std::size_t done = 0; equal && done < run.size();) {
            const std::size_t step = std::min(run.size() - done, kScratch);
            if (other == nullptr)
                other = std::make_unique_for_overwrite<char[]>(kScratch);
            text.CopyOut(at, step, other.get());
            equal = std::memcmp(run.data() + done, other.get(), step) == 0;
            done += step;
            at += step;
        }
        return equal;
    });
    return equal;
}

// Shares the buffers and copies no text bytes. A stored piece that is cut loses its weight, which
// held for the whole piece; a generated one keeps it.
EditText EditText::Part(std::size_t from, std::size_t length) const
{
    EditText part;
    if (from >= size_)
        return part;
    length = std::min(length, size_ - from);
    std::size_t within = 0;
    for (std::size_t i = PieceAt(from, within); length > 0; ++i, within = 0) {
        const Piece& piece = pieces_[i];
        const std::size_t take = std::min(length, piece.Length - within);
        part.pieces_.push_back({piece.Source, piece.Offset + within, take,
                                take == piece.Length || piece.Generated() ? piece.Weight : kUnknownWeight});
        length -= take;
    }
    part.Reindex();
    return part;
}

// Every replacement goes through here. With pieces of 5 and 4 bytes, replacing 5 bytes from 2
// keeps a head of 2 bytes, puts in the new pieces and keeps a tail of 2 bytes. pieces_ is left
// alone until the new list is complete.
void EditText::Splice(std::size_t from, std::size_t length, std::vector<Piece> with)
{
    from = std::min(from, size_);
    length = std::min(length, size_ - from);
    const std::size_t to = from + length;
    std::vector<Piece> result;
    result.reserve(pieces_.size() + with.size() + 2);
    std::size_t i = 0;
    // Pieces wholly before `from`, and the head of the one `from` cuts.
    for (; i < pieces_.size() && starts_[i] + pieces_[i].Length <= from; ++i)
        result.push_back(pieces_[i]);
    if (i < pieces_.size() && starts_[i] < from) {
        Piece head = pieces_[i];
        head.Length = from - starts_[i];
        if (!head.Generated())
            head.Weight = kUnknownWeight;
        // `i` stays on the cut piece, because the same piece also gives the tail when the range
        // ends inside it.
        result.push_back(std::move(head));
    }
    // What goes in; typing at the end of the last insertion extends its piece,
    // both lying one after the other in the same buffer.
    for (Piece& piece : with) {
        Piece* last = result.empty() ? nullptr : &result.back();
        // Typing "abc", erasing "c" and typing "d" does not join: the piece ends at 2 in the
        // buffer, while "d" lies at 3.
        if (last != nullptr && last->Source == piece.Source && last->Offset + last->Length == piece.Offset) {
            last->Length += piece.Length;
            if (!last->Generated())
                last->Weight = kUnknownWeight;
        } else {
            result.push_back(std::move(piece));
        }
    }
    // The tail of the piece `to` cuts, and the pieces after it.
    while (i < pieces_.size() && starts_[i] + pieces_[i].Length <= to)
        ++i;
    if (i < pieces_.size() && starts_[i] < to) {
        Piece tail = pieces_[i];
        const std::size_t skip = to - starts_[i];
        tail.Offset += skip;
        tail.Length -= skip;
        if (!tail.Generated())
            tail.Weight = kUnknownWeight;
        result.push_back(std::move(tail));
        ++i;
    }
    for (; i < pieces_.size(); ++i)
        result.push_back(pieces_[i]);
    pieces_ = std::move(result);
    Reindex();
}

void EditText::Replace(std::size_t from, std::size_t length, std::string_view with)
{
    std::vector<Piece> inserted;
    if (with.size() >= kOwnBufferFrom) {
        auto buffer = std::make_shared<Buffer>();
        buffer->Bytes.assign(with);
        inserted.push_back({std::move(buffer), 0, with.size()});
    } else if (!with.empty()) {
        if (appendBuffer_ == nullptr) {
            appendBuffer_ = std::make_shared<Buffer>();
            appendBuffer_->Growing = true;
        }
        // Pieces name their bytes by offset, so this buffer may only be added to: erased bytes
        // stay, as a snapshot's pieces may still show them.
        const std::size_t offset = appendBuffer_->Bytes.size();
        appendBuffer_->Bytes.append(with);
        inserted.push_back({appendBuffer_, offset, with.size()});
    }
    Splice(from, length, std::move(inserted));
}

// Gives a view only when one stored piece holds the whole range; a generated piece or a range
// across two gives an empty view. A view into the append buffer may dangle after the next short
// insertion, which can move its bytes.
std::string_view EditText::StoredRange(std::size_t from, std::size_t length) const noexcept
{
    if (length == 0 || from >= size_ || length > size_ - from)
        return {};
    std::size_t within = 0;
    const Piece& piece = pieces_[PieceAt(from, within)];
    if (piece.Generated() || piece.Length - within < length)
        return {};
    return {piece.Data() + within, length};
}

// Copies only the pieces that lie in a growing buffer, together into one new buffer, and shares
// the rest. Later typing in this text then never touches a buffer that the result reads.
EditText EditText::Frozen() const
{
    EditText frozen;
    std::shared_ptr<Buffer> copies;
    for (const Piece& piece : pieces_) {
        if (!piece.Source->Growing) {
            frozen.pieces_.push_back(piece);
            continue;
        }
        if (copies == nullptr)
            copies = std::make_shared<Buffer>();
        const std::size_t offset = copies->Bytes.size();
        copies->Bytes.append(piece.Data(), piece.Length);
        frozen.pieces_.push_back({copies, offset, piece.Length, piece.Weight});
    }
    // The copies' buffer is complete before anyone reads it; it never grows.
    frozen.Reindex();
    return frozen;
}

void EditText::Replace(std::size_t from, std::size_t length, const EditText& with)
{
    // The piece list is copied before the splice, so a text can also be inserted into itself.
    Splice(from, length, std::vector<Piece>(with.pieces_));
}

// ---- characters ------------------------------------------------------------

std::size_t EditText::Peek(std::size_t at, unsigned char (&out)[4]) const noexcept
{
    if (at >= size_)
        return 0;
    // Four bytes are the longest UTF-8 sequence; CopyOut gathers them even when the character lies
    // across pieces.
    const std::size_t count = std::min<std::size_t>(4, size_ - at);
    char bytes[4];
    CopyOut(at, count, bytes);
    std::memcpy(out, bytes, count);
    return count;
}

std::size_t EditText::CharLengthAt(std::size_t at) const noexcept
{
    char32_t code = 0;
    unsigned char bytes[4];
    const std::size_t n = Peek(at, bytes);
    return n == 0 ? 0 : DecodeSequence(bytes, n, code);
}

char32_t EditText::CodePointAt(std::size_t at) const noexcept
{
    char32_t code = 0;
    unsigned char bytes[4];
    const std::size_t n = Peek(at, bytes);
    if (n == 0)
        return 0;
    DecodeSequence(bytes, n, code);
    return code;
}

std::size_t EditText::NextBoundary(std::size_t at) const noexcept
{
    return at >= size_ ? size_ : at + CharLengthAt(at);
}

std::size_t EditText::PreviousBoundary(std::size_t at) const noexcept
{
    if (at == 0)
        return 0;
    at = std::min(at, size_);
    if (!IsContinuation(ByteAt(at - 1)))
        return at - 1;
    // A well-formed sequence ending at `at` starts with a lead byte one to
    // three bytes further back; otherwise the byte before is a character of
    // its own.
    for (std::size_t k = 2; k <= 4 && k <= at; ++k) {
        if (IsContinuation(ByteAt(at - k)))
            continue;
        // The sequence must end exactly at `at`. In 61 E2 82 AC, from 4, the lead is found at k =
        // 3 with length 3, giving 1. In C3 A9 80, from 3, the lead at k = 3 has length 2, so the
        // stray 80 stands alone and the answer is 2.
        return CharLengthAt(at - k) == k ? at - k : at - 1;
    }
    return at - 1;
}

std::size_t EditText::BoundaryAtOrBefore(std::size_t at) const noexcept
{
    if (at >= size_)
        return size_;
    if (!IsContinuation(ByteAt(at)))
        return at;
    for (std::size_t k = 1; k <= 3 && k <= at; ++k) {
        if (IsContinuation(ByteAt(at - k)))
            continue;
        // `at` is inside a character only if the sequence reaches beyond it: in 61 E2 82 AC,
        // offset 3 finds the lead 2 bytes back with length 3, and moves to 1.
        return CharLengthAt(at - k) > k ? at - k : at;
    }
    // With no lead byte in reach, a stray continuation byte counts as a boundary itself.
    return at;
}

} // namespace text
