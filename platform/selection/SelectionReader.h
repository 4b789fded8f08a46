// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Reading another program's clipboard or primary selection without
// waiting: Qt's clipboard waits for the other program on the GUI thread, so
// that one that never answers, or answers a byte at a time, freezes the
// window. A reader asks on a thread of its own and hands the text over
// once it has come whole.
//
// One reader runs where an owner runs (SelectionService.h): on X11 beside
// the owner (x11/X11SelectionReader.h), on Wayland the owner itself, through
// the offers its devices hold. Where none runs, the edits read through Qt's
// clipboard.

#include <QClipboard>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace selection {

class SelectionReader {
public:
    // The text that came (UTF-8, whatever the other program sent it as), or
    // nothing: no owner, a refusal, no text offered, a peer that stalled
    // (kStalled without a step), memory that could not be had; on Wayland
    // also a pipe closed before its first byte, which may be the
    // compositor's doing (the edit then asks Qt's clipboard).
    using Done = std::function<void(std::optional<std::string> text)>;

    // A read is given up after this long without anything from the other
    // program: the stall after which the owners drop an incremental
    // transfer too.
    static constexpr int kStalledSeconds = 15;

    virtual ~SelectionReader() = default;

    // Asks the owner of `mode` for its text and returns at once; `done` is
    // called once, on the GUI thread, when the text has come whole or the
    // read ended without it. Returns the read's number; 0 when this reader
    // does not read `mode` (the caller uses Qt's clipboard).
    virtual std::uint64_t Read(QClipboard::Mode mode, Done done) = 0;

    // Ends read `id` early, its work and the memory it took with it. Its
    // `done` may still come when it was on its way already: callers keep
    // their own count of which read they wait for.
    virtual void Cancel(std::uint64_t id) = 0;

    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

protected:
    SelectionReader() = default;
};

// Calls `done` with `text` on the GUI thread, from any thread.
void DeliverOnGuiThread(SelectionReader::Done done, std::optional<std::string> text);

} // namespace selection
