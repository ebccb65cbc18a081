/*
 * Turns the JSON text of a report definition into a checked ReportDefinition and back. Loading
 * bounds the file's size, reads the members through a Reader that throws at the first problem,
 * then validates the definition as a whole, because columns, texts and the chart refer to queries
 * by name. Saving runs the same validation, builds a normalised JSON tree and lays it over the
 * text already in the file, so that formatting done by hand survives. That tree is also the
 * measure of equality: an edited text is accepted when parsing it and building the tree again
 * gives the target.
 */
#include "host/report/definition/report_definition.h"

#include "host/core/atomic_output.h"
#include "host/data/engine.h"
#include "host/report/definition/json_text_edit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <functional>

namespace host {

EReportError::~EReportError() = default;

namespace {

// Loading refuses a larger file, while saving over one just ignores its old layout and writes the
// text fresh.
constexpr qint64 maxDefinitionSize = 4 * 1024 * 1024; // a definition is a few kilobytes

// The names this accepts are ASCII and hold no dot, which is what lets "query.FIELD" be cut at its
// first dot without ambiguity. "TOTAL_1" passes; "1TOTAL" and "A.B" do not. The pattern is
// compiled at the first call and shared afterwards.
const QRegularExpression& identifierPattern()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

// Collects the problem with its place in the file and throws once, naming the file.
class Reader {
public:
    explicit Reader(QString fileName) : file_(std::move(fileName)) {}

    // The message supplies the final full stop and, when where is not empty, the colon after it,
    // so what is passed without a full stop. The three parts go in through one arg call: a "%2"
    // inside a file name or a quoted value is not taken for a placeholder. Callers rely on this
    // not returning, for instance when they dereference an optional right after testing it.
    [[noreturn]] void fail(const QString& where, const QString& what) const
    {
        throw EReportError(QStringLiteral("Definição de relatório \"%1\" inválida: %2%3.")
                               .arg(QDir::toNativeSeparators(file_), where.isEmpty() ? QString() : where + QStringLiteral(": "), what));
    }

    // Refuses a member the format does not know, so a misspelt optional one, such as "widht", is
    // reported instead of silently leaving the default in force. A member added to the format has
    // to be added to the list its reader passes here, or files that use it stop loading.
    void allowOnly(const QJsonObject& obj, const QString& where, std::initializer_list<const char*> keys) const
    {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known = known || it.key() == QLatin1String(k);
            if (!known)
                fail(where, QStringLiteral("campo \"%1\" desconhecido").arg(it.key()));
        }
    }

    // A null counts as an absent member. An optional text that is absent comes back empty, so
    // callers test isEmpty() to apply their default, but a member of the wrong type is refused
    // even when optional. A required text must hold more than blanks; the text itself is returned
    // untrimmed.
    QString text(const QJsonObject& obj, const char* key, const QString& where, bool required) const
    {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(where, QStringLiteral("campo \"%1\" ausente").arg(QLatin1String(key)));
            return {};
        }
        if (!v.isString())
            fail(where, QStringLiteral("campo \"%1\" deve ser um texto").arg(QLatin1String(key)));
        if (required && v.toString().trimmed().isEmpty())
            fail(where, QStringLiteral("campo \"%1\" vazio").arg(QLatin1String(key)));
        return v.toString();
    }

    // An absent or null member gives an empty list. Empty strings inside the list are kept, so
    // blank lines survive; a single element that is not a string refuses the whole list.
    QStringList textList(const QJsonObject& obj, const char* key, const QString& where) const
    {
        const QJsonValue v = obj.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isArray())
            fail(where, QStringLiteral("campo \"%1\" deve ser uma lista de textos").arg(QLatin1String(key)));
        QStringList out;
        for (const QJsonValue& e : v.toArray()) {
            if (!e.isString())
                fail(where, QStringLiteral("campo \"%1\" deve ser uma lista de textos").arg(QLatin1String(key)));
            out << e.toString();
        }
        return out;
    }

    // An SQL text: one string with line breaks, or a list of lines.
    QStringList sqlText(const QJsonObject& obj, const char* key, const QString& where) const
    {
        const QJsonValue v = obj.value(QLatin1String(key));
        // Both spellings end as the same list: the string "SELECT A\nFROM B" and the array of
        // those two lines each give two entries. Saving depends on this to recognise that a file
        // using the other spelling has not changed. A value that is neither falls through to
        // textList, which words the error.
        if (v.isString())
            return v.toString().split(u'\n');
        return textList(obj, key, where);
    }

    // Besides converting, this is the type check: toObject() on another kind of value would give
    // an empty object, and the error would then speak of missing members instead of the wrong
    // type.
    QJsonObject object(const QJsonValue& v, const QString& where) const
    {
        if (!v.isObject())
            fail(where, QStringLiteral("deve ser um objeto"));
        return v.toObject();
    }

    const QString& file() const { return file_; }

private:
    QString file_;
};

} // namespace

namespace {

// Looks the name up by comparing it with fieldTypeName of each listed type, so reading and writing
// share one set of names. The comparison is case-sensitive, and a type not in the list is unknown
// here even if it has a name.
std::optional<TFieldType> fieldTypeFromName(const QString& name)
{
    for (TFieldType t : {TFieldType::ftUnknown, TFieldType::ftString, TFieldType::ftWideString, TFieldType::ftInteger,
                         TFieldType::ftFloat, TFieldType::ftBoolean, TFieldType::ftDate, TFieldType::ftDateTime})
        if (fieldTypeName(t) == name)
            return t;
    return std::nullopt;
}

// Reads one stored parameter. The type is settled before the value because it decides which JSON
// kind the value must have; an omitted type means ftString. paramValueToJson is the reverse, and
// the two must agree on the JSON form of each type or a saved parameter would not read back.
StoredParam readParam(const Reader& r, const QJsonValue& value, const QString& where)
{
    const QJsonObject obj = r.object(value, where);
    r.allowOnly(obj, where, {"name", "type", "value"});
    StoredParam p;
    p.name = r.text(obj, "name", where, true);
    if (!identifierPattern().match(p.name).hasMatch())
        r.fail(where, QStringLiteral("nome de parâmetro \"%1\" inválido").arg(p.name));
    const QString typeName = r.text(obj, "type", where, false);
    const auto type = typeName.isEmpty() ? std::optional(TFieldType::ftString) : fieldTypeFromName(typeName);
    if (!type)
        r.fail(where, QStringLiteral("tipo \"%1\" desconhecido para o parâmetro \"%2\"").arg(typeName, p.name));
    p.type = *type;
    const QJsonValue v = obj.value(QLatin1String("value"));
    // No value, or null, leaves p.value unset while the type is still kept. paramValueToJson
    // writes that state back as null.
    if (v.isUndefined() || v.isNull())
        return p;
    // Throws through r.fail, so the assignments that follow a call to it in the switch are not
    // reached with a value of the wrong kind.
    const auto wrong = [&](const char* expected) {
        r.fail(where, QStringLiteral("valor do parâmetro \"%1\" deve ser %2").arg(p.name, QLatin1String(expected)));
    };
    switch (p.type) {
    case TFieldType::ftUnknown:
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        if (!v.isString())
            wrong("um texto");
        p.value = v.toString();
        break;
    case TFieldType::ftInteger:
        // JSON numbers arrive as doubles: 3 and 3.0 are both accepted, 3.5 is not. The bound of
        // 9.0e15 lies below 2^53, about 9.007e15, up to which a double holds whole numbers
        // exactly, so the conversion to qint64 and the one back when writing lose nothing.
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || std::fabs(v.toDouble()) > 9.0e15)
            wrong("um número inteiro");
        p.value = qint64(v.toDouble());
        break;
    case TFieldType::ftFloat:
        if (!v.isDouble())
            wrong("um número");
        p.value = v.toDouble();
        break;
    case TFieldType::ftBoolean:
        if (!v.isBool())
            wrong("true ou false");
        p.value = v.toBool();
        break;
    case TFieldType::ftDate: {
        // A value that is not a string becomes an invalid date, so the wrong JSON kind and an
        // impossible date such as "2024-02-30" end in the same message. The date and time case
        // below works the same way.
        const QDate d = v.isString() ? QDate::fromString(v.toString(), Qt::ISODate) : QDate();
        if (!d.isValid())
            wrong("uma data \"aaaa-mm-dd\"");
        p.value = d;
        break;
    }
    case TFieldType::ftDateTime: {
        const QDateTime d = v.isString() ? QDateTime::fromString(v.toString(), Qt::ISODate) : QDateTime();
        if (!d.isValid())
            wrong("uma data e hora \"aaaa-mm-ddThh:mm:ss\"");
        p.value = d;
        break;
    }
    }
    return p;
}

