// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The text of a one-line edit, made for texts of any size: up to the 1.93 GB
// of the longest answer and beyond.
//
// The text is UTF-8 bytes held as a list of pieces, each a range of a shared,
// never-changing buffer. A string handed over becomes one buffer without a
// copy; a generated text (GeneratedText, ASCII) becomes a buffer whose bytes
// are produced when read, so that a piece of it costs no memory; an edit splits pieces around the place it changes and
// costs time in the number of pieces, not in the length of the text; a copy of the text (for undo, or for the
// clipboard) shares the buffers and costs the same. Nothing here needs a window library.
//
// Positions are byte offsets. The text is divided into characters the same
// way everywhere: a well-formed UTF-8 sequence is one character, and every
// byte that is not part of one is a character of its own (it shows as U+FFFD).
// Positions between characters are boundaries; the caret and the ends of a
// selection are always on one.

#include "runtime/GeneratedText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {
class EditTextPeer;
}

namespace text {

// Character classes for moving by words.
enum class CharKind { Blank, Word, Punctuation };
CharKind KindOf(char32_t c) noexcept;

// Bytes [From, To) of a text.
struct ByteRange {
    std::size_t From;
    std::size_t To;
};

class EditText {
public:
    EditText() = default;
    explicit EditText(std::string text);
    // A text whose bytes `generator` produces; it must be ASCII only.
    explicit EditText(std::shared_ptr<const runtime::GeneratedText> generator);

    std::size_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }

    // The whole text, or bytes [from, from + length) clamped to the text, as
    // one string.
    std::string Bytes() const { return Bytes(0, size_); }
    std::string Bytes(std::size_t from, std::size_t length) const;
    // Whether the bytes are `text`'s. A generated part is produced into a
    // scratch buffer to compare it, which may throw std::bad_alloc.
    bool Equals(std::string_view text) const;
    bool Equals(const EditText& text) const;

    // The text [from, from + length) clamped, as a text sharing this one's
    // buffers.
    EditText Part(std::size_t from, std::size_t length) const;

    // Replaces bytes [from, from + length) (clamped) by `with`.
    void Replace(std::size_t from, std::size_t length, std::string_view with);
    void Replace(std::size_t from, std::size_t length, const EditText& with);

    // Calls `visit(std::string_view)` with the text [from, from + length)
    // clamped, in order, one contiguous run at a time; stops when it returns
    // false. Runs of generated pieces are produced into a scratch buffer of
    // at most kGeneratedRun bytes, valid only during the call.
    template <class Visit>
    void ForEachRun(std::size_t from, std::size_t length, Visit&& visit) const;

    // The bytes [from, from + length) when they lie in one stored piece, as
    // a view that stays valid while this text or a copy of it shares that
    // piece's buffer; an empty view when they do not (generated, spread over
    // pieces, empty or out of range).
    std::string_view StoredRange(std::size_t from, std::size_t length) const noexcept;
    // Bytes [from, from + length), which must lie within the text, into
    // `out`: generated ones are made there, with no buffer between.
    void CopyTo(std::size_t from, std::size_t length, char* out) const noexcept { CopyOut(from, length, out); }

    // The byte at `at`, which must be below Size().
    unsigned char ByteAt(std::size_t at) const noexcept;

    // ---- characters ----------------------------------------------------------

    // The length in bytes of the character that starts at `at` (1 to 4), 0 at
    // the end of the text. `at` must be a boundary.
    std::size_t CharLengthAt(std::size_t at) const noexcept;
    // The code point of the character that starts at `at`: U+FFFD for a byte
    // that is no part of a well-formed sequence.
    char32_t CodePointAt(std::size_t at) const noexcept;

    // The boundary after / before the character at or before boundary `at`;
    // the text's ends stay where they are.
    std::size_t NextBoundary(std::size_t at) const noexcept;
    std::size_t PreviousBoundary(std::size_t at) const noexcept;
    // The boundary at or before any byte offset `at` (clamped to the text).
    std::size_t BoundaryAtOrBefore(std::size_t at) const noexcept;

    // ---- words ---------------------------------------------------------------

    // Where Ctrl+Right and Ctrl+Left go from boundary `at`: to the start of
    // the next word, and to the start of this or the previous word. A word is
    // a run of letters, digits and underscores, or a run of punctuation; blanks
    // separate them.
    std::size_t NextWordStart(std::size_t at) const noexcept;
    std::size_t PreviousWordStart(std::size_t at) const noexcept;
    // The run of characters of one kind (word, punctuation or blanks) around
    // boundary `at`, taking the character after `at` (or before it, at the
    // end): what a double click selects.
    ByteRange WordAround(std::size_t at) const noexcept;

    // ---- UTF-16 offsets, as Qt's text interfaces count ----------------------

    // The number of UTF-16 code units of the text before byte offset `at`
    // (a boundary), and the boundary with `units` code units before it
    // (clamped; inside a surrogate pair, the start of that character).
    // Logarithmic in the number of pieces: each piece's count is kept in a
    // table of prefix sums, and a long buffer has a table of its own every
    // few KiB, built the first time a count needs it.
    std::size_t Utf16Offset(std::size_t at) const { return CountAt(kUtf16, at); }
    std::size_t ByteOffset(std::size_t units) const { return BoundaryAtCount(kUtf16, units); }
    std::size_t Utf16Size() const { return Utf16Offset(size_); }

    // ---- character offsets, as accessibility counts -------------------------

