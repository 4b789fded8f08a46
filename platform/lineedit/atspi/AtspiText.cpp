// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The Text interface of an edit, answered by the edit itself.
//
// Offsets count characters. A negative offset is refused (the call does
// nothing and answers "none"), but an end of -1, which stands for the end of
// the text; offsets past the end (INT_MAX among them) stand for the end; a
// reversed range is empty. Texts come cut to a reply's size; the range
// around an offset is looked for within a reply's size; extents and ranges
// in a box come from the characters in view, the only ones with a place on
// the screen: nothing costs time in the length of the text.

#include "lineedit/atspi/AtspiText.h"
#include "lineedit/atspi/AtspiTextCall.h"

#include "lineedit/AccessibleRanges.h"
#include "lineedit/Edit.h"
#include "lineedit/EditQString.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

using lineedit::atspi::Call;
using Attributes = QMap<QString, QString>;

// One range of GetBoundedRanges: its offsets, its text and a value (none).
struct TextRange {
    int Start = 0;
    int End = 0;
    QString Text;
};
using TextRanges = QList<TextRange>;

QDBusArgument& operator<<(QDBusArgument& out, const TextRange& range)
{
    out.beginStructure();
    out << range.Start << range.End << range.Text << QDBusVariant(QString());
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, TextRange& range)
{
    QDBusVariant value;
    in.beginStructure();
    in >> range.Start >> range.End >> range.Text >> value;
    in.endStructure();
    return in;
}

} // namespace

Q_DECLARE_METATYPE(TextRange)

namespace {

void RegisterTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<TextRange>();
        qDBusRegisterMetaType<TextRanges>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    (void)registered;
}

// AT-SPI's boundary types (GetText…Offset) and granularities
// (GetStringAtOffset); none for a value of neither.
std::optional<lineedit::RangeKind> KindOfBoundary(unsigned type)
{
    switch (type) {
    case 0:
        return lineedit::RangeKind::Char;
    case 1:
    case 2:
        return lineedit::RangeKind::Word;
    case 3:
    case 4:
    case 5:
    case 6:
        return lineedit::RangeKind::Line;
    default:
        return std::nullopt;
    }
}

std::optional<lineedit::RangeKind> KindOfGranularity(unsigned granularity)
{
    switch (granularity) {
    case 0:
        return lineedit::RangeKind::Char;
    case 1:
        return lineedit::RangeKind::Word;
    case 2:
    case 3:
    case 4:
        return lineedit::RangeKind::Line;
    default:
        return std::nullopt;
    }
}

// A rectangle as AT-SPI replies it; none is (-1, -1, 0, 0).
QVariantList Extents(const std::optional<QRect>& rect)
{
    if (!rect)
        return {-1, -1, 0, 0};
    return {rect->x(), rect->y(), rect->width(), rect->height()};
}

// How the call names the kind of range: AT-SPI's boundary types or its
// granularities.
enum class KindNamed : bool { ByBoundary, ByGranularity };

void RangeAround(Call& call, KindNamed named, int which)
{
    const text::EditText& t = call.Text();
    const std::optional<std::size_t> at = call.Position(call.Int(0));
    const std::optional<lineedit::RangeKind> kind =
        named == KindNamed::ByGranularity ? KindOfGranularity(call.UInt(1)) : KindOfBoundary(call.UInt(1));
    if (!kind) {
        call.InvalidArgs(QStringLiteral("unknown boundary type"));
        return;
    }
    std::optional<lineedit::ByteRange> range;
    if (at)
        range = which < 0   ? lineedit::RangeBefore(t, *at, *kind)
                : which > 0 ? lineedit::RangeAfter(t, *at, *kind)
                            : lineedit::RangeAt(t, *at, *kind);
    if (!range) {
        call.Reply({QString(), -1, -1});
        return;
    }
    call.Reply({lineedit::ToQString(t, range->From, range->To), lineedit::atspi::Chars(t, range->From),
                lineedit::atspi::Chars(t, range->To)});
}

// The characters in view, as a byte range of the text.
lineedit::ByteRange InView(const TEdit& edit)
{
    const auto [from, to] = edit.ViewUnits();
    return {edit.Content().ByteOffset(from), edit.Content().ByteOffset(to)};
}

void Extent(Call& call, std::size_t from, std::size_t to, unsigned coords)
{
    // The part of the range in view: from the first character's rectangle
    // to the last one's.
    const lineedit::ByteRange view = InView(call.edit);
    const std::size_t first = std::max(from, view.From);
    const std::size_t end = std::min(to, view.To);
    if (first >= end) {
        call.Reply(Extents(std::nullopt));
        return;
    }
    const QRect rect = call.edit.CharacterRect(first) | call.edit.CharacterRect(call.Text().PreviousBoundary(end));
    call.Reply(Extents(call.FromScreen(rect, coords)));
}