// Reads one query by itself. Whatever needs the other queries or the SQL's content, such as
// repeated names or a single rows query, waits for validateReportDefinition.
ReportQuery readQuery(const Reader& r, const QJsonValue& value, const QString& where)
{
    const QJsonObject obj = r.object(value, where);
    r.allowOnly(obj, where, {"name", "role", "key", "fields", "sql", "sql_oracle", "sql_mssql", "sql_ib", "params"});
    ReportQuery q;
    q.name = r.text(obj, "name", where, true);
    const QString role = r.text(obj, "role", where, false);
    if (role.isEmpty() || role == u"rows")
        q.role = ReportQuery::Role::Rows;
    else if (role == u"values")
        q.role = ReportQuery::Role::Values;
    else if (role == u"chart")
        q.role = ReportQuery::Role::Chart;
    else if (role == u"check")
        q.role = ReportQuery::Role::Check;
    else
        r.fail(where, QStringLiteral("papel \"%1\" desconhecido (use rows, values, chart ou check)").arg(role));
    // The key has a short form, "key": "CODE", and a long one with "field" and "label". The short
    // form leaves the label empty, and definitionJson picks the form to write by that same test.
    const QJsonValue key = obj.value(QLatin1String("key"));
    if (key.isString()) {
        q.keyField = key.toString();
    } else if (!key.isUndefined() && !key.isNull()) {
        const QString kw = where + QStringLiteral(", chave");
        const QJsonObject k = r.object(key, kw);
        r.allowOnly(k, kw, {"field", "label"});
        q.keyField = r.text(k, "field", kw, true);
        q.keyLabel = r.text(k, "label", kw, false);
    }
    const QJsonValue fields = obj.value(QLatin1String("fields"));
    if (!fields.isUndefined() && !fields.isNull()) {
        const QString fw = where + QStringLiteral(", campos");
        const QJsonObject f = r.object(fields, fw);
        // QJsonObject holds its members sorted by key, so q.fields comes out in that order and not
        // in the order the file lists them.
        for (auto it = f.begin(); it != f.end(); ++it) {
            // A format that is not a string is turned into nullopt, so it shares the error of an
            // unknown name. Text is a known format but is refused as well: a field listed here
            // must be money, number or date.
            const auto format = it->isString() ? columnFormatFromName(it->toString()) : std::nullopt;
            if (!format || *format == ColumnFormat::Text)
                r.fail(fw, QStringLiteral("o formato do campo \"%1\" deve ser money, number ou date").arg(it.key()));
            q.fields.append({it.key(), *format});
        }
    }
    q.sql = r.sqlText(obj, "sql", where);
    q.sqlOracle = r.sqlText(obj, "sql_oracle", where);
    q.sqlMssql = r.sqlText(obj, "sql_mssql", where);
    q.sqlIb = r.sqlText(obj, "sql_ib", where);
    const QJsonValue params = obj.value(QLatin1String("params"));
    if (!params.isUndefined() && !params.isNull()) {
        if (!params.isArray())
            r.fail(where, QStringLiteral("campo \"params\" deve ser uma lista"));
        const QJsonArray list = params.toArray();
        // Positions in messages count from 1, so list[0] is reported as "parâmetro 1".
        for (qsizetype i = 0; i < list.size(); ++i)
            q.params << readParam(r, list[i], where + QStringLiteral(", parâmetro %1").arg(i + 1));
    }
    return q;
}

// Where a column's or the chart's value comes from: "field", or "balance" with the field it
// accumulates ("of") and its "start", a number or "query.FIELD" (held as text either way). what
// names the owner in the message for both ("uma coluna", "um valor").
void readValueSource(const Reader& r, const QJsonObject& obj, const QString& where, const char* what, ReportValue& v)
{
    // The presence of "balance" decides between the two sources. Without it "field" is required;
    // with it "field" must be absent, and the last check refuses a value that gives both. On
    // return either v.field or v.balanceOf has been filled.
    const QJsonValue balance = obj.value(QLatin1String("balance"));
    if (balance.isUndefined() || balance.isNull()) {
        v.field = r.text(obj, "field", where, true);
        return;
    }
    const QString bw = where + QStringLiteral(", saldo acumulado");
    const QJsonObject b = r.object(balance, bw);
    r.allowOnly(b, where, {"of", "start"});
    v.balanceOf = r.text(b, "of", bw, true);
    const QJsonValue start = b.value(QLatin1String("start"));
    // A number is turned into text with two decimals: 1500.5 becomes "1500.50" and 0 becomes
    // "0.00". A start already written as a string is kept as it stands. Whether the text is a
    // usable number or reference is decided later by isBalanceStart, which needs the full list of
    // queries.
    if (start.isDouble())
        v.balanceStart = QString::number(start.toDouble(), 'f', 2);
    else
        v.balanceStart = r.text(b, "start", bw, false);
    if (obj.contains(QLatin1String("field")))
        r.fail(where, QStringLiteral("%1 de saldo acumulado não tem \"field\"").arg(QLatin1String(what)));
}

// A value's "format", one of allowed (fallback when the file gives none), and its "decimals".
void readValueFormat(const Reader& r, const QJsonObject& obj, const QString& where, std::initializer_list<ColumnFormat> allowed,
                     ColumnFormat fallback, const QString& unknown, ReportValue& v)
{
    const QString format = r.text(obj, "format", where, false);
    // The fallback passes through the same test against allowed as a format from the file, so a
    // caller's fallback must be one of its allowed formats. A name that columnFormatFromName knows
    // but the caller does not allow, such as "date" for a chart value, gets the same message as an
    // unknown one. unknown must carry a "%1" for the name.
    const auto f = format.isEmpty() ? std::optional(fallback) : columnFormatFromName(format);
    if (!f || std::find(allowed.begin(), allowed.end(), *f) == allowed.end())
        r.fail(where, unknown.arg(format));
    v.format = *f;
    const QJsonValue decimals = obj.value(QLatin1String("decimals"));
    // An absent member leaves the default in v.decimals. Only wholeness is tested here, so 2.5 is
    // refused; the range from 0 to 6 belongs to checkValue, which also sees definitions that did
    // not come from a file.
    if (!decimals.isUndefined()) {
        if (!decimals.isDouble() || decimals.toDouble() != std::floor(decimals.toDouble()))
            r.fail(where, QStringLiteral("campo \"decimals\" deve ser um número inteiro"));
        v.decimals = decimals.toInt();
    }
}

