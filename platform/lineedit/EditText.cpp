// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditText.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps a text as a list of pieces, each a range of bytes in a shared buffer, so that edits and
// partial copies mostly handle piece records, not bytes. Both forms of Replace end in Splice,
// which builds a new list and calls Reindex for the offsets that PieceAt searches. Deleting drops
// pieces and leaves the buffers' bytes alone. Positions are byte offsets; the character, word and
// UTF-16 functions rest on Peek and DecodeSequence, which take a byte outside well-formed UTF-8 as
// a character of its own.
constexpr bool IsContinuation(unsigned char byte) noexcept
{
    return (byte & 0xC0U) == 0x80U;
}

// Texts inserted at least this long get a buffer of their own; shorter ones
// (typing) are appended to a shared buffer.
constexpr std::size_t kOwnBufferFrom = 4096;

} // namespace

// Sorts characters into the runs that word movement and word selection stop at. Blanks are tested
// first, since some lie beside the later ranges. ASCII control characters count as blank, and
// U+FFFD, which stands for a malformed byte, as punctuation. So "foo_1" is one word, and "a,b" is
// three runs.
CharKind KindOf(char32_t c) noexcept
{
    if (c == U' ' || c == U'\t' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B))
        return CharKind::Blank;
    if (c < 0x80) {
        const bool word = (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
        return word ? CharKind::Word : (c < 0x20 ? CharKind::Blank : CharKind::Punctuation);
    }
    // Outside ASCII, the punctuation and symbol blocks that common texts use;
    // everything else (letters of every script, digits) forms words.
    if ((c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x2BFF) ||
        (c >= 0x3001 && c <= 0x303F) || c == 0xFFFD)
        return CharKind::Punctuation;
    return CharKind::Word;
}

EditText::EditText(std::string text)
{
    if (text.empty())
        return;
    auto buffer = std::make_shared<Buffer>();
    buffer->Bytes = std::move(text);
    // Read before the next line moves `buffer` away and leaves it null.
    const std::size_t length = buffer->Bytes.size();
    pieces_.push_back({std::move(buffer), 0, length, AsciiOnly::Unknown});
    Reindex();
}

// Has to follow every change to the list, or lookups go to the wrong piece. Lengths 3, 5 and 2
// give starts 0, 3 and 8 and a size of 10.
void EditText::Reindex()
{
    starts_.resize(pieces_.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        starts_[i] = at;
        at += pieces_[i].Length;
    }
    size_ = at;
}

// Finds the first start beyond `at` and steps back one. With starts 0, 3 and 8, position 5 gives
// piece 1 and `within` 2. The list must not be empty, or the step back would wrap around.
std::size_t EditText::PieceAt(std::size_t at, std::size_t& within) const noexcept
{
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    const auto index = static_cast<std::size_t>(next - starts_.begin()) - 1;
    within = at - starts_[index];
    return index;
}

// There is no range check: `at` must be below the size.
unsigned char EditText::ByteAt(std::size_t at) const noexcept
{
    std::size_t within = 0;
    const std::size_t i = PieceAt(at, within);
    return static_cast<unsigned char>(pieces_[i].Data()[within]);
}

std::string EditText::Bytes(std::size_t from, std::size_t length) const
{
    std::string out;
    if (from >= size_)
        return out;
    // The length is limited by subtraction, as `from + length` could overflow for a very large
    // length.
    out.resize(std::min(length, size_ - from));
    char* write = out.data();
    ForEachRun(from, length, [&](std::string_view run) {
        std::memcpy(write, run.data(), run.size());
        write += run.size();
        return true;
    });
    return out;
}

bool EditText::Equals(std::string_view text) const noexcept
{
    // Equal sizes also keep the reads from `text` below within its bounds.
    if (text.size() != size_)
        return false;
    bool equal = true;
    std::size_t at = 0;
    ForEachRun(0, size_, [&](std::string_view run) {
        equal = std::memcmp(run.data(), text.data() + at, run.size()) == 0;
        at += run.size();
        // The visit has to end at the first difference, or a later equal run would overwrite the
        // answer.
        return equal;
    });
    return equal;
}

// Shares the buffers and copies no bytes. With pieces of 3, 5 and 2 bytes, Part(2, 4) takes the
// last byte of the first piece and three bytes of the second.
EditText EditText::Part(std::size_t from, std::size_t length) const
{
    EditText part;
    if (from >= size_)
        return part;
    length = std::min(length, size_ - from);
    std::size_t within = 0;
    // Only the first piece is entered part way; `within` is zero for those after it.
    for (std::size_t i = PieceAt(from, within); length > 0; ++i, within = 0) {
        const Piece& piece = pieces_[i];
        const std::size_t take = std::min(length, piece.Length - within);
        // A part of a piece with other characters may be ASCII only.
        part.pieces_.push_back({piece.Source, piece.Offset + within, take,
                                piece.Ascii == AsciiOnly::Yes ? AsciiOnly::Yes : AsciiOnly::Unknown});
        length -= take;
    }
    part.Reindex();
    return part;
}

