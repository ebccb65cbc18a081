/*
 * Compares two report definitions as JSON and lists their differences as Portuguese phrases. Both
 * sides go through the serializer first, so in-memory differences that the file would not show are
 * ignored. Title and orientation are reported with their values, queries are matched by name, and
 * the remaining layout parts are named without detail.
 */
#include "host/report/definition/definition_changes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace host {

namespace {

// A definition as its file holds it, so that what is written alike counts as alike.
QJsonObject written(const ReportDefinition& d)
{
    return QJsonDocument::fromJson(serializeReportDefinition(d)).object();
}

// A QJsonObject sorts its keys, so the order in the file is handed back separately through order;
// the caller needs it for the sequence of messages and to notice a reordering.
QJsonObject queriesByName(const QJsonObject& root, QStringList& order)
{
    QJsonObject byName;
    for (const QJsonValue& q : root.value(QLatin1String("queries")).toArray()) {
        const QString name = q.toObject().value(QLatin1String("name")).toString();
        order << name;
        byName.insert(name, q);
    }
    return byName;
}

// Whatever is not "landscape", a missing value included, reads as portrait. Comparing the words
// therefore keeps a missing orientation and an explicit portrait from counting as a change.
QString orientationWord(const QJsonValue& v)
{
    return v.toString() == u"landscape" ? QStringLiteral("paisagem") : QStringLiteral("retrato");
}

} // namespace

QStringList definitionChanges(const ReportDefinition& before, const ReportDefinition& after)
{
    const QJsonObject a = written(before), b = written(after);
    QStringList changes;
    // Both titles go into one arg() call, which replaces the markers in a single pass; a "%2"
    // inside the old title is thus left alone.
    if (a.value(QLatin1String("title")) != b.value(QLatin1String("title")))
        changes << QStringLiteral("título: \"%1\" → \"%2\"")
                       .arg(a.value(QLatin1String("title")).toString(), b.value(QLatin1String("title")).toString());
    const QJsonObject la = a.value(QLatin1String("layout")).toObject(), lb = b.value(QLatin1String("layout")).toObject();
    const QJsonValue oa = la.value(QLatin1String("orientation")), ob = lb.value(QLatin1String("orientation"));
    if (orientationWord(oa) != orientationWord(ob))
        changes << QStringLiteral("orientação: %1 → %2").arg(orientationWord(oa), orientationWord(ob));

    QStringList namesA, namesB;
    const QJsonObject qa = queriesByName(a, namesA), qb = queriesByName(b, namesB);
    for (const QString& name : std::as_const(namesA)) {
        if (!qb.contains(name))
            changes << QStringLiteral("consulta \"%1\" removida").arg(name);
        else if (qa.value(name) != qb.value(name))
            changes << QStringLiteral("consulta \"%1\" alterada").arg(name);
    }
    for (const QString& name : std::as_const(namesB))
        if (!qa.contains(name))
            changes << QStringLiteral("consulta \"%1\" nova").arg(name);
    // Order is mentioned when both sides hold the same names: x, y against y, x reports it, while
    // x, y against y, x, z reports just the new z.
    if (namesA != namesB && QSet<QString>(namesA.begin(), namesA.end()) == QSet<QString>(namesB.begin(), namesB.end()))
        changes << QStringLiteral("a ordem das consultas");

    const struct {
        const char* key;
        const char* words;
    } parts[] = {
        {"heading", "o cabeçalho das páginas"}, {"filter", "as linhas do filtro"},  {"columns", "as colunas"},
        {"group", "o agrupamento"},             {"totals", "os totais"},            {"header", "os textos do cabeçalho"},
        {"footer", "os textos do rodapé"},      {"chart", "o gráfico"},
    };
    // A key missing on both sides gives two undefined values, which are equal; missing on one side
    // counts as a change.
    for (const auto& part : parts)
        if (la.value(QLatin1String(part.key)) != lb.value(QLatin1String(part.key)))
            changes << QString::fromUtf8(part.words);
    return changes;
}

} // namespace host
