// Names and descriptions as they arrive from other systems, stored in the database and printed
// by hostapp --batch as a script prints them: the text composed, other scripts drawn, and a
// character no installed face has said once on standard error while the run still succeeds.
#include "hostapp_batch.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace hostapp_tests {
namespace {

class BatchText : public HostAppBatch {
protected:
    // The descriptions of the first entries the January report prints, and the name of the
    // first company (the heading of every page).
    static void describe(const QStringList& texts, const QString& company)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("textos"));
            db.setDatabaseName(database);
            ASSERT_TRUE(db.open());
            QSqlQuery name(db);
            name.prepare(QStringLiteral("UPDATE EMPRESA SET NMEMPRESA = ? WHERE CDEMPRESA = '01'"));
            name.addBindValue(company);
            ASSERT_TRUE(name.exec());
            QSqlQuery first(db);
            ASSERT_TRUE(first.exec(QStringLiteral("SELECT NRLANCAMENTO FROM FLUXOCAIXA WHERE DTVENCIMENTO BETWEEN '2026-01-01' "
                                                  "AND '2026-01-31' AND TPFLUXO IN ('E', 'P') ORDER BY DTVENCIMENTO, NRLANCAMENTO")));
            QList<qint64> entries;
            while (first.next() && entries.size() < texts.size())
                entries << first.value(0).toLongLong();
            ASSERT_EQ(entries.size(), texts.size());
            for (qsizetype i = 0; i < texts.size(); ++i) {
                QSqlQuery set(db);
                set.prepare(QStringLiteral("UPDATE FLUXOCAIXA SET DSLANCAMENTO = ? WHERE NRLANCAMENTO = ?"));
                set.addBindValue(texts[i]);
                set.addBindValue(entries[i]);
                ASSERT_TRUE(set.exec());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("textos"));
    }

    static QString textOf(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(BatchText, StoredNamesInAnyFormPrintAsWrittenAndAMissingCharacterIsSaidOnce)
{
    const QString composed = QStringLiteral("Serviços de manutenção à vista"), company = QStringLiteral("Zelquora Comércio Ltda.");
    describe({composed.normalized(QString::NormalizationForm_D), QStringLiteral("漢字の請求書"),
              QStringLiteral("Almoço \U000F0000 equipe"), QStringLiteral("Jantar \U000F0000")},
             company.normalized(QString::NormalizationForm_D));
    const QString out = dir->filePath(QStringLiteral("janeiro.pdf"));
    const Outcome r = run(batch({"--set", "chbPrevisto=on", "--set", "depDataIni=01/01/2026", "--set", "depDataFin=31/01/2026",
                                 "--click", "sbtPrint"},
                                {"--out", out}));
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(lines(r.err), QStringList{QStringLiteral("Aviso: 1 caractere sem fonte no relatório: U+F0000 (página 1, em "
                                                       "\"Almoço \U000F0000 equipe\").")});
    const QString text = textOf(out);
    EXPECT_TRUE(text.contains(composed)) << text.left(3000).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("01 - ") + company));
    EXPECT_TRUE(text.contains(QStringLiteral("漢字の請求書")));
    EXPECT_TRUE(text.contains(QStringLiteral("Jantar \U000F0000")));
}

} // namespace
} // namespace hostapp_tests