ReportColumn readColumn(const Reader& r, const QJsonValue& value, const QString& where)
{
    const QJsonObject obj = r.object(value, where);
    r.allowOnly(obj, where, {"field", "caption", "width", "align", "format", "decimals", "balance"});
    ReportColumn c;
    c.caption = r.text(obj, "caption", where, false);
    readValueSource(r, obj, where, "uma coluna", c);
    const QJsonValue width = obj.value(QLatin1String("width"));
    if (!width.isUndefined()) {
        if (!width.isDouble())
            r.fail(where, QStringLiteral("campo \"width\" deve ser um número"));
        c.width = width.toDouble();
    }
    const QString align = r.text(obj, "align", where, false);
    if (align == u"right")
        c.align = ColumnAlign::Right;
    else if (align == u"center")
        c.align = ColumnAlign::Center;
    else if (align.isEmpty() || align == u"left")
        c.align = ColumnAlign::Left;
    else
        r.fail(where, QStringLiteral("alinhamento \"%1\" desconhecido (use left, center ou right)").arg(align));
    // The default format depends on the source, so readValueSource must have run first:
    // isBalance() tells whether this is a running balance, which has to be money or number and
    // therefore defaults to money, while a plain field defaults to text.
    readValueFormat(r, obj, where, {ColumnFormat::Text, ColumnFormat::Date, ColumnFormat::Money, ColumnFormat::Number},
                    c.isBalance() ? ColumnFormat::Money : ColumnFormat::Text,
                    QStringLiteral("formato \"%1\" desconhecido (use text, date, money ou number)"), c);
    // This has to follow readValueFormat, because the default alignment depends on the final
    // format, including one that was itself a default. An amount with no "align" goes right; one
    // whose file says "left" stays left, since align is then not empty.
    if (align.isEmpty() && (c.format == ColumnFormat::Money || c.format == ColumnFormat::Number))
        c.align = ColumnAlign::Right;
    return c;
}

// Reads one value of the chart. Unlike a column's caption, the label is required. "as" and "axis"
// change v only for "line" and "right"; the other accepted words, or none, leave the defaults of
// ChartValue in place.
ChartValue readChartValue(const Reader& r, const QJsonValue& value, const QString& where)
{
    const QJsonObject obj = r.object(value, where);
    r.allowOnly(obj, where, {"field", "label", "as", "axis", "format", "decimals", "balance"});
    ChartValue v;
    v.label = r.text(obj, "label", where, true);
    readValueSource(r, obj, where, "um valor", v);
    const QString shape = r.text(obj, "as", where, false);
    if (shape == u"line")
        v.shape = ChartValue::Shape::Line;
    else if (!shape.isEmpty() && shape != u"bars")
        r.fail(where, QStringLiteral("forma \"%1\" desconhecida (use bars ou line)").arg(shape));
    const QString axis = r.text(obj, "axis", where, false);
    if (axis == u"right")
        v.axis = ChartValue::Axis::Right;
    else if (!axis.isEmpty() && axis != u"left")
        r.fail(where, QStringLiteral("eixo \"%1\" desconhecido (use left ou right)").arg(axis));
    readValueFormat(r, obj, where, {ColumnFormat::Money, ColumnFormat::Number}, ColumnFormat::Money,
                    QStringLiteral("formato \"%1\" não serve a um valor do gráfico (use money ou number)"), v);
    return v;
}

ReportChart readChart(const Reader& r, const QJsonValue& value)
{
    const QString where = QStringLiteral("gráfico");
    const QJsonObject obj = r.object(value, where);
    r.allowOnly(obj, where, {"kind", "query", "title", "category", "values", "place"});
    ReportChart c;
    const QString kind = r.text(obj, "kind", where, true);
    if (kind == u"bars")
        c.kind = ReportChart::Kind::Bars;
    else if (kind == u"line")
        c.kind = ReportChart::Kind::Line;
    else if (kind == u"bars+line")
        c.kind = ReportChart::Kind::BarsAndLine;
    else
        r.fail(where, QStringLiteral("tipo \"%1\" desconhecido (use bars, line ou bars+line)").arg(kind));
    c.query = r.text(obj, "query", where, true);
    c.title = r.text(obj, "title", where, false);
    const QJsonValue category = obj.value(QLatin1String("category"));
    // A plain string names just the field and leaves categoryFormat at its default; the object
    // form can also choose "date". An empty string gets through at this point and is refused by
    // the name check in validateChart.
    if (category.isString()) {
        c.category = category.toString();
    } else {
        const QString cw = where + QStringLiteral(", categorias");
        // Tested before r.object so that a forgotten category is reported as missing, not as
        // something that should be an object.
        if (category.isUndefined() || category.isNull())
            r.fail(where, QStringLiteral("campo \"category\" ausente"));
        const QJsonObject co = r.object(category, cw);
        r.allowOnly(co, cw, {"field", "format"});
        c.category = r.text(co, "field", cw, true);
        const QString format = r.text(co, "format", cw, false);
        if (format == u"date")
            c.categoryFormat = ColumnFormat::Date;
        else if (!format.isEmpty() && format != u"text")
            r.fail(cw, QStringLiteral("formato \"%1\" não serve às categorias (use text ou date)").arg(format));
    }
    const QJsonValue values = obj.value(QLatin1String("values"));
    if (!values.isArray())
        r.fail(where, QStringLiteral("campo \"values\" ausente ou não é uma lista"));
    const QJsonArray list = values.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // v.shape cannot show whether a shape was given or is just the default, so the test below
        // goes back to the JSON for "as". In a line chart a value without "as" becomes a line,
        // while one that says "bars" stays bars and is then refused by validateChart. In a
        // "bars+line" chart no shape is inferred, so the lines must be marked.
        ChartValue v = readChartValue(r, list[i], where + QStringLiteral(", valor %1").arg(i + 1));
        // In a chart of one kind the values take its shape unless they say otherwise.
        if (!r.object(list[i], where).contains(QLatin1String("as")) && c.kind == ReportChart::Kind::Line)
            v.shape = ChartValue::Shape::Line;
        c.values << v;
    }
    const QString place = r.text(obj, "place", where, false);
    if (place == u"end")
        c.place = ReportChart::Place::End;
    else if (!place.isEmpty() && place != u"heading")
        r.fail(where, QStringLiteral("lugar \"%1\" desconhecido (use heading ou end)").arg(place));
    return c;
}

} // namespace

// The result points into params, so it holds only while that list is unchanged. Null means no such
// parameter, and which names count as the same is left to ParamKey::sameName.
const StoredParam* ReportQuery::storedParam(QStringView name) const
{
    for (const StoredParam& p : params)
        if (ParamKey::sameName(p.name, name))
            return &p;
    return nullptr;
}

// In a validated definition exactly one query has this role, so the search order does not matter.
// The exception is for a definition built in memory that has not been validated.
const ReportQuery& ReportDefinition::rowsQuery() const
{
    for (const ReportQuery& q : queries)
        if (q.role == ReportQuery::Role::Rows)
            return q;
    throw EReportError(QStringLiteral("A definição do relatório \"%1\" não tem consulta de linhas.").arg(title));
}

// Names are matched without regard to case, which is why validation compares them in upper case
// when looking for repeats: of "Totals" and "TOTALS" the second could not be reached. The pointer
// goes into queries and holds while that list is unchanged; null means no such query.
const ReportQuery* ReportDefinition::query(QStringView name) const
{
    for (const ReportQuery& q : queries)
        if (q.name.compare(name, Qt::CaseInsensitive) == 0)
            return &q;
    return nullptr;
}

// Gives the word that readColumn accepts for the alignment; the two must change together, or a
// saved file would not load. The return after the switch covers a value that is none of the
// enumerators. The other name functions below pair with their readers in the same way.
QString columnAlignName(ColumnAlign align)
{
    switch (align) {
    case ColumnAlign::Left: return QStringLiteral("left");
    case ColumnAlign::Center: return QStringLiteral("center");
    case ColumnAlign::Right: return QStringLiteral("right");
    }
    return QStringLiteral("left");
}

