// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The calls that wait for an answer, one queue per client, answered in
// turn: one call of each client that has any, then the next round. A client
// that sends thousands of calls at once delays another's next call by one
// call of its own, not by all of them.
//
// Each call weighs what it holds in bytes (the caller says how much); a
// client's calls weigh at most a bound of their own together, and all the
// clients' at most another: a call beyond either is not taken (its caller
// refuses it). A client's first call is not held to the client's bound,
// nor a call into an empty queue to the bound of all: no call is refused
// for its size alone. A call's weight is given
// back when it leaves the queue, and a client that has no call waiting
// holds nothing.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

namespace lineedit::atspi {

template <typename Client, typename Call, typename Hash = std::hash<Client>>
class CallQueue {
public:
    CallQueue(std::size_t mostPerClient, std::size_t mostInAll) : mostPerClient_(mostPerClient), mostInAll_(mostInAll)
    {
    }

    // Queues `call` of `client` at the end of that client's calls; false
    // (and nothing queued) when it would take the client's or everybody's
    // weight over the bound.
    bool Push(const Client& client, Call call, std::size_t weight)
    {
        auto it = clients_.find(client);
        if (it != clients_.end() && weight > mostPerClient_ - std::min(mostPerClient_, it->second.Weight))
            return false;
        if (!clients_.empty() && weight > mostInAll_ - std::min(mostInAll_, weight_))
            return false;
        if (it == clients_.end()) {
            it = clients_.emplace(client, Waiting{}).first;
            turns_.push_back(client);
        }
        it->second.Calls.push_back({std::move(call), weight});
        it->second.Weight += weight;
        weight_ += weight;
        return true;
    }

    // The first call of the client whose turn it is; none when nothing waits.
    std::optional<Call> Pop()
    {
        while (!turns_.empty()) {
            const Client client = std::move(turns_.front());
            turns_.pop_front();
            const auto it = clients_.find(client);
            if (it == clients_.end() || it->second.Calls.empty())
                continue;
            Entry entry = std::move(it->second.Calls.front());
            it->second.Calls.pop_front();
            it->second.Weight -= entry.Weight;
            weight_ -= entry.Weight;
            if (it->second.Calls.empty())
                clients_.erase(it);
            else
                turns_.push_back(client);
            return std::move(entry.Value);
        }
        return std::nullopt;
    }

    bool Empty() const { return clients_.empty(); }
    // Whether `client` has calls waiting.
    bool Holds(const Client& client) const { return clients_.find(client) != clients_.end(); }
    // The weight of the calls waiting: of `client`, and of all of them.
    std::size_t WeightOf(const Client& client) const
    {
        const auto it = clients_.find(client);
        return it == clients_.end() ? 0 : it->second.Weight;
    }
    std::size_t Weight() const { return weight_; }
    std::size_t Clients() const { return clients_.size(); }

private:
    struct Entry {
        Call Value;
        std::size_t Weight;
    };
    struct Waiting {
        std::deque<Entry> Calls;
        std::size_t Weight = 0;
    };

    std::size_t mostPerClient_;
    std::size_t mostInAll_;
    std::unordered_map<Client, Waiting, Hash> clients_;
    // The clients with calls waiting, each once, the next to be answered first.
    std::deque<Client> turns_;
    std::size_t weight_ = 0;
};

} // namespace lineedit::atspi
