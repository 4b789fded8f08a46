// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The text of a one-line edit, made for texts of any size: up to the 1.93 GB
// of the longest answer and beyond.
//
// The text is UTF-8 bytes held as a list of pieces, each a range of a shared,
// never-changing buffer. A string handed over becomes one buffer without a
// copy; an edit splits pieces around the place it changes and costs time in
// the number of pieces, not in the length of the text; a copy of the text (for
// undo, or for the clipboard) shares the buffers and costs the same. Nothing
// here needs a window library.
//
// Positions are byte offsets. The text is divided into characters the same
// way everywhere: a well-formed UTF-8 sequence is one character, and every
// byte that is not part of one is a character of its own (it shows as U+FFFD).
// Positions between characters are boundaries; the caret and the ends of a
// selection are always on one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class EditText {
public:
    EditText() = default;
    explicit EditText(std::string text);

    std::size_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }

    // The whole text, or bytes [from, from + length) clamped to the text, as
    // one string.
    std::string Str() const { return Bytes(0, size_); }
    std::string Bytes(std::size_t from, std::size_t length) const;
    bool Equals(std::string_view text) const noexcept;

    // The text [from, from + length) clamped, as a text sharing this one's
    // buffers.
    EditText Part(std::size_t from, std::size_t length) const;

    // Replaces bytes [from, from + length) (clamped) by `with`.
    void Replace(std::size_t from, std::size_t length, std::string_view with);
    void Replace(std::size_t from, std::size_t length, const EditText& with);

    // Calls `visit(std::string_view)` with the text [from, from + length)
    // clamped, in order, one contiguous run at a time; stops when it returns
    // false.
    template <class Visit>
    void ForEachRun(std::size_t from, std::size_t length, Visit&& visit) const;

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
    void WordAround(std::size_t at, std::size_t& from, std::size_t& to) const noexcept;

    // ---- UTF-16 offsets, as Qt's text interfaces count ----------------------

    // The number of UTF-16 code units of the text before byte offset `at`
    // (a boundary), and the boundary with `units` code units before it
    // (clamped; inside a surrogate pair, the start of that character). Quick
    // on runs of ASCII, which are recognised once and remembered.
    std::size_t Utf16Offset(std::size_t at) const;
    std::size_t ByteOffset(std::size_t units) const;
    std::size_t Utf16Size() const { return Utf16Offset(size_); }

    // A copy whose bytes never change while it exists, safe to read from
    // another thread: pieces in buffers that texts still add typing to are
    // copied into one of its own; the large buffers are shared.
    EditText Frozen() const;
    // Whether some piece lies in such a buffer: for tests.
    bool SharesGrowingBuffer() const noexcept;

    // The number of pieces: for tests and measurements.
    std::size_t PieceCount() const noexcept { return pieces_.size(); }

private:
    struct Buffer {
        std::string Bytes;
        // Texts add short insertions at its end.
        bool Growing = false;
    };
    // Whether a piece holds ASCII only: not known until the first UTF-16
    // count looks, then yes or no.
    enum class AsciiOnly : std::uint8_t { Unknown, Yes, No };
    struct Piece {
        std::shared_ptr<const Buffer> Source;
        std::size_t Offset;
        std::size_t Length;
        mutable AsciiOnly Ascii;
        const char* Data() const noexcept { return Source->Bytes.data() + Offset; }
    };

    // The piece holding byte `at` (< Size()) and `at`'s offset within it.
    std::size_t PieceAt(std::size_t at, std::size_t& within) const noexcept;
    void Splice(std::size_t from, std::size_t length, std::vector<Piece> with);
    void Reindex();
    bool PieceIsAscii(const Piece& piece) const noexcept;
    // Up to four bytes from `at` into `out`; returns how many there were.
    std::size_t Peek(std::size_t at, unsigned char (&out)[4]) const noexcept;

    std::vector<Piece> pieces_;
    // Where short insertions go. Bytes are only ever added at its end, so the
    // ranges that pieces (of this text or of copies of it) refer to never
    // change.
    std::shared_ptr<Buffer> appendBuffer_;
    // Text offset at which each piece starts.
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
};

template <class Visit>
void EditText::ForEachRun(std::size_t from, std::size_t length, Visit&& visit) const
{
    if (from >= size_)
        return;
    length = std::min(length, size_ - from);
    std::size_t within = 0;
    for (std::size_t i = PieceAt(from, within); length > 0 && i < pieces_.size(); ++i, within = 0) {
        const std::size_t take = std::min(length, pieces_[i].Length - within);
        if (!visit(std::string_view(pieces_[i].Data() + within, take)))
            return;
        length -= take;
    }
}

// Character classes for moving by words.
enum class CharKind { Blank, Word, Punctuation };
CharKind KindOf(char32_t c) noexcept;
