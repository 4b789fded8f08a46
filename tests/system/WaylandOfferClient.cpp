// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// A Wayland client for the tests that sets the clipboard as a hostile or
// slow program would:
//
//   wayland-offer-client long COUNT BYTES
//       offers COUNT types of BYTES bytes each, then UTF-8 text ("35"),
//       and sets them as the clipboard
//   wayland-offer-client never COUNT BYTES
//       makes 20 offers of COUNT such types each and never sets any
//   wayland-offer-client silent
//       offers UTF-8 text and never answers a read: each reader's pipe is
//       kept open, never written
//   wayland-offer-client trickle TEXT MS
//       offers UTF-8 text and answers each read with TEXT, a byte every MS
//       milliseconds, then ends it
//
// It maps a small window of its own to get the keyboard's focus (and with
// it a serial to set the clipboard with), sets it, destroys the window, so
// that the compositor gives the focus (and with it the new clipboard) back
// to the window under test, prints "set" once its keyboard has left, and
// stays (its offer with it) until killed.
// Exits 1 when the compositor gives it no focus within 30 s.

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kText = "text/plain;charset=utf-8";

enum class Mode { Long, Never, Silent, Trickle };

// A read being answered a byte at a time.
struct Trickle {
    int Fd;
    std::size_t Sent = 0;
};

struct Client {
    wl_compositor* Compositor = nullptr;
    wl_shm* Shm = nullptr;
    xdg_wm_base* WmBase = nullptr;
    wl_seat* Seat = nullptr;
    wl_data_device_manager* Manager = nullptr;
    wl_keyboard* Keyboard = nullptr;
    bool Configured = false;
    bool Focused = false;
    std::uint32_t Serial = 0;
    Mode How = Mode::Long;
    std::string Text = "35";
    std::vector<int> Silent;
    std::vector<Trickle> Trickles;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* client = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        client->Compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        client->Shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        client->WmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, wl_seat_interface.name) == 0 && client->Seat == nullptr)
        client->Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, wl_data_device_manager_interface.name) == 0)
        client->Manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistry{&Global, &GlobalRemove};

void Ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}
constexpr xdg_wm_base_listener kWmBase{&Ping};

void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->Configured = true;
}
constexpr xdg_surface_listener kSurface{&SurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener kToplevel = [] {
    xdg_toplevel_listener listener{};
    listener.configure = &ToplevelConfigure;
    listener.close = &ToplevelClose;
    return listener;
}();

void KeyMap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t)
{
    close(fd);
}
void KeyEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*)
{
    auto* client = static_cast<Client*>(data);
    client->Focused = true;
    client->Serial = serial;
}
void KeyLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
{
    static_cast<Client*>(data)->Focused = false;
}
void Key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
constexpr wl_keyboard_listener kKeyboard{&KeyMap, &KeyEnter, &KeyLeave, &Key, &Modifiers, nullptr};

void Target(void*, wl_data_source*, const char*) {}
void Send(void* data, wl_data_source*, const char* type, std::int32_t fd)
{
    auto* client = static_cast<Client*>(data);
    if (std::strcmp(type, kText) != 0) {
        close(fd);
        return;
    }
    switch (client->How) {
    case Mode::Silent:
        client->Silent.push_back(fd);
        break;
    case Mode::Trickle:
        client->Trickles.push_back(Trickle{fd});
        break;
    default:
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): silences warn_unused_result
        (void)!write(fd, client->Text.data(), client->Text.size());
        close(fd);
        break;
    }
}
void Cancelled(void*, wl_data_source*) {}
constexpr wl_data_source_listener kSource{&Target, &Send, &Cancelled, nullptr, nullptr, nullptr};