QString chartKindName(ReportChart::Kind kind)
{
    switch (kind) {
    case ReportChart::Kind::Bars: return QStringLiteral("bars");
    case ReportChart::Kind::Line: return QStringLiteral("line");
    case ReportChart::Kind::BarsAndLine: return QStringLiteral("bars+line");
    }
    return QStringLiteral("bars");
}

QString chartPlaceName(ReportChart::Place place)
{
    return place == ReportChart::Place::End ? QStringLiteral("end") : QStringLiteral("heading");
}

QString chartShapeName(ChartValue::Shape shape)
{
    return shape == ChartValue::Shape::Line ? QStringLiteral("line") : QStringLiteral("bars");
}

QString chartAxisName(ChartValue::Axis axis)
{
    return axis == ChartValue::Axis::Right ? QStringLiteral("right") : QStringLiteral("left");
}

QString queryRoleName(ReportQuery::Role role)
{
    switch (role) {
    case ReportQuery::Role::Rows: return QStringLiteral("rows");
    case ReportQuery::Role::Values: return QStringLiteral("values");
    case ReportQuery::Role::Chart: return QStringLiteral("chart");
    case ReportQuery::Role::Check: return QStringLiteral("check");
    }
    return QStringLiteral("rows");
}

namespace {

// A running balance's start: a number, or "query.FIELD" of a values query.
bool isBalanceStart(const ReportDefinition& d, const QString& start)
{
    // An empty start is allowed, since "start" is optional.
    if (start.isEmpty())
        return true;
    bool isNumber = false;
    start.toDouble(&isNumber);
    if (isNumber)
        return true;
    // For "saldos.INICIAL" the dot is at 6: "saldos" must name a query of role values and
    // "INICIAL" must be a plain name. A text with no dot or starting with one looks up no query
    // and fails, and "a.b.c" fails because "b.c" is not a plain name. Whether the query really
    // returns that field is not checked here.
    const qsizetype dot = start.indexOf(u'.');
    const ReportQuery* vq = dot > 0 ? d.query(start.left(dot)) : nullptr;
    return vq && vq->role == ReportQuery::Role::Values && identifierPattern().match(start.mid(dot + 1)).hasMatch();
}

// What a column's and a chart value's value must be: a field named as a column can be, decimals
// from 0 to 6, and a running balance of an amount or a number, started from a number or a field
// of a values query.
void checkValue(const Reader& r, const ReportDefinition& d, const ReportValue& v, const QString& where)
{
    if (!v.isBalance() && !identifierPattern().match(v.field).hasMatch())
        r.fail(where, QStringLiteral("campo \"%1\" inválido").arg(v.field));
    if (v.isBalance() && !identifierPattern().match(v.balanceOf).hasMatch())
        r.fail(where, QStringLiteral("campo \"%1\" do saldo acumulado inválido").arg(v.balanceOf));
    if (v.decimals < 0 || v.decimals > 6)
        r.fail(where, QStringLiteral("casas decimais %1 fora de 0 a 6").arg(v.decimals));
    if (v.isBalance() && v.format != ColumnFormat::Money && v.format != ColumnFormat::Number)
        r.fail(where, QStringLiteral("o saldo acumulado deve ter formato money ou number"));
    if (v.isBalance() && !isBalanceStart(d, v.balanceStart))
        r.fail(where, QStringLiteral("início do saldo \"%1\" deve ser um número ou consulta.CAMPO de uma consulta de "
                                     "papel \"values\"")
                          .arg(v.balanceStart));
}

// Checks the chart against the queries and its values against its kind. It runs at the end of
// validateReportDefinition, when query names are known to be distinct and the rows query to be
// single.
void validateChart(const Reader& r, const ReportDefinition& d)
{
    int chartQueries = 0;
    for (const ReportQuery& q : d.queries)
        if (q.role == ReportQuery::Role::Chart)
            ++chartQueries;
    const QString where = QStringLiteral("gráfico");
    // With no chart there is nothing more to check, except that a query of role chart would then
    // have no reader.
    if (!d.layout.chart) {
        if (chartQueries > 0)
            r.fail({}, QStringLiteral("há consulta de papel \"chart\" mas o leiaute não tem gráfico"));
        return;
    }
    const ReportChart& c = *d.layout.chart;
    const ReportQuery* q = d.query(c.query);
    if (!q)
        r.fail(where, QStringLiteral("consulta \"%1\" não existe").arg(c.query));
    if (q->role == ReportQuery::Role::Values || q->role == ReportQuery::Role::Check)
        r.fail(where, QStringLiteral("a consulta \"%1\" é de papel \"%2\" (use a consulta de linhas ou uma de papel "
                                     "\"chart\")")
                          .arg(c.query, queryRoleName(q->role)));
    // The chart may read the rows query, and then no query may have the role chart, or it may read
    // the one query of that role. Two chart queries, or one the chart does not name, would leave a
    // query that feeds nothing.
    if (chartQueries > 1 || (chartQueries == 1 && q->role != ReportQuery::Role::Chart))
        r.fail(where, QStringLiteral("o gráfico lê uma só consulta; a de papel \"chart\" deve ser a sua"));
    if (!identifierPattern().match(c.category).hasMatch())
        r.fail(where, QStringLiteral("campo de categorias \"%1\" inválido").arg(c.category));
    if (c.values.isEmpty())
        r.fail(where, QStringLiteral("nenhum valor"));
    if (c.values.size() > 8)
        r.fail(where, QStringLiteral("%1 valores; o gráfico mostra até 8").arg(c.values.size()));
    // Counts the shapes so the kind can be compared with them afterwards: "bars" allows no line,
    // "line" allows no bar, and "bars+line" needs at least one of each. With three bars and no
    // line, for example, the kind must be "bars".
    int bars = 0, lines = 0;
    for (qsizetype i = 0; i < c.values.size(); ++i) {
        const ChartValue& v = c.values[i];
        const QString vw = where + QStringLiteral(", valor %1").arg(i + 1);
        if (v.label.trimmed().isEmpty())
            r.fail(vw, QStringLiteral("rótulo vazio"));
        // The reader has already refused other formats, but a definition about to be saved comes
        // here without passing through it.
        if (v.format != ColumnFormat::Money && v.format != ColumnFormat::Number)
            r.fail(vw, QStringLiteral("formato \"%1\" não serve a um valor do gráfico (use money ou number)")
                           .arg(columnFormatName(v.format)));
        checkValue(r, d, v, vw);
        (v.shape == ChartValue::Shape::Bars ? bars : lines) += 1;
    }
    if (c.kind == ReportChart::Kind::Bars && lines > 0)
        r.fail(where, QStringLiteral("um gráfico de tipo bars não tem valores de forma line (use bars+line)"));
    if (c.kind == ReportChart::Kind::Line && bars > 0)
        r.fail(where, QStringLiteral("um gráfico de tipo line não tem valores de forma bars (use bars+line)"));
    if (c.kind == ReportChart::Kind::BarsAndLine && (bars == 0 || lines == 0))
        r.fail(where, QStringLiteral("um gráfico de tipo bars+line tem ao menos um valor de cada forma"));
}

} // namespace

// Characters that fit on a printed line of an A4 sheet. The column check divides this number among
// the columns by their widths.
int lineCharacters(bool landscape) { return landscape ? 166 : 114; }

