// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edit's controller on its own, without any window library: moves and
// selection edges, word moves, typing and erasing, the runs that make one
// undo step, and what it tells its observer.

#include "text/EditController.h"

#include "support/EditMarks.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using test_support::Marks;
using test_support::ParseMarks;

namespace {

// What a person does: a key's action, typed text, a paste, a click that puts
// the caret at a byte offset, an edit from outside.
struct Typed {
    std::string Bytes;
};
struct Pasted {
    std::string Bytes;
};
struct Clicked {
    std::size_t At;
};
struct ReplacedFromOutside {
    std::size_t From;
    std::size_t To;
    std::string With;
};
using Step = std::variant<text::KeyAction, Typed, Pasted, Clicked, ReplacedFromOutside>;

// Remembers what the controller told, and checks that what it tells before
// a change sees the old text and what it tells after sees the new one.
class Recorder final : public text::EditObserver {
public:
    void TextChanging(const text::EditChange& change) override
    {
        before = edit->Text().Bytes();
        EXPECT_EQ(change.OldCaret, edit->Caret());
        EXPECT_EQ(change.OldAnchor, edit->Anchor());
        if (change.What == text::EditChange::Kind::Replaced)
            EXPECT_LE(change.From + change.Removed, before.size());
        else
            EXPECT_EQ(change.Removed, before.size());
    }
    void TextChanged(const text::EditChange& change) override
    {
        changes.push_back(change);
        const std::string after = edit->Text().Bytes();
        if (change.What == text::EditChange::Kind::Replaced) {
            // Only [From, From + Removed) changed, into Inserted bytes.
            EXPECT_EQ(after.size(), before.size() - change.Removed + change.Inserted);
            EXPECT_EQ(after.substr(0, change.From), before.substr(0, change.From));
            EXPECT_EQ(after.substr(change.From + change.Inserted), before.substr(change.From + change.Removed));
        } else {
            EXPECT_EQ(change.Inserted, after.size());
        }
    }
    void SelectionMoved(std::size_t, std::size_t) override { ++moves; }

    // The controller told.
    const text::EditController* edit = nullptr;
    std::string before;
    std::vector<text::EditChange> changes;
    int moves = 0;
};

// A controller with a recorder that sees its state.
struct Harness {
    Harness() { recorder.edit = &edit; }
    void Prepare(const std::string& marked)
    {
        const auto state = ParseMarks(marked);
        edit.SetText(text::EditText(state.Text));
        edit.Select(state.Anchor, state.Caret);
        recorder.changes.clear();
        recorder.moves = 0;
    }
    void Do(const Step& step)
    {
        std::visit(
            [&](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, text::KeyAction>)
                    EXPECT_TRUE(edit.Perform(s));
                else if constexpr (std::is_same_v<S, Typed>)
                    edit.Type(s.Bytes);
                else if constexpr (std::is_same_v<S, Pasted>)
                    edit.Insert(s.Bytes);
                else if constexpr (std::is_same_v<S, Clicked>)
                    edit.MoveTo(s.At, text::EditController::Selection::Collapse);
                else
                    edit.Replace(s.From, s.To, s.With);
            },
            step);
    }
    std::string State() const { return Marks(edit.Text().Bytes(), edit.Caret(), edit.Anchor()); }

    Recorder recorder;
    text::EditController edit{recorder};
};

struct StepsCase {
    const char* Name;
    std::string Before;
    std::vector<Step> Steps;
    std::string After;
};

void PrintTo(const StepsCase& c, std::ostream* out)
{
    *out << c.Name;
}

class Steps : public testing::TestWithParam<StepsCase> {};

TEST_P(Steps, LeaveTheEditAsAPersonExpects)
{
    const StepsCase& c = GetParam();
    Harness h;
    h.Prepare(c.Before);
    ASSERT_EQ(h.State(), c.Before);
    for (const Step& step : c.Steps)
        h.Do(step);
    EXPECT_EQ(h.State(), c.After);
}

