// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "window/EditField.h"

#include "runtime/MemoryHeadroom.h"

#include <utility>

namespace window {

// Lets the search read and write one edit through the content it holds. Reads borrow that content,
// and writes replace it with a new EditText.
std::string EditField::Text() const
{
    const text::EditText& text = edit_.Content();
    // Checked before Bytes builds the copy, so a shortage fails here first.
    runtime::RequireMemory(text.Size());
    return text.Bytes();
}

void EditField::ReadText(const std::function<bool(std::string_view)>& visit) const
{
    const text::EditText& text = edit_.Content();
    text.ForEachRun(0, text.Size(), visit);
}

void EditField::SetText(std::string text)
{
    edit_.SetContent(text::EditText(std::move(text)));
}

void EditField::SetGeneratedText(std::shared_ptr<const runtime::GeneratedText> text)
{
    if (!text->Ascii()) {
        SetText(runtime::MaterializeText(*text));
        return;
    }
    edit_.SetContent(text::EditText(std::move(text)));
}

std::uint64_t EditField::MemoryToHold(const runtime::GeneratedText& text) const
{
    // Must follow the same Ascii test as SetGeneratedText, which makes Size bytes only for other
    // text.
    return text.Ascii() ? 0 : text.Size();
}

} // namespace window