// Holds the rules a definition must meet whether it was just parsed or is about to be saved, and
// throws at the first one broken; fileName serves the messages. Queries are checked before the
// layout because the layout's checks look queries up by name and role.
void validateReportDefinition(const ReportDefinition& d, const QString& fileName)
{
    const Reader r(fileName);
    if (d.code.trimmed().isEmpty())
        r.fail({}, QStringLiteral("código do relatório vazio"));
    if (d.title.trimmed().isEmpty())
        r.fail({}, QStringLiteral("título vazio"));
    if (d.queries.isEmpty())
        r.fail({}, QStringLiteral("nenhuma consulta"));

    QSet<QString> queryNames;
    int rows = 0;
    for (qsizetype i = 0; i < d.queries.size(); ++i) {
        const ReportQuery& q = d.queries[i];
        const QString where = QStringLiteral("consulta %1").arg(i + 1);
        if (!identifierPattern().match(q.name).hasMatch())
            r.fail(where, QStringLiteral("nome \"%1\" inválido (letras, algarismos e \"_\")").arg(q.name));
        if (queryNames.contains(q.name.toUpper()))
            r.fail(where, QStringLiteral("nome \"%1\" repetido").arg(q.name));
        queryNames.insert(q.name.toUpper());
        if (q.sql.join(u'\n').trimmed().isEmpty())
            r.fail(where + QStringLiteral(" \"%1\"").arg(q.name), QStringLiteral("texto SQL padrão (\"sql\") vazio"));
        // The four texts and their member names run in parallel, so the message can say which one
        // is at fault. A blank dialect text is skipped, as those three are optional; the standard
        // one was required just above. whyNotOneSelect gives an empty string for an acceptable
        // text and otherwise the reason, which becomes the start of the message.
        const QStringList* texts[4] = {&q.sql, &q.sqlOracle, &q.sqlMssql, &q.sqlIb};
        const char* dialects[4] = {"sql", "sql_oracle", "sql_mssql", "sql_ib"};
        for (int t = 0; t < 4; ++t) {
            const QString text = texts[t]->join(u'\n');
            const QString why = text.trimmed().isEmpty() ? QString() : whyNotOneSelect(text);
            if (!why.isEmpty())
                r.fail(where + QStringLiteral(" \"%1\" (%2)").arg(q.name, QLatin1String(dialects[t])),
                       why + QStringLiteral("; uma consulta de relatório só pode ler dados"));
        }
        if (q.role == ReportQuery::Role::Rows)
            ++rows;
        if (!q.keyField.isEmpty() && !identifierPattern().match(q.keyField).hasMatch())
            r.fail(where, QStringLiteral("campo \"%1\" da chave inválido").arg(q.keyField));
        for (const ReportField& f : q.fields)
            if (!identifierPattern().match(f.name).hasMatch())
                r.fail(where, QStringLiteral("campo \"%1\" inválido").arg(f.name));
        if (q.role == ReportQuery::Role::Check && q.fields.isEmpty())
            r.fail(where, QStringLiteral("uma consulta de papel \"check\" diz em \"fields\" o formato dos campos que confere"));
        QSet<QString> paramNames;
        for (const StoredParam& p : q.params) {
            if (paramNames.contains(p.name.toUpper()))
                r.fail(where, QStringLiteral("parâmetro \"%1\" repetido").arg(p.name));
            paramNames.insert(p.name.toUpper());
        }
    }
    // Tested after the loop because both none and several are errors, and the message gives the
    // count found.
    if (rows != 1)
        r.fail({}, QStringLiteral("deve haver exatamente uma consulta de papel \"rows\" (há %1)").arg(rows));

    const ReportLayout& l = d.layout;
    if (l.columns.isEmpty())
        r.fail(QStringLiteral("leiaute"), QStringLiteral("nenhuma coluna"));
    // Fields that may be totalled: those of money or number columns, in upper case so that totals
    // match them without regard to case. A running balance is left out, so asking for its total is
    // refused by checkTotals.
    QSet<QString> numericFields;
    for (qsizetype i = 0; i < l.columns.size(); ++i) {
        const ReportColumn& c = l.columns[i];
        const QString where = QStringLiteral("coluna %1").arg(i + 1);
        checkValue(r, d, c, where);
        // Written as the negation of the accepted range so that a NaN, for which both comparisons
        // are false, is refused too. Widths above zero also keep the division by their sum,
        // further down, away from zero.
        if (!(c.width > 0 && c.width <= 200))
            r.fail(where, QStringLiteral("largura %1 fora de 1 a 200").arg(c.width));
        if (!c.isBalance() && (c.format == ColumnFormat::Money || c.format == ColumnFormat::Number))
            numericFields.insert(c.field.toUpper());
    }
    // Every column gets its share of the printed line; one that would get too little to show a
    // value (ten thousand columns share a line between them) makes a page that shows nothing.
    {
        // Widths are relative shares, not characters. On a portrait line of 114, widths 10 and 30
        // add up to 40 and give 28.5 and 85.5 characters. Doubling both changes nothing, which is
        // why the message advises narrowing the other columns.
        double total = 0;
        for (const ReportColumn& c : l.columns)
            total += c.width;
        const int line = lineCharacters(l.landscape);
        QStringList narrow;
        qsizetype count = 0;
        for (qsizetype i = 0; i < l.columns.size(); ++i) {
            if (l.columns[i].width * line / total >= minColumnCharacters)
                continue;
            // count goes on past five while narrow keeps just the first five names, so a
            // definition with thousands of columns still gives a short message.
            if (++count <= 5)
                narrow << QStringLiteral("%1 (\"%2\")").arg(i + 1).arg(l.columns[i].caption.isEmpty() ? l.columns[i].field
                                                                                                        : l.columns[i].caption);
        }
        if (count > 0) {
            // One name stands alone, since joining an empty front part would leave a stray " e "
            // before it. Three narrow columns read as "a, b e c"; seven read as the first five
            // separated by commas, followed by " e mais 2".
            QString names = narrow.size() == 1 ? narrow.front()
                                               : narrow.mid(0, narrow.size() - 1).join(QStringLiteral(", ")) +
                                                     (count > 5 ? QStringLiteral(", ") : QStringLiteral(" e ")) + narrow.back();
            if (count > 5)
                names += QStringLiteral(" e mais %1").arg(count - 5);
            r.fail(QStringLiteral("leiaute"),
                   QStringLiteral("%1 %2 não %3 na página: a linha da folha A4 %4 tem %5 caracteres, e cada coluna precisa "
                                  "de ao menos %6; estreite as outras colunas, tire colunas%7")
                       .arg(count == 1 ? QStringLiteral("a coluna") : QStringLiteral("as colunas"), names,
                            count == 1 ? QStringLiteral("cabe") : QStringLiteral("cabem"),
                            l.landscape ? QStringLiteral("deitada") : QStringLiteral("em pé"))
                       .arg(line)
                       .arg(minColumnCharacters)
                       .arg(l.landscape ? QString() : QStringLiteral(" ou use a folha deitada (landscape)")));
        }
    }
    // A NUL would reach the outputs' texts, where it ends a string early or breaks the file.
    {
        // Gathers the titles, captions, labels and templates of the definition. In the message a
        // replacement character stands for each NUL, so that the message does not carry the very
        // character it reports, and the text is cut to 60 characters.
        QStringList texts{d.code, d.title, l.heading, l.totalsCaption};
        texts << l.header << l.footer;
        for (const ReportColumn& c : l.columns)
            texts << c.caption;
        for (const FilterLine& f : l.filter)
            texts << f.text;
        if (l.group)
            texts << l.group->header << l.group->footer;
        if (l.chart) {
            texts << l.chart->title;
            for (const ChartValue& v : l.chart->values)
                texts << v.label;
        }
        for (const ReportQuery& q : d.queries)
            texts << q.keyLabel;
        for (const QString& t : std::as_const(texts))
            if (t.contains(QChar(u'\0')))
                r.fail({}, QStringLiteral("o texto \"%1\" tem um caractere nulo (\\u0000)")
                               .arg(QString(t).replace(QChar(u'\0'), QChar(0xFFFD)).left(60)));
    }
    // Used for the report's totals and the group's alike. It reads numericFields, so it can run
    // only after the loop over the columns has filled that set.
    const auto checkTotals = [&](const QStringList& fields, const QString& where) {
        for (const QString& f : fields)
            if (!numericFields.contains(f.toUpper()))
                r.fail(where, QStringLiteral("total de \"%1\", que não é coluna de formato money ou number").arg(f));
    };
    checkTotals(l.totals, QStringLiteral("totais"));

    // Collects the templates for the loop further down, which parses each and checks the queries
    // it names. The page texts join the list later, after their own stricter check.
    QStringList templates = l.header + l.footer;
    if (l.group) {
        if (!identifierPattern().match(l.group->field).hasMatch())
            r.fail(QStringLiteral("agrupamento"), QStringLiteral("campo \"%1\" inválido").arg(l.group->field));
        checkTotals(l.group->totals, QStringLiteral("agrupamento"));
        templates << l.group->header << l.group->footer;
    }
    templates << l.totalsCaption;
    // The heading and the filter lines stand on every page, beside no row and before any total:
    // they show fields of values queries only.
    QStringList pageTexts{l.heading};
    for (const FilterLine& f : l.filter) {
        pageTexts << f.text;
        // A filter line's condition is optional and has the form "query.FIELD", cut at the first
        // dot as in isBalanceStart: the part before must name a values query and the part after
        // must be a plain name. An empty condition is skipped.
        const qsizetype dot = f.when.indexOf(u'.');
        const ReportQuery* vq = dot > 0 ? d.query(f.when.left(dot)) : nullptr;
        if (!f.when.isEmpty() && (!vq || vq->role != ReportQuery::Role::Values ||
                                  !identifierPattern().match(f.when.mid(dot + 1)).hasMatch()))
            r.fail(QStringLiteral("filtro"),
                   QStringLiteral("condição \"%1\" deve ser consulta.CAMPO de uma consulta de papel \"values\"").arg(f.when));
    }
    for (const QString& t : std::as_const(pageTexts)) {
        QList<TemplatePart> parts;
        QString error;
        if (!parseTemplate(t, parts, error))
            r.fail(QStringLiteral("filtro"), error);
        // A part with an empty name is passed over. A name without a dot, or one that starts with
        // "total.", is refused here although headers and footers may use both. That a dotted name
        // refers to a values query is left to the next loop, which these texts also go through.
        for (const TemplatePart& p : parts)
            if (!p.name.isEmpty() && (!p.name.contains(u'.') || p.name.startsWith(QLatin1String("total."), Qt::CaseInsensitive)))
                r.fail(QStringLiteral("filtro"), QStringLiteral("\"%1\" não cabe no cabeçalho das páginas, que só mostra "
                                                                "campos de consultas de papel \"values\" (consulta.CAMPO)")
                                                     .arg(p.name));
    }
    templates << pageTexts;
    for (const QString& t : std::as_const(templates)) {
        QList<TemplatePart> parts;
        QString error;
        if (!parseTemplate(t, parts, error))
            r.fail(QStringLiteral("leiaute"), error);
        for (const TemplatePart& p : parts) {
            const qsizetype dot = p.name.indexOf(u'.');
            // A name without a dot refers to no query, and "total" before the dot is a reserved
            // prefix, so neither is looked up. For the rest, "saldos.FINAL" for example, the
            // prefix must name a query of role values.
            if (dot < 0)
                continue;
            const QString prefix = p.name.left(dot);
            if (prefix.compare(u"total", Qt::CaseInsensitive) == 0)
                continue;
            const ReportQuery* vq = d.query(prefix);
            if (!vq || vq->role != ReportQuery::Role::Values)
                r.fail(QStringLiteral("leiaute"),
                       QStringLiteral("\"%1\" não se refere a uma consulta de papel \"values\"").arg(p.name));
        }
    }
    validateChart(r, d);
}