// Puts `with` in place of the range by listing head, insertion and tail in order. With two pieces
// of 5 bytes, Splice(3, 4, ...) keeps the first 3 bytes of one, adds the new pieces, and keeps the
// last 3 of the other.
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
        // `i` stays on this piece, because the same piece may reach beyond `to` and supply the
        // tail as well.
        Piece head = pieces_[i];
        head.Length = from - starts_[i];
        result.push_back(std::move(head));
    }
    // What goes in; typing at the end of the last insertion extends its piece,
    // both lying one after the other in the same buffer.
    for (Piece& piece : with) {
        Piece* last = result.empty() ? nullptr : &result.back();
        if (last != nullptr && last->Source == piece.Source && last->Offset + last->Length == piece.Offset) {
            last->Length += piece.Length;
            // Only equal states survive the join. A Yes kept over unscanned bytes would make the
            // UTF-16 counts wrong, so any mix is scanned again when next needed.
            if (last->Ascii != piece.Ascii)
                last->Ascii = AsciiOnly::Unknown;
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
        result.push_back(std::move(tail));
        ++i;
    }
    for (; i < pieces_.size(); ++i)
        result.push_back(pieces_[i]);
    // The old list is untouched up to here, so a failed allocation above leaves it whole.
    pieces_ = std::move(result);
    Reindex();
}

void EditText::Replace(std::size_t from, std::size_t length, std::string_view with)
{
    std::vector<Piece> inserted;
    if (with.size() >= kOwnBufferFrom) {
        auto buffer = std::make_shared<Buffer>();
        buffer->Bytes.assign(with);
        inserted.push_back({std::move(buffer), 0, with.size(), AsciiOnly::Unknown});
    } else if (!with.empty()) {
        if (appendBuffer_ == nullptr) {
            appendBuffer_ = std::make_shared<Buffer>();
            // The mark tells Frozen that these bytes may move in memory as the buffer grows.
            appendBuffer_->Growing = true;
        }
        // Pieces hold offsets, not addresses, so they outlive a reallocation by the append below;
        // a pointer taken from the buffer earlier may not.
        const std::size_t offset = appendBuffer_->Bytes.size();
        appendBuffer_->Bytes.append(with);
        inserted.push_back({appendBuffer_, offset, with.size(), AsciiOnly::Unknown});
    }
    Splice(from, length, std::move(inserted));
}

// Gives a text whose bytes stay where they are while this one is edited, which EditMimeData needs
// to lend them out. Pieces in finished buffers are shared; those in a growing buffer are copied
// into one new buffer, made only if needed.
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
        frozen.pieces_.push_back({copies, offset, piece.Length, piece.Ascii});
    }
    // The copies' buffer is complete before anyone reads it; it never grows.
    frozen.Reindex();
    return frozen;
}

// True exactly when Frozen would have to copy something.
bool EditText::SharesGrowingBuffer() const noexcept
{
    return std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& piece) { return piece.Source->Growing; });
}

void EditText::Replace(std::size_t from, std::size_t length, const EditText& with)
{
    // The list is copied before the splice, so `with` may be this very text. The bytes themselves
    // are shared.
    Splice(from, length, std::vector<Piece>(with.pieces_));
}

// ---- characters ------------------------------------------------------------

std::size_t EditText::Peek(std::size_t at, unsigned char (&out)[4]) const noexcept
{
    // Four bytes are the longest UTF-8 sequence. They are gathered run by run because a character
    // may be split between two pieces; near the end of the text there are fewer.
    std::size_t count = 0;
    ForEachRun(at, 4, [&](std::string_view run) {
        for (const char c : run)
            out[count++] = static_cast<unsigned char>(c);
        return count < 4;
    });
    return count;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `b` (`n` bytes
// there), or 1 when there is none; its code point in `code`.
std::size_t DecodeSequence(const unsigned char* b, std::size_t n, char32_t& code) noexcept
{
    const unsigned char lead = b[0];
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads outside these ranges leave the length 0 and are refused. The narrower limits for the
    // second byte keep out overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF
    // (F4).
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    // Set before the checks, so that each early return below reports U+FFFD.
    code = 0xFFFD;
    // The length is compared with `n` before b[1] is read, since a lead may be the last byte there
    // is.
    if (length == 0 || n < length || b[1] < low || b[1] > high)
        return 1;
    for (std::size_t k = 2; k < length; ++k)
        if (!IsContinuation(b[k]))
            return 1;
    // Keeps the lead's payload bits: for length 3 the mask is 0x0F, so E2 82 AC gives 2, then
    // 0x82, then 0x20AC.
    char32_t value = lead & (0xFFU >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (b[k] & 0x3FU);
    code = value;
    return length;
}

} // namespace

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
    // Before the end this moves at least one byte, even over malformed input, so loops that step
    // with it finish.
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
        // The sequence must end exactly at `at`. After E2 82 AC the step is 3 bytes; after C3 A9
        // A9 the lead covers only two, so the last A9 is passed alone.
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
        // A length above `k` means that the character reaches over `at`, so its start is the
        // boundary; otherwise the byte at `at` is a stray one and starts its own character.
        return CharLengthAt(at - k) > k ? at - k : at;
    }
    return at;
}