void BoundedRanges(Call& call)
{
    // The box in screen coordinates, in 64 bits: a client's may be any int.
    const unsigned coords = call.UInt(4);
    const std::optional<QPoint> origin = call.Origin(coords);
    if (!origin) {
        call.InvalidArgs(QStringLiteral("unknown coordinate type"));
        return;
    }
    const std::int64_t left = std::int64_t{call.Int(0)} + origin->x();
    const std::int64_t top = std::int64_t{call.Int(1)} + origin->y();
    const std::int64_t right = left + call.Int(2);
    const std::int64_t bottom = top + call.Int(3);
    const unsigned xClip = call.UInt(5);
    const unsigned yClip = call.UInt(6);
    // A character counts when it overlaps the box; a clip type of "min" or
    // "both" drops one that sticks out before the box, "max" or "both" one
    // that sticks out after it.
    const auto inside = [](std::int64_t from, std::int64_t to, std::int64_t low, std::int64_t high, unsigned clip) {
        if (to <= low || from >= high)
            return false;
        if ((clip == 1 || clip == 3) && from < low)
            return false;
        if ((clip == 2 || clip == 3) && to > high)
            return false;
        return true;
    };
    TextRanges ranges;
    const text::EditText& t = call.Text();
    const lineedit::ByteRange view = InView(call.edit);
    std::optional<lineedit::ByteRange> found;
    for (std::size_t at = view.From; at < view.To; at = t.NextBoundary(at)) {
        const QRect r = call.edit.CharacterRect(at);
        if (r.isEmpty())
            continue;
        if (inside(r.left(), std::int64_t{r.left()} + r.width(), left, right, xClip) &&
            inside(r.top(), std::int64_t{r.top()} + r.height(), top, bottom, yClip)) {
            if (!found)
                found = lineedit::ByteRange{at, t.NextBoundary(at)};
            else
                found->To = t.NextBoundary(at);
        }
    }
    if (found)
        ranges.append({lineedit::atspi::Chars(t, found->From), lineedit::atspi::Chars(t, found->To),
                       lineedit::ToQString(t, found->From, found->To)});
    call.Reply({QVariant::fromValue(ranges)});
}

void OffsetAtPoint(Call& call)
{
    const std::optional<QPoint> origin = call.Origin(call.UInt(2));
    if (!origin) {
        call.InvalidArgs(QStringLiteral("unknown coordinate type"));
        return;
    }
    // In the edit's own coordinates, worked out in 64 bits. Outside the
    // edit, no offset.
    const QPoint edit = call.edit.mapToGlobal(QPoint(0, 0));
    const std::int64_t x = std::int64_t{call.Int(0)} + origin->x() - edit.x();
    const std::int64_t y = std::int64_t{call.Int(1)} + origin->y() - edit.y();
    if (x < 0 || y < 0 || x >= call.edit.width() || y >= call.edit.height()) {
        call.Reply({-1});
        return;
    }
    const std::size_t at = call.edit.PositionAt(QPoint(static_cast<int>(x), static_cast<int>(y)));
    call.Reply({lineedit::atspi::Chars(call.Text(), at)});
}

void Properties(Call& call)
{
    const QString member = call.message.member();
    const auto value = [&call](const QString& name) -> std::optional<int> {
        if (name == QLatin1String("CharacterCount"))
            return lineedit::atspi::Chars(call.Text(), call.Text().Size());
        if (name == QLatin1String("CaretOffset"))
            return lineedit::atspi::Chars(call.Text(), call.edit.CaretByte());
        return std::nullopt;
    };
    if (member == QLatin1String("Get") && call.Is("ss")) {
        const std::optional<int> v = value(call.String(1));
        if (!v)
            call.InvalidArgs(QStringLiteral("no such property"));
        else
            call.Reply({QVariant::fromValue(QDBusVariant(*v))});
    } else if (member == QLatin1String("GetAll") && call.Is("s")) {
        QVariantMap all;
        for (const char* name : {"CharacterCount", "CaretOffset"})
            all.insert(QString::fromLatin1(name), *value(QString::fromLatin1(name)));
        call.Reply({all});
    } else if (member == QLatin1String("Set")) {
        lineedit::atspi::ReplyError(call.message, call.bus, "org.freedesktop.DBus.Error.PropertyReadOnly",
                                    QStringLiteral("the text's properties are read-only"));
    } else {
        call.InvalidArgs(QStringLiteral("unknown property call"));
    }
}

} // namespace

