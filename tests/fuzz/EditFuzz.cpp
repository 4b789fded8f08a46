// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Fuzz target for the line edit's text and controller: a stream of edits,
// moves, selections, undos and generated texts, each done on the real
// controller and on a plain model over a std::string that decodes the text
// afresh every time. After each step the two must agree on the text, the
// caret and the anchor; the caret is on a character boundary; the UTF-16
// counts, the boundaries and the word starts around it are the model's; and
// every change the observer heard of describes the text it left.

#include "text/EditController.h"
#include "text/EditText.h"
#include "runtime/GeneratedText.h"
#include "support/WordClasses.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using test_support::reference::WordClass;

namespace {

// Aborting is how a difference reaches the fuzzer: it counts as a crash, and the input that led to
// it is kept.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "edit fuzz: %s differs from the model\n", what);
        std::abort();
    }
}

// ---- the plain model: characters decoded afresh from the bytes -------------

struct Char {
    // Characters lie end to end in ascending order, so From + Length is the next one's From. The
    // binary searches in Model rest on this.
    std::size_t From;
    std::size_t Length;
    char32_t Code;
};

// Well-formed UTF-8 by the table of valid byte sequences; any other byte is
// a character of its own, shown as U+FFFD.
std::vector<Char> Decode(const std::string& text)
{
    std::vector<Char> chars;
    // Through unsigned char, since a plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b0 = byte(i);
        std::size_t length = 0;
        // The range allowed for the second byte. Four lead bytes narrow it below, to shut out
        // overlong forms, surrogates and codes above U+10FFFF; later bytes are held to 0x80..0xBF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 < 0x80) {
            chars.push_back({i, 1, b0});
            ++i;
            continue;
        }
        // Lead bytes outside these three ranges, stray continuation bytes among them, leave the
        // length at 0 and are taken as broken.
        if (b0 >= 0xC2 && b0 <= 0xDF)
            length = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF)
            length = 3;
        else if (b0 >= 0xF0 && b0 <= 0xF4)
            length = 4;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
        // A sequence cut off by the end of the text is not whole, and the loop is then skipped, so
        // no byte past the end is read.
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const unsigned char b = byte(i + k);
            whole = k == 1 ? b >= low && b <= high : b >= 0x80 && b <= 0xBF;
        }
        // Only one byte is consumed, and the next is tried afresh. E2 82 followed by "a" gives
        // three characters: U+FFFD for E2, U+FFFD for 82, then the "a".
        if (!whole) {
            chars.push_back({i, 1, 0xFFFD});
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload, and each later byte adds six bits. For E2 82 AC:
        // 0x2, then 0x82, then 0x20AC.
        char32_t code = b0 & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (byte(i + k) & 0x3F);
        chars.push_back({i, length, code});
        i += length;
    }
    return chars;
}

// The characters of the text, decoded again whenever the text differs from
// the one decoded last.
const std::vector<Char>& CharsOf(const std::string& text)
{
    // Kept across calls and inputs, which is harmless because the text itself is the key. The
    // reference returned shows other characters after a call with another text, so it must not be
    // held across an edit.
    static std::string decoded;
    static std::vector<Char> chars;
    if (text != decoded) {
        chars = Decode(text);
        decoded = text;
    }
    return chars;
}

// Caret and Anchor are byte offsets, and both stay on character boundaries: IndexOf, and the moves
// built on it, count on that.
struct Model {
    std::string Text;
    std::size_t Caret = 0;
    std::size_t Anchor = 0;

    // The character index of boundary `at`, which must be one.
    std::size_t IndexOf(const std::vector<Char>& chars, std::size_t at) const
    {
        // Finds the first character starting at or after the offset. The text's end gives
        // chars.size(), which Boundary turns back into the end.
        const auto it = std::lower_bound(chars.begin(), chars.end(), at,
                                         [](const Char& c, std::size_t offset) { return c.From < offset; });
        return static_cast<std::size_t>(it - chars.begin());
    }
    std::size_t Boundary(const std::vector<Char>& chars, std::size_t k) const
    {
        return k < chars.size() ? chars[k].From : Text.size();
    }
    std::size_t AtOrBefore(std::size_t at) const
    {
        // Takes any offset. In a text of "a" and a two-byte character, 2 falls inside the second
        // character and gives 1, while 9 is cut to the end, 3.
        at = std::min(at, Text.size());
        const std::vector<Char>& chars = CharsOf(Text);
        if (at == Text.size())
            return at;
        // The last character starting at or before `at`.
        const auto it = std::upper_bound(chars.begin(), chars.end(), at,
                                         [](std::size_t offset, const Char& c) { return offset < c.From; });
        return it == chars.begin() ? 0 : std::prev(it)->From;
    }
    bool HasSelection() const { return Caret != Anchor; }
    std::size_t Start() const { return std::min(Caret, Anchor); }
    std::size_t End() const { return std::max(Caret, Anchor); }

