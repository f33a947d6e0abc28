// The texts the window offers other programs on Wayland, written out on the pool's threads with
// non-blocking writes: a transfer ends when it is done, when the program that asked closes its
// end, or when the selection is another's.
#include "window/wayland/wayland_selection.h"

#include "primary-selection-unstable-v1-client-protocol.h"

#include "logic/threads/workers.h"
#include "window/clipboard/number_mime.h"
#include "window/guard.h"
#include "window/wayland/input_times.h"
#include "window/wayland/wayland_connection.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>

namespace {

// The types a text is offered as: Qt's two, and the X11 names for programs on Xwayland.
constexpr std::array offered_types = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING",
                                      "STRING", "TEXT"};

// Each write takes at most this much: a reader that takes a little at a time gets it as it goes.
constexpr qsizetype written_piece_bytes = 1024 * 1024;

// One offer of the program's, from its source's creation until the selection is another's.
struct own_offer {
    QClipboard::Mode mode;
    std::shared_ptr<QMimeData> data; // used and let go on the window's thread only
    int replaced = -1;               // an eventfd, readable once the selection is another's
    wl_data_source* clipboard = nullptr;
    zwp_primary_selection_source_v1* primary = nullptr;
    // Whether the compositor took it as the selection, as far as the program can tell; a refused
    // offer waits to be made again. Set on the connection's thread, read under the lock's hold.
    std::atomic<bool> taken = true;
    // Ready once the compositor has answered the first request to make it the selection.
    std::promise<void> answered;
    std::shared_future<void> answer = answered.get_future().share();

    own_offer(QClipboard::Mode mode, std::shared_ptr<QMimeData> data)
        : mode(mode), data(std::move(data)), replaced(eventfd(0, EFD_CLOEXEC))
    {
    }
    ~own_offer()
    {
        if (replaced >= 0)
            close(replaced);
        // The last holder may be a transfer on the pool: the data goes where it was made.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [gone = std::move(data)] {}, Qt::QueuedConnection);
    }
    own_offer(const own_offer&) = delete;
    own_offer& operator=(const own_offer&) = delete;
};

// The program's offers that hold the clipboard and the primary selection, as far as it knows.
// Never destroyed: the connection's thread may let an offer go as the program ends.
struct ownership {
    std::mutex lock;
    std::shared_ptr<own_offer> offers[2]; // under the lock
};
ownership& owned = *new ownership;

std::shared_ptr<own_offer>& owned_offer(QClipboard::Mode mode)
{
    return owned.offers[mode == QClipboard::Selection ? 1 : 0];
}

