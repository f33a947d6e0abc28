// The server time of each drop another program makes onto the window on X11: the drop's text is
// asked for with it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <cstdint>
#include <optional>

// Watches the drop messages (XDND's XdndDrop) before Qt handles them. Elsewhere it does nothing.
class x11_drop_watch : public QAbstractNativeEventFilter {
public:
    x11_drop_watch();
    ~x11_drop_watch() override;
    x11_drop_watch(const x11_drop_watch&) = delete;
    x11_drop_watch& operator=(const x11_drop_watch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    // The last drop's time: while a drop is handled, its own. Nothing before the first.
    std::optional<std::uint32_t> last_drop() const { return time; }

private:
    void* connection = nullptr; // Qt's, on X11
    unsigned int asked = 0;     // the request for the drop message's atom, until answered
    std::uint32_t drop_atom = 0;
    std::optional<std::uint32_t> time;
};