// Moves and the edges of a selection, never inside a UTF-8 sequence.
INSTANTIATE_TEST_SUITE_P(
    Moves, Steps,
    testing::Values(
        StepsCase{"right over cyrillic", "a|бв", {text::KeyAction::NextChar}, "aб|в"},
        StepsCase{"left over a four-byte character", "a𝄞|b", {text::KeyAction::PreviousChar}, "a|𝄞b"},
        StepsCase{"right at the end stays", "ab|", {text::KeyAction::NextChar}, "ab|"},
        StepsCase{"left at the start stays", "|ab", {text::KeyAction::PreviousChar}, "|ab"},
        StepsCase{"left ends a selection at its start", "a^bc|d", {text::KeyAction::PreviousChar}, "a|bcd"},
        StepsCase{"left ends a backward selection at its start", "a|bc^d", {text::KeyAction::PreviousChar}, "a|bcd"},
        StepsCase{"right ends a selection at its end", "a|bc^d", {text::KeyAction::NextChar}, "abc|d"},
        StepsCase{"selecting right over cyrillic",
                  "a|бc",
                  {text::KeyAction::SelectNextChar, text::KeyAction::SelectNextChar},
                  "a^бc|"},
        StepsCase{"selecting back over the anchor",
                  "ab^c|",
                  {text::KeyAction::SelectPreviousChar, text::KeyAction::SelectPreviousChar},
                  "a|b^c"},
        StepsCase{"selecting to the start keeps the anchor", "a^bc|", {text::KeyAction::SelectToStart}, "|a^bc"},
        StepsCase{"selecting to the end", "a|bc", {text::KeyAction::SelectToEnd}, "a^bc|"},
        StepsCase{"start and end", "a|bc", {text::KeyAction::End, text::KeyAction::Start}, "|abc"},
        StepsCase{"select all puts the caret at the end", "a|bc", {text::KeyAction::SelectAll}, "^abc|"},
        StepsCase{"a click ends the selection", "^abc|", {Clicked{1}}, "a|bc"}));

// Word moves: words of letters, digits and underscores, runs of
// punctuation, blanks between them.
INSTANTIATE_TEST_SUITE_P(
    Words, Steps,
    testing::Values(
        StepsCase{"to the next word", "3; 6|; 9; ", {text::KeyAction::NextWord}, "3; 6; |9; "},
        StepsCase{"to this word's start", "3; 12|; ", {text::KeyAction::PreviousWord}, "3; |12; "},
        StepsCase{"from a word's start to the previous one", "3; |12; ", {text::KeyAction::PreviousWord}, "3|; 12; "},
        StepsCase{"cyrillic words", "один| два", {text::KeyAction::NextWord}, "один |два"},
        StepsCase{"selecting words back", "один два|", {text::KeyAction::SelectPreviousWord}, "один |два^"},
        StepsCase{"selecting words on",
                  "|a_1 b",
                  {text::KeyAction::SelectNextWord, text::KeyAction::SelectNextWord},
                  "^a_1 b|"},
        StepsCase{"next word from a selection starts at the caret", "^ab| cd", {text::KeyAction::NextWord}, "ab |cd"},
        StepsCase{"no-break space and ideographic space are blanks",
                  "a\u00A0b\u3000|c",
                  {text::KeyAction::PreviousWord},
                  "a\u00A0|b\u3000c"}));

// Typing and erasing.
INSTANTIATE_TEST_SUITE_P(
    Edits, Steps,
    testing::Values(StepsCase{"typing", "ab|", {Typed{"x"}, Typed{"y"}}, "abxy|"},
                    StepsCase{"typing replaces the selection", "a^bc|d", {Typed{"x"}}, "ax|d"},
                    StepsCase{"typing cyrillic", "|", {Typed{"ж"}, Typed{"ё"}}, "жё|"},
                    StepsCase{"backspace over cyrillic", "aб|", {text::KeyAction::ErasePrevious}, "a|"},
                    StepsCase{"backspace at the start", "|ab", {text::KeyAction::ErasePrevious}, "|ab"},
                    StepsCase{"delete a four-byte character", "a|𝄞b", {text::KeyAction::EraseNext}, "a|b"},
                    StepsCase{"delete at the end", "ab|", {text::KeyAction::EraseNext}, "ab|"},
                    StepsCase{"backspace erases the selection only", "a^bc|d", {text::KeyAction::ErasePrevious}, "a|d"},
                    StepsCase{"erasing a word erases the selection instead",
                              "12 3^4|5",
                              {text::KeyAction::EraseWordBefore},
                              "12 3|5"},
                    StepsCase{"erasing the word before", "12 345|", {text::KeyAction::EraseWordBefore}, "12 |"},
                    StepsCase{"erasing to the next word", "|12 345", {text::KeyAction::EraseWordAfter}, "|345"},
                    StepsCase{"a paste replaces the selection", "a^bc|d", {Pasted{"жук"}}, "aжук|d"},
                    StepsCase{"nothing pasted over a selection deletes it", "a^bc|d", {Pasted{""}}, "a|d"},
                    StepsCase{"an edit from outside, its ends moved back to boundaries",
                              "|aжb",
                              {ReplacedFromOutside{2, 3, "x"}},
                              "ax|b"},
                    StepsCase{"an edit from outside past the end", "ab|", {ReplacedFromOutside{1, 99, "z"}}, "az|"}));

