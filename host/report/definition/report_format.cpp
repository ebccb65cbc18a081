/*
 * Turns raw database values into report cells and cells into text, and parses the placeholder
 * templates. ReportCell::fromValue sends a value by column format to readDate, readScaled or the
 * text path, and displayText or csvText later writes the cell out. Amounts travel as qint64 scaled
 * by a power of ten, so the scale used for reading must be the one used for writing; ReportCell
 * keeps both together. Refusals are returned as CellFault codes, which refusedValueText words in
 * Portuguese. Nothing here holds state between calls.
 */
#include "host/report/definition/report_format.h"

#include "host/data/engine.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

namespace {

// n has to stay within 18: 10^18 is the largest power of ten a qint64 holds. A negative n gives 1.
qint64 pow10(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Money is cents whatever decimals the column asks for; only the other formats follow the
// argument.
int scaleOf(ColumnFormat format, int decimals) { return format == ColumnFormat::Money ? 2 : decimals; }

} // namespace

// Traced for -123456 at 2 decimals with grouping: 6 and 5 are written first, then the comma, then
// 4, 3, 2, a point, 1 and the sign, which reads "-1.234,56".
QString formatScaled(qint64 scaled, int decimals, bool grouping)
{
    // Every number cell of every output comes through here: the text is built from the right in a
    // buffer, with no formatting calls.
    const bool negative = scaled < 0;
    // Magnitude as unsigned, so the smallest value does not overflow.
    quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    decimals = std::min(decimals, 18); // columns take 0 to 6; the buffer holds up to 18
    char16_t buffer[48];               // 20 digits, 6 group marks, the comma, the decimals, the sign
    char16_t* const end = buffer + sizeof buffer / sizeof buffer[0];
    char16_t* p = end;
    if (decimals > 0) {
        for (int i = 0; i < decimals; ++i) {
            *--p = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        }
        *--p = u',';
    }
    // Counts only integer digits, so the group marks are placed from the comma leftwards and the
    // decimals are never grouped.
    int digits = 0;
    // The body runs at least once, so an amount below one unit keeps its zero: 5 at 2 decimals is
    // "0,05".
    do {
        if (grouping && digits > 0 && digits % 3 == 0)
            *--p = u'.';
        *--p = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (negative)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar*>(p), end - p);
}

QString formatMoney(qint64 cents) { return formatScaled(cents, 2, true); }

namespace {

// Answers -1 past the end as well as for a character that is no ASCII digit, so the scanners below
// can read ahead without a length check of their own.
int digitAt(QStringView t, qsizetype i) { return i < t.size() && t[i] >= u'0' && t[i] <= u'9' ? t[i].unicode() - u'0' : -1; }

// n digits from i, as a number; -1 when they are not all digits.
int digitsAt(QStringView t, qsizetype i, int n)
{
    int v = 0;
    for (int k = 0; k < n; ++k) {
        const int d = digitAt(t, i + k);
        if (d < 0)
            return -1;
        v = v * 10 + d;
    }
    return v;
}

// "aaaa-mm-dd", then nothing or a time of day: [T or blank]hh:mm[:ss[.fff…]]. The day it names.
QDate isoDay(QStringView t)
{
    // The length is tested first because t[4] and t[7] are read unguarded.
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    const int y = digitsAt(t, 0, 4), m = digitsAt(t, 5, 2), d = digitsAt(t, 8, 2);
    // Only the digits and a year of at least 1 are checked here; a month 13 or a 30 February is
    // left for QDate to call invalid.
    if (y < 1 || m < 0 || d < 0)
        return {};
    // The time is checked to its last character and then dropped. Any other ending refuses the
    // whole text, so "2026-12-01T10:00:00Z" names no day.
    if (t.size() > 10) {
        qsizetype i = 10;
        if (t[i] != u'T' && t[i] != u' ')
            return {};
        ++i;
        const int hh = digitsAt(t, i, 2), mm = digitsAt(t, i + 3, 2);
        // The length test stands before t[i + 2] so that a text ending in the hour is refused
        // without being read past its end.
        if (hh < 0 || hh > 23 || t.size() < i + 5 || t[i + 2] != u':' || mm < 0 || mm > 59)
            return {};
        i += 5;
        if (i < t.size()) {
            const int ss = digitsAt(t, i + 1, 2);
            if (t[i] != u':' || ss < 0 || ss > 59)
                return {};
            i += 3;
            if (i < t.size()) {
                // A point needs at least one digit after it, hence the test for the end of the
                // text.
                if (t[i] != u'.' || i + 1 == t.size())
                    return {};
                for (++i; i < t.size(); ++i)
                    if (digitAt(t, i) < 0)
                        return {};
            }
        }
    }
    return QDate(y, m, d); // invalid for a day that does not exist
}

// "-1234.565" at 2 decimals is -123457, exactly (half away from zero). None, NotNumber for any
// other text, TooLarge past what a scaled integer holds.
CellFault exactDecimal(QStringView text, int decimals, qint64& scaled)
{
    qsizetype i = 0;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // The magnitude stops at the largest qint64 for both signs, so the negation at the end cannot
    // overflow.
    constexpr quint64 most = quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    bool tooLarge = false;
    int digits = 0, places = -1; // places: digits seen after the point; -1 before it
    bool roundUp = false;
    // Tests before multiplying, so magnitude never wraps. An overflow is only noted and the scan
    // goes on: a bad character further on still makes the text NotNumber rather than TooLarge.
    const auto push = [&](int d) {
        if (magnitude > (most - quint64(d)) / 10)
            tooLarge = true;
        else
            magnitude = magnitude * 10 + quint64(d);
    };
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        // A second point is not taken here and falls to the digit test, which refuses it.
        if (c == u'.' && places < 0) {
            places = 0;
            continue;
        }
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return CellFault::NotNumber;
        const int d = c.unicode() - u'0';
        ++digits;
        // Past the wanted decimals digits no longer count, except that the first one decides the
        // rounding: at 2 decimals "0.994999" stays 99, since only the 4 is looked at.
        if (places >= decimals) {
            if (places == decimals)
                roundUp = d >= 5;
            ++places;
            continue;
        }
        push(d);
        if (places >= 0)
            ++places;
    }
    // Refuses the empty text, a lone sign and a lone point; "5." and ".5" pass.
    if (digits == 0)
        return CellFault::NotNumber;
    // Fills the places the text did not give: "12.5" at 2 decimals has 125 so far and gets one
    // zero, 1250. Without a point, places is -1 and all the decimals are filled.
    for (int p = std::max(places, 0); p < decimals; ++p)
        push(0);
    if (roundUp) {
        if (magnitude == most)
            tooLarge = true;
        else
            ++magnitude;
    }
    if (tooLarge)
        return CellFault::TooLarge;
    scaled = negative ? -qint64(magnitude) : qint64(magnitude);
    return CellFault::None;
}

// A number in scientific notation, "1.5e3": read through a double.
bool isScientific(QStringView t)
{
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    int mantissa = 0;
    while (digitAt(t, i) >= 0) {
        ++i;
        ++mantissa;
    }
    if (i < t.size() && t[i] == u'.')
        for (++i; digitAt(t, i) >= 0; ++i)
            ++mantissa;
    if (mantissa == 0 || i >= t.size() || (t[i] != u'e' && t[i] != u'E'))
        return false;
    ++i;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    if (digitAt(t, i) < 0)
        return false;
    while (digitAt(t, i) >= 0)
        ++i;
    return i == t.size();
}

// std::round takes halves away from zero, the same rule exactDecimal follows. scaled is left alone
// on a fault.
CellFault scaledReal(double d, int decimals, qint64& scaled)
{
    if (!std::isfinite(d))
        return CellFault::NotNumber;
    // The product may become infinite for a huge d; the range test below then answers TooLarge.
    // That test has to come before the cast, because converting a double outside the qint64 range
    // is undefined.
    const double s = std::round(d * double(pow10(decimals)));
    // 2^63 is exact in a double; every double below it converts.
    if (!(s < 9223372036854775808.0 && s >= -9223372036854775808.0))
        return CellFault::TooLarge;
    scaled = qint64(s);
    return CellFault::None;
}

} // namespace

