// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// An edit of the window as the search sees a field: its text read where it
// lies, a whole copy only with the memory for it, an answer kept as its
// generator when it is ASCII.

#include "lineedit/Edit.h"
#include "runtime/Field.h"

namespace window {

class EditField final : public Field {
public:
    explicit EditField(TEdit& edit) noexcept : edit_(edit) {}

    // The whole text, as a copy (EOutOfMemory when the process cannot get
    // the memory for it).
    std::string Text() const override;
    // The text's pieces where they lie (generated runs through a scratch
    // buffer), for reading a bound without a copy of the whole.
    void ReadText(const std::function<bool(std::string_view)>& visit) const override;
    // Replacing the text by an equal one changes nothing (TEdit::SetContent).
    void SetText(std::string text) override;
    // A generated ASCII text is kept as its generator: no memory for its
    // bytes; any other is made into bytes.
    void SetGeneratedText(std::shared_ptr<const runtime::GeneratedText> text) override;
    std::uint64_t MemoryToHold(const runtime::GeneratedText& text) const override;

private:
    TEdit& edit_;
};

} // namespace window
