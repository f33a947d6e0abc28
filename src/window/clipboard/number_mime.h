// Clipboard data for digits of a number the field holds: made off the window's thread, from the
// moment the user copies, or when a program first asks for them.
#pragma once

#include "window/clipboard/printed_digits.h"

#include <QMimeData>

#include <functional>
#include <memory>

class number_mime : public QMimeData {
public:
    // Runs a wait for digits still being made, the window's events going on meanwhile.
    using waiter = std::function<void(const std::function<void()>& wait)>;

    // With print_now, the digits are made from now on, for a program that may soon ask.
    number_mime(std::shared_ptr<const number_digits> number, qsizetype from, qsizetype count,
                std::shared_ptr<last_print> last, waiter wait, bool print_now);

    bool hasFormat(const QString& format) const override;
    QStringList formats() const override;

    // How many characters the digits take, at most.
    qsizetype length() const;
    // The digits, as they are made from now on: for a program served apart from the window.
    std::shared_future<QByteArray> made_digits() const;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    void start() const;
    const QByteArray& digits() const;

    std::shared_ptr<const number_digits> number;
    qsizetype from;
    qsizetype count;
    std::shared_ptr<last_print> last;
    waiter wait;
    mutable std::shared_ptr<const printed_digits> printed;
    mutable QString text; // once asked for as text
};