// Writes everything out unless the reader closes its end, or the selection is another's first.
// The reader's end closed makes a write fail with EPIPE: the SIGPIPE that comes with it is held
// back on this thread and taken, whatever the program's handling of it.
void write_out(int fd, int replaced, const QByteArray& bytes)
{
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype sent = 0;
    bool broken = false;
    while (sent < bytes.size()) {
        pollfd ends[2] = {{fd, POLLOUT, 0}, {replaced, POLLIN, 0}};
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ends[1].revents || (ends[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
        const ssize_t written =
            write(fd, bytes.constData() + sent,
                  std::size_t(std::min(written_piece_bytes, bytes.size() - sent)));
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
            broken = errno == EPIPE;
            break;
        }
    }
    if (broken) {
        const timespec now{};
        sigtimedwait(&pipe_signal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(fd);
}

// A request for the offer's text: its digits or text are taken on the window's thread, where the
// data lives (a number's digits begin to be made there, if they have not), and written out on
// the pool.
void serve(const std::shared_ptr<own_offer>& offer, const char* type, int fd)
{
    const bool latin1 = std::string_view(type) == "STRING" || std::string_view(type) == "TEXT";
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        close(fd);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [offer, latin1, fd] {
            std::shared_future<QByteArray> digits;
            QString text;
            if (const auto* number = dynamic_cast<const number_mime*>(offer->data.get()))
                digits = number->made_digits();
            else
                text = offer->data->text();
            start_work([offer, latin1, fd, digits = std::move(digits), text = std::move(text)] {
                const QByteArray bytes = digits.valid() ? digits.get()
                                         : latin1       ? text.toLatin1()
                                                        : text.toUtf8();
                write_out(fd, offer->replaced, bytes);
            });
        },
        Qt::QueuedConnection);
}

// The offer's source goes, if it has one.
void drop_source(own_offer* offer)
{
    if (offer->clipboard)
        wl_data_source_destroy(std::exchange(offer->clipboard, nullptr));
    if (offer->primary)
        zwp_primary_selection_source_v1_destroy(std::exchange(offer->primary, nullptr));
}

// The selection is another's (another program's, or a newer offer of the program's own): the
// transfers under way end, and the source goes.
void replaced(own_offer* offer)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(offer->replaced, &one, sizeof one);
    drop_source(offer);
    std::shared_ptr<own_offer> gone;
    {
        const std::lock_guard hold(owned.lock);
        std::shared_ptr<own_offer>& current = owned_offer(offer->mode);
        if (current.get() == offer)
            gone = std::move(current);
    }
}

// The mode's copy could not be made the selection: the compositor gave it to another program.
void refused(QClipboard::Mode mode)
{
    report_failure(mode == QClipboard::Selection
                       ? "the selected text is not the primary selection: the desktop gave it to "
                         "another program"
                       : "the copied text is not on the clipboard: the desktop gave it to another "
                         "program");
}

// The source's events hold a reference of their own, let go of when it is cancelled.
struct source_hold {
    std::shared_ptr<own_offer> offer;
};

void data_target(void*, wl_data_source*, const char*) {}
void data_send(void* data, wl_data_source*, const char* type, std::int32_t fd)
{
    serve(static_cast<source_hold*>(data)->offer, type, fd);
}
void data_cancelled(void* data, wl_data_source*)
{
    auto* hold = static_cast<source_hold*>(data);
    replaced(hold->offer.get());
    delete hold;
}
const wl_data_source_listener data_source_listener = [] {
    wl_data_source_listener events{};
    events.target = data_target;
    events.send = data_send;
    events.cancelled = data_cancelled;
    return events;
}();

void primary_send(void* data, zwp_primary_selection_source_v1*, const char* type, std::int32_t fd)
{
    serve(static_cast<source_hold*>(data)->offer, type, fd);
}
void primary_cancelled(void* data, zwp_primary_selection_source_v1*)
{
    auto* hold = static_cast<source_hold*>(data);
    replaced(hold->offer.get());
    delete hold;
}
const zwp_primary_selection_source_v1_listener primary_source_listener = {primary_send,
                                                                          primary_cancelled};

// The type that tells this process's own offers from every other program's (other programs offer
// the same text types, wl-copy among them): a name of the program's own, with the process's id.
const std::string& own_type()
{
    static const std::string type =
        "application/x-org.simplecalculator.copy;pid=" + std::to_string(getpid());
    return type;
}

// Whether the offer the device last heard of is this process's own.
bool is_own(const selection_offer* offer)
{
    return offer
           && std::find(offer->types.begin(), offer->types.end(), own_type()) != offer->types.end();
}

void set_selection(wayland_connection& connection, const std::shared_ptr<own_offer>& offer,
                   wayland_connection::input_event press, bool again);

// A refused copy is offered again with the serial of the window's next input event, which is
// newer than the other program's copy; meanwhile the clipboard is the other program's, for the
// field's paste too. If the compositor refuses it again, one line says so. A newer copy of the
// program's own (or Qt's) takes its place in silence. The keyboard's leaving does not end the
// wait: some compositors send the window a leave and an enter whenever another keyboard types.
void offer_again(wayland_connection& connection, const std::shared_ptr<own_offer>& offer)
{
    connection.awaiting_input.push_back(
        [offer](wayland_connection& connection, wayland_connection::input_event press) {
            {
                const std::lock_guard hold(owned.lock);
                if (owned_offer(offer->mode) != offer)
                    return; // another copy since
            }
            set_selection(connection, offer, press, true);
        });
}

// On the connection's thread: the source made and set as the selection with the serial of the
// press given.
void set_selection(wayland_connection& connection, const std::shared_ptr<own_offer>& offer,
                   wayland_connection::input_event press, bool again)
{
    const bool primary = offer->mode == QClipboard::Selection;
    const unsigned serial = press.serial;
    auto* hold = new source_hold{offer};
    if (primary) {
        offer->primary =
            zwp_primary_selection_device_manager_v1_create_source(connection.primary_manager);
        zwp_primary_selection_source_v1_add_listener(offer->primary, &primary_source_listener,
                                                     hold);
        for (const char* type : offered_types)
            zwp_primary_selection_source_v1_offer(offer->primary, type);
        zwp_primary_selection_source_v1_offer(offer->primary, own_type().c_str());
        zwp_primary_selection_device_v1_set_selection(connection.primary_device, offer->primary,
                                                      serial);
    } else {
        offer->clipboard = wl_data_device_manager_create_data_source(connection.data_manager);
        wl_data_source_add_listener(offer->clipboard, &data_source_listener, hold);
        for (const char* type : offered_types)
            wl_data_source_offer(offer->clipboard, type);
        wl_data_source_offer(offer->clipboard, own_type().c_str());
        wl_data_device_set_selection(connection.data_device, offer->clipboard, serial);
    }
    // A compositor may refuse the request without a word, as wlroots does when another program
    // has set the selection since the press whose serial it carries (its keys were held while a
    // long press ran, say): the selection stays the other's. With the keyboard, the window hears
    // of every selection set before the answer to a round trip: the request was refused when the
    // selection is then another program's, heard of since the press. Not when the window heard
    // of no other, as mutter, which takes any serial, may leave the window's own unsaid.
    connection.catch_up();
    const selection_offer* now = connection.offer(primary);
    const bool others_since = now && !is_own(now) && connection.heard_after(primary) > press.count;
    const bool took = !connection.focused || !others_since;
    if (!took && (offer->clipboard || offer->primary)) {
        drop_source(offer.get());
        // The source goes; the offer stays the program's to make again, but is not the
        // selection meanwhile. Refused again, it is the program's no longer.
        delete hold;
        offer->taken = false;
        if (again) {
            replaced(offer.get());
            refused(offer->mode);
        } else if (!connection.inputs.empty() && connection.inputs.back().count > press.count
                   && connection.inputs.back().count >= connection.heard_after(primary)) {
            // The window had input since the other program's selection (keys typed ahead, held
            // while a press ran): the copy goes out again at once, with its serial.
            set_selection(connection, offer, connection.inputs.back(), true);
        } else {
            offer_again(connection, offer);
        }
    } else {
        offer->taken = true;
    }
    if (!again)
        offer->answered.set_value();
}

} // namespace

