/*
 * Runs a lookup's SQL text and holds the whole result as strings, with field objects that give
 * access to the columns by name. Open drops the old result, has reading_ fetch the rows through a
 * ReadSession, then matches the fields to the result's columns and lays out cells_ in field order.
 * A cell's index depends on the number of fields, so attaching or detaching a field closes the
 * query. Query and field point at each other, and each destructor clears the other's side. First
 * and Next move current_, the row AsString reads.
 */
#include "host/data/query.h"

#include "host/core/exceptions.h"
#include "host/data/engine.h"

#include <algorithm>

namespace host {

// ---------------------------------------------------------------------------------------------
// Fields and data source

TADOIBStringField::TADOIBStringField(QObject* owner) : QObject(owner) {}

// The QPointer is null once the query is gone or has let go of the field, so the destructor then
// touches nothing.
TADOIBStringField::~TADOIBStringField()
{
    if (dataSet_) {
        auto& fields = dataSet_->fields_;
        fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
        dataSet_->Close(); // its rows no longer match its fields
    }
}

TADOIBQuery* TADOIBStringField::DataSet() const { return dataSet_.data(); }

// Setting the same query again changes nothing and keeps its rows open; null just detaches the
// field.
void TADOIBStringField::setDataSet(TADOIBQuery* query)
{
    if (query == dataSet_.data())
        return;
    if (dataSet_) {
        auto& fields = dataSet_->fields_;
        fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
        dataSet_->Close(); // its rows no longer match its fields
    }
    dataSet_ = query;
    if (query) {
        // Closed before the field is added: with 2 fields, row 1 starts at cell 2, but a third
        // field would move that start to cell 3 of the old rows.
        query->Close();
        query->fields_.push_back(this);
    }
}

// The field's position in fields_ is its column in cells_. Without a current row the result is a
// null string.
QString TADOIBStringField::AsString() const
{
    const TADOIBQuery* query = dataSet_.data();
    if (!query || query->Eof())
        return {};
    const auto& fields = query->fields_;
    const auto it = std::find(fields.begin(), fields.end(), this);
    if (it == fields.end())
        return {};
    return query->value(query->current_, static_cast<int>(it - fields.begin()));
}

TDataSource::TDataSource(QObject* owner) : QObject(owner) {}

// ---------------------------------------------------------------------------------------------
// Query

TADOIBQuery::TADOIBQuery(QObject* owner) : QObject(owner) {}

// Generated fields are children of the query and are deleted later by QObject's destructor, when
// fields_ no longer exists; the null pointer keeps their destructors away from it.
TADOIBQuery::~TADOIBQuery()
{
    // Fields owned elsewhere outlive the query; they must not point back at it.
    for (TADOIBStringField* field : fields_)
        field->dataSet_ = nullptr;
    fields_.clear();
}

TADOIBStringField* TADOIBQuery::FindField(QStringView name) const
{
    for (TADOIBStringField* field : fields_)
        if (field->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

TADOIBStringField& TADOIBQuery::FieldByName(QStringView name) const
{
    if (TADOIBStringField* field = FindField(name))
        return *field;
    throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(name));
}

QString TADOIBQuery::ActiveText() const
{
    // The dialect comes from dtmDBGeral, whatever ADOConnection or DataBase hold.
    return chooseText(dtmDBGeral().dialect(), SQL, SQL_ORACLE, SQL_MSSQL, SQL_IB).join(QLatin1Char('\n'));
}

void TADOIBQuery::Close()
{
    // clear alone keeps the capacity, so the memory is asked back too. lastCells_ stays, for the
    // next Open to reserve by.
    cells_.clear();
    cells_.shrink_to_fit();
    rowCount_ = 0;
    current_ = -1;
    active_ = false;
}

QString TADOIBQuery::label() const
{
    return objectName().isEmpty() ? QStringLiteral("de pesquisa") : QLatin1Char('"') + objectName() + QLatin1Char('"');
}

namespace {

// What a lookup's read hands back: every column of every row, as text.
struct LookupRows {
    QStringList names;
    std::vector<QString> cells; // row-major, every column
    int rows = 0;
};

} // namespace

void TADOIBQuery::interrupt() noexcept { reading_.interrupt(); }

void TADOIBQuery::Open()
{
    // Closing first means that a throw anywhere below leaves the query closed; active_ is set
    // last.
    Close();
    const QString text = ActiveText();
    if (text.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("A consulta '%1' não tem texto SQL.").arg(objectName()));

    // A lookup reads like a report: in a read-only snapshot, under the time limit, on a thread of
    // its own while this one waits no longer than the server's silence limit; the rows come back
    // whole.
    const std::size_t reserve = lastCells_;
    // The lambda holds copies and not the query itself, so a read left behind by the wait does not
    // reach into this object.
    LookupRows read = reading_.run<LookupRows>(
        QStringLiteral("Consultando o banco de dados…"),
        [text, params = params_, label = label(), reserve](ReadSession& session) {
            LookupRows out;
            std::unique_ptr<ReadCursor> cursor = session.execute(text, params, label);
            out.names = cursor->columnNames();
            const int columns = int(out.names.size());
            // Room for at least 64 rows: 5 columns reserve 320 cells on a first Open.
            out.cells.reserve(std::max<std::size_t>(reserve, std::size_t(columns) * 64));
            while (cursor->next()) {
                for (int c = 0; c < columns; ++c)
                    out.cells.push_back(cursor->value(c).toString());
                ++out.rows;
            }
            return out;
        });

    const QStringList& names = read.names;
    // One declared field is enough to keep the list as it is.
    const bool generate = fields_.empty()
                          || std::all_of(fields_.begin(), fields_.end(),
                                         [](const TADOIBStringField* f) { return f->generated_; });
    if (generate) {
        // Fields made for an earlier text go: this text may give other columns.
        const std::vector<TADOIBStringField*> old = std::move(fields_);
        fields_.clear();
        for (TADOIBStringField* field : old) {
            // Unlinked before the delete, or the destructor would edit fields_ and close the
            // query.
            field->dataSet_ = nullptr;
            delete field;
        }
        for (const QString& name : names) {
            auto* field = new TADOIBStringField(this);
            field->FieldName = name;
            field->generated_ = true;
            field->dataSet_ = this;
            fields_.push_back(field);
        }
    }

    // Maps each field to its result column: fields NAME, ID over a result ID, NAME, CITY give 1,
    // 0. Among equal names the first column wins.
    std::vector<int> columns;
    columns.reserve(fields_.size());
    for (const TADOIBStringField* field : fields_) {
        int found = -1;
        for (int c = 0; c < names.size() && found < 0; ++c)
            if (names[c].compare(field->FieldName, Qt::CaseInsensitive) == 0)
                found = c;
        if (found < 0)
            throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado no resultado da consulta '%2'.")
                                     .arg(field->FieldName, objectName()));
        columns.push_back(found);
    }

    const int rows = read.rows;
    const std::size_t width = std::size_t(names.size());
    if (generate && columns.size() == width) {
        cells_ = std::move(read.cells); // every column, in order: as they came
    } else {
        std::vector<QString> cells;
        cells.reserve(std::size_t(rows) * columns.size());
        // With width 3 and columns 1, 0, row 2 takes cells 7 and 6. Columns that no field names
        // are dropped.
        for (int r = 0; r < rows; ++r)
            for (int c : columns)
                cells.push_back(std::move(read.cells[std::size_t(r) * width + std::size_t(c)]));
        cells_ = std::move(cells);
    }
    lastCells_ = cells_.size();
    rowCount_ = rows;
    // An empty result is still active, but has no current row, so Eof holds at once.
    current_ = rows > 0 ? 0 : -1;
    active_ = true;
}

void TADOIBQuery::First() { current_ = rowCount_ > 0 ? 0 : -1; }

// With 2 rows, the first call moves to row 1 and gives true, the second moves to 2 and gives
// false, and later calls stay there.
bool TADOIBQuery::Next()
{
    if (current_ < 0 || current_ >= rowCount_)
        return false;
    ++current_;
    return current_ < rowCount_;
}

QString TADOIBQuery::value(int row, int column) const
{
    const int columns = static_cast<int>(fields_.size());
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columns)
        return {};
    const std::size_t index = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)
                              + static_cast<std::size_t>(column);
    return index < cells_.size() ? cells_[index] : QString();
}

} // namespace host
