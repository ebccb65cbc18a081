/*
 * Turns database values into cells, cells into text, and template texts into lists of literals and
 * placeholders. ReportCell::fromValue takes the path its format asks for: trimmed text,
 * toReportDate or toScaled. An amount is held as an integer scaled by a power of ten, and
 * displayText and csvText both hand that integer to formatScaled, so nothing is rounded after the
 * value was read. A value that does not fit its format gives a null cell that still carries the
 * text it came as.
 */
#include "host/report/report_format.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

namespace {

// Holds up to n = 18; 10^19 no longer fits a qint64.
qint64 pow10(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

int scaleOf(ColumnFormat format, int decimals) { return format == ColumnFormat::Money ? 2 : decimals; }

} // namespace

// The decimals are taken off first, then the whole part with a dot before each further group of
// three: -123456 at 2 decimals writes 6, 5, comma, 4, 3, 2, dot, 1, minus from the right and reads
// "-1.234,56".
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
    int digits = 0;
    // Runs at least once, so a value below one keeps its zero: 5 at 2 decimals is "0,05".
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

QString normalizedText(QString text)
{
    // Below U+0300 every character is already composed and composes with nothing before it.
    for (const QChar c : std::as_const(text))
        if (c.unicode() >= 0x300)
            return text.normalized(QString::NormalizationForm_C);
    return text;
}

QString formatMoney(qint64 cents) { return formatScaled(cents, 2, true); }

QDate toReportDate(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate: return value.toDate();
    case QMetaType::QDateTime: return value.toDateTime().date();
    default: break;
    }
    const QString text = value.toString().trimmed();
    if (text.size() < 10)
        return {};
    // Only the first ten characters are read, so a time after the date is dropped: "2024-03-31
    // 08:15" gives 31 March, while "31/03/2024" gives an invalid date.
    return QDate::fromString(text.left(10), Qt::ISODate);
}

namespace {

// "-1234.565" at 2 decimals is -123457, exactly (half away from zero); false for any other text
// or a value too large for the scaled integer.
bool exactDecimal(QStringView text, int decimals, qint64& scaled)
{
    qsizetype i = 0;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    quint64 magnitude = 0;
    int digits = 0, places = -1; // places: digits seen after the point; -1 before it
    bool roundUp = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && places < 0) {
            places = 0;
            continue;
        }
        // isDigit also accepts the digits of other scripts, which lie above '9'. A second point, a
        // comma or an exponent ends here too.
        if (!c.isDigit() || c.unicode() > u'9')
            return false;
        const int d = c.unicode() - u'0';
        // Only the first digit beyond the kept decimals decides the rounding. For "-1234.565" at 2
        // decimals the magnitude is 123456 when the last 5 sets roundUp, and it becomes 123457
        // before the sign is applied.
        if (places >= decimals) {
            if (places == decimals)
                roundUp = d >= 5;
            ++places;
            continue;
        }
        // With this limit the next step gives at most 2^62 + 9, which still fits a qint64 once the
        // sign is applied.
        if (magnitude > (quint64(1) << 62) / 10)
            return false;
        magnitude = magnitude * 10 + quint64(d);
        ++digits;
        if (places >= 0)
            ++places;
    }
    // No digit was kept, as in "-" or in ".5" at 0 decimals; toScaled then tries the text as a
    // double.
    if (digits == 0)
        return false;
    // Fills up missing decimals: "12.5" at 2 decimals arrives as 125 with one place and becomes
    // 1250.
    for (int p = std::max(places, 0); p < decimals; ++p) {
        if (magnitude > (quint64(1) << 62) / 10)
            return false;
        magnitude *= 10;
    }
    if (roundUp)
        ++magnitude;
    scaled = negative ? -qint64(magnitude) : qint64(magnitude);
    return true;
}

} // namespace

// Tries the exact ways first, integers and plain decimal text, and a double only for what is left,
// such as "1.5E3". The result is written only on success, so after a false the caller's variable
// still holds its old value.
bool toScaled(const QVariant& value, int decimals, qint64& scaled)
{
    if (value.isNull())
        return false;
    const qint64 unit = pow10(decimals);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: scaled = value.toLongLong() * unit; return true;
    default: break;
    }
    // Exact decimals (Firebird's NUMERIC) arrive as their decimal text: read it digit by digit.
    if (value.metaType().id() == QMetaType::QString && exactDecimal(value.toString().trimmed(), decimals, scaled))
        return true;
    bool ok = false;
    const double d = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                  : value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    const double s = std::round(d * double(unit));
    // The bound lies well inside the qint64 range, so the conversion below is defined.
    if (std::fabs(s) > 9.0e17)
        return false;
    scaled = qint64(s);
    return true;
}

ReportCell ReportCell::fromValue(const QVariant& value, ColumnFormat format, int decimals)
{
    ReportCell c;
    c.format = format;
    c.decimals = scaleOf(format, decimals);
    switch (format) {
    case ColumnFormat::Text:
        c.null = value.isNull();
        if (!c.null) {
            const QDate d = value.metaType().id() == QMetaType::QDate ? value.toDate() : QDate();
            c.text = d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : value.toString();
            // Firebird pads CHAR columns and CASE literals to their declared length.
            qsizetype end = c.text.size();
            // Only spaces at the end go; a value of nothing but spaces ends as an empty text that
            // is not null.
            while (end > 0 && c.text[end - 1] == u' ')
                --end;
            c.text.truncate(end);
            c.text = normalizedText(std::move(c.text));
        }
        break;
    case ColumnFormat::Date:
        c.date = toReportDate(value);
        c.null = !c.date.isValid();
        if (c.null && !value.isNull())
            c.text = normalizedText(value.toString()); // shown as it came rather than lost
        break;
    case ColumnFormat::Money:
    case ColumnFormat::Number:
        c.null = !toScaled(value, c.decimals, c.scaled);
        // The cell stays null, so it enters no sum, but its text is still shown.
        if (c.null && !value.isNull())
            c.text = normalizedText(value.toString());
        break;
    }
    return c;
}

// The value must already be at the scale kept here: cents for money, whatever decimals says.
ReportCell ReportCell::ofScaled(qint64 scaled, ColumnFormat format, int decimals)
{
    ReportCell c;
    c.format = format;
    c.decimals = scaleOf(format, decimals);
    c.null = false;
    c.scaled = scaled;
    return c;
}

double ReportCell::toDouble() const { return double(scaled) / double(pow10(decimals)); }

QString displayText(const ReportCell& cell)
{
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
    if (!cell.null && (cell.format == ColumnFormat::Money || cell.format == ColumnFormat::Number))
        return formatScaled(cell.scaled, cell.decimals, false);
    return displayText(cell);
}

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

// Each part pairs a placeholder with the literal before it, and text after the last placeholder
// becomes a part without a name. "Saldo {q.V:money} hoje" gives "Saldo " with q.V as money, then "
// hoje". An empty text gives no parts. After a false, parts may hold those read before the error.
bool parseTemplate(const QString& text, QList<TemplatePart>& parts, QString& error)
{
    parts.clear();
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'}') {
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
            if (!part.format) {
                error = QStringLiteral("formato \"%1\" desconhecido no texto \"%2\" (use text, date, money ou number)")
                            .arg(formatName, text);
                return false;
            }
        }
        // One name, or two joined by a dot. An empty name fails, so a part without a name can only
        // be the trailing literal.
        static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
        if (!namePattern.match(part.name).hasMatch()) {
            error = QStringLiteral("nome de campo \"%1\" inválido no texto \"%2\"").arg(part.name, text);
            return false;
        }
        parts.append(part);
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