// date is always assigned, and is an invalid QDate whenever the answer is NotDate. The caller has
// to deal with null values first.
CellFault readDate(const QVariant& value, QDate& date)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate: date = value.toDate(); break;
    case QMetaType::QDateTime: date = value.toDateTime().date(); break;
    // The view points into the temporary string, which lives until the end of this statement, so
    // isoDay has to finish within it.
    case QMetaType::QString: date = isoDay(QStringView(value.toString()).trimmed()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: {
        // A Julian day number, as SQLite's date functions read a number: 2461375.5 is the start
        // of 1 December 2026. Only the days those functions can give (years 1 to 9999).
        const double jd = value.toDouble();
        // Julian days begin at noon, so adding a half before the floor gives the calendar day:
        // 2461375.5 and 2461376.25 both become day 2461376. NaN fails both comparisons, and an
        // integer such as 20261201 is far above the range, so neither is a date.
        date = jd >= 1721425.5 && jd < 5373484.5 ? QDate::fromJulianDay(qint64(std::floor(jd + 0.5))) : QDate();
        break;
    }
    default: date = QDate(); break;
    }
    return date.isValid() ? CellFault::None : CellFault::NotDate;
}

QDate toReportDate(const QVariant& value)
{
    QDate d;
    if (value.isNull() || readDate(value, d) != CellFault::None)
        return {};
    return d;
}

