#include "host/data/query.h"

#include "host/core/exceptions.h"
#include "host/data/engine.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <thread>

namespace host {

// ---------------------------------------------------------------------------------------------
// Fields and data source

TADOIBStringField::TADOIBStringField(QObject* owner) : QObject(owner) {}

TADOIBStringField::~TADOIBStringField()
{
    if (dataSet_) {
        auto& fields = dataSet_->fields_;
        fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
        dataSet_->Close(); // its rows no longer match its fields
    }
}

TADOIBQuery* TADOIBStringField::DataSet() const { return dataSet_.data(); }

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
        query->Close();
        query->fields_.push_back(this);
    }
}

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
    return chooseText(dtmDBGeral().dialect(), SQL, SQL_ORACLE, SQL_MSSQL, SQL_IB).join(QLatin1Char('\n'));
}

void TADOIBQuery::Close()
{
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

// One lookup's read, shared by the thread that reads and the one that waits for it: whichever
// is last frees it, so a read left waiting on a server that went silent dangles on nothing.
struct LookupRead {
    QString text;
    TParams params;
    QString label;
    // Where it reads: begun on the reading thread, since on a server beginning waits too.
    const DatabaseEngine* engine = nullptr;
    QSqlDatabase db;
    QString describedAs;
    ReadOptions options;
    std::unique_ptr<ReadSession> session;
    bool interrupted = false;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    QString silent; // the message, once the server went silent
    std::exception_ptr failure;

    QStringList names;
    std::vector<QString> cells; // row-major, every column
    std::size_t reserve = 0;
    int rows = 0;

    void read()
    {
        try {
            std::unique_ptr<ReadSession> begun = engine->beginRead(db, describedAs, options);
            {
                std::lock_guard lock(mutex);
                session = std::move(begun);
                if (interrupted)
                    session->interrupt();
            }
            std::unique_ptr<ReadCursor> cursor = session->execute(text, params, label);
            names = cursor->columnNames();
            const int columns = int(names.size());
            cells.reserve(std::max<std::size_t>(reserve, std::size_t(columns) * 64));
            while (cursor->next()) {
                for (int c = 0; c < columns; ++c)
                    cells.push_back(cursor->value(c).toString());
                ++rows;
            }
            cursor.reset();
            session->end();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_ptr<ReadSession> gone;
        {
            std::lock_guard lock(mutex);
            gone = std::move(session);
        }
        gone.reset(); // ends the snapshot if a failure left it open
        db = QSqlDatabase(); // the connection may be closed as soon as the rows are handed over
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    }
};

} // namespace

void TADOIBQuery::interrupt() noexcept
{
    std::lock_guard lock(sessionMutex_);
    if (!reading_)
        return;
    auto* read = static_cast<LookupRead*>(reading_.get());
    std::lock_guard readLock(read->mutex);
    read->interrupted = true;
    if (read->session)
        read->session->interrupt();
}

void TADOIBQuery::Open()
{
    Close();
    TdtmDBGeral& module = dtmDBGeral();
    module.ensureOpen(); // after a server that went silent, a new connection
    if (!module.isOpen())
        throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    const QString text = ActiveText();
    if (text.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("A consulta '%1' não tem texto SQL.").arg(objectName()));

    // The engine's work runs on a thread of its own, so that a server that stops answering keeps
    // this thread waiting no longer than the silence limit; the rows come back whole.
    auto read = std::make_shared<LookupRead>();
    read->text = text;
    read->params = params_;
    read->label = label();
    read->reserve = lastCells_;
    read->options.onSilent = [weak = std::weak_ptr<LookupRead>(read)](const QString& message) {
        if (const auto r = weak.lock()) {
            std::lock_guard lock(r->mutex);
            r->silent = message;
            r->ended.notify_all();
        }
    };
    // A lookup reads like a report: in a read-only snapshot, under the time limit.
    read->engine = &module.databaseEngine();
    read->db = module.database();
    read->describedAs = module.settings().describe();
    {
        std::lock_guard lock(sessionMutex_);
        reading_ = read;
    }
    struct Forget {
        TADOIBQuery& q;
        ~Forget()
        {
            std::lock_guard lock(q.sessionMutex_);
            q.reading_.reset();
        }
    } forget{*this};
    std::thread([read] { read->read(); }).detach();

    {
        std::unique_lock lock(read->mutex);
        read->ended.wait(lock, [&] { return read->done || !read->silent.isEmpty(); });
        if (!read->done) {
            const QString message = read->silent;
            lock.unlock();
            // The read stays where it waits, on the host's connection: that one is left to it.
            module.abandonConnection();
            throw EServerLost(message, true);
        }
    }
    if (read->failure)
        std::rethrow_exception(read->failure);

    const QStringList& names = read->names;
    const bool generate = fields_.empty()
                          || std::all_of(fields_.begin(), fields_.end(),
                                         [](const TADOIBStringField* f) { return f->generated_; });
    if (generate) {
        // Fields made for an earlier text go: this text may give other columns.
        const std::vector<TADOIBStringField*> old = std::move(fields_);
        fields_.clear();
        for (TADOIBStringField* field : old) {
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

    const int rows = read->rows;
    const std::size_t width = std::size_t(names.size());
    if (generate && columns.size() == width) {
        cells_ = std::move(read->cells); // every column, in order: as they came
    } else {
        std::vector<QString> cells;
        cells.reserve(std::size_t(rows) * columns.size());
        for (int r = 0; r < rows; ++r)
            for (int c : columns)
                cells.push_back(std::move(read->cells[std::size_t(r) * width + std::size_t(c)]));
        cells_ = std::move(cells);
    }
    lastCells_ = cells_.size();
    rowCount_ = rows;
    current_ = rows > 0 ? 0 : -1;
    active_ = true;
}

void TADOIBQuery::First() { current_ = rowCount_ > 0 ? 0 : -1; }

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
