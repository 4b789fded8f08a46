// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// A Wayland client for the tests that floods the clipboard's owner with
// readers that never read:
//
//   wayland-flood COUNT
//       maps a small window of its own, so that the compositor gives it the
//       keyboard focus and with it the clipboard's offer; asks for the
//       offer's UTF-8 text COUNT times, each into a pipe of its own whose
//       read end it keeps and never reads; prints "sent COUNT" and stays
//       until killed, so that the pipes stay open.
//
// Exits 2 when it cannot hold COUNT pipes (its own open-file limit), 1 when
// the compositor gives it no text offer within 30 s.

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kText = "text/plain;charset=utf-8";

struct Client {
    wl_compositor* Compositor = nullptr;
    wl_shm* Shm = nullptr;
    xdg_wm_base* WmBase = nullptr;
    wl_seat* Seat = nullptr;
    wl_data_device_manager* Manager = nullptr;
    bool Configured = false;
    // The offer being announced, and the one the selection is now.
    wl_data_offer* Announced = nullptr;
    bool AnnouncedText = false;
    wl_data_offer* Selection = nullptr;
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
// Newer protocol versions add events, never sent to version 1.
const xdg_toplevel_listener kToplevel = [] {
    xdg_toplevel_listener listener{};
    listener.configure = &ToplevelConfigure;
    listener.close = &ToplevelClose;
    return listener;
}();

void OfferType(void* data, wl_data_offer*, const char* type)
{
    if (std::strcmp(type, kText) == 0)
        static_cast<Client*>(data)->AnnouncedText = true;
}
constexpr wl_data_offer_listener kOffer{&OfferType, nullptr, nullptr};

void DataOffer(void* data, wl_data_device*, wl_data_offer* offer)
{
    auto* client = static_cast<Client*>(data);
    client->Announced = offer;
    client->AnnouncedText = false;
    wl_data_offer_add_listener(offer, &kOffer, client);
}
void Enter(void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {}
void Leave(void*, wl_data_device*) {}
void Motion(void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void Drop(void*, wl_data_device*) {}
void SelectionOffer(void* data, wl_data_device*, wl_data_offer* offer)
{
    auto* client = static_cast<Client*>(data);
    if (offer != nullptr && offer == client->Announced && client->AnnouncedText)
        client->Selection = offer;
}
constexpr wl_data_device_listener kDevice{&DataOffer, &Enter, &Leave, &Motion, &Drop, &SelectionOffer};

// A white buffer of w x h from shared memory, for the window to be mapped.
wl_buffer* WhiteBuffer(wl_shm* shm, int w, int h)
{
    const int stride = w * 4;
    const int size = stride * h;
    const int fd = memfd_create("wayland-flood", MFD_CLOEXEC);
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

// Flushes all that waits to go to the compositor.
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

} // namespace

int main(int argc, char** argv)
{
    const long count = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: wayland-flood COUNT\n");
        return 2;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < static_cast<rlim_t>(count) + 64) {
        std::fprintf(stderr, "wayland-flood: an open-file limit of %llu holds no %ld pipes\n",
                     static_cast<unsigned long long>(limit.rlim_cur), count);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland-flood: no Wayland display\n");
        return 1;
    }
    Client client;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &client);
    wl_display_roundtrip(display);
    if (client.Compositor == nullptr || client.Shm == nullptr || client.WmBase == nullptr || client.Seat == nullptr ||
        client.Manager == nullptr) {
        std::fprintf(stderr, "wayland-flood: the compositor lacks what a window with a clipboard needs\n");
        return 1;
    }
    xdg_wm_base_add_listener(client.WmBase, &kWmBase, &client);
    wl_data_device* device = wl_data_device_manager_get_data_device(client.Manager, client.Seat);
    wl_data_device_add_listener(device, &kDevice, &client);

    wl_surface* surface = wl_compositor_create_surface(client.Compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.WmBase, surface);
    xdg_surface_add_listener(shellSurface, &kSurface, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, &client);
    xdg_toplevel_set_title(toplevel, "wayland-flood");
    wl_surface_commit(surface);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool attached = false;
    while (client.Selection == nullptr) {
        if (client.Configured && !attached) {
            wl_surface_attach(surface, WhiteBuffer(client.Shm, 64, 64), 0, 0);
            wl_surface_commit(surface);
            attached = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "wayland-flood: no text offer came\n");
            return 1;
        }
        if (wl_display_roundtrip(display) < 0)
            return 1;
    }
    for (long i = 0; i < count; ++i) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            std::perror("wayland-flood: pipe");
            return 2;
        }
        // The request carries a duplicate of the write end.
        wl_data_offer_receive(client.Selection, kText, ends[1]);
        close(ends[1]);
        if (i % 16 == 15 && !Flush(display))
            return 1;
    }
    if (!Flush(display) || wl_display_roundtrip(display) < 0)
        return 1;
    std::printf("sent %ld\n", count);
    std::fflush(stdout);
    // Stays, the read ends open and unread, answering pings.
    while (wl_display_dispatch(display) >= 0) {
    }
    pause();
    return 0;
}
