// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A control or buffer that holds a text: the search reads the bounds from
// fields and writes its answer into one.

#include "runtime/GeneratedText.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Field {
public:
    virtual ~Field() = default;

    // The whole text the field holds now.
    virtual std::string Text() const = 0;

    // Calls visit with the text in order, one contiguous run at a time,
    // where it lies: no copy of the whole for fields that keep it in
    // pieces. Stops when visit returns false. The runs are valid only
    // during the call.
    virtual void ReadText(const std::function<bool(std::string_view)>& visit) const
    {
        const std::string text = Text();
        visit(text);
    }

    // Replaces the whole text. The field takes the string over; replacing a
    // text by an equal one changes nothing.
    virtual void SetText(std::string text) = 0;

    // Replaces the whole text by a generated one. Fields that can hold the
    // generator itself override this; the others get its bytes as one
    // string (std::bad_alloc escapes when that cannot be had).
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink, the overrides keep it
    virtual void SetGeneratedText(std::shared_ptr<const runtime::GeneratedText> text)
    {
        SetText(runtime::MaterializeText(*text));
    }
    // The memory SetGeneratedText(text) takes: the bytes of the text, unless
    // the field keeps the generator.
    virtual std::uint64_t MemoryToHold(const runtime::GeneratedText& text) const { return text.Size(); }
};

namespace runtime {

// A field that lives only in memory: for the command-line program and tests.
class MemoryField final : public Field {
public:
    MemoryField() = default;
    explicit MemoryField(std::string text) : text_(std::move(text)) {}

    std::string Text() const override { return text_; }
    void ReadText(const std::function<bool(std::string_view)>& visit) const override { visit(text_); }
    void SetText(std::string text) override
    {
        if (text != text_)
            text_ = std::move(text);
    }

    // The text without a copy, for writing large answers out.
    const std::string& View() const noexcept { return text_; }

private:
    std::string text_;
};

} // namespace runtime