namespace lineedit::atspi {

bool AnswerText(TEdit& edit, const QDBusMessage& message, const QDBusConnection& bus)
{
    RegisterTypes();
    Call call(edit, message, bus);
    if (message.interface() != QLatin1String("org.a11y.atspi.Text")) {
        Properties(call);
        return true;
    }
    const text::EditText& t = edit.Content();
    const QString m = message.member();
    const auto is = [&](const char* name, const char* signature) {
        return m == QLatin1String(name) && call.Is(signature);
    };
    if (is("GetText", "ii")) {
        const std::optional<lineedit::ByteRange> span = call.Span(call.Int(0), call.Int(1));
        call.Reply(
            {span ? lineedit::ToQString(t, span->From, lineedit::ReplyEnd(t, span->From, span->To)) : QString()});
    } else if (is("GetCharacterAtOffset", "i")) {
        const std::optional<std::size_t> at = call.Position(call.Int(0));
        call.Reply({at && *at < t.Size() ? static_cast<int>(t.CodePointAt(*at)) : 0});
    } else if (is("GetTextAtOffset", "iu")) {
        RangeAround(call, KindNamed::ByBoundary, 0);
    } else if (is("GetTextBeforeOffset", "iu")) {
        RangeAround(call, KindNamed::ByBoundary, -1);
    } else if (is("GetTextAfterOffset", "iu")) {
        RangeAround(call, KindNamed::ByBoundary, 1);
    } else if (is("GetStringAtOffset", "iu")) {
        RangeAround(call, KindNamed::ByGranularity, 0);
    } else if (is("SetCaretOffset", "i")) {
        const std::optional<std::size_t> at = call.Position(call.Int(0));
        if (at)
            edit.SetSelectionBytes(*at, *at);
        call.Reply({at.has_value()});
    } else if (is("GetNSelections", "")) {
        call.Reply({edit.hasSelectedText() ? 1 : 0});
    } else if (is("GetSelection", "i")) {
        if (call.Int(0) == 0 && edit.hasSelectedText())
            call.Reply({Chars(t, std::min(edit.CaretByte(), edit.AnchorByte())),
                        Chars(t, std::max(edit.CaretByte(), edit.AnchorByte()))});
        else
            call.Reply({0, 0});
    } else if (is("AddSelection", "ii") || is("SetSelection", "iii")) {
        // One selection: added when there is none, set as the first.
        const bool add = m == QLatin1String("AddSelection");
        const int k = add ? 0 : 1;
        const std::optional<std::size_t> from = call.Position(call.Int(k));
        const std::optional<std::size_t> to = call.Position(call.Int(k + 1));
        const bool ok = from && to && (add ? !edit.hasSelectedText() : call.Int(0) == 0);
        if (ok)
            edit.SetSelectionBytes(*from, *to);
        call.Reply({ok});
    } else if (is("RemoveSelection", "i")) {
        const bool ok = call.Int(0) == 0 && edit.hasSelectedText();
        if (ok)
            edit.deselect();
        call.Reply({ok});
    } else if (is("GetCharacterExtents", "iu")) {
        const std::optional<std::size_t> at = call.Position(call.Int(0));
        if (!call.Origin(call.UInt(1)))
            call.InvalidArgs(QStringLiteral("unknown coordinate type"));
        else if (!at || *at >= t.Size())
            call.Reply(Extents(std::nullopt));
        else
            Extent(call, *at, t.NextBoundary(*at), call.UInt(1));
    } else if (is("GetRangeExtents", "iiu")) {
        const std::optional<lineedit::ByteRange> span = call.Span(call.Int(0), call.Int(1));
        if (!call.Origin(call.UInt(2)))
            call.InvalidArgs(QStringLiteral("unknown coordinate type"));
        else if (!span)
            call.Reply(Extents(std::nullopt));
        else
            Extent(call, span->From, span->To, call.UInt(2));
    } else if (is("GetOffsetAtPoint", "iiu")) {
        OffsetAtPoint(call);
    } else if (is("GetBoundedRanges", "iiiiuuu")) {
        BoundedRanges(call);
    } else if (is("GetAttributes", "i") || is("GetAttributeRun", "ib")) {
        // No attributes: one run, the whole text.
        const bool valid = call.Position(call.Int(0)).has_value();
        call.Reply({QVariant::fromValue(Attributes()), valid ? 0 : -1, valid ? Chars(t, t.Size()) : -1});
    } else if (is("GetAttributeValue", "is")) {
        call.Reply({QString()});
    } else if (is("GetDefaultAttributes", "") || is("GetDefaultAttributeSet", "")) {
        call.Reply({QVariant::fromValue(Attributes())});
    } else if (is("ScrollSubstringTo", "iiu") || is("ScrollSubstringToPoint", "iiuii")) {
        // The line scrolls to its caret: the caret goes to the end of the
        // substring, then to its start.
        const std::optional<lineedit::ByteRange> span = call.Span(call.Int(0), call.Int(1));
        if (span) {
            edit.SetSelectionBytes(span->To, span->To);
            edit.SetSelectionBytes(span->From, span->From);
        }
        call.Reply({span.has_value()});
    } else {
        ReplyError(message, bus, "org.freedesktop.DBus.Error.UnknownMethod",
                   QStringLiteral("no method %1(%2) in the text interface").arg(m, message.signature()));
    }
    return true;
}

} // namespace lineedit::atspi