bool wayland_serves(QClipboard::Mode mode)
{
    return (mode == QClipboard::Clipboard || mode == QClipboard::Selection)
           && wayland_connected(mode == QClipboard::Selection);
}

void wayland_offer(QClipboard::Mode mode, std::shared_ptr<QMimeData> data)
{
    auto offer = std::make_shared<own_offer>(mode, std::move(data));
    std::shared_ptr<own_offer> before;
    {
        const std::lock_guard hold(owned.lock);
        before = std::exchange(owned_offer(mode), offer);
    }
    const std::uint32_t time = handled_input_time();
    on_wayland_thread([offer, time](wayland_connection& connection) {
        // The press that copied has been seen by the window's thread: its serial is seen here too.
        connection.catch_up();
        set_selection(connection, offer, connection.input_at(time), false);
    });
}

void wayland_forget(QClipboard::Mode mode)
{
    std::shared_ptr<own_offer> gone;
    const std::lock_guard hold(owned.lock);
    gone = std::move(owned_offer(mode));
}

std::shared_ptr<QMimeData> wayland_owned(QClipboard::Mode mode)
{
    std::shared_ptr<own_offer> offer;
    {
        const std::lock_guard hold(owned.lock);
        offer = owned_offer(mode);
    }
    if (!offer)
        return nullptr;
    // A copy just made may yet be refused: the compositor's answer comes first, a round trip.
    // Without one in a second (the connection gone, say) the copy counts as made.
    // A refused copy, waiting to be made again, is not what other programs would paste.
    offer->answer.wait_for(std::chrono::seconds(1));
    const std::lock_guard hold(owned.lock);
    return owned_offer(mode) == offer && offer->taken ? offer->data : nullptr;
}