    std::size_t Next(std::size_t at) const
    {
        const std::vector<Char>& chars = CharsOf(Text);
        // At the end of the text the index is capped, so the caret stays where it is; Previous
        // does the same at the start.
        return Boundary(chars, std::min(IndexOf(chars, at) + 1, chars.size()));
    }
    std::size_t Previous(std::size_t at) const
    {
        const std::vector<Char>& chars = CharsOf(Text);
        const std::size_t k = IndexOf(chars, at);
        return Boundary(chars, k == 0 ? 0 : k - 1);
    }
    std::size_t NextWordStart(std::size_t at) const
    {
        const std::vector<Char>& chars = CharsOf(Text);
        std::size_t k = IndexOf(chars, at);
        const auto kind = [&](std::size_t i) { return test_support::reference::WordClassOf(chars[i].Code); };
        if (k == chars.size())
            return Text.size();
        const WordClass first = kind(k);
        // A start on a blank skips only the blanks; any other start first skips the run of its own
        // class. With letters in one class, "ab  cd" gives 4 from 0 and also 4 from 2.
        if (first != WordClass::Blank)
            while (k < chars.size() && kind(k) == first)
                ++k;
        while (k < chars.size() && kind(k) == WordClass::Blank)
            ++k;
        return Boundary(chars, k);
    }
    std::size_t PreviousWordStart(std::size_t at) const
    {
        const std::vector<Char>& chars = CharsOf(Text);
        std::size_t k = IndexOf(chars, at);
        const auto kind = [&](std::size_t i) { return test_support::reference::WordClassOf(chars[i].Code); };
        // The mirror of NextWordStart: blanks go first, then one run of a single class. In "ab
        // cd", 6 gives 4, and 4 gives 0.
        while (k > 0 && kind(k - 1) == WordClass::Blank)
            --k;
        if (k == 0)
            return 0;
        const WordClass last = kind(k - 1);
        while (k > 0 && kind(k - 1) == last)
            --k;
        return Boundary(chars, k);
    }
    // The run of one class around boundary `at`: a double click's word.
    std::pair<std::size_t, std::size_t> WordAround(std::size_t at) const
    {
        const std::vector<Char>& chars = CharsOf(Text);
        if (chars.empty())
            return {0, 0};
        // The character after the boundary decides, or the last one when the boundary is the
        // text's end. In "ab cd", 5 gives the range 3 to 5, and 2 gives the blank, 2 to 3.
        std::size_t k = std::min(IndexOf(chars, at), chars.size() - 1);
        const auto kind = [&](std::size_t i) { return test_support::reference::WordClassOf(chars[i].Code); };
        const WordClass around = kind(k);
        std::size_t from = k;
        while (from > 0 && kind(from - 1) == around)
            --from;
        std::size_t to = k + 1;
        while (to < chars.size() && kind(to) == around)
            ++to;
        return {Boundary(chars, from), Boundary(chars, to)};
    }
    std::size_t Utf16Before(std::size_t at) const
    {
        std::size_t units = 0;
        for (const Char& c : CharsOf(Text))
            if (c.From < at)
                units += c.Code >= 0x10000 ? 2 : 1;
        return units;
    }
};

// The controller's undo as a person sees it: a run of typing, or of
// erasing, with no move in between, is one step; anything else is a step of
// its own. Only the first undo after an edit is checked: what a second one
// does (bring the edit back, or go further back) is left to the controller,
// and the model takes the state it leaves.
struct UndoModel {
    enum class Run { Other, Typing, Erasing };
    // A whole Model, so an undo is expected to restore the caret and the anchor along with the
    // text. Empty means there is nothing to undo.
    std::optional<Model> Before; // the state the next undo brings back
    bool Known = true;           // whether Before is known (false after an undo)
    Run Last = Run::Other;
};

