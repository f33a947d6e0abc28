// The display field over a copy of its text, for a press that runs away from the window; and the
// UTF-8 conversions that every display field shares.
#include "window/text_display.h"

#include <QStringDecoder>

std::string to_utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString from_utf8(std::string_view text)
{
    // The decoder's default would take a leading byte order mark for a marker and drop it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string text_display::text() const
{
    if (!utf8)
        utf8 = to_utf8(shown);
    return *utf8;
}

void text_display::delete_all()
{
    shown.clear();
    utf8.emplace();
    changed = true;
}

void text_display::insert_at_start(std::string_view text)
{
    QString added = from_utf8(text);
    shown = shown.isEmpty() ? std::move(added) : added + shown;
    if (utf8)
        utf8->insert(0, text);
    changed = true;
}