// scaled means something only when the answer is None: an integer that overflows leaves the
// wrapped product in it. decimals goes to pow10 and shares its limit of 18.
CellFault readScaled(const QVariant& value, int decimals, qint64& scaled)
{
    const qint64 unit = pow10(decimals);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return __builtin_mul_overflow(value.toLongLong(), unit, &scaled) ? CellFault::TooLarge : CellFault::None;
    // Kept apart from the other integers because a value above the qint64 range would turn
    // negative in toLongLong.
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            return CellFault::TooLarge;
        return __builtin_mul_overflow(qint64(v), unit, &scaled) ? CellFault::TooLarge : CellFault::None;
    }
    case QMetaType::Double:
    case QMetaType::Float: return scaledReal(value.toDouble(), decimals, scaled);
    case QMetaType::QString: {
        // Exact decimals (Firebird's NUMERIC) arrive as their decimal text: read digit by digit.
        const QString text = value.toString();
        const QStringView t = QStringView(text).trimmed();
        // The exact reading goes first and the double is used only for exponent forms. The
        // difference shows: "1.005" at 2 decimals is 101 here, while the double nearest to 1.005
        // times 100 falls just under 100.5 and rounds to 100.
        const CellFault exact = exactDecimal(t, decimals, scaled);
        if (exact != CellFault::NotNumber || !isScientific(t))
            return exact;
        return scaledReal(t.toDouble(), decimals, scaled);
    }
    default: return CellFault::NotNumber;
    }
}

bool toScaled(const QVariant& value, int decimals, qint64& scaled)
{
    // The null test is needed: a null variant of an integer type converts to 0 and would pass as
    // an amount.
    return !value.isNull() && readScaled(value, decimals, scaled) == CellFault::None;
}

QString cutMark() { return QStringLiteral(" [\u2026]"); }

// The scan stops at the first character from U+0300 up and normalizes the whole text; a text
// without one is returned as it came.
QString normalizedText(QString text)
{
    // Below U+0300 every character is already composed and composes with nothing before it.
    for (const QChar c : std::as_const(text))
        if (c.unicode() >= 0x300)
            return text.normalized(QString::NormalizationForm_C);
    return text;
}

QString boundedText(QString text, bool* cut)
{
    if (cut)
        *cut = false;
    const qsizetype limit = valueLengthLimit();
    if (text.size() > limit) {
        qsizetype keep = limit;
        // When the last character kept is the first half of a surrogate pair, it is dropped too,
        // so the text ends one short of the limit.
        if (text[keep - 1].isHighSurrogate())
            --keep;
        text.truncate(keep);
        // The mark is added on top of the limit, so a cut text may be up to four characters longer
        // than it.
        text += cutMark();
        if (cut)
            *cut = true;
    }
    if (text.contains(QChar(u'\0')))
        text.replace(QChar(u'\0'), QChar(0xFFFD));
    return text;
}

QString largestAmountText(int decimals) { return formatScaled(std::numeric_limits<qint64>::max(), decimals, true); }

QString quotedValue(const QVariant& value)
{
    QString t;
    switch (value.metaType().id()) {
    case QMetaType::QDate: t = value.toDate().toString(Qt::ISODate); break;
    case QMetaType::QDateTime: t = value.toDateTime().toString(Qt::ISODate); break;
    case QMetaType::Double:
    // 17 significant digits tell any two doubles apart, so the message shows the value really
    // held: 0.1 is quoted as 0.10000000000000001.
    case QMetaType::Float: t = QString::number(value.toDouble(), 'g', 17); break;
    default: t = value.toString(); break;
    }
    if (t.size() > 60) {
        // t[59] is the sixtieth character; if it opens a surrogate pair, only 59 are kept.
        t.truncate(t[59].isHighSurrogate() ? 59 : 60);
        t += u'\u2026';
    }
    t.replace(QChar(u'\0'), QChar(0xFFFD));
    return u'\'' + t + u'\'';
}

