// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The root of the objects an event handler can be told about, and the shape
// of such a handler.

#include <functional>

// Base of every object an event handler can be told about as its Sender.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An event handler: told which object raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;