// Reads a definition from memory; fileName appears only in messages and no file is opened. Each
// part is read by itself first and the whole is validated at the end, so a column may refer to a
// query regardless of where the file places it. The result has passed validateReportDefinition,
// otherwise an EReportError is thrown.
ReportDefinition parseReportDefinition(const QByteArray& json, const QString& fileName)
{
    const Reader r(fileName);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        // The line helps whoever edits the file by hand.
        const int line = int(json.left(error.offset).count('\n')) + 1;
        r.fail({}, QStringLiteral("JSON malformado na linha %1 (%2)").arg(line).arg(error.errorString()));
    }
    if (!doc.isObject())
        r.fail({}, QStringLiteral("o conteúdo deve ser um objeto JSON"));
    const QJsonObject root = doc.object();
    r.allowOnly(root, {}, {"version", "code", "title", "queries", "layout"});

    const QJsonValue version = root.value(QLatin1String("version"));
    // toInt() gives 0 for a number with a fraction or outside the range of int, so those fail the
    // same test as a version below 1.
    if (!version.isDouble() || version.toInt() < 1 || version.toDouble() != version.toInt())
        r.fail({}, QStringLiteral("campo \"version\" ausente ou inválido"));
    // A newer version is refused before its queries and layout are read, so the user hears that
    // the format is too new and not that some member in them is unknown.
    if (version.toInt() > ReportDefinition::currentVersion)
        r.fail({}, QStringLiteral("versão %1 do formato é mais nova que a suportada (%2)")
                       .arg(version.toInt())
                       .arg(ReportDefinition::currentVersion));

    ReportDefinition d;
    d.code = r.text(root, "code", {}, true);
    d.title = r.text(root, "title", {}, true);

    const QJsonValue queries = root.value(QLatin1String("queries"));
    if (!queries.isArray())
        r.fail({}, QStringLiteral("campo \"queries\" ausente ou não é uma lista"));
    const QJsonArray qs = queries.toArray();
    for (qsizetype i = 0; i < qs.size(); ++i)
        d.queries << readQuery(r, qs[i], QStringLiteral("consulta %1").arg(i + 1));

    const QJsonValue layoutValue = root.value(QLatin1String("layout"));
    // Only an absent layout has its own message; a null one goes on to r.object and is refused
    // there as not being an object.
    if (layoutValue.isUndefined())
        r.fail({}, QStringLiteral("campo \"layout\" ausente"));
    const QString lw = QStringLiteral("leiaute");
    const QJsonObject layout = r.object(layoutValue, lw);
    r.allowOnly(layout, lw, {"orientation", "heading", "filter", "columns", "group", "totals", "header", "footer", "chart"});
    const QString orientation = r.text(layout, "orientation", lw, false);
    if (orientation == u"landscape")
        d.layout.landscape = true;
    else if (!orientation.isEmpty() && orientation != u"portrait")
        r.fail(lw, QStringLiteral("orientação \"%1\" desconhecida (use portrait ou landscape)").arg(orientation));
    const QJsonValue columns = layout.value(QLatin1String("columns"));
    if (!columns.isArray())
        r.fail(lw, QStringLiteral("campo \"columns\" ausente ou não é uma lista"));
    const QJsonArray cs = columns.toArray();
    for (qsizetype i = 0; i < cs.size(); ++i)
        d.layout.columns << readColumn(r, cs[i], QStringLiteral("coluna %1").arg(i + 1));

    const QJsonValue group = layout.value(QLatin1String("group"));
    // An absent or null group leaves d.layout.group empty, and validation and writing take that to
    // mean a report without grouping. The chart is treated the same way.
    if (!group.isUndefined() && !group.isNull()) {
        const QString gw = QStringLiteral("agrupamento");
        const QJsonObject g = r.object(group, gw);
        r.allowOnly(g, gw, {"field", "header", "footer", "totals"});
        ReportGroup rg;
        rg.field = r.text(g, "field", gw, true);
        rg.header = r.text(g, "header", gw, false);
        rg.footer = r.text(g, "footer", gw, false);
        rg.totals = r.textList(g, "totals", gw);
        d.layout.group = rg;
    }
    const QJsonValue totals = layout.value(QLatin1String("totals"));
    if (!totals.isUndefined() && !totals.isNull()) {
        const QString tw = QStringLiteral("totais");
        const QJsonObject t = r.object(totals, tw);
        r.allowOnly(t, tw, {"caption", "fields"});
        d.layout.totalsCaption = r.text(t, "caption", tw, false);
        d.layout.totals = r.textList(t, "fields", tw);
    }
    d.layout.heading = r.text(layout, "heading", lw, false);
    const QJsonValue filter = layout.value(QLatin1String("filter"));
    if (!filter.isUndefined() && !filter.isNull()) {
        const QString fw = QStringLiteral("filtro");
        if (!filter.isArray())
            r.fail(fw, QStringLiteral("campo \"filter\" deve ser uma lista"));
        const QJsonArray lines = filter.toArray();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString where = QStringLiteral("filtro, linha %1").arg(i + 1);
            FilterLine line;
            // A filter line is either a plain string, which has no condition, or an object with
            // "text" and an optional "when". definitionJson goes back to the plain string when the
            // condition is empty.
            if (lines[i].isString()) {
                line.text = lines[i].toString();
            } else {
                const QJsonObject o = r.object(lines[i], where);
                r.allowOnly(o, where, {"text", "when"});
                line.text = r.text(o, "text", where, true);
                line.when = r.text(o, "when", where, false);
            }
            d.layout.filter << line;
        }
    }
    d.layout.header = r.textList(layout, "header", lw);
    d.layout.footer = r.textList(layout, "footer", lw);
    const QJsonValue chart = layout.value(QLatin1String("chart"));
    if (!chart.isUndefined() && !chart.isNull())
        d.layout.chart = readChart(r, chart);

    // Comes last because it needs the complete definition. The readers above check the kind and
    // wording of single members; the relations between parts are checked here.
    validateReportDefinition(d, fileName);
    return d;
}

