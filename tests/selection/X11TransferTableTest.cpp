// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The X11 owner's transfer table driven directly, step by step, on a real X
// server (run under Xvfb): the test hands it requests and property deletions
// as the owner's thread would, with steps of a few bytes, and reads what it
// puts into the requestors' properties. What only whole-program readers
// showed before (a Latin-1 step cut inside a character, the STRING size,
// refused MULTIPLE pairs, idle and finished transfers, the per-client share)
// is seen here in milliseconds.

#include "selection/x11/X11TransferTable.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selection {
namespace {

constexpr std::size_t kStep = 8;

// `before`, then `piece` `times` times.
std::string Repeat(const std::string& before, const std::string& piece, std::size_t times)
{
    std::string out = before;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// One X connection: a client of its own, with windows of its own.
class Client {
public:
    Client() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Client() { xcb_disconnect(connection_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return xcb_connection_has_error(connection_) == 0; }
    xcb_connection_t* Connection() const { return connection_; }

    xcb_window_t NewWindow()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // A round trip, not a flush: the server has made the window before
        // another connection (the owner's) writes into it. Requests of two
        // connections have no order of their own, and on a busy server the
        // owner's property came first and went to no window.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return window;
    }

    xcb_atom_t Atom(const std::string& name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

private:
    xcb_connection_t* connection_;
};

// A property as read: its type and its bytes.
struct Property {
    xcb_atom_t Type;
    std::uint8_t Format;
    std::string Bytes;
};

class X11TransferTableTest : public ::testing::Test {
protected:
    // The connections last for all the tests: an X server resets when its
    // last client leaves, and refuses connections meanwhile.
    static void SetUpTestSuite()
    {
        ownerClient_ = new Client;
        readerClient_ = new Client;
        otherClient_ = new Client;
    }
    static void TearDownTestSuite()
    {
        delete otherClient_;
        delete readerClient_;
        delete ownerClient_;
    }

    void SetUp() override
    {
        ASSERT_TRUE(owner_.Ok() && reader_.Ok() && other_.Ok()) << "needs an X display (DISPLAY)";
        for (std::size_t i = 0; i < kAtomCount; ++i)
            atoms_.ByIndex[i] = owner_.Atom(kX11AtomNames[i]);
        window_ = owner_.NewWindow();
        table_ = std::make_unique<X11TransferTable>(owner_.Connection(), window_, atoms_, kStep,
                                                    ~xcb_get_setup(owner_.Connection())->resource_id_mask);
    }

    static std::shared_ptr<const X11Offer> Offer(std::string text)
    {
        auto offer = std::make_shared<X11Offer>();
        offer->Text = text::EditText(std::move(text));
        return offer;
    }

    xcb_atom_t A(X11Atom atom) const { return atoms_[atom]; }

    // Asks for `target` into `property` on `requestor`, as a request the
    // owner's thread got.
    void Request(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                 const std::shared_ptr<const X11Offer>& offer)
    {
        xcb_selection_request_event_t request{};
        request.response_type = XCB_SELECTION_REQUEST;
        request.time = XCB_CURRENT_TIME;
        request.owner = window_;
        request.requestor = requestor;
        request.selection = A(X11Atom::Clipboard);
        request.target = target;
        request.property = property;
        table_->Answer(request, offer);
    }

    // The property as it is now; nothing where it is not there. Read on the
    // owner's connection, so after everything the table put.
    std::optional<Property> Read(xcb_window_t window, xcb_atom_t property) const
    {
        xcb_connection_t* c = owner_.Connection();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        std::optional<Property> got;
        if (reply != nullptr && reply->type != XCB_ATOM_NONE)
            got = Property{reply->type, reply->format,
                           std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                       static_cast<std::size_t>(xcb_get_property_value_length(reply)))};
        std::free(reply);
        return got;
    }

    // Deletes the property, as a reader does to ask for the next step, and
    // tells the table so; the property then, nothing when no step came.
    std::optional<Property> NextStep(xcb_window_t window, xcb_atom_t property)
    {
        xcb_delete_property(owner_.Connection(), window, property);
        table_->PropertyDeleted(window, property);
        return Read(window, property);
    }

    // Reads an incremental transfer to its end: the bytes of every step
    // joined; each step at most kStep bytes and of the type asked for.
    std::string ReadIncrementally(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        std::string joined;
        for (int steps = 0; steps < 1000; ++steps) {
            const std::optional<Property> step = NextStep(window, property);
            if (!step) {
                ADD_FAILURE() << "a step did not come";
                return joined;
            }
            EXPECT_EQ(step->Type, type);
            EXPECT_LE(step->Bytes.size(), kStep);
            if (step->Bytes.empty())
                return joined;
            joined += step->Bytes;
        }
        ADD_FAILURE() << "no end";
        return joined;
    }

    static std::uint32_t Word(const std::string& bytes, std::size_t at)
    {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at * 4, 4);
        return value;
    }

    static inline Client* ownerClient_ = nullptr;
    static inline Client* readerClient_ = nullptr;
    static inline Client* otherClient_ = nullptr;
    Client& owner_ = *ownerClient_;
    Client& reader_ = *readerClient_;
    Client& other_ = *otherClient_;
    X11Atoms atoms_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    std::unique_ptr<X11TransferTable> table_;
};

// Texts longer than a step go in steps that join to the whole, in UTF-8 and
// in Latin-1, where a step never ends inside a character; the transfer ends
// with an empty step and is gone then: a further deletion gets nothing.
TEST_F(X11TransferTableTest, IncrementalTransfersJoinToTheWholeText)
{
    struct Row {
        const char* Name;
        std::string Text;
        bool Latin1;
        std::string Expected;
    };
    const Row rows[] = {
        {"UTF-8 over three steps", "0123456789abcdefghijklm", false, "0123456789abcdefghijklm"},
        {"UTF-8 cut inside a character", "1234567\xD0\xB6\xD1\x83\xD0\xBA", false, "1234567\xD0\xB6\xD1\x83\xD0\xBA"},
        // 'é' (C3 A9) has its first byte last in the first step.
        {"Latin-1 with a character across a step", "abcdefg\xC3\xA9hijklmn\xC2\xB0xyz", true,
         "abcdefg\xE9hijklmn\xB0xyz"},
        // Every step after the first begins with a continuation byte of the
        // text unless the one before kept its last first byte back.
        {"Latin-1 of two-byte characters after one byte", Repeat("x", "\xC3\xA9\xC2\xB0", 6), true,
         Repeat("x", "\xE9\xB0", 6)},
    };
    const xcb_window_t requestor = reader_.NewWindow();
    const xcb_atom_t property = reader_.Atom("_TEST_TRANSFER");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const xcb_atom_t target = row.Latin1 ? xcb_atom_t{XCB_ATOM_STRING} : A(X11Atom::Utf8String);
        Request(requestor, target, property, Offer(row.Text));
        const std::optional<Property> start = Read(requestor, property);
        ASSERT_TRUE(start.has_value());
        ASSERT_EQ(start->Type, A(X11Atom::Incr));
        ASSERT_EQ(start->Bytes.size(), 4u);
        // The size announced is that of the data sent: Latin-1's own.
        EXPECT_EQ(Word(start->Bytes, 0), row.Expected.size());
        EXPECT_TRUE(table_->Busy());
        EXPECT_EQ(ReadIncrementally(requestor, property, target), row.Expected);
        EXPECT_FALSE(table_->Busy());
        EXPECT_FALSE(NextStep(requestor, property).has_value()) << "a step after the end";
    }
}