QString refusedValueText(const QString& title, const QString& query, const QString& row, const QString& column,
                         const QVariant& value, CellFault fault, int decimals)
{
    QString why;
    switch (fault) {
    case CellFault::None:
    case CellFault::NotNumber: why = QStringLiteral("que não é um número"); break;
    case CellFault::NotDate: why = QStringLiteral("que não é uma data"); break;
    case CellFault::TooLarge:
        why = QStringLiteral("maior que o maior valor que o relatório soma (%1)").arg(largestAmountText(decimals));
        break;
    }
    // The arguments go in together and the text is never used as a pattern again: below, arg
    // applies only to the second literal. A "%1" inside a title or a value therefore stays as it
    // is.
    const QString where = QStringLiteral("Na consulta \"%1\" do relatório \"%2\", ").arg(query, title);
    if (row.isEmpty())
        return where + QStringLiteral("%1 tem o valor %2, %3.").arg(column, quotedValue(value), why);
    return where + QStringLiteral("%1 tem em %2 o valor %3, %4.").arg(row, column, quotedValue(value), why);
}

QString overflowText(const QString& title, const QString& query, const QString& row, const QString& column, int decimals)
{
    return QStringLiteral("Na consulta \"%1\" do relatório \"%2\", a soma de %3 passa de %4, o maior valor que o "
                          "relatório soma%5.")
        .arg(query, title, column, largestAmountText(decimals), row.isEmpty() ? QString() : QStringLiteral(", ao somar ") + row);
}

QString rowText(const QString& keyField, const QString& keyLabel, const QVariant& key, qint64 rowNumber)
{
    QString k = key.toString().trimmed();
    // A key that is null or only blanks cannot name the row, so its number does.
    if (keyField.isEmpty() || key.isNull() || k.isEmpty())
        return QStringLiteral("a linha %1").arg(rowNumber);
    if (k.size() > 40)
        k = k.left(40) + u'\u2026';
    k.replace(QChar(u'\0'), QChar(0xFFFD));
    if (keyLabel.trimmed().isEmpty())
        return QStringLiteral("a linha de %1 %2").arg(keyField, k);
    return QStringLiteral("%1 %2").arg(keyLabel.trimmed(), k);
}

ReportCell ReportCell::fromValue(const QVariant& value, ColumnFormat format, int decimals)
{
    ReportCell c;
    c.format = format;
    c.decimals = scaleOf(format, decimals);
    // A null value leaves a null cell with fault None, which is how an empty cell is told from a
    // refused one.
    if (value.isNull())
        return c;
    switch (format) {
    case ColumnFormat::Text: {
        c.null = false;
        const QDate d = value.metaType().id() == QMetaType::QDate ? value.toDate() : QDate();
        QString text = d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : value.toString();
        // Firebird pads CHAR columns and CASE literals to their declared length.
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        text.truncate(end);
        // The order matters: the padding goes first, so that blanks alone cannot cause a cut, and
        // composing comes before measuring, so the limit applies to the text as shown.
        c.text = boundedText(normalizedText(std::move(text)), &c.cut);
        break;
    }
    case ColumnFormat::Date:
        c.fault = readDate(value, c.date);
        c.null = c.fault != CellFault::None;
        break;
    case ColumnFormat::Money:
    case ColumnFormat::Number:
        // Reads at c.decimals, not at the argument, so money is scaled to cents. After a fault
        // c.scaled may hold a leftover, which is why null is set with it.
        c.fault = readScaled(value, c.decimals, c.scaled);
        c.null = c.fault != CellFault::None;
        break;
    }
    return c;
}

// scaled must already be at the scale scaleOf picks: for Money 123456 is 1.234,56 whatever
// decimals says.
ReportCell ReportCell::ofScaled(qint64 scaled, ColumnFormat format, int decimals)
{
    ReportCell c;
    c.format = format;
    c.decimals = scaleOf(format, decimals);
    c.null = false;
    c.scaled = scaled;
    return c;
}

