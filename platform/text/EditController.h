// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The editing of a one-line edit, without any window library: the text, the
// caret and the selection, single-level undo with runs of typing and of
// erasing, moves by characters and by words. Whoever shows the edit hears of
// every change through an EditObserver. Positions are byte offsets of the
// text (EditText), always on character boundaries.

#include "text/EditActions.h"
#include "text/EditText.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace text {

// One change of the text.
struct EditChange {
    enum class Kind {
        // Bytes [From, From + Removed) became Inserted bytes; the caret and
        // the anchor are after what went in.
        Replaced,
        // A new whole text, the caret at its start.
        Set,
        // The undo step swapped in, with its caret and anchor.
        Undone,
    };
    Kind What = Kind::Replaced;
    std::size_t From = 0;
    std::size_t Removed = 0;
    std::size_t Inserted = 0;
    // The caret and the anchor before the change.
    std::size_t OldCaret = 0;
    std::size_t OldAnchor = 0;
};

class EditObserver {
public:
    // Before the text changes (it is still the old one) and after.
    virtual void TextChanging(const EditChange& change) = 0;
    virtual void TextChanged(const EditChange& change) = 0;
    // A move of the caret or the selection was asked for, the text staying;
    // the positions may be the same as before.
    virtual void SelectionMoved(std::size_t oldCaret, std::size_t oldAnchor) = 0;

protected:
    ~EditObserver() = default;
};

class EditController {
public:
    explicit EditController(EditObserver& observer) : observer_(observer) {}

    const EditText& Text() const noexcept { return text_; }
    std::size_t Caret() const noexcept { return caret_; }
    std::size_t Anchor() const noexcept { return anchor_; }
    bool HasSelection() const noexcept { return caret_ != anchor_; }
    std::size_t SelectionStart() const noexcept { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t SelectionEnd() const noexcept { return caret_ < anchor_ ? anchor_ : caret_; }
    std::size_t SelectionBytes() const noexcept { return SelectionEnd() - SelectionStart(); }
    bool CanUndo() const noexcept { return undo_ != nullptr; }
    // The last change of the text was an undo, which a redo takes back.
    bool CanRedo() const noexcept { return undo_ != nullptr && undone_; }

    // Replaces the whole text: the caret at the start, nothing to undo. An
    // equal text changes nothing (comparing a generated text may throw
    // std::bad_alloc). The old text is let go before the new one is held.
    void SetText(EditText text);

    // The selection from `anchor` to `caret`, any offsets, moved back to
    // character boundaries (clamped to the text).
    void Select(std::size_t anchor, std::size_t caret);
    void SelectAll() { Select(0, text_.Size()); }
    void Deselect() { Select(caret_, caret_); }
    // The caret to boundary `to`, collapsing the selection there (the anchor
    // follows) or extending it (the anchor stays where it is).
    enum class Selection : bool { Collapse, Extend };
    void MoveTo(std::size_t to, Selection selection);
    // The run of one kind of characters around boundary `at`, as a double
    // click selects it.
    void SelectWordAt(std::size_t at);

    // Does `action` when it is a move, an erase, select-all, undo or redo,
    // and says so; the clipboard's actions, typing and the context menu are
    // the caller's.
    bool Perform(KeyAction action);

    // Replaces the selection by typed bytes: a run of typing is one step to
    // undo, as long as the caret is not moved in between.
    void Type(std::string_view bytes);
    // Replaces the selection by `text` (a paste), as a step of its own.
    void Insert(std::string_view bytes);
    void Insert(const EditText& text);
    // Replaces [from, to) (any offsets, moved back to boundaries) as a step
    // of its own: an edit from outside, as assistive technology makes.
    void Replace(std::size_t from, std::size_t to, std::string_view with);
    void DeleteSelection();
    // Swaps the text with the undo step, which then holds what was undone:
    // undoing again brings it back.
    void Undo();
    // Takes back the undo that was the last change, if it was: the same swap
    // again. Nothing otherwise, so that a redo never undoes an edit.
    void Redo();

    // Ends a run of typing or erasing, so that the next one is a new step.
    void EndRun() noexcept { lastEdit_ = EditKind::Other; }

private:
    enum class EditKind { Other, Typing, Erasing };
    struct Snapshot {
        EditText Text;
        std::size_t Caret = 0;
        std::size_t Anchor = 0;
    };

    void BeginEdit(EditKind kind);
    // Replaces [from, to) by `bytes` or by `text` as one edit.
    void Apply(std::size_t from, std::size_t to, std::string_view bytes, EditKind kind);
    void Apply(std::size_t from, std::size_t to, const EditText& text, EditKind kind);
    template <class Replacement>
    void ApplyReplacement(std::size_t from, std::size_t to, const Replacement& with, std::size_t inserted,
                          EditKind kind);
    void EraseTo(std::size_t to);

    EditObserver& observer_;
    EditText text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    std::unique_ptr<Snapshot> undo_;
    EditKind lastEdit_ = EditKind::Other;
    // The undo step holds what an undo took away (see CanRedo).
    bool undone_ = false;
};

} // namespace text
