// Clipboard data for digits of a number the field holds: the text is made only when a program
// asks for it, not when the user selects or copies.
#pragma once

#include "logic/number_digits.h"

#include <QMimeData>

#include <memory>

class number_mime : public QMimeData {
public:
    number_mime(std::shared_ptr<const number_digits> number, qsizetype from, qsizetype count)
        : number(std::move(number)), from(from), count(count)
    {
    }

    bool hasFormat(const QString& format) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    std::shared_ptr<const number_digits> number;
    qsizetype from;
    qsizetype count;
    mutable QString made; // once asked for
};