// Single-level undo: a run of typing or of erasing is one step; moving the
// caret, a selection, a paste or another kind of edit starts a new one;
// undoing again brings the edit back.
INSTANTIATE_TEST_SUITE_P(
    Undo, Steps,
    testing::Values(
        StepsCase{"a run of typing is one step",
                  "12|",
                  {Typed{"3"}, Typed{"4"}, Typed{"5"}, text::KeyAction::Undo},
                  "12|"},
        StepsCase{"undoing again brings it back",
                  "12|",
                  {Typed{"3"}, Typed{"4"}, text::KeyAction::Undo, text::KeyAction::Undo},
                  "1234|"},
        StepsCase{"moving the caret ends the run",
                  "12|",
                  {Typed{"3"}, text::KeyAction::Start, Typed{"0"}, text::KeyAction::Undo},
                  "|123"},
        StepsCase{"a click ends the run", "12|", {Typed{"3"}, Clicked{0}, Typed{"0"}, text::KeyAction::Undo}, "|123"},
        StepsCase{"a run of erasing is one step",
                  "12345|",
                  {text::KeyAction::ErasePrevious, text::KeyAction::ErasePrevious, text::KeyAction::ErasePrevious,
                   text::KeyAction::Undo},
                  "12345|"},
        StepsCase{"erasing after typing is a step of its own",
                  "1|",
                  {Typed{"2"}, Typed{"3"}, text::KeyAction::ErasePrevious, text::KeyAction::Undo},
                  "123|"},
        StepsCase{"typing after erasing is a step of its own",
                  "12|",
                  {text::KeyAction::ErasePrevious, Typed{"x"}, text::KeyAction::Undo},
                  "1|"},
        StepsCase{"typing over a selection starts a step, with the selection back",
                  "a^bc|d",
                  {Typed{"x"}, Typed{"y"}, text::KeyAction::Undo},
                  "a^bc|d"},
        StepsCase{"erasing a selection is a step of its own",
                  "^12345|",
                  {text::KeyAction::EraseNext, text::KeyAction::Undo},
                  "^12345|"},
        StepsCase{"a paste is a step of its own",
                  "1|",
                  {Typed{"2"}, Pasted{"34"}, Typed{"5"}, text::KeyAction::Undo},
                  "1234|"},
        StepsCase{"a paste ends the run before it", "1|", {Typed{"2"}, Pasted{"34"}, text::KeyAction::Undo}, "12|"},
        StepsCase{"an edit from outside is a step of its own",
                  "1|",
                  {Typed{"2"}, ReplacedFromOutside{0, 1, "9"}, text::KeyAction::Undo},
                  "12|"},
        StepsCase{"nothing to undo", "ab|", {text::KeyAction::Undo}, "ab|"},
        StepsCase{"a move changes nothing to undo", "ab|c", {text::KeyAction::End, text::KeyAction::Undo}, "abc|"},
        // Redo takes back the undo that was the last change, never an edit.
        StepsCase{"redo after undo", "12|", {Typed{"3"}, text::KeyAction::Undo, text::KeyAction::Redo}, "123|"},
        StepsCase{"redo without an undo", "12|", {Typed{"3"}, text::KeyAction::Redo}, "123|"},
        StepsCase{"a second redo",
                  "12|",
                  {Typed{"3"}, text::KeyAction::Undo, text::KeyAction::Redo, text::KeyAction::Redo},
                  "123|"},
        StepsCase{"redo after undoing twice",
                  "12|",
                  {Typed{"3"}, text::KeyAction::Undo, text::KeyAction::Undo, text::KeyAction::Redo},
                  "123|"},
        StepsCase{"no redo after a new edit",
                  "12|",
                  {Typed{"3"}, text::KeyAction::Undo, Typed{"x"}, text::KeyAction::Redo},
                  "12x|"},
        StepsCase{"no redo after a paste",
                  "12|",
                  {Typed{"3"}, text::KeyAction::Undo, Pasted{"9"}, text::KeyAction::Redo},
                  "129|"},
        StepsCase{"undo after redo",
                  "12|",
                  {Typed{"3"}, text::KeyAction::Undo, text::KeyAction::Redo, text::KeyAction::Undo},
                  "12|"}));

