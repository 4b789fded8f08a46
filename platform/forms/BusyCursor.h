// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

namespace forms {

// The busy cursor over all of the program's windows, from construction to
// destruction. Handlers run on the GUI thread and the search runs to its end
// inside one, so no timer can fire to put the cursor up once it has taken
// 0.1 s, and no other thread may touch the windows. The cursor is therefore
// put up before every handler and sent to the window system at once, before
// the long work starts; for a handler done in a few milliseconds the change
// cannot be seen. Flushing sends requests only: no event is read or handled,
// so no input reaches the windows while the handler runs.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_;
};

} // namespace forms
