// Long texts the window offers other programs on X11, the clipboard and the primary selection,
// handed over from a thread of their own in pieces the server passes on as they come.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QString>

#include <future>
#include <memory>

// What a selection offers: a number's digits as they are made, or a text.
struct offered_text {
    std::shared_future<QByteArray> digits; // valid for a number
    QString text;
};

// Below this many characters Qt serves a request itself, in one piece.
inline constexpr qsizetype served_apart_length = 256 * 1024;

// The pieces of a long text: each is one request to the server, which then copies it on to the
// program that asked. Qt's own pieces are as long as the server takes (16 MiB), and copying one
// held the window for a fifth of a second on this kind of machine.
inline constexpr qsizetype served_piece_bytes = 1024 * 1024;

// On X11, takes every request from another program for the text of a long selection of this
// program's, before Qt sees it, and serves it on its own connection to the server from the
// pool's threads: the window's thread only hands it over. Anything else (short texts, the list
// of formats, requests it cannot serve) stays Qt's. Elsewhere it does nothing.
class x11_selection_server : public QAbstractNativeEventFilter {
public:
    x11_selection_server();
    ~x11_selection_server() override;
    x11_selection_server(const x11_selection_server&) = delete;
    x11_selection_server& operator=(const x11_selection_server&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    struct server;

private:
    std::unique_ptr<server> running; // from the first long request on
    bool unavailable = false;        // a second connection could not be had
};
