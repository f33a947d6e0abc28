// The thread that serves the long selections of x11_selection_server: requests the window's
// thread hands over, answered on a connection of its own to the server, in INCR pieces.
#pragma once

#include "window/x11/x11_selection.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

struct x11_selection_server::server {
    // Where a request is answered: a property of the asking program's window, watched from the
    // request on (for its deletions and for the window's end).
    struct asked_into {
        xcb_window_t window;
        xcb_atom_t property;
        // The sequence number of the request that began the watch. The server gives a program that
        // left its window numbers to the next one: what it tells from before is about a window of
        // the same number that another program had, gone since, or about a request into the same
        // property that this one replaced.
        std::uint32_t watched_from = 0;

        bool since(std::uint32_t sequence) const
        {
            return std::int32_t(sequence - watched_from) >= 0;
        }
    };

    struct request {
        xcb_selection_request_event_t event;
        offered_text offer;
        asked_into into{};
    };

    // A text going out in pieces: each is written when the program that asked has taken the last.
    struct transfer {
        asked_into into;
        xcb_atom_t type;
        QByteArray bytes;
        qsizetype sent = 0;
        std::chrono::steady_clock::time_point last_step;
    };

    xcb_connection_t* connection = nullptr;
    int wake = -1; // an eventfd: a request came, or the server is to stop
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    xcb_atom_t text = XCB_ATOM_NONE;
    xcb_atom_t plain_text = XCB_ATOM_NONE;
    xcb_atom_t utf8_text = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;

    std::mutex lock;
    std::deque<request> requests; // under the lock
    bool stopping = false;        // under the lock
    std::promise<void> ended;

    ~server()
    {
        if (connection)
            xcb_disconnect(connection);
        if (wake >= 0)
            close(wake);
    }

    bool is_text(xcb_atom_t target) const
    {
        return target == utf8_string || target == XCB_ATOM_STRING || target == text
               || target == plain_text || target == utf8_text;
    }

    void take(const xcb_selection_request_event_t& event, offered_text offer)
    {
        {
            const std::lock_guard hold(lock);
            requests.push_back({event, std::move(offer)});
        }
        signal();
    }

    void stop()
    {
        {
            const std::lock_guard hold(lock);
            stopping = true;
        }
        signal();
    }

    void signal() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake, &one, sizeof one);
    }

    void run();

private:
    std::vector<request> waiting; // for digits still being made
    std::vector<transfer> transfers;

    void replace(request asked);
    void answer(const xcb_selection_request_event_t& event, xcb_atom_t property) const;
    void begin(const request& asked);
    void step(transfer& sending) const;
    xcb_void_cookie_t watch(xcb_window_t window, bool on) const;
    void release(const std::vector<xcb_window_t>& windows) const;
    template <class Match>
    std::vector<xcb_window_t> forget(const Match& match);
    void begin_ready();
    void handle(const xcb_generic_event_t& event);
};

// The server on a connection of its own, with the atoms it needs; none when no connection or
// none of them is to be had.
std::unique_ptr<x11_selection_server::server> connect_server();
