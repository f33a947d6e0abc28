// The text another program offers as the clipboard or the primary selection, or drops onto the
// window, on Wayland: asked for on the connection's thread, into a pipe read here.
#include "window/wayland/wayland_fetch.h"

#include "primary-selection-unstable-v1-client-protocol.h"

#include "window/wayland/pipe_writers.h"
#include "window/wayland/wayland_connection.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// A program that has not written for this long has nothing more to give, as on X11, unless it
// is still at work: it runs, waits to run or waits for a disk, or has used the processor since
// it last wrote, as a program that makes its text slowly, or that a busy machine keeps from
// running, does. The silence is counted in the slices this thread watched: one that ends late,
// this thread itself kept from running, counts only as long as it was meant to.
constexpr int silence_ms = 5000;
constexpr int slice_ms = 100;
// The writers' work is compared from this far into a silence on: a pause of a source that
// writes in bursts costs no look at the system's processes.
constexpr int work_seen_from_ms = 1000;

// The types asked for, best first; the last two are Latin-1.
constexpr std::array asked_types = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                    "STRING", "TEXT"};
constexpr std::size_t first_latin1 = 3;

struct asked {
    int fd = -1; // the pipe's end to read, or none when nothing is offered
    std::size_t type = asked_types.size();
    bool known = true; // false where this connection was not told of the offer at all
};

// The type of text asked for from an offer of these types, best first; the end where none is.
const char* const* text_type(const std::vector<std::string>& types)
{
    return std::find_if(asked_types.begin(), asked_types.end(), [&](const char* t) {
        return std::find(types.begin(), types.end(), std::string_view(t)) != types.end();
    });
}

// On the connection's thread: the offer asked to write its text into a new pipe.
asked ask(wayland_connection& connection, const selection_offer* offer)
{
    if (!offer)
        return {};
    const auto type = text_type(offer->types);
    if (type == asked_types.end())
        return {};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {};
    if (offer->primary)
        zwp_primary_selection_offer_v1_receive(offer->primary, *type, ends[1]);
    else
        wl_data_offer_receive(offer->clipboard, *type, ends[1]);
    wl_display_flush(connection.display);
    close(ends[1]); // the program writing holds its own copy
    return {ends[0], std::size_t(type - asked_types.begin())};
}

// Asks on the connection's thread, with the offer the call picks there, and reads what comes.
// Empty when nothing is offered as text, or nothing came in time; nothing when there is no
// connection, or it was not told of the offer.
std::optional<QString> fetch(std::function<asked(wayland_connection&)> asking)
{
    // Shared with the call: it outlives a fetch given up, and a pipe it makes then is closed.
    struct pending {
        std::promise<asked> made;
        std::mutex lock;
        bool given_up = false;
    };
    auto call = std::make_shared<pending>();
    std::future<asked> answer = call->made.get_future();
    const bool sent =
        on_wayland_thread([call, asking = std::move(asking)](wayland_connection& connection) {
            const asked got = asking(connection);
            const std::lock_guard hold(call->lock);
            if (call->given_up && got.fd >= 0)
                close(got.fd);
            else
                call->made.set_value(got);
        });
    if (!sent)
        return std::nullopt;
    for (int waited = 0;
         answer.wait_for(std::chrono::milliseconds(slice_ms)) != std::future_status::ready;) {
        if ((waited += slice_ms) < silence_ms)
            continue;
        const std::lock_guard hold(call->lock);
        call->given_up = true;
        if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return QString();
        break;
    }
    const asked got = answer.get();
    if (!got.known)
        return std::nullopt;
    if (got.fd < 0)
        return QString();
    QByteArray bytes;
    std::array<char, 64 * 1024> piece;
    int silent = 0;
    std::optional<writers_work> since; // the writers' work a second into the silence
    for (;;) {
        pollfd source{got.fd, POLLIN, 0};
        const int ready = poll(&source, 1, slice_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (silent == work_seen_from_ms)
                since = pipe_writers_work(got.fd);
            if ((silent += slice_ms) < silence_ms)
                continue;
            const std::optional<writers_work> now = pipe_writers_work(got.fd);
            if (now && (now->running || (since && now->ticks > since->ticks))) {
                silent = 0; // still at work: a new silence
                continue;
            }
        }
        if (ready <= 0) { // nothing came, and nothing is being made: nothing is pasted
            bytes.clear();
            break;
        }
        silent = 0;
        const ssize_t read_bytes = read(got.fd, piece.data(), piece.size());
        if (read_bytes < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (read_bytes <= 0)
            break;
        bytes.append(piece.data(), read_bytes);
    }
    close(got.fd);
    return got.type >= first_latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

// A selection's offer is made anew each time the compositor tells the window of it again, as when
// the keyboard comes back, and the offer before it then gives nothing. So the selection is
// caught up on before it is asked for (the press that pastes has been seen by the window's
// thread, and what the compositor told before it is known here too), and asked for again from
// the newer offer when the compositor told of one as the request went out.
asked ask_selection(wayland_connection& connection, bool primary)
{
    connection.catch_up();
    for (int tries = 1;; ++tries) {
        const unsigned before = connection.heard(primary);
        const asked got = ask(connection, connection.offer(primary));
        if (got.fd < 0 || tries == 3)
            return got;
        connection.catch_up();
        if (connection.heard(primary) == before)
            return got;
        close(got.fd);
    }
}

} // namespace

bool wayland_offers_text(const std::vector<std::string>& types)
{
    return text_type(types) != asked_types.end();
}

bool wayland_fetch_possible(bool primary)
{
    return wayland_connected(primary);
}

std::optional<QString> wayland_fetch_text(bool primary)
{
    return fetch(
        [primary](wayland_connection& connection) { return ask_selection(connection, primary); });
}

std::optional<QString> wayland_fetch_drop()
{
    return fetch([](wayland_connection& connection) {
        // The drop Qt has just handed the window has come here too, on the same connection,
        // unless the compositor told Qt's device alone of the drag.
        connection.catch_up();
        if (!connection.drop_offer)
            return asked{.known = false};
        const asked got = ask(connection, connection.drop_offer);
        connection.forget_drop();
        return got;
    });
}