    // The number of characters (code points; a stray byte is one) before
    // boundary `at`, and the boundary with `chars` characters before it
    // (clamped). Kept and found the same lazy way as the UTF-16 counts.
    std::size_t CharOffset(std::size_t at) const { return CountAt(kChars, at); }
    std::size_t ByteOffsetOfChar(std::size_t chars) const { return BoundaryAtCount(kChars, chars); }
    std::size_t CharCount() const { return CharOffset(size_); }

    // A copy whose bytes never change while it exists, safe to read from
    // another thread: pieces in buffers that texts still add typing to are
    // copied into one of its own; the large buffers are shared.
    EditText Frozen() const;
    // The most bytes of a generated piece one run of ReadText hands over.
    static constexpr std::size_t kGeneratedRun = runtime::kGeneratedTextStep;

private:
    // The tests' view of the pieces (tests/support/EditTextPeer.h).
    friend class ::test_support::EditTextPeer;

    // The two ways positions are counted: UTF-16 units and characters. A
    // weight is what a count saves against the bytes (a two-byte sequence
    // saves one unit and one character, a four-byte one two units and three
    // characters); each measure keeps its own.
    enum Measure : std::size_t { kUtf16 = 0, kChars = 1 };
    using Weights = std::array<std::uint64_t, 2>;

    struct Buffer {
        std::string Bytes;
        // Where the bytes come from instead, when set.
        std::shared_ptr<const runtime::GeneratedText> Generator;
        // Texts add short insertions at its end.
        bool Growing = false;
        // For each block of the buffer's bytes, the UTF-16 units saved by
        // the multi-byte sequences starting before it (see EditTextUnits.cpp).
        mutable std::once_flag IndexOnce;
        mutable std::vector<Weights> Index;
    };
    static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
    static constexpr Weights kUnknownWeight{kUnknown, kUnknown};
    struct Piece {
        std::shared_ptr<const Buffer> Source;
        std::size_t Offset;
        std::size_t Length;
        // The units and characters saved by sequences starting in the
        // piece, but for its last three bytes (those depend on what follows
        // the piece).
        mutable Weights Weight = kUnknownWeight;
        const char* Data() const noexcept { return Source->Bytes.data() + Offset; }
        bool Generated() const noexcept { return Source->Generator != nullptr; }
    };

    // The piece holding byte `at` (< Size()) and `at`'s offset within it.
    std::size_t PieceAt(std::size_t at, std::size_t& within) const noexcept;
    void Splice(std::size_t from, std::size_t length, std::vector<Piece> with);
    void Reindex();
    // Up to four bytes from `at` into `out`; returns how many there were.
    std::size_t Peek(std::size_t at, unsigned char (&out)[4]) const noexcept;
    // Bytes [from, from + length) (within the text) into `out`.
    void CopyOut(std::size_t from, std::size_t length, char* out) const noexcept;
    static void Generate(const Piece& piece, std::size_t within, std::size_t length, char* out) noexcept;

    // A contiguous view of the bytes from `at` (< Size()) onwards, or of those
    // before `at` (> 0), within one piece; generated bytes go to `scratch`.
    static constexpr std::size_t kScratch = 4096;
    std::string_view RunFrom(std::size_t at, char (&scratch)[kScratch]) const noexcept;
    std::string_view RunBefore(std::size_t at, char (&scratch)[kScratch]) const noexcept;
    // From boundary `at`, the first boundary whose character is not of
    // `kind` (or the end), and the first boundary back from which every
    // character up to `at` is.
    std::size_t SkipForward(std::size_t at, CharKind kind) const noexcept;
    std::size_t SkipBackward(std::size_t at, CharKind kind) const noexcept;

    // UTF-16 and character counts (EditTextUnits.cpp).
    std::size_t CountAt(Measure m, std::size_t at) const;
    std::size_t BoundaryAtCount(Measure m, std::size_t count) const;
    void EnsureUnits() const;
    Weights InteriorWeight(const Piece& piece, std::size_t to) const;
    const Weights& PieceWeight(const Piece& piece) const;
    // The weights of the last min(3, Length) bytes of piece i, in the text.
    void EdgeWeights(std::size_t i, Weights (&out)[3]) const noexcept;
    std::uint64_t UnitsAt(Measure m, std::size_t i, std::size_t within) const;

    std::vector<Piece> pieces_;
    // Where short insertions go. Bytes are only ever added at its end, so the
    // ranges that pieces (of this text or of copies of it) refer to never
    // change.
    std::shared_ptr<Buffer> appendBuffer_;
    // Text offset at which each piece starts.
    std::vector<std::size_t> starts_;
    // UTF-16 units and characters before each piece and, last, in the whole
    // text; computed when first needed after a change.
    mutable std::vector<Weights> unitStarts_;
    mutable bool unitsValid_ = false;
    std::size_t size_ = 0;
};

template <class Visit>
void EditText::ForEachRun(std::size_t from, std::size_t length, Visit&& visit) const
{
    if (from >= size_)
        return;
    length = std::min(length, size_ - from);
    std::unique_ptr<char[]> scratch;
    std::size_t within = 0;
    for (std::size_t i = PieceAt(from, within); length > 0 && i < pieces_.size(); ++i, within = 0) {
        std::size_t take = std::min(length, pieces_[i].Length - within);
        length -= take;
        if (!pieces_[i].Generated()) {
            if (!visit(std::string_view(pieces_[i].Data() + within, take)))
                return;
            continue;
        }
        if (scratch == nullptr)
            scratch = std::make_unique_for_overwrite<char[]>(std::min(kGeneratedRun, take + length));
        while (take > 0) {
            const std::size_t step = std::min(take, kGeneratedRun);
            Generate(pieces_[i], within, step, scratch.get());
            if (!visit(std::string_view(scratch.get(), step)))
                return;
            within += step;
            take -= step;
        }
    }
}

} // namespace text