// The nearest double, no longer exact. It does not look at null: an empty cell gives 0.
double ReportCell::toDouble() const { return double(scaled) / double(pow10(decimals)); }

QString displayText(const ReportCell& cell)
{
    // fromValue leaves text empty in a null cell, so this is normally ""; a text set on a null
    // cell afterwards is shown in place of the value.
    if (cell.null)
        return cell.text;
    switch (cell.format) {
    case ColumnFormat::Text: return cell.text;
    case ColumnFormat::Date: return cell.date.toString(QStringLiteral("dd/MM/yyyy"));
    case ColumnFormat::Money:
    case ColumnFormat::Number: return formatScaled(cell.scaled, cell.decimals, true);
    }
    return {};
}

QString csvText(const ReportCell& cell)
{
    // Only amounts differ from the display: 123456 cents is "1234,56" here and "1.234,56" there.
    // Null cells, dates and texts take the common path.
    if (!cell.null && (cell.format == ColumnFormat::Money || cell.format == ColumnFormat::Number))
        return formatScaled(cell.scaled, cell.decimals, false);
    return displayText(cell);
}

// The match is exact and case-sensitive. A new format needs its name here, in columnFormatName and
// in the list parseTemplate's error message gives.
std::optional<ColumnFormat> columnFormatFromName(const QString& name)
{
    if (name == u"text")
        return ColumnFormat::Text;
    if (name == u"date")
        return ColumnFormat::Date;
    if (name == u"money")
        return ColumnFormat::Money;
    if (name == u"number")
        return ColumnFormat::Number;
    return std::nullopt;
}

QString columnFormatName(ColumnFormat format)
{
    switch (format) {
    case ColumnFormat::Text: return QStringLiteral("text");
    case ColumnFormat::Date: return QStringLiteral("date");
    case ColumnFormat::Money: return QStringLiteral("money");
    case ColumnFormat::Number: return QStringLiteral("number");
    }
    return QStringLiteral("text");
}

// "Total: {VALOR:money} fim" gives two parts: literal "Total: " with name VALOR and format Money,
// then a nameless part with " fim". On failure parts keeps what was parsed before the error, so it
// is of use only when the answer is true.
bool parseTemplate(const QString& text, QList<TemplatePart>& parts, QString& error)
{
    parts.clear();
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'}') {
            // Outside a placeholder a closing brace is accepted only when doubled; the extra step
            // of i skips the second one.
            if (i + 1 < text.size() && text[i + 1] == u'}') {
                literal += c;
                ++i;
                continue;
            }
            error = QStringLiteral("\"}\" sem \"{\" correspondente no texto \"%1\"").arg(text);
            return false;
        }
        if (c != u'{') {
            literal += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'{') {
            literal += c;
            ++i;
            continue;
        }
        // Takes the first closing brace, so a placeholder cannot contain one.
        const qsizetype close = text.indexOf(u'}', i + 1);
        if (close < 0) {
            error = QStringLiteral("\"{\" sem \"}\" correspondente no texto \"%1\"").arg(text);
            return false;
        }
        const QString inside = text.mid(i + 1, close - i - 1).trimmed();
        TemplatePart part;
        part.literal = literal;
        literal.clear();
        const qsizetype colon = inside.indexOf(u':');
        part.name = (colon < 0 ? inside : inside.left(colon)).trimmed();
        if (colon >= 0) {
            const QString formatName = inside.mid(colon + 1).trimmed();
            part.format = columnFormatFromName(formatName);
            // A colon with nothing after it ends here too: the empty format name is unknown.
            if (!part.format) {
                error = QStringLiteral("formato \"%1\" desconhecido no texto \"%2\" (use text, date, money ou number)")
                            .arg(formatName, text);
                return false;
            }
        }
        // One dot at most, with a full identifier on each side. An empty name fails, which keeps
        // the empty name free to mark the trailing literal.
        static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
        if (!namePattern.match(part.name).hasMatch()) {
            error = QStringLiteral("nome de campo \"%1\" inválido no texto \"%2\"").arg(part.name, text);
            return false;
        }
        parts.append(part);
        // Leaves i on the closing brace; the loop's own step moves past it.
        i = close;
    }
    if (!literal.isEmpty()) {
        TemplatePart tail;
        tail.literal = literal;
        parts.append(tail);
    }
    return true;
}

} // namespace host