// Texts within a step go at once; STRING is offered and sized by Latin-1,
// and refused for a text that does not convert.
TEST_F(X11TransferTableTest, StringIsLatin1AndSizedSo)
{
    const xcb_window_t requestor = reader_.NewWindow();
    const xcb_atom_t property = reader_.Atom("_TEST_AT_ONCE");
    struct Row {
        const char* Name;
        std::string Text;
        std::optional<std::string> Latin1; // nothing: not offered
    };
    const Row rows[] = {
        {"ASCII", "3; 6; ", "3; 6; "},
        {"two-byte Latin-1", "\xC3\xA9\xC2\xB0!", "\xE9\xB0!"},
        {"Cyrillic", "\xD0\xB6", std::nullopt},
        // Longer than a step in UTF-8; its sizes differ too.
        {"Latin-1 beyond a step in UTF-8", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xE9\xE9\xE9\xE9\xE9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const auto offer = Offer(row.Text);
        Request(requestor, A(X11Atom::TargetSizes), property, offer);
        const std::optional<Property> sizes = Read(requestor, property);
        ASSERT_TRUE(sizes.has_value());
        std::optional<std::uint32_t> stringSize;
        std::optional<std::uint32_t> utf8Size;
        for (std::size_t i = 0; i + 1 < sizes->Bytes.size() / 4; i += 2) {
            if (Word(sizes->Bytes, i) == XCB_ATOM_STRING)
                stringSize = Word(sizes->Bytes, i + 1);
            if (Word(sizes->Bytes, i) == A(X11Atom::Utf8String))
                utf8Size = Word(sizes->Bytes, i + 1);
        }
        EXPECT_EQ(utf8Size, row.Text.size());
        EXPECT_EQ(stringSize, row.Latin1 ? std::optional<std::uint32_t>(row.Latin1->size()) : std::nullopt);

        xcb_delete_property(owner_.Connection(), requestor, property);
        Request(requestor, XCB_ATOM_STRING, property, offer);
        const std::optional<Property> text = Read(requestor, property);
        if (!row.Latin1) {
            EXPECT_FALSE(text.has_value());
            continue;
        }
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->Type, xcb_atom_t{XCB_ATOM_STRING});
        EXPECT_EQ(text->Bytes, *row.Latin1);
        EXPECT_FALSE(table_->Busy()) << "a transfer for a text sent at once";
    }
}

// MULTIPLE: each pair converted in order; those that cannot be have their
// property replaced by None in the reply, and nothing is put into it.
TEST_F(X11TransferTableTest, MultipleRefusesThePairsItCannotConvert)
{
    const xcb_window_t requestor = reader_.NewWindow();
    const xcb_atom_t pairsProperty = reader_.Atom("_TEST_PAIRS");
    const xcb_atom_t p1 = reader_.Atom("_TEST_P1");
    const xcb_atom_t p2 = reader_.Atom("_TEST_P2");
    const xcb_atom_t p3 = reader_.Atom("_TEST_P3");
    const xcb_atom_t p4 = reader_.Atom("_TEST_P4");
    const xcb_atom_t p5 = reader_.Atom("_TEST_P5");
    const std::vector<xcb_atom_t> pairs = {
        A(X11Atom::Utf8String),    p1,            // served
        reader_.Atom("image/png"), p2,            // never offered
        A(X11Atom::Multiple),      p3,            // no MULTIPLE inside MULTIPLE
        XCB_ATOM_STRING,           p4,            // the text does not convert to Latin-1
        A(X11Atom::Targets),       XCB_ATOM_NONE, // no property to put it into
        A(X11Atom::Timestamp),     p5,            // served
    };
    xcb_change_property(owner_.Connection(), XCB_PROP_MODE_REPLACE, requestor, pairsProperty, A(X11Atom::AtomPair), 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    Request(requestor, A(X11Atom::Multiple), pairsProperty, Offer("3; \xD0\xB6"));

    const std::optional<Property> reply = Read(requestor, pairsProperty);
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->Bytes.size(), pairs.size() * 4);
    const std::vector<xcb_atom_t> expected = {A(X11Atom::Utf8String),    p1,
                                              reader_.Atom("image/png"), XCB_ATOM_NONE,
                                              A(X11Atom::Multiple),      XCB_ATOM_NONE,
                                              XCB_ATOM_STRING,           XCB_ATOM_NONE,
                                              A(X11Atom::Targets),       XCB_ATOM_NONE,
                                              A(X11Atom::Timestamp),     p5};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Word(reply->Bytes, i), expected[i]) << "word " << i;
    const std::optional<Property> text = Read(requestor, p1);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->Bytes, "3; \xD0\xB6");
    EXPECT_TRUE(Read(requestor, p5).has_value());
    for (const xcb_atom_t refused : {p2, p3, p4})
        EXPECT_FALSE(Read(requestor, refused).has_value()) << refused;
}

// A MULTIPLE property of an odd number of atoms is taken as its whole
// pairs: the last atom, a target without a property, is left out of the
// reply and never read past (any client can send one; the sanitizer build
// stops at a read beyond the pairs).
TEST_F(X11TransferTableTest, MultipleOfAnOddNumberOfAtomsIsCutToWholePairs)
{
    const xcb_window_t requestor = reader_.NewWindow();
    const xcb_atom_t pairsProperty = reader_.Atom("_TEST_ODD_PAIRS");
    const xcb_atom_t p1 = reader_.Atom("_TEST_ODD_P1");
    struct Row {
        const char* Name;
        std::vector<xcb_atom_t> Atoms;
        std::vector<xcb_atom_t> Reply; // empty: refused, nothing put
    };
    const Row rows[] = {
        {"one pair and a target", {A(X11Atom::Utf8String), p1, A(X11Atom::Timestamp)}, {A(X11Atom::Utf8String), p1}},
        {"a lone target", {A(X11Atom::Utf8String)}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        xcb_delete_property(owner_.Connection(), requestor, p1);
        xcb_change_property(owner_.Connection(), XCB_PROP_MODE_REPLACE, requestor, pairsProperty, A(X11Atom::AtomPair),
                            32, static_cast<std::uint32_t>(row.Atoms.size()), row.Atoms.data());
        Request(requestor, A(X11Atom::Multiple), pairsProperty, Offer("3; 6; "));
        const std::optional<Property> reply = Read(requestor, pairsProperty);
        ASSERT_TRUE(reply.has_value());
        if (row.Reply.empty()) {
            EXPECT_EQ(reply->Bytes.size(), row.Atoms.size() * 4) << "the request's property was changed";
            EXPECT_FALSE(Read(requestor, p1).has_value());
            continue;
        }
        ASSERT_EQ(reply->Bytes.size(), row.Reply.size() * 4);
        for (std::size_t i = 0; i < row.Reply.size(); ++i)
            EXPECT_EQ(Word(reply->Bytes, i), row.Reply[i]) << "word " << i;
        const std::optional<Property> text = Read(requestor, p1);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->Bytes, "3; 6; ");
    }
}

// A request that names no property (an obsolete client's) is answered in
// the property named as the target, and the notification names it.
TEST_F(X11TransferTableTest, ARequestWithoutAPropertyIsAnsweredInTheTargets)
{
    const xcb_window_t requestor = reader_.NewWindow();
    xcb_delete_property(owner_.Connection(), requestor, A(X11Atom::Utf8String));
    Request(requestor, A(X11Atom::Utf8String), XCB_ATOM_NONE, Offer("3; 6; "));
    const std::optional<Property> text = Read(requestor, A(X11Atom::Utf8String));
    ASSERT_TRUE(text.has_value()) << "nothing in the target's property";
    EXPECT_EQ(text->Type, A(X11Atom::Utf8String));
    EXPECT_EQ(text->Bytes, "3; 6; ");
    // The notification the reader gets, within a deadline.
    xcb_connection_t* c = reader_.Connection();
    std::optional<xcb_atom_t> notified;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !notified && std::chrono::steady_clock::now() < until;) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == nullptr) {
            pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&ready, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (notify->requestor == requestor)
                notified = notify->property;
        }
        std::free(event);
    }
    ASSERT_TRUE(notified.has_value()) << "no SelectionNotify within 5 s";
    EXPECT_EQ(*notified, A(X11Atom::Utf8String));
}

// A transfer whose reader takes no step for the idle time is dropped: its
// next deletion gets nothing. One that steps in time goes on, and none is
// dropped before the idle time.
TEST_F(X11TransferTableTest, IdleTransfersAreDropped)
{
    const xcb_window_t idle = reader_.NewWindow();
    const xcb_window_t busy = reader_.NewWindow();
    const xcb_atom_t property = reader_.Atom("_TEST_IDLE");
    const auto offer = Offer("0123456789abcdefghijklm");
    Request(idle, A(X11Atom::Utf8String), property, offer);
    Request(busy, A(X11Atom::Utf8String), property, offer);
    table_->DropIdle(std::chrono::steady_clock::now() + X11TransferTable::kIdleTransfer / 2);
    // Both go on: each takes its first step.
    for (const xcb_window_t each : {idle, busy}) {
        const std::optional<Property> first = NextStep(each, property);
        ASSERT_TRUE(first.has_value()) << "dropped before the idle time";
        EXPECT_EQ(first->Bytes, "01234567");
    }
    // Only `busy` steps now; then the clock the table is handed moves on to
    // the idle time after that step's beginning: `idle` has waited longer.
    const auto beforeStep = std::chrono::steady_clock::now();
    ASSERT_TRUE(NextStep(busy, property).has_value());
    table_->DropIdle(beforeStep + X11TransferTable::kIdleTransfer);
    EXPECT_FALSE(NextStep(idle, property).has_value());
    EXPECT_EQ(NextStep(busy, property)->Bytes, "ghijklm");
}

// One client runs at most kMostClientTransfers at once: its next one takes
// the place of its transfer that has waited longest for a step, not of the
// one being read, nor of another client's.
TEST_F(X11TransferTableTest, AClientsShareIsCappedByItsLongestWaiting)
{
    constexpr std::size_t kShare = X11TransferTable::kMostClientTransfers;
    const xcb_atom_t property = reader_.Atom("_TEST_SHARE");
    const auto offer = Offer("0123456789abcdefghijklm");
    std::vector<xcb_window_t> windows;
    for (std::size_t i = 0; i < kShare; ++i) {
        windows.push_back(reader_.NewWindow());
        Request(windows.back(), A(X11Atom::Utf8String), property, offer);
    }
    // Another client's transfer counts in its own share.
    const xcb_window_t others = other_.NewWindow();
    Request(others, A(X11Atom::Utf8String), property, offer);
    // The first one is read from: now windows[1] has waited longest.
    ASSERT_EQ(NextStep(windows[0], property)->Bytes, "01234567");

    const xcb_window_t newest = reader_.NewWindow();
    Request(newest, A(X11Atom::Utf8String), property, offer);
    // Each one but windows[1] goes on.
    EXPECT_FALSE(NextStep(windows[1], property).has_value()) << "the longest-waiting one goes on";
    EXPECT_EQ(NextStep(windows[0], property)->Bytes, "89abcdef");
    for (std::size_t i = 2; i < kShare; ++i)
        EXPECT_EQ(NextStep(windows[i], property)->Bytes, "01234567") << i;
    EXPECT_EQ(NextStep(newest, property)->Bytes, "01234567");
    EXPECT_EQ(NextStep(others, property)->Bytes, "01234567");
}

// All clients together run at most kMostTransfers: beyond, a new one takes
// the place of the one that has waited longest of all.
TEST_F(X11TransferTableTest, AllTransfersAreCappedByTheLongestWaiting)
{
    constexpr std::size_t kShare = X11TransferTable::kMostClientTransfers;
    constexpr std::size_t kClients = X11TransferTable::kMostTransfers / kShare;
    const xcb_atom_t property = reader_.Atom("_TEST_ALL");
    const auto offer = Offer("0123456789abcdefghijklm");
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::vector<xcb_window_t>> windows(kClients);
    for (std::size_t c = 0; c < kClients; ++c) {
        clients.push_back(std::make_unique<Client>());
        ASSERT_TRUE(clients.back()->Ok());
        for (std::size_t i = 0; i < kShare; ++i) {
            windows[c].push_back(clients.back()->NewWindow());
            Request(windows[c].back(), A(X11Atom::Utf8String), property, offer);
        }
    }
    // The very first one is read from: its neighbour has waited longest now.
    ASSERT_EQ(NextStep(windows[0][0], property)->Bytes, "01234567");

    const xcb_window_t newest = other_.NewWindow();
    Request(newest, A(X11Atom::Utf8String), property, offer);
    // Only that one was dropped: every other goes on.
    EXPECT_FALSE(NextStep(windows[0][1], property).has_value()) << "the longest-waiting one goes on";
    EXPECT_EQ(NextStep(windows[0][0], property)->Bytes, "89abcdef");
    for (std::size_t c = 0; c < kClients; ++c)
        for (std::size_t i = c == 0 ? 2 : 0; i < kShare; ++i) {
            const std::optional<Property> first = NextStep(windows[c][i], property);
            EXPECT_TRUE(first.has_value() && first->Bytes == "01234567") << "client " << c << ", transfer " << i;
        }
    EXPECT_EQ(NextStep(newest, property)->Bytes, "01234567");
}

} // namespace
} // namespace selection