// A white buffer of w x h from shared memory, for the window to be mapped.
wl_buffer* WhiteBuffer(wl_shm* shm, int w, int h)
{
    const int stride = w * 4;
    const int size = stride * h;
    const int fd = memfd_create("wayland-offer-client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    void* pixels = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return nullptr;
    std::memset(pixels, 0xff, static_cast<std::size_t>(size));
    munmap(pixels, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

bool Flush(wl_display* display)
{
    while (wl_display_flush(display) < 0) {
        if (errno != EAGAIN)
            return false;
        pollfd out{wl_display_get_fd(display), POLLOUT, 0};
        poll(&out, 1, 1000);
    }
    return true;
}

// A source offering `count` types of `bytes` bytes each (each one unique).
wl_data_source* LongSource(wl_display* display, Client& client, long count, long bytes)
{
    wl_data_source* source = wl_data_device_manager_create_data_source(client.Manager);
    wl_data_source_add_listener(source, &kSource, &client);
    for (long i = 0; i < count; ++i) {
        std::string type = "application/x-offer-" + std::to_string(i) + "-";
        type.resize(static_cast<std::size_t>(std::max(bytes, 1L)) - 1, 'x');
        wl_data_source_offer(source, type.c_str());
        if (i % 16 == 15 && !Flush(display))
            break;
    }
    return source;
}

int Usage()
{
    std::fprintf(stderr, "usage: wayland-offer-client long|never COUNT BYTES | silent | trickle TEXT MS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Client client;
    const std::string mode = argc >= 2 ? argv[1] : "";
    long count = 0;
    long bytes = 0;
    long interval = 0;
    if ((mode == "long" || mode == "never") && argc == 4) {
        client.How = mode == "long" ? Mode::Long : Mode::Never;
        count = std::strtol(argv[2], nullptr, 10);
        bytes = std::strtol(argv[3], nullptr, 10);
    } else if (mode == "silent" && argc == 2) {
        client.How = Mode::Silent;
    } else if (mode == "trickle" && argc == 4) {
        client.How = Mode::Trickle;
        client.Text = argv[2];
        interval = std::strtol(argv[3], nullptr, 10);
    } else {
        return Usage();
    }
    std::signal(SIGPIPE, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland-offer-client: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &client);
    wl_display_roundtrip(display);
    if (client.Compositor == nullptr || client.Shm == nullptr || client.WmBase == nullptr || client.Seat == nullptr ||
        client.Manager == nullptr) {
        std::fprintf(stderr, "wayland-offer-client: the compositor lacks what a window with a clipboard needs\n");
        return 1;
    }
    xdg_wm_base_add_listener(client.WmBase, &kWmBase, &client);
    client.Keyboard = wl_seat_get_keyboard(client.Seat);
    wl_keyboard_add_listener(client.Keyboard, &kKeyboard, &client);
    wl_data_device* device = wl_data_device_manager_get_data_device(client.Manager, client.Seat);

    wl_surface* surface = wl_compositor_create_surface(client.Compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.WmBase, surface);
    xdg_surface_add_listener(shellSurface, &kSurface, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, &client);
    xdg_toplevel_set_title(toplevel, "wayland-offer-client");
    wl_surface_commit(surface);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    bool attached = false;
    while (!client.Focused) {
        if (client.Configured && !attached) {
            wl_surface_attach(surface, WhiteBuffer(client.Shm, 64, 64), 0, 0);
            wl_surface_commit(surface);
            attached = true;
        }
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "wayland-offer-client: no keyboard focus came\n");
            return 1;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
    }
    if (client.How == Mode::Never) {
        for (int i = 0; i < 20; ++i)
            LongSource(display, client, count, bytes);
    } else {
        wl_data_source* source = LongSource(display, client, client.How == Mode::Long ? count : 0, bytes);
        wl_data_source_offer(source, kText);
        wl_data_device_set_selection(device, source, client.Serial);
    }
    if (!Flush(display) || wl_display_roundtrip(display) < 0)
        return 1;
    // The focus goes back to the window under test.
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(shellSurface);
    wl_surface_destroy(surface);
    while (client.Focused) {
        if (Clock::now() > deadline + std::chrono::seconds(30)) {
            std::fprintf(stderr, "wayland-offer-client: the keyboard's focus stayed\n");
            return 1;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
    }
    std::printf("set\n");
    std::fflush(stdout);
    Clock::time_point next = Clock::now();
    for (;;) {
        int timeout = -1;
        if (!client.Trickles.empty())
            timeout = static_cast<int>(
                std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        pollfd in{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&in, 1, timeout) > 0 && wl_display_dispatch(display) < 0)
            break;
        if (client.Trickles.empty() || Clock::now() < next)
            continue;
        // A byte to each read; a read sent whole ends.
        std::erase_if(client.Trickles, [&](Trickle& each) {
            if (each.Sent < client.Text.size()) {
                if (write(each.Fd, client.Text.data() + each.Sent, 1) != 1) {
                    // The reader gave up.
                    close(each.Fd);
                    return true;
                }
                ++each.Sent;
            }
            if (each.Sent < client.Text.size())
                return false;
            close(each.Fd);
            return true;
        });
        next = Clock::now() + std::chrono::milliseconds(interval);
        Flush(display);
    }
    return 0;
}