// An unreadable or oversized file gets its own message, before any JSON is parsed. The errors from
// the content come from parseReportDefinition, which receives the path to name the file in them.
ReportDefinition loadReportDefinition(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("A definição de relatório \"%1\" não pode ser lida: %2.")
                               .arg(QDir::toNativeSeparators(file), f.errorString()));
    if (f.size() > maxDefinitionSize)
        throw EReportError(QStringLiteral("Definição de relatório \"%1\" inválida: o arquivo tem mais de 4 MiB.")
                               .arg(QDir::toNativeSeparators(file)));
    // The read is bounded too, so a file that grows after the size check cannot take more memory
    // than the limit and one byte.
    const QByteArray data = f.read(maxDefinitionSize + 1);
    // read() gives back what it has, possibly nothing, when it fails. Without this test a disk
    // error would be reported as malformed JSON.
    if (f.error() != QFileDevice::NoError)
        throw EReportError(QStringLiteral("A definição de relatório \"%1\" não pode ser lida: %2.")
                               .arg(QDir::toNativeSeparators(file), f.errorString()));
    return parseReportDefinition(data, file);
}

namespace {

// Writes the value in the JSON kind that readParam demands for the type: numbers and booleans as
// such, dates as ISO text, the remaining types as a string. ISODate has no milliseconds, so a date
// and time is written to the second.
QJsonValue paramValueToJson(const StoredParam& p)
{
    if (p.value.isNull())
        return QJsonValue::Null;
    switch (p.type) {
    case TFieldType::ftInteger: return QJsonValue(double(p.value.toLongLong()));
    case TFieldType::ftFloat: return p.value.toDouble();
    case TFieldType::ftBoolean: return p.value.toBool();
    case TFieldType::ftDate: return p.value.toDate().toString(Qt::ISODate);
    case TFieldType::ftDateTime: return p.value.toDateTime().toString(Qt::ISODate);
    default: return p.value.toString();
    }
}

QJsonArray linesToJson(const QStringList& lines)
{
    QJsonArray a;
    for (const QString& l : lines)
        a.append(l);
    return a;
}

// A column's or a chart value's value as the file holds it: "field" or "balance", "format", and
// "decimals" where a number has any.
QJsonObject valueJson(const ReportValue& v)
{
    QJsonObject o;
    if (v.isBalance()) {
        QJsonObject b;
        b.insert(QLatin1String("of"), v.balanceOf);
        if (!v.balanceStart.isEmpty())
            b.insert(QLatin1String("start"), v.balanceStart);
        o.insert(QLatin1String("balance"), b);
    } else {
        o.insert(QLatin1String("field"), v.field);
    }
    o.insert(QLatin1String("format"), columnFormatName(v.format));
    if (v.format == ColumnFormat::Number && v.decimals != 0)
        o.insert(QLatin1String("decimals"), v.decimals);
    return o;
}

// Builds the one tree that stands for a definition. Defaults such as the role, the alignment and
// the orientation are spelt out, so a file that omits "role" and one that says "rows" give the
// same tree. A member the parser reads but this function leaves out would be lost on a fresh save,
// and a change to it would go unnoticed when an existing file is edited.
QJsonObject definitionJson(const ReportDefinition& d)
{
    QJsonObject root;
    root.insert(QLatin1String("version"), ReportDefinition::currentVersion);
    root.insert(QLatin1String("code"), d.code);
    root.insert(QLatin1String("title"), d.title);
    QJsonArray queries;
    for (const ReportQuery& q : d.queries) {
        QJsonObject o;
        o.insert(QLatin1String("name"), q.name);
        o.insert(QLatin1String("role"), queryRoleName(q.role));
        // Uses the short form when there is no label to carry, mirroring the two forms readQuery
        // accepts. With no key field, neither is written.
        if (!q.keyField.isEmpty() && q.keyLabel.isEmpty()) {
            o.insert(QLatin1String("key"), q.keyField);
        } else if (!q.keyField.isEmpty()) {
            QJsonObject k;
            k.insert(QLatin1String("field"), q.keyField);
            k.insert(QLatin1String("label"), q.keyLabel);
            o.insert(QLatin1String("key"), k);
        }
        if (!q.fields.isEmpty()) {
            QJsonObject f;
            for (const ReportField& field : q.fields)
                f.insert(field.name, columnFormatName(field.format));
            o.insert(QLatin1String("fields"), f);
        }
        o.insert(QLatin1String("sql"), linesToJson(q.sql));
        // The three dialect texts are written only when they hold more than blanks, since they are
        // optional. The standard text above is written regardless, as validation requires it.
        if (!q.sqlOracle.join(QString()).trimmed().isEmpty())
            o.insert(QLatin1String("sql_oracle"), linesToJson(q.sqlOracle));
        if (!q.sqlMssql.join(QString()).trimmed().isEmpty())
            o.insert(QLatin1String("sql_mssql"), linesToJson(q.sqlMssql));
        if (!q.sqlIb.join(QString()).trimmed().isEmpty())
            o.insert(QLatin1String("sql_ib"), linesToJson(q.sqlIb));
        QJsonArray params;
        for (const StoredParam& p : q.params) {
            QJsonObject po;
            po.insert(QLatin1String("name"), p.name);
            po.insert(QLatin1String("type"), fieldTypeName(p.type));
            po.insert(QLatin1String("value"), paramValueToJson(p));
            params.append(po);
        }
        if (!params.isEmpty())
            o.insert(QLatin1String("params"), params);
        queries.append(o);
    }
    root.insert(QLatin1String("queries"), queries);

    const ReportLayout& l = d.layout;
    QJsonObject layout;
    layout.insert(QLatin1String("orientation"), l.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    if (!l.heading.isEmpty())
        layout.insert(QLatin1String("heading"), l.heading);
    QJsonArray filter;
    for (const FilterLine& f : l.filter) {
        if (f.when.isEmpty()) {
            filter.append(f.text);
            continue;
        }
        QJsonObject o;
        o.insert(QLatin1String("text"), f.text);
        o.insert(QLatin1String("when"), f.when);
        filter.append(o);
    }
    if (!filter.isEmpty())
        layout.insert(QLatin1String("filter"), filter);
    QJsonArray columns;
    for (const ReportColumn& c : l.columns) {
        QJsonObject o = valueJson(c);
        o.insert(QLatin1String("caption"), c.caption);
        o.insert(QLatin1String("width"), c.width);
        o.insert(QLatin1String("align"), columnAlignName(c.align));
        columns.append(o);
    }
    layout.insert(QLatin1String("columns"), columns);
    if (l.group) {
        QJsonObject g;
        g.insert(QLatin1String("field"), l.group->field);
        g.insert(QLatin1String("header"), l.group->header);
        g.insert(QLatin1String("footer"), l.group->footer);
        g.insert(QLatin1String("totals"), linesToJson(l.group->totals));
        layout.insert(QLatin1String("group"), g);
    }
    // Either part is reason enough to write the object, so a caption without totals, or totals
    // without a caption, is not lost.
    if (!l.totals.isEmpty() || !l.totalsCaption.isEmpty()) {
        QJsonObject t;
        t.insert(QLatin1String("caption"), l.totalsCaption);
        t.insert(QLatin1String("fields"), linesToJson(l.totals));
        layout.insert(QLatin1String("totals"), t);
    }
    if (!l.header.isEmpty())
        layout.insert(QLatin1String("header"), linesToJson(l.header));
    if (!l.footer.isEmpty())
        layout.insert(QLatin1String("footer"), linesToJson(l.footer));
    if (l.chart) {
        const ReportChart& c = *l.chart;
        QJsonObject o;
        o.insert(QLatin1String("kind"), chartKindName(c.kind));
        o.insert(QLatin1String("query"), c.query);
        if (!c.title.isEmpty())
            o.insert(QLatin1String("title"), c.title);
        // The category is written in its object form with the format spelt out. A file that uses
        // the plain string differs from this only in spelling, and the search in
        // serializeReportDefinition can keep its wording.
        QJsonObject category;
        category.insert(QLatin1String("field"), c.category);
        category.insert(QLatin1String("format"), columnFormatName(c.categoryFormat));
        o.insert(QLatin1String("category"), category);
        QJsonArray values;
        for (const ChartValue& v : c.values) {
            QJsonObject vo = valueJson(v);
            vo.insert(QLatin1String("label"), v.label);
            vo.insert(QLatin1String("as"), chartShapeName(v.shape));
            vo.insert(QLatin1String("axis"), chartAxisName(v.axis));
            values.append(vo);
        }
        o.insert(QLatin1String("values"), values);
        o.insert(QLatin1String("place"), chartPlaceName(c.place));
        layout.insert(QLatin1String("chart"), o);
    }
    root.insert(QLatin1String("layout"), layout);
    return root;
}

// The order the members of a definition are written in, as the format describes them.
QStringList definitionKeyOrder(const QString& path)
{
    // These lists cover the members definitionJson can write, and a member missing from its list
    // would go after the others in alphabetical order. "[]" stands for any element, so one entry
    // serves all columns. A path with no entry, such as "queries[].fields", gives an empty list,
    // and the field names there are written alphabetically.
    static const QHash<QString, QStringList> order{
        {QString(), {"version", "code", "title", "queries", "layout"}},
        {QStringLiteral("queries[]"), {"name", "role", "key", "fields", "sql", "sql_oracle", "sql_mssql", "sql_ib", "params"}},
        {QStringLiteral("queries[].key"), {"field", "label"}},
        {QStringLiteral("queries[].params[]"), {"name", "type", "value"}},
        {QStringLiteral("layout"), {"orientation", "heading", "filter", "columns", "group", "totals", "header", "footer", "chart"}},
        {QStringLiteral("layout.chart"), {"kind", "query", "title", "category", "values", "place"}},
        {QStringLiteral("layout.chart.category"), {"field", "format"}},
        {QStringLiteral("layout.chart.values[]"), {"field", "label", "as", "axis", "format", "decimals", "balance"}},
        {QStringLiteral("layout.chart.values[].balance"), {"of", "start"}},
        {QStringLiteral("layout.filter[]"), {"text", "when"}},
        {QStringLiteral("layout.columns[]"), {"field", "caption", "width", "align", "format", "decimals", "balance"}},
        {QStringLiteral("layout.columns[].balance"), {"of", "start"}},
        {QStringLiteral("layout.group"), {"field", "header", "footer", "totals"}},
        {QStringLiteral("layout.totals"), {"caption", "fields"}},
    };
    return order.value(path);
}

} // namespace

QByteArray serializeReportDefinition(const ReportDefinition& d)
{
    return formatJson(definitionJson(d), definitionKeyOrder);
}

// Gives the definition's text while keeping as much of original as still reads as the same
// definition. The fresh text is the answer whenever there is nothing to keep or the edit cannot be
// relied on: an empty original, one that JsonTextEdit cannot read, or an edited text that does not
// read back as d.
QByteArray serializeReportDefinition(const ReportDefinition& d, const QByteArray& original)
{
    const QByteArray fresh = serializeReportDefinition(d);
    if (original.isEmpty())
        return fresh;
    const QJsonObject target = definitionJson(d);
    const JsonTextEdit edit(original, target, definitionKeyOrder);
    if (!edit.readOriginal())
        return fresh;
    // Where the text and the definition differ only in how it is written (a default left out or
    // spelt out, an SQL text as one string or as lines, 0 for "0.00"), the text stays as it was:
    // each such place is kept when the text still reads as the definition.
    const auto readsAsDefinition = [&](const QByteArray& text) {
        try {
            // Compares trees and not texts, so spelling and omitted defaults do not count as
            // differences. The parse includes the full validation; an Exception thrown by it means
            // that this text will not do, and its message is dropped, so the empty file name is
            // not seen.
            return definitionJson(parseReportDefinition(text, QString())) == target;
        } catch (const Exception&) {
            return false;
        }
    };
    QSet<int> kept;
    // With nothing chosen the text holds exactly the target. If even that does not read back as
    // the definition, no choice is worth trying.
    QByteArray best = edit.text(kept);
    if (!readsAsDefinition(best))
        return fresh;
    // The places are tried a range at a time, halving a range that does not read right: a save
    // that changes a few fields of a large file reads it back a few dozen times, not once a place.
    const std::function<void(int, int)> keep = [&](int from, int to) {
        QSet<int> trial = kept;
        for (int i = from; i < to; ++i)
            trial.insert(i);
        const QByteArray text = edit.text(trial);
        if (readsAsDefinition(text)) {
            kept = trial;
            best = text;
        } else if (to - from > 1) {
            keep(from, (from + to) / 2);
            keep((from + to) / 2, to);
        }
    };
    if (edit.choiceCount() > 0)
        keep(0, edit.choiceCount());
    return best;
}

// Validates first, so an invalid definition throws before the file is touched. Returns the bytes
// written, which may differ from a fresh serialisation because they follow the old file's layout.
QByteArray saveReportDefinition(const ReportDefinition& definition, const QString& file)
{
    validateReportDefinition(definition, file);
    // The file as it is now lends the new text its order and layout (a file that cannot be read
    // lends nothing and is replaced).
    QByteArray original;
    QFile current(file);
    // original stays empty when the file is absent, too large or cannot be opened, and
    // serializeReportDefinition then returns the fresh text. The old content has to be read before
    // the new text is made, since that text is edited from it.
    if (current.size() <= maxDefinitionSize && current.open(QIODevice::ReadOnly))
        original = current.readAll();
    const QByteArray bytes = serializeReportDefinition(definition, original);
    // Whole or not at all; a save file's buffered write failures went unseen, leaving a cut file.
    AtomicOutput out(file);
    out.write(bytes);
    out.commit();
    return bytes;
}

} // namespace host
