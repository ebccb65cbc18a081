// The demo database's texts keep their accents through the file.
#include "host/app/demo/demo_database.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <set>

namespace {

// UTF-8 text read as Latin-1: every byte of a multibyte character became a character of its own.
bool garbled(const QString& text)
{
    bool wide = false;
    for (QChar c : text) {
        // Reading bytes as Latin-1 can only give characters up to 0xff, so a higher one proves
        // that the text was decoded another way.
        if (c.unicode() > 0xff)
            return false;
        wide = wide || c.unicode() > 0x7f;
    }
    if (!wide)
        return false;
    // Turns the characters back into bytes and reads those as UTF-8. A garbled "ó" is the two
    // characters C3 B3, which decode to one letter, so the result is true. A correct "ó" is the
    // single byte F3, which is no valid UTF-8 here and gives a replacement character, so the
    // result is false.
    const QString decoded = QString::fromUtf8(text.toLatin1());
    return !decoded.contains(QChar::ReplacementCharacter) && decoded != text;
}

TEST(DemoDatabaseFile, EveryTextKeepsItsAccents)
{
    EXPECT_TRUE(garbled(QString::fromLatin1("Banco Tapaj\xc3\xb3s")));
    EXPECT_FALSE(garbled("Banco Tapajós"));

    QTemporaryDir dir;
    const QString path = dir.filePath("demo.db");
    host::demo::createDemoDatabaseFile(path);
    const QString name = "demo-texts";
    {
        // The handle and its queries live in this block, so they are gone when removeDatabase() is
        // called after it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        int texts = 0;
        for (const QString& table : db.tables()) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("SELECT * FROM " + table)) << q.lastError().text().toStdString();
            while (q.next())
                for (int c = 0; c < q.record().count(); ++c) {
                    const QString value = q.value(c).toString();
                    ++texts;
                    EXPECT_FALSE(garbled(value)) << table.toStdString() << "." << q.record().fieldName(c).toStdString()
                                                 << ": " << value.toStdString();
                }
        }
        // Guards against a loop that checked little or nothing. FLUXOCAIXA alone has 12 columns,
        // so 6000 entries would already give 72000 values.
        EXPECT_GT(texts, 6000 * 12);

        // One accented text of each kind, as written in the builder.
        const struct {
            const char* sql;
            const char* text;
        } samples[] = {
            {"SELECT NMEMPRESA FROM EMPRESA", "Mirvantel Indústria S.A."},
            {"SELECT NMFILIAL FROM FILIAL", "Filial Uberlândia"},
            {"SELECT DSCLASSFINA FROM CLASSFINANC", "Férias e 13º salário"},
            {"SELECT NMTPBAIXAREC FROM TIPOBAIXAREC", "Depósito em conta"},
            {"SELECT NMTPBAIXAPAG FROM TIPOBAIXAPAG", "Compensação de créditos"},
            {"SELECT SUBSTR(DSLANCAMENTO, 1, INSTR(DSLANCAMENTO, ' - ') - 1) FROM FLUXOCAIXA", "Aluguéis recebidos"},
            {"SELECT SUBSTR(NMCONTA, 1, INSTR(NMCONTA, ' - ') - 1) FROM CONTACORRENTE", "Banco Tapajós"},
        };
        // The text has to occur in some row, not in a given one. Where a suffix follows, SUBSTR
        // cuts before ' - ': "Aluguéis recebidos - ..." has it at position 19, so 18 characters
        // remain.
        for (const auto& s : samples) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(s.sql)) << s.sql;
            std::set<QString> values;
            while (q.next())
                values.insert(q.value(0).toString());
            EXPECT_TRUE(values.count(QString::fromUtf8(s.text))) << s.sql << " lacks " << s.text;
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace
