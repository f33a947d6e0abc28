// Clipboard data for digits of a number the field holds: the text is made only when a program
// asks for it, not when the user selects or copies.
#include "window/number_mime.h"

#include "logic/decimal_conversion.h"

namespace {

const QString plain_text = QStringLiteral("text/plain");
const QString utf8_text = QStringLiteral("text/plain;charset=utf-8");

} // namespace

bool number_mime::hasFormat(const QString& format) const
{
    return format == plain_text || format == utf8_text;
}

QStringList number_mime::formats() const
{
    return {plain_text, utf8_text};
}

QVariant number_mime::retrieveData(const QString& format, QMetaType type) const
{
    if (!hasFormat(format))
        return {};
    if (made.isNull()) {
        const bool whole = from == 0 && count >= qsizetype(number->size());
        made = QString::fromLatin1(whole ? print_decimal(number->value())
                                         : number->stretch(std::size_t(from), std::size_t(count)));
    }
    if (type.id() == QMetaType::QByteArray)
        return made.toLatin1(); // digits and a sign: the same bytes in UTF-8
    return made;
}