// ---- words -----------------------------------------------------------------

std::size_t EditText::NextWordStart(std::size_t at) const noexcept
{
    if (at >= size_)
        return size_;
    // Skips the rest of the current run and then the blanks after it: in "foo  bar" position 0
    // leads to 5. Starting on a blank skips blanks only.
    const CharKind kind = KindOf(CodePointAt(at));
    if (kind != CharKind::Blank)
        while (at < size_ && KindOf(CodePointAt(at)) == kind)
            at = NextBoundary(at);
    while (at < size_ && KindOf(CodePointAt(at)) == CharKind::Blank)
        at = NextBoundary(at);
    return at;
}

std::size_t EditText::PreviousWordStart(std::size_t at) const noexcept
{
    at = std::min(at, size_);
    const auto kindBefore = [this](std::size_t pos) { return KindOf(CodePointAt(PreviousBoundary(pos))); };
    // Blanks before the position go first, then one run of a single kind: from the end of "foo bar
    // " this stops at 4.
    while (at > 0 && kindBefore(at) == CharKind::Blank)
        at = PreviousBoundary(at);
    if (at == 0)
        return 0;
    const CharKind kind = kindBefore(at);
    while (at > 0 && kindBefore(at) == kind)
        at = PreviousBoundary(at);
    return at;
}

void EditText::WordAround(std::size_t at, std::size_t& from, std::size_t& to) const noexcept
{
    at = std::min(at, size_);
    if (size_ == 0) {
        from = to = 0;
        return;
    }
    // At the end of the text the last character decides, so position 7 in "foo bar" selects 4 to
    // 7. A position on blanks selects the run of blanks.
    if (at == size_)
        at = PreviousBoundary(at);
    const CharKind kind = KindOf(CodePointAt(at));
    from = at;
    while (from > 0 && KindOf(CodePointAt(PreviousBoundary(from))) == kind)
        from = PreviousBoundary(from);
    to = NextBoundary(at);
    while (to < size_ && KindOf(CodePointAt(to)) == kind)
        to = NextBoundary(to);
}

// ---- UTF-16 offsets --------------------------------------------------------

bool EditText::PieceIsAscii(const Piece& piece) const noexcept
{
    // The answer is stored in the piece, and copies of the piece carry it along, so the bytes are
    // scanned again only after a join or cut resets it.
    if (piece.Ascii == AsciiOnly::Unknown) {
        // Eight bytes at a time: any byte with its top bit set is not ASCII.
        const char* data = piece.Data();
        std::size_t i = 0;
        std::uint64_t high = 0;
        for (; i + 8 <= piece.Length; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + i, 8);
            high |= word;
        }
        // The remaining bytes fall into the lowest byte of `high`, which the mask tests as well.
        for (; i < piece.Length; ++i)
            high |= static_cast<unsigned char>(data[i]);
        piece.Ascii = (high & 0x8080808080808080ULL) == 0 ? AsciiOnly::Yes : AsciiOnly::No;
    }
    return piece.Ascii == AsciiOnly::Yes;
}

std::size_t EditText::Utf16Offset(std::size_t at) const
{
    at = std::min(at, size_);
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < at) {
        std::size_t within = 0;
        const std::size_t i = PieceAt(pos, within);
        const std::size_t end = std::min(starts_[i] + pieces_[i].Length, at);
        // An ASCII piece has one unit per byte, so it is counted without being decoded.
        if (PieceIsAscii(pieces_[i])) {
            units += end - pos;
            pos = end;
            continue;
        }
        while (pos < end) {
            const std::size_t length = CharLengthAt(pos);
            units += length == 4 ? 2 : 1;
            // A character may run on into the next piece and take `pos` past `end`; the outer loop
            // then looks the piece up afresh.
            pos += length;
        }
    }
    return units;
}

// The reverse of Utf16Offset, by the same walk; more units than the text has give its size.
std::size_t EditText::ByteOffset(std::size_t units) const
{
    std::size_t pos = 0;
    while (pos < size_ && units > 0) {
        std::size_t within = 0;
        const std::size_t i = PieceAt(pos, within);
        const std::size_t end = starts_[i] + pieces_[i].Length;
        if (PieceIsAscii(pieces_[i])) {
            const std::size_t take = std::min(end - pos, units);
            units -= take;
            pos += take;
            continue;
        }
        while (pos < end && units > 0) {
            const std::size_t length = CharLengthAt(pos);
            const std::size_t width = length == 4 ? 2 : 1;
            // The count ends between the two halves of a surrogate pair, so the character's start
            // is returned: in "a", U+1F600, "b", 2 units give byte 1 and 3 units give byte 5.
            if (width > units)
                return pos;
            units -= width;
            pos += length;
        }
    }
    return pos;
}
