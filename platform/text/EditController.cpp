// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "text/EditController.h"

#include <algorithm>
#include <utility>

namespace text {

// The new text starts with no history: the undo step goes, and the run ends so that the first key
// typed takes a snapshot. An equal text returns before the observer hears anything, and leaves the
// caret, the selection and the undo step as they were.
void EditController::SetText(EditText text)
{
    if (text_.Equals(text))
        return;
    // Built while text_ still holds the old text, since the sizes, caret and anchor it reports are
    // lost further down.
    const EditChange change{EditChange::Kind::Set, 0, text_.Size(), text.Size(), caret_, anchor_};
    observer_.TextChanging(change);
    // The old text goes first, so that the two are never held at once beyond
    // what the undo step or the clipboard still share.
    text_ = EditText();
    undo_.reset();
    undone_ = false;
    text_ = std::move(text);
    caret_ = anchor_ = 0;
    lastEdit_ = EditKind::Other;
    observer_.TextChanged(change);
}

void EditController::Select(std::size_t anchor, std::size_t caret)
{
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    anchor_ = text_.BoundaryAtOrBefore(anchor);
    caret_ = text_.BoundaryAtOrBefore(caret);
    EndRun();
    observer_.SelectionMoved(oldCaret, oldAnchor);
}

// Takes `to` as it is, where Select moves its offsets back to boundaries. Perform keeps to this by
// passing only 0, the text's size, a selection edge or an offset that EditText worked out.
void EditController::MoveTo(std::size_t to, Selection selection)
{
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = to;
    if (selection == Selection::Collapse)
        anchor_ = to;
    EndRun();
    observer_.SelectionMoved(oldCaret, oldAnchor);
}

void EditController::SelectWordAt(std::size_t at)
{
    const ByteRange word = text_.WordAround(at);
    Select(word.From, word.To);
}

bool EditController::Perform(KeyAction action)
{
    const EditText& t = text_;
    // With a selection, Left and Right go to its edge and end it.
    switch (action) {
    case KeyAction::SelectAll:
        SelectAll();
        break;
    case KeyAction::Undo:
        Undo();
        break;
    case KeyAction::Redo:
        Redo();
        break;
    case KeyAction::NextChar:
        MoveTo(HasSelection() ? SelectionEnd() : t.NextBoundary(caret_), Selection::Collapse);
        break;
    case KeyAction::PreviousChar:
        MoveTo(HasSelection() ? SelectionStart() : t.PreviousBoundary(caret_), Selection::Collapse);
        break;
    case KeyAction::SelectNextChar:
        MoveTo(t.NextBoundary(caret_), Selection::Extend);
        break;
    case KeyAction::SelectPreviousChar:
        MoveTo(t.PreviousBoundary(caret_), Selection::Extend);
        break;
    case KeyAction::Start:
        MoveTo(0, Selection::Collapse);
        break;
    case KeyAction::End:
        MoveTo(t.Size(), Selection::Collapse);
        break;
    case KeyAction::SelectToStart:
        MoveTo(0, Selection::Extend);
        break;
    case KeyAction::SelectToEnd:
        MoveTo(t.Size(), Selection::Extend);
        break;
    case KeyAction::NextWord:
        MoveTo(t.NextWordStart(caret_), Selection::Collapse);
        break;
    case KeyAction::PreviousWord:
        MoveTo(t.PreviousWordStart(caret_), Selection::Collapse);
        break;
    case KeyAction::SelectNextWord:
        MoveTo(t.NextWordStart(caret_), Selection::Extend);
        break;
    case KeyAction::SelectPreviousWord:
        MoveTo(t.PreviousWordStart(caret_), Selection::Extend);
        break;
    case KeyAction::EraseWordBefore:
        // EraseTo uses this offset only when nothing is selected. With a selection, all four erase
        // actions delete just that.
        EraseTo(t.PreviousWordStart(caret_));
        break;
    case KeyAction::EraseWordAfter:
        EraseTo(t.NextWordStart(caret_));
        break;
    case KeyAction::EraseNext:
        EraseTo(t.NextBoundary(caret_));
        break;
    case KeyAction::ErasePrevious:
        EraseTo(t.PreviousBoundary(caret_));
        break;
    case KeyAction::Copy:
    case KeyAction::Cut:
    case KeyAction::Paste:
    case KeyAction::Type:
    case KeyAction::ContextMenu:
        return false;
    }
    return true;
}

// Called before the text changes, as the snapshot must hold the state to come back to. Returning
// early is sound because lastEdit_ is Typing or Erasing only after an edit that took its snapshot
// here, and Undo and SetText reset it.
void EditController::BeginEdit(EditKind kind)
{
    // A run of typing, or of erasing, is one step to undo, as long as the
    // caret has not been moved in between.
    if (kind != EditKind::Other && lastEdit_ == kind && !HasSelection())
        return;
    // Overwrites the previous snapshot, which is what keeps undo to a single level.
    undo_ = std::make_unique<Snapshot>(Snapshot{text_, caret_, anchor_});
    undone_ = false;
    lastEdit_ = kind;
}

template <class Replacement>
void EditController::ApplyReplacement(std::size_t from, std::size_t to, const Replacement& with, std::size_t inserted,
                                      EditKind kind)
{
    // Backspace at the start of the text ends here: it must not spend the undo step or report a
    // change.
    if (from == to && inserted == 0)
        return;
    BeginEdit(kind);
    const EditChange change{EditChange::Kind::Replaced, from, to - from, inserted, caret_, anchor_};
    observer_.TextChanging(change);
    text_.Replace(from, to - from, with);
    // Inserted bytes may end in the middle of a character that the bytes after them complete, so
    // the end of the insertion is moved back to a boundary.
    caret_ = anchor_ = text_.BoundaryAtOrBefore(from + inserted);
    lastEdit_ = kind;
    observer_.TextChanged(change);
}

void EditController::Apply(std::size_t from, std::size_t to, std::string_view bytes, EditKind kind)
{
    ApplyReplacement(from, to, bytes, bytes.size(), kind);
}

void EditController::Apply(std::size_t from, std::size_t to, const EditText& text, EditKind kind)
{
    ApplyReplacement(from, to, text, text.Size(), kind);
}

// Typing over a selection takes a new snapshot, and the keys after it join that step: with "abc"
// selected, typing "x" and "y" is undone at once, back to "abc" selected.
void EditController::Type(std::string_view bytes)
{
    Apply(SelectionStart(), SelectionEnd(), bytes, EditKind::Typing);
}

void EditController::Insert(std::string_view bytes)
{
    // Kind Other takes a new snapshot anyway; ending the run here also covers an empty insertion,
    // which ApplyReplacement drops before BeginEdit.
    EndRun();
    Apply(SelectionStart(), SelectionEnd(), bytes, EditKind::Other);
}

void EditController::Insert(const EditText& text)
{
    EndRun();
    Apply(SelectionStart(), SelectionEnd(), text, EditKind::Other);
}

void EditController::Replace(std::size_t from, std::size_t to, std::string_view with)
{
    from = text_.BoundaryAtOrBefore(from);
    // A `to` before `from` gives an empty range, so that (5, 2) inserts at 5.
    to = text_.BoundaryAtOrBefore(std::max(from, to));
    EndRun();
    Apply(from, to, with, EditKind::Other);
}

void EditController::DeleteSelection()
{
    if (HasSelection())
        Apply(SelectionStart(), SelectionEnd(), std::string_view(), EditKind::Other);
}

// `to` may lie on either side of the caret: from caret 5, 3 erases [3, 5) and 8 erases [5, 8).
// Both directions are of kind Erasing and so share one run.
void EditController::EraseTo(std::size_t to)
{
    if (HasSelection())
        DeleteSelection();
    else
        Apply(std::min(caret_, to), std::max(caret_, to), std::string_view(), EditKind::Erasing);
}

void EditController::Undo()
{
    if (undo_ == nullptr)
        return;
    const EditChange change{EditChange::Kind::Undone, 0, text_.Size(), undo_->Text.Size(), caret_, anchor_};
    observer_.TextChanging(change);
    // One step, as a classic edit keeps it: undoing again brings the edit back.
    Snapshot current{text_, caret_, anchor_};
    text_ = undo_->Text;
    caret_ = undo_->Caret;
    anchor_ = undo_->Anchor;
    *undo_ = std::move(current);
    undone_ = !undone_;
    // Without this, typing on after an undo could join the old run: BeginEdit would take no
    // snapshot and CanRedo would stay true.
    lastEdit_ = EditKind::Other;
    observer_.TextChanged(change);
}

void EditController::Redo()
{
    // The swap turns undone_ back to false, so a second redo in a row does nothing.
    if (CanRedo())
        Undo();
}

} // namespace text
