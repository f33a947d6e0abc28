// Long texts the window offers other programs on X11, handed over from a thread of their own in
// pieces (the ICCCM's INCR transfer), so that the window's thread never writes them out.
#include "window/x11/x11_selection.h"

#include "logic/threads/workers.h"
#include "window/clipboard/number_mime.h"
#include "window/x11/x11_serving.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>

namespace {

// Whether the selection's text is long enough to be served apart.
bool is_long(const QMimeData* data)
{
    if (const auto* number = dynamic_cast<const number_mime*>(data))
        return number->length() >= served_apart_length;
    return data && data->hasText() && data->text().size() >= served_apart_length;
}

// What it offers: a number's digits are made from now on.
offered_text offer_of(const QMimeData* data)
{
    if (const auto* number = dynamic_cast<const number_mime*>(data))
        return {number->made_digits(), {}};
    return {{}, data->text()};
}

} // namespace

x11_selection_server::x11_selection_server()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCoreApplication::instance()->installNativeEventFilter(this);
    else
        unavailable = true;
}

x11_selection_server::~x11_selection_server()
{
    if (!unavailable)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (running) {
        std::future<void> ended = running->ended.get_future();
        running->stop();
        ended.wait();
    }
}

bool x11_selection_server::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (unavailable || type != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool primary = request.selection == XCB_ATOM_PRIMARY;
    if (!(primary ? clipboard->ownsSelection() : clipboard->ownsClipboard()))
        return false;
    const QMimeData* data =
        clipboard->mimeData(primary ? QClipboard::Selection : QClipboard::Clipboard);
    if (!is_long(data))
        return false;
    if (!running) {
        std::unique_ptr<server> started = connect_server();
        try {
            // It ends before the filter goes, which destroys it here, not on the pool.
            if (started)
                start_work([serving = started.get()] { serving->run(); });
        } catch (...) { // no thread to be had: Qt serves
            started.reset();
        }
        if (!started) {
            unavailable = true;
            return false;
        }
        running = std::move(started);
    }
    if (!primary && request.selection != running->clipboard)
        return false;
    // Only now: the list of formats of a primary selection, asked for with every change of it,
    // must not print it.
    if (!running->is_text(request.target))
        return false;
    running->take(request, offer_of(data));
    return true;
}