// The clipboard's actions and typing belong to whoever has the clipboard and
// the key's text.
TEST(EditController, LeavesTheClipboardAndTypingToItsCaller)
{
    Harness h;
    h.Prepare("a^bc|");
    for (const text::KeyAction action :
         {text::KeyAction::Copy, text::KeyAction::Cut, text::KeyAction::Paste, text::KeyAction::Type})
        EXPECT_FALSE(h.edit.Perform(action));
    EXPECT_EQ(h.State(), "a^bc|");
    EXPECT_TRUE(h.recorder.changes.empty());
}

// A new text puts the caret at the start and leaves nothing to undo; an
// equal one changes nothing at all, the selection and the undo step stay.
TEST(EditController, NewTextsAndEqualTexts)
{
    Harness h;
    h.Prepare("12|");
    h.Do(Typed{"3"});
    ASSERT_TRUE(h.edit.CanUndo());
    h.edit.Select(1, 3);
    h.recorder.changes.clear();

    h.edit.SetText(text::EditText(std::string("123")));
    EXPECT_TRUE(h.recorder.changes.empty());
    EXPECT_EQ(h.State(), "1^23|");
    EXPECT_TRUE(h.edit.CanUndo());

    h.edit.SetText(text::EditText(std::string("7")));
    ASSERT_EQ(h.recorder.changes.size(), 1u);
    EXPECT_EQ(h.recorder.changes[0].What, text::EditChange::Kind::Set);
    EXPECT_EQ(h.recorder.changes[0].OldCaret, 3u);
    EXPECT_EQ(h.recorder.changes[0].OldAnchor, 1u);
    EXPECT_EQ(h.State(), "|7");
    EXPECT_FALSE(h.edit.CanUndo());
    h.Do(text::KeyAction::Undo);
    EXPECT_EQ(h.State(), "|7");

    // A new text also leaves nothing to redo.
    h.Do(Typed{"8"});
    h.Do(text::KeyAction::Undo);
    ASSERT_TRUE(h.edit.CanRedo());
    h.edit.SetText(text::EditText(std::string("5")));
    EXPECT_FALSE(h.edit.CanRedo());
    h.Do(text::KeyAction::Redo);
    EXPECT_EQ(h.State(), "|5");
}

// Selections from outside are moved back to character boundaries and kept
// within the text.
TEST(EditController, SelectionsFromOutsideLandOnBoundaries)
{
    struct Case {
        std::size_t Anchor;
        std::size_t Caret;
        const char* After;
    };
    // "aж𝄞": a at 0, ж at 1–2, 𝄞 at 3–6.
    const Case cases[] = {
        {0, 2, "^a|ж𝄞"}, {2, 5, "a^ж|𝄞"}, {6, 1, "a|ж^𝄞"}, {100, 0, "|aж𝄞^"}, {7, 7, "aж𝄞|"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Prepare("|aж𝄞");
        h.edit.Select(c.Anchor, c.Caret);
        EXPECT_EQ(h.State(), c.After) << c.Anchor << ", " << c.Caret;
    }
}

// What the observer hears of each kind of change: the replaced range for an
// edit, the whole text for an undo, nothing for an edit that changes nothing.
TEST(EditController, TellsItsObserverWhatChanged)
{
    Harness h;
    h.Prepare("ab^cd|ef");
    h.Do(Typed{"жж"});
    ASSERT_EQ(h.recorder.changes.size(), 1u);
    const text::EditChange typed = h.recorder.changes[0];
    EXPECT_EQ(typed.What, text::EditChange::Kind::Replaced);
    EXPECT_EQ(typed.From, 2u);
    EXPECT_EQ(typed.Removed, 2u);
    EXPECT_EQ(typed.Inserted, 4u);

    h.Do(text::KeyAction::Undo);
    ASSERT_EQ(h.recorder.changes.size(), 2u);
    EXPECT_EQ(h.recorder.changes[1].What, text::EditChange::Kind::Undone);
    EXPECT_EQ(h.State(), "ab^cd|ef");

    // Nothing erased at the start, nothing pasted without a selection.
    h.edit.MoveTo(0, text::EditController::Selection::Collapse);
    h.Do(text::KeyAction::ErasePrevious);
    h.Do(Pasted{""});
    EXPECT_EQ(h.recorder.changes.size(), 2u);

    // Every move is told, even one that goes nowhere, so that the view can
    // scroll to the caret.
    const int moves = h.recorder.moves;
    h.Do(text::KeyAction::PreviousChar);
    EXPECT_EQ(h.recorder.moves, moves + 1);
}

} // namespace