// ---- a generated text, as the search's answer is one -----------------------

class Pattern final : public runtime::GeneratedText {
public:
    // The piece must not be empty, as Write divides by its size. Step makes it from one to six
    // characters long.
    Pattern(std::string piece, std::size_t times) : piece_(std::move(piece)), times_(times) {}
    std::uint64_t Size() const noexcept override { return piece_.size() * times_; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override
    {
        // Any window of the text can be asked for on its own. With the piece "abc", three bytes
        // from 4 are its characters 1, 2 and 0: "bca".
        for (std::size_t i = 0; i < length; ++i)
            out[i] = piece_[static_cast<std::size_t>((from + i) % piece_.size())];
    }
    // Holds only because Step builds pieces from codes 32 to 126; a piece with other bytes would
    // make this answer false.
    bool Ascii() const noexcept override { return true; }

private:
    std::string piece_;
    std::size_t times_;
};

// ---- the observer: every change must describe the text it left ------------

class Observer final : public text::EditObserver {
public:
    // Set in Session's constructor body, because the controller is built from the observer and so
    // cannot exist before it.
    const text::EditController* Controller = nullptr;
    std::string Before;
    int Changes = 0;

    // Copies the old text while the controller still has it; TextChanged checks the change against
    // this copy, so it relies on this call coming first.
    void TextChanging(const text::EditChange&) override { Before = Controller->Text().Bytes(); }
    void TextChanged(const text::EditChange& change) override
    {
        ++Changes;
        const std::string after = Controller->Text().Bytes();
        switch (change.What) {
        case text::EditChange::Kind::Replaced:
            // Must stay ahead of the next check, whose substr calls throw when an offset lies past
            // the end.
            Check(change.From + change.Removed <= Before.size() && change.From + change.Inserted <= after.size(),
                  "change out of range");
            // Rebuilds the new text from the old one and the change. For "abcd" with From 1,
            // Removed 2 and one inserted byte "x", it is "a" + "x" + "d".
            Check(Before.substr(0, change.From) + after.substr(change.From, change.Inserted) +
                          Before.substr(change.From + change.Removed) ==
                      after,
                  "the change does not describe the new text");
            break;
        case text::EditChange::Kind::Set:
        case text::EditChange::Kind::Undone:
            Check(change.Removed == Before.size() && change.Inserted == after.size(), "whole change sizes");
            break;
        }
    }
    void SelectionMoved(std::size_t, std::size_t) override {}
};

// ---- the input ---------------------------------------------------------------

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    // Gives 0 once the input has run out, so a step begun on the last byte still finishes, and in
    // the same way on each replay.
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Characters a person types, and bytes another program pastes.
    std::string Piece()
    {
        static const char* const kPieces[] = {"a",
                                              "Z",
                                              "9",
                                              "_",
                                              " ",
                                              "  ",
                                              ".",
                                              ";",
                                              "\xD0\xB6",
                                              "\xC3\xA9",
                                              "\xF0\x9D\x84\x9E",
                                              "\xE2\x80\x83",
                                              "\xE3\x80\x80",
                                              "\xC2\xA0",
                                              "\xE2\x80\x94",
                                              "\xC3",
                                              "\x80",
                                              "\xED\xA0\x80",
                                              "\xF4\x90\x80\x80",
                                              "\t",
                                              "\x7F",
                                              "\xEF\xBF\xBD"};
        // At least one piece, so the result is never empty. Pieces are joined as bytes, so a
        // broken one can combine with its neighbour, or with the text it lands in, into a whole
        // character.
        const std::size_t count = 1 + Byte() % 4;
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            out += kPieces[Byte() % std::size(kPieces)];
        return out;
    }
    // An offset anywhere in or beyond a text of `size` bytes.
    std::size_t Offset(std::size_t size) { return Byte() % (size + 3); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Each action here needs its case in Perform; without one the model would stand still while the
// controller acts. The input picks by position, so reordering the list changes what stored inputs
// do.
constexpr text::KeyAction kKeyActions[] = {
    text::KeyAction::SelectAll,       text::KeyAction::Undo,
    text::KeyAction::NextChar,        text::KeyAction::PreviousChar,
    text::KeyAction::SelectNextChar,  text::KeyAction::SelectPreviousChar,
    text::KeyAction::Start,           text::KeyAction::End,
    text::KeyAction::SelectToStart,   text::KeyAction::SelectToEnd,
    text::KeyAction::NextWord,        text::KeyAction::PreviousWord,
    text::KeyAction::SelectNextWord,  text::KeyAction::SelectPreviousWord,
    text::KeyAction::EraseWordBefore, text::KeyAction::EraseWordAfter,
    text::KeyAction::EraseNext,       text::KeyAction::ErasePrevious,
};

// Holds the controller and the model side by side. Each step is done on both, and Compare then
// looks for differences; the order of the two matters only where a step reads one to drive the
// other.
struct Session {
    // Declared before the controller, which takes it by reference when it is built and is
    // destroyed before it.
    Observer observer;
    text::EditController real{observer};
    Model model;
    UndoModel undo;

    Session() { observer.Controller = &real; }

    // A step of the model's own: the undo state before a replacement of
    // [from, to) by `bytes`.
    void Apply(std::size_t from, std::size_t to, const std::string& bytes, UndoModel::Run run)
    {
        // Replacing nothing with nothing is no edit: the undo state and the current run stay as
        // they were.
        if (from == to && bytes.empty())
            return;
        // Typing "a" and then "b" keeps the state from before the "a", so one undo removes both.
        // An edit over a selection starts a new step, and the typing after it joins that step.
        const bool continues = run != UndoModel::Run::Other && undo.Last == run && !model.HasSelection();
        if (!continues) {
            // Copied before the text changes, so that the old caret and selection come back as
            // well.
            undo.Before = model;
            undo.Known = true;
        }
        model.Text.replace(from, to - from, bytes);
        // The new bytes can join those after them. E2 inserted before a stray 82 AC makes one
        // character, and the caret at 1 would be inside it; it goes back to 0.
        model.Caret = model.Anchor = model.AtOrBefore(from + bytes.size());
        undo.Last = run;
    }
    void Select(std::size_t anchor, std::size_t caret)
    {
        model.Anchor = model.AtOrBefore(anchor);
        model.Caret = model.AtOrBefore(caret);
        undo.Last = UndoModel::Run::Other;
    }
    void MoveTo(std::size_t to, bool extend)
    {
        // The target must already be a boundary. The run ends even when the caret was there
        // already, as with a move right at the end of the text.
        model.Caret = to;
        if (!extend)
            model.Anchor = to;
        undo.Last = UndoModel::Run::Other;
    }
    void EraseTo(std::size_t to)
    {
        // A selection is erased alone, whatever the target, and as a step of its own. Otherwise
        // the target may lie on either side of the caret, hence min and max; at the text's edge
        // the two are equal and Apply does nothing.
        if (model.HasSelection())
            Apply(model.Start(), model.End(), {}, UndoModel::Run::Other);
        else
            Apply(std::min(model.Caret, to), std::max(model.Caret, to), {}, UndoModel::Run::Erasing);
    }
    void Undo()
    {
        // The controller undoes first here, as the model cannot foretell the result and copies it.
        // Compare then still checks boundaries, word starts and counts on the copied state.
        if (!undo.Known) {
            real.Undo();
            Resync();
            return;
        }
        Check(real.CanUndo() == undo.Before.has_value(), "CanUndo");
        real.Undo();
        // With nothing to undo the model keeps its state, and the next Compare shows whether the
        // controller kept its own.
        if (!undo.Before)
            return;
        model = *undo.Before;
        // Before keeps its old value but is not used again until an edit or a new text makes it
        // known.
        undo.Known = false;
        undo.Last = UndoModel::Run::Other;
    }
    void Resync()
    {
        model.Text = real.Text().Bytes();
        model.Caret = real.Caret();
        model.Anchor = real.Anchor();
        undo.Last = UndoModel::Run::Other;
    }
    void SetText(text::EditText text)
    {
        // Taken before the text is moved into the controller.
        const std::string bytes = text.Bytes();
        const bool same = bytes == model.Text;
        real.SetText(std::move(text));
        // Setting the text already there is expected to change nothing: caret, selection and undo
        // all stay.
        if (same)
            return;
        model = Model{bytes, 0, 0};
        // A new text starts without history: Before is empty yet known, so CanUndo must now be
        // false.
        undo = UndoModel{};
    }

    void Perform(text::KeyAction action)
    {
        const Model& m = model;
        switch (action) {
        case text::KeyAction::SelectAll:
            Select(0, m.Text.size());
            break;
        case text::KeyAction::Undo:
            Undo();
            // Returns without reaching the Perform call at the end, since Undo has already called
            // the controller; going on would undo twice.
            return;
        case text::KeyAction::NextChar:
            // With a selection, a plain move only collapses it to the edge on that side and does
            // not step past it. The extending moves start from the caret instead and leave the
            // anchor alone.
            MoveTo(m.HasSelection() ? m.End() : m.Next(m.Caret), false);
            break;
        case text::KeyAction::PreviousChar:
            MoveTo(m.HasSelection() ? m.Start() : m.Previous(m.Caret), false);
            break;
        case text::KeyAction::SelectNextChar:
            MoveTo(m.Next(m.Caret), true);
            break;
        case text::KeyAction::SelectPreviousChar:
            MoveTo(m.Previous(m.Caret), true);
            break;
        case text::KeyAction::Start:
            MoveTo(0, false);
            break;
        case text::KeyAction::End:
            MoveTo(m.Text.size(), false);
            break;
        case text::KeyAction::SelectToStart:
            MoveTo(0, true);
            break;
        case text::KeyAction::SelectToEnd:
            MoveTo(m.Text.size(), true);
            break;
        case text::KeyAction::NextWord:
            MoveTo(m.NextWordStart(m.Caret), false);
            break;
        case text::KeyAction::PreviousWord:
            MoveTo(m.PreviousWordStart(m.Caret), false);
            break;
        case text::KeyAction::SelectNextWord:
            MoveTo(m.NextWordStart(m.Caret), true);
            break;
        case text::KeyAction::SelectPreviousWord:
            MoveTo(m.PreviousWordStart(m.Caret), true);
            break;
        case text::KeyAction::EraseWordBefore:
            EraseTo(m.PreviousWordStart(m.Caret));
            break;
        case text::KeyAction::EraseWordAfter:
            EraseTo(m.NextWordStart(m.Caret));
            break;
        case text::KeyAction::EraseNext:
            EraseTo(m.Next(m.Caret));
            break;
        case text::KeyAction::ErasePrevious:
            EraseTo(m.Previous(m.Caret));
            break;
        default:
            break;
        }
        // Perform must accept these actions even when they have no effect, such as erasing
        // backwards at the start.
        Check(real.Perform(action), "an edit's own action refused");
    }

    void Step(Input& in)
    {
        // Typing and key actions each get two of the eleven values and so come up more often.
        // Changing the divisor or the case numbers gives stored inputs another meaning.
        switch (in.Byte() % 11) {
        case 0:
        case 1: {
            const std::string typed = in.Piece();
            // Without a selection Start and End are both the caret, so this is a plain insertion
            // there.
            Apply(model.Start(), model.End(), typed, UndoModel::Run::Typing);
            real.Type(typed);
            break;
        }
        case 2:
        case 3:
            Perform(kKeyActions[in.Byte() % std::size(kKeyActions)]);
            break;
        case 4: {
            // Can be up to two past the end of the text. It comes from a single byte, so in a long
            // text it reaches no further than 255.
            const std::size_t anchor = in.Offset(model.Text.size());
            const std::size_t caret = in.Offset(model.Text.size());
            Select(anchor, caret);
            // Gets the raw offsets, so that the controller's own handling of offsets beyond the
            // text or inside a character is compared with the model's.
            real.Select(anchor, caret);
            break;
        }
        case 5: {
            const std::string pasted = in.Piece();
            undo.Last = UndoModel::Run::Other;
            Apply(model.Start(), model.End(), pasted, UndoModel::Run::Other);
            real.Insert(std::string_view(pasted));
            break;
        }
        case 6: {
            // An edit from outside, as assistive technology makes.
            std::size_t from = in.Offset(model.Text.size());
            std::size_t to = in.Offset(model.Text.size());
            const std::string with = in.Byte() % 2 == 0 ? std::string() : in.Piece();
            real.Replace(from, to, with);
            from = model.AtOrBefore(from);
            // A reversed range becomes an empty one at its first offset: in ASCII text, 7 and 3
            // become 7 and 7, an insertion at 7.
            to = model.AtOrBefore(std::max(from, to));
            // Needed for an empty replacement of an empty range, where Apply returns early: the
            // run is expected to end there too.
            undo.Last = UndoModel::Run::Other;
            Apply(from, to, with, UndoModel::Run::Other);
            break;
        }
        case 7:
            // Without a selection nothing is deleted, and a run of typing or erasing goes on.
            if (model.HasSelection())
                Apply(model.Start(), model.End(), {}, UndoModel::Run::Other);
            real.DeleteSelection();
            break;
        case 8: {
            // Snapped first, because WordAround needs a boundary. The word is then selected with
            // the anchor at its start and the caret at its end.
            const std::size_t at = model.AtOrBefore(in.Offset(model.Text.size()));
            const auto [from, to] = model.WordAround(at);
            Select(from, to);
            real.SelectWordAt(at);
            break;
        }
        case 9: {
            // A generated text, whole or pasted, or a stored one.
            std::string piece;
            // One to six printable ASCII characters, repeated 1 to 24 times below: at most 144
            // bytes.
            for (std::size_t i = 1 + in.Byte() % 6; i > 0; --i)
                piece += static_cast<char>(' ' + in.Byte() % 95);
            auto generated = std::make_shared<Pattern>(piece, 1 + in.Byte() % 24);
            const std::uint8_t how = in.Byte() % 3;
            if (how == 0) {
                SetText(text::EditText(std::shared_ptr<const runtime::GeneratedText>(generated)));
            } else if (how == 1) {
                const text::EditText text{std::shared_ptr<const runtime::GeneratedText>(generated)};
                undo.Last = UndoModel::Run::Other;
                // The model has no generated texts, so it takes the bytes written out, while the
                // controller gets the text object itself.
                Apply(model.Start(), model.End(), text.Bytes(), UndoModel::Run::Other);
                real.Insert(text);
            } else {
                SetText(text::EditText(in.Piece()));
            }
            break;
        }
        default:
            // Ends the run without touching text or caret, so typing after it must be a new undo
            // step.
            real.EndRun();
            undo.Last = UndoModel::Run::Other;
            break;
        }
    }

    // Takes one byte of input itself, for the UTF-16 query, so adding or dropping a query here
    // shifts the steps that follow.
    void Compare(Input& in) const
    {
        const text::EditText& text = real.Text();
        // Comes first because the later checks use the model's offsets in the controller's text,
        // which means something only when the two texts are equal.
        Check(text.Size() == model.Text.size() && text.Equals(model.Text), "text");
        Check(real.Caret() == model.Caret, "caret");
        Check(real.Anchor() == model.Anchor, "anchor");
        Check(model.AtOrBefore(model.Caret) == model.Caret, "caret off a boundary");
        Check(text.BoundaryAtOrBefore(model.Caret) == model.Caret, "the text's boundaries");
        Check(text.NextBoundary(model.Caret) == model.Next(model.Caret), "next boundary");
        Check(text.PreviousBoundary(model.Caret) == model.Previous(model.Caret), "previous boundary");
        Check(text.NextWordStart(model.Caret) == model.NextWordStart(model.Caret), "next word start");
        Check(text.PreviousWordStart(model.Caret) == model.PreviousWordStart(model.Caret), "previous word start");
        Check(text.Utf16Size() == model.Utf16Before(model.Text.size()), "UTF-16 size");
        Check(text.Utf16Offset(model.Caret) == model.Utf16Before(model.Caret), "UTF-16 offset");
        // Goes up to one unit past the end, where the answer must be the end of the text.
        const std::size_t units = in.Byte() % (text.Utf16Size() + 2);
        // For "a" and a character of four bytes and two units, 2 units must give byte 1: one unit
        // lies before it, and the next boundary, 5, would have three.
        const std::size_t back = text.ByteOffset(units);
        // The boundary with at most `units` units before it, the furthest one.
        Check(model.AtOrBefore(back) == back && model.Utf16Before(back) <= units &&
                  (back == model.Text.size() || model.Utf16Before(model.Next(back)) > units),
              "byte offset of UTF-16 units");
        // Not checked after an undo, when the model no longer knows what the controller can take
        // back.
        Check(!undo.Known || real.CanUndo() == undo.Before.has_value(), "CanUndo");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    Session session;
    // Each step uses at least one byte, so short inputs end by themselves; the limit bounds the
    // time for long ones. Comparing after every step stops at the first one that differs.
    for (int steps = 0; !in.Empty() && steps < 100; ++steps) {
        session.Step(in);
        session.Compare(in);
    }
    return 0;
}
